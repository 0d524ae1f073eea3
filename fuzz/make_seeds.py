#!/usr/bin/env python3
"""Writes the small seed files of the fuzz targets into fuzz/corpus/<target>/.

Run from anywhere: python3 fuzz/make_seeds.py. Every seed is a valid file of a few dozen
bytes; the fuzzer mutates from there.
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- LightWave objects (LWOB, big-endian) ----

def chunk(cid, data):
    pad = b"\0" if len(data) % 2 else b""
    return cid + struct.pack(">I", len(data)) + data + pad


def sub(cid, data):
    pad = b"\0" if len(data) % 2 else b""
    return cid + struct.pack(">H", len(data)) + data + pad


def cstr(s):
    b = s.encode() + b"\0"
    return b + (b"\0" if len(b) % 2 else b"")


def polygon(indices, surface=1):
    return struct.pack(">H", len(indices)) + b"".join(struct.pack(">H", i) for i in indices) + \
        struct.pack(">h", surface)


def lwob(points, pols, surface_name="Default", colour=0xC08040, flags=0, tran=None, texture=None):
    pnts = chunk(b"PNTS", b"".join(struct.pack(">fff", *p) for p in points))
    srfs = chunk(b"SRFS", cstr(surface_name))
    body = cstr(surface_name) + sub(b"COLR", struct.pack(">I", colour << 8)) + \
        sub(b"FLAG", struct.pack(">H", flags))
    if tran is not None:
        body += sub(b"TRAN", struct.pack(">h", tran))
    if texture:
        kind, image, axis, size = texture
        body += sub(b"CTEX", cstr(kind)) + sub(b"TIMG", cstr(image)) + \
            sub(b"TFLG", struct.pack(">H", axis | 64)) + sub(b"TSIZ", struct.pack(">fff", *size))
    rest = pnts + srfs + chunk(b"POLS", pols) + chunk(b"SURF", body)
    return b"FORM" + struct.pack(">I", len(rest) + 4) + b"LWOB" + rest


SQUARE = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]


def objects():
    put("object_reader", "triangle.lwo", lwob(SQUARE[:3], polygon([0, 1, 2])))
    put("object_reader", "planar.lwo",
        lwob(SQUARE, polygon([0, 1, 2, 3]), texture=("Planar Image Map", "map.png", 4, (1, 1, 1))))
    put("object_reader", "cubic.lwo",
        lwob(SQUARE, polygon([0, 1, 2, 3]), texture=("Cubic Image Map", "map.png", 2, (2, 1, 1))))
    put("object_reader", "spherical.lwo",
        lwob(SQUARE + [(0, 0, 1)], polygon([0, 1, 4]) + polygon([2, 3, 4]),
             texture=("Spherical Image Map", "MAP.PNG", 2, (1, 1, 1))))
    # A polygon with two detail polygons, a line and a one-point polygon; transparent.
    pols = polygon([0, 1, 2], -1) + struct.pack(">H", 2) + polygon([0, 1, 3]) + \
        polygon([1, 2, 3]) + polygon([0, 3]) + polygon([2])
    put("object_reader", "details.lwo", lwob(SQUARE, pols, flags=6, tran=128))


# ---- LightWave scenes (LWSC text) ----

def motion(keyword, keys):
    s = "%s (unnamed)\n  9\n  %d\n" % (keyword, len(keys))
    for k in keys:
        s += "  %s\n  %s 0 0.0 0.0 0.0\n" % (" ".join(str(v) for v in k[:9]), k[9])
    return s + "EndBehavior 1\n"


STILL = [(0, 0, 0, 0, 0, 0, 1, 1, 1, 0)]
MOVING = [(0, 0, 0, 0, 0, 0, 1, 1, 1, 0), (1, 2, 3, 90, 0, 0, 1, 1, 1, 10),
          (1, 0, 3, 180, 45, 0, 2, 2, 2, 20), (0, 0, 0, 0, 0, 10, 1, 1, 1, 30)]


def scene(objects, lights, camera=STILL, fog=False):
    s = "LWSC\n1\n\nFirstFrame 1\nLastFrame 60\nFrameStep 1\n\n"
    for path, keys in objects:
        s += "LoadObject %s\nShowObject 6 7\n%sShadowOptions 7\n\n" % (path, motion("ObjectMotion", keys))
    s += "AmbientColor 255 128 0\nAmbIntensity 0.5\n\n"
    for keys, falloff, flare in lights:
        s += "AddLight\nLightName Light\nShowLight 0 7\n" + motion("LightMotion", keys)
        s += "LightColor 255 200 100\nLgtIntensity 0.8\nLightType 1\n"
        if falloff is not None:
            s += "LightFalloff 1\nLightRange %s\n" % falloff
        if flare is not None:
            s += "LensFlare 1\nFlareIntensity %s\nFlareDissolve 0\nLensFlareFade 0\n" % flare
        s += "ShadowType 1\n\n"
    s += "ShowCamera 1 2\n" + motion("CameraMotion", camera)
    s += "ZoomFactor 3.2\nResolution 1\n\nSolidBackdrop 1\n"
    s += "FogType %d\n" % (1 if fog else 0)
    if fog:
        s += "FogMinDist 0\nFogMaxDist 12\n"
    return s + "FogColor 10 20 30\nDitherIntensity 1\n"


def scenes():
    put("scene_reader", "one.lws", scene([("plain.lwo", STILL)], [(STILL, None, None)]))
    put("scene_reader", "many.lws",
        scene([("plain.lwo", MOVING), ("smooth.lwo", STILL), ("mapped.lwo", MOVING[:2]),
               ("glass.lwo", STILL)],
              [(MOVING, 2.5, 0.5), (STILL, 0, None), (MOVING[:3], None, 1)], MOVING, fog=True))
    put("scene_reader", "windows.lws",
        scene([("PLAIN.LWO", STILL)], [(STILL, None, 0.25)]).replace("\n", "\r\n"))


# ---- images ----

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, rows, interlace=0, extra=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\0" + r for r in rows)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra + \
        png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


def dds(width, height, flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), pixels=b""):
    header = struct.pack("<7I", 124, 0x1007, height, width, 0, 0, 0) + b"\0" * 44
    header += struct.pack("<2I4s5I", 32, flags, fourcc, bits, *masks)
    header += struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    return b"DDS " + header + pixels


def bmp_info(width, height, bits, palette=b""):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835,
                       len(palette) // 4, 0) + palette


IMAGE_TARGETS = ("image_decoders", "texture_file")


def images():
    """The same tiny images seed the decoders and the texture loader."""
    def put_image(name, data):
        for target in IMAGE_TARGETS:
            put(target, name, data)

    put_image("rgba.png", png(2, 2, 8, 6, [b"\xff\0\0\xff\0\xff\0\x80", b"\0\0\xff\xff\xff\xff\xff\0"]))
    put_image("grey4.png", png(3, 2, 4, 0, [b"\x12\x30", b"\xab\xc0"]))
    put_image("palette.png", png(2, 2, 8, 3, [b"\0\1", b"\1\0"],
                              extra=png_chunk(b"PLTE", b"\xff\0\0\0\0\xff") + png_chunk(b"tRNS", b"\x80")))
    # Adam7 over 3x3: passes 1, 4, 5, 6 (two rows) and 7 hold 1, 1, 2, 1 + 1 and 3 pixels.
    put_image("interlaced16.png", png(3, 3, 16, 2, [b"\0\1" * 3 * n for n in (1, 1, 2, 1, 1, 3)],
                                   interlace=1))
    put_image("dxt1.dds", dds(4, 4, 0x4, b"DXT1", pixels=b"\x00\xf8\x1f\x00\x00\x55\xaa\xff"))
    put_image("dxt5.dds", dds(4, 4, 0x4, b"DXT5", pixels=b"\xff\x00" + b"\x49" * 6 + b"\x00\xf8\x1f\x00\x1b\x1b\x1b\x1b"))
    put_image("argb32.dds", dds(2, 1, 0x41, bits=32, masks=(0xff0000, 0xff00, 0xff, 0xff000000),
                             pixels=b"\x10\x20\x30\x40\x50\x60\x70\x80"))
    put_image("rgb565.dds", dds(2, 2, 0x40, bits=16, masks=(0xf800, 0x7e0, 0x1f, 0), pixels=b"\x1f\xf8" * 4))
    put_image("rgb24.dds", dds(1, 2, 0x40, bits=24, masks=(0xff0000, 0xff00, 0xff, 0), pixels=b"\1\2\3\4\5\6"))
    put_image("lum.dds", dds(2, 2, 0x20000, bits=8, masks=(0xff, 0, 0, 0), pixels=b"\0\x40\x80\xff"))
    info = bmp_info(2, 2, 24)
    pixels = b"\0\0\xff\0\xff\0\0\0" + b"\xff\0\0\xff\xff\xff\0\0"
    put_image("rgb24.bmp", b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels)
    pal = bmp_info(3, 1, 8, b"\0\0\0\0\xff\xff\xff\0")
    put_image("palette.dib", pal + b"\0\1\0\0")
    put_image("colour.ppm", b"P6\n2 1\n255\n" + b"\xff\0\0\0\xff\0")
    put_image("grey.pgm", b"P5 # grey\n2 2 15\n" + b"\0\5\x0a\x0f")
    put_image("rgb.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 2, 1, 24, 0x20) + b"\0\0\xff\0\xff\0")
    put_image("rle.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 3, 1, 32, 8) +
        b"\x82\x10\x20\x30\x40")
    # JPEGs come from the program's own writer: SEED_JPEG_FOLDER names a folder of them.
    jpeg = os.environ.get("SEED_JPEG_FOLDER")
    if jpeg:
        for name in os.listdir(jpeg):
            with open(os.path.join(jpeg, name), "rb") as f:
                put_image(name, f.read())


# ---- texts the script reads ----

def texts():
    put("key_map", "font.txt", "width 64 height 32 cell 10\r\nA 0 0 8\r\nB 8 0 7\r\n  16 0 4\r\nz 24 10 6 extra\r\n")
    put("key_map", "lf.txt", "w 16 h 16 c 16\nx 1.5 2 3\n\ny\n")
    put("script_events", "timeline.txt", "\r\n".join([
        "// a comment", "loadscene one data\\one.lws", "timeadd 20",
        "playscene one 0 0.5 3", "crossfade two 10 40 1.0 0",
        "renderinpic one pic 0 100 1 0", "switchkeys two 50", "playmusic 5",
        "showpic pic 0 20 0.5 0.5 1 1 0 0.5 0.5 1 1 1", "addpic pic 5 25 0.1 0.2 0.3 0.4 1",
        'showtext "Hello there" font 0 40 0.1 0.1 0.05 1', "showtext greeting font 0 40 0 0 0.1 1 1 1 0.1 0",
        "rotatepic pic 0 100 0.5 0.5 0 360", "fadeto ff8000 10 20 0.5", "fadefrom 0x000000 0 5",
        "hidetranspinfog one 3 1", "slowflares one 4 257", "flaresize one 5 2.5",
        "rottexture one Default 0 50 1 2 3", "exit 600", "switchmusic 30 data\\song two.mp3"]))
    put("script_events", "loops.txt", "\r\n".join([
        "timeadd -10", "repeat 3 100", "playscene a 0 1 0", "repeat 2 7", "fadeto 0 1 2",
        "endrepeat", "endrepeat", "endrepeat", "TIMEADD 2147483647", "exit 10", "switchmusic x.mp3"]))


if __name__ == "__main__":
    objects()
    scenes()
    images()
    texts()
