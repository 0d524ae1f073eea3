/*
 * Places and draws picture quads in pixels of the picture's own width and height. Positions come
 * as fractions: a centre and a size, turned into four corners. placeLayer stores corners in the
 * picture and rotateLayer turns the stored ones, while drawPicture uses corners of its own for a
 * single draw. drawQuad sets blend and texture state, sends two triangles through the textured
 * clipper into the batch, flushes the batch and resets the state.
 */
#include "pictures/layers.h"

#include "backend/clip.h"
#include "backend/vertex_batch.h"

#include <climits>
#include <cmath>
#include <numbers>

namespace {

// Alpha lays a picture over what is already drawn; Additive adds its colour to it, with a
// destination factor of one.
enum class LayerBlend { Alpha, Additive };

// Depth of every corner: far enough to pass any depth test, and z = 1 - 2 / 1002.
constexpr double kQuadDepth = 1000.0;

void cornersOf(const Picture& picture, double x, double y, double width, double height,
               double out[4][2]) {
    // Fractions are multiplied by the picture size. For 640 x 480 with x = y = 0.5 and width =
    // height = 1, the corners are (0, 0), (640, 0), (640, 480) and (0, 480).
    const double w = picture.width, h = picture.height;
    const double left = w * (x - width / 2), right = w * (x + width / 2);
    const double top = h * (y - height / 2), bottom = h * (y + height / 2);
    out[0][0] = left;
    out[0][1] = top;
    out[1][0] = right;
    out[1][1] = top;
    out[2][0] = right;
    out[2][1] = bottom;
    out[3][0] = left;
    out[3][1] = bottom;
}

} // namespace

int transparencyOf(double opacity) {
    // Opacity 1 gives 0, opacity 0 gives 255 and opacity 0.5 gives 127. NaN and out-of-range
    // values are settled before the cast, because converting a double beyond the int range is
    // undefined.
    const double t = 255.0 - 255.0 * opacity;
    if (std::isnan(t)) return 255;
    if (t >= 2147483647.0) return INT_MAX;
    if (t <= -2147483648.0) return INT_MIN;
    return static_cast<int>(t);
}

namespace {

void setQuadState(GraphicsDevice& device, const Picture& picture, LayerBlend blend,
                  double opacity) {
    device.setRenderState(RenderState::DepthTest, 0);
    device.setRenderState(RenderState::DepthWrite, 0);
    device.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device.setRenderState(RenderState::DestBlend,
                          blend == LayerBlend::Alpha ? Blend::InvSrcAlpha : Blend::One);
    device.setRenderState(RenderState::BlendEnable, 1);
    device.setStageState(0, StageState::AddressU, Address::Clamp);
    device.setStageState(0, StageState::AddressV, Address::Clamp);
    if (blend == LayerBlend::Alpha) {
        device.setStageState(0, StageState::AlphaArg1, StageArg::Texture);
        device.setStageState(0, StageState::AlphaArg2, StageArg::Diffuse);
        // At full opacity the alpha comes from the texture alone. Below full opacity, the texture
        // alpha is multiplied by the vertex diffuse alpha.
        device.setStageState(0, StageState::AlphaOp,
                             opacity >= 1.0 ? StageOp::SelectArg1 : StageOp::Modulate);
    }
    device.setTexture(0, picture.texture);
}

void restoreState(GraphicsDevice& device, LayerBlend blend) {
    device.setRenderState(RenderState::DepthTest, 1);
    device.setRenderState(RenderState::DepthWrite, 1);
    device.setRenderState(RenderState::BlendEnable, 0);
    // Only the alpha blend changed the alpha stage, so only the alpha blend resets it.
    if (blend == LayerBlend::Alpha) {
        device.setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);
        device.setStageState(0, StageState::AlphaOp, StageOp::SelectArg1);
    }
    device.setStageState(0, StageState::AddressU, Address::Wrap);
    device.setStageState(0, StageState::AddressV, Address::Wrap);
    device.setTexture(0, 0);
}

// The two triangles top-left, top-right, bottom-right and top-left, bottom-left,
// bottom-right, textured with `texRect`.
void drawQuad(Picture& picture, const double corners[4][2], double opacity, LayerBlend blend) {
    if (!picture.device || !picture.batch) return;
    GraphicsDevice& device = *picture.device;
    setQuadState(device, picture, blend, opacity);

    ScreenVertex position[4];
    for (int i = 0; i < 4; ++i) position[i] = {corners[i][0], corners[i][1], kQuadDepth};
    const double* r = picture.texRect;
    // texRect holds left, top, right and bottom. These are matched to the corners in cornersOf's
    // order: top-left, top-right, bottom-right, bottom-left.
    TexCoord uv[4] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    VertexLight white[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};

    ClipContext context;
    context.width = picture.width;
    context.height = picture.height;
    context.device = &device;
    context.batch = picture.batch;
    context.surfaceColour = 0xFFFFFF;
    context.fogDistance = 0.0;
    // A full-opacity alpha quad passes -1. Additive quads take transparencyOf even at opacity 1,
    // which gives 0.
    context.transparency =
        blend == LayerBlend::Alpha && opacity >= 1.0 ? -1 : transparencyOf(opacity);
    for (int i = 0; i < 3; ++i) context.light[i] = &white[i];

    const int triangles[2][3] = {{0, 1, 2}, {0, 3, 2}};
    for (const auto& t : triangles) {
        for (int i = 0; i < 3; ++i) {
            context.position[i] = &position[t[i]];
            context.texCoord[i] = &uv[t[i]];
        }
        clipTexturedTriangle(context);
    }
    picture.batch->flushTriangles(device);
    picture.batch->count = 0;
    restoreState(device, blend);
}

} // namespace

void placeLayer(Picture& picture, double x, double y, double width, double height) {
    // Overwrites any earlier rotation, since the corners are computed afresh.
    cornersOf(picture, x, y, width, height, picture.corners);
}

void rotateLayer(Picture& picture, double cx, double cy, double angleDegrees) {
    const double centreX = picture.width * cx, centreY = picture.height * cy;
    const double theta = angleDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // Turns the current corners, so rotations add up until placeLayer resets them. With y pointing
    // down, 90 degrees moves a corner 10 pixels right of the centre to 10 pixels above it.
    for (auto& corner : picture.corners) {
        const double dx = corner[0] - centreX, dy = corner[1] - centreY;
        corner[0] = centreX + dx * c + dy * s;
        corner[1] = centreY - dx * s + dy * c;
    }
}

void drawLayer(Picture& picture, double opacity) {
    drawQuad(picture, picture.corners, opacity, LayerBlend::Alpha);
}

void drawLayerAdditive(Picture& picture, double opacity) {
    drawQuad(picture, picture.corners, opacity, LayerBlend::Additive);
}

void drawPicture(Picture& picture, double x, double y, double width, double height,
                 double opacity) {
    double corners[4][2];
    // Uses local corners, so the picture's stored layer corners stay as they are.
    cornersOf(picture, x, y, width, height, corners);
    drawQuad(picture, corners, opacity, LayerBlend::Alpha);
}

void setTexRect(Picture& picture, double uLeft, double vTop, double uRight, double vBottom) {
    // The rectangle stays on the picture for every later draw until it is set again.
    picture.texRect[0] = uLeft;
    picture.texRect[1] = vTop;
    picture.texRect[2] = uRight;
    picture.texRect[3] = vBottom;
}
