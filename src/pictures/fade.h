// The full-screen colour quad of fades to and from a colour.
#pragma once

#include "device/device.h"

#include <cstdint>

class VertexBatch;

class FadePainter {
public:
    virtual ~FadePainter() = default;

    // Covers the screen with `colour` (0x00RRGGBB) at `opacity` (0..1), blended over
    // what is there. Opacity exactly 0 draws nothing.
    void paint(uint32_t colour, double opacity);

    int screenWidth = 0; // pixels
    int screenHeight = 0;
    VertexBatch* batch = nullptr; // the triangle batch
    GraphicsDevice* device = nullptr;
};
