#include "pictures/key_map.h"

#include "pictures/layers.h"

void KeyMap::drawText(double x, double y, double size, double opacity,
                      const std::string& text) const {
    if (!picture || !picture->device) return;
    GraphicsDevice& device = *picture->device;
    device.setStageState(0, StageState::MinFilter, Filter::Point);
    device.setStageState(0, StageState::MagFilter, Filter::Point);
    // Without a cell height the glyph scale is undefined: nothing to draw.
    if (!text.empty() && textureHeight > 0 && cellHeight > 0.0) {
        // Screen width per unit of advance: a glyph of pw x ph pixels becomes
        // 0.75 x size x pw / ph of the screen width, keeping its proportions on 4:3.
        const double k = textureWidth * size / (textureHeight * cellHeight) * 0.75;
        for (unsigned char c : text) {
            if (x > 1.0) break; // starts right of the screen: the rest of the text too
            const double w = k * advance[c];
            const double next = x + w;
            if (next >= 0.0) {
                const GlyphPosition& g = glyphs[c];
                setTexRect(*picture, g.u, g.v, g.u + advance[c], g.v + cellHeight);
                drawPicture(*picture, x + w / 2, y + size / 2, w, size, opacity);
            }
            x = next;
        }
    }
    device.setStageState(0, StageState::MinFilter, Filter::Linear);
    device.setStageState(0, StageState::MagFilter, Filter::Linear);
}
