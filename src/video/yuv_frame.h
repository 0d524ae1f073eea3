// Frames converted to what the video encoders take: planar YUV 4:2:0, 8 bits, BT.709
// colours in limited ("TV") range, each colour sample the mean of its 2x2 block of pixels
// (sited at the block's centre). Converting here instead of in ffmpeg's scaler sends a
// little over a third of the bytes down the pipe and leaves the encoder's cores to encoding.
#pragma once

#include <cstddef>
#include <cstdint>

// A 4:2:0 frame needs even sizes: an odd width or height is padded with one black column
// on the right or row at the bottom.
inline int yuv420PaddedSize(int size) { return size + size % 2; }

// Bytes of one frame: the Y plane, then Cb, then Cr, each row without padding.
inline size_t yuv420FrameBytes(int width, int height) {
    const size_t w = size_t(yuv420PaddedSize(width)), h = size_t(yuv420PaddedSize(height));
    return w * h + 2 * (w / 2) * (h / 2);
}

// Converts width x height 0xAARRGGBB pixels (alpha ignored), row 0 at the top, into
// `planes`, which holds yuv420FrameBytes(width, height) bytes.
void convertToYuv420(const uint32_t* argb, int width, int height, uint8_t* planes);
