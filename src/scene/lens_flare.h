// A lens flare: a camera-facing textured square at a light's position, drawn over
// everything while the light's centre is not hidden behind scene geometry. Visibility is
// decided on the device by one depth-tested probe point that is read back.
#pragma once

#include "platform/timer.h"
#include "scene/model.h"

class LensFlare : public SceneObject {
public:
    // A square of side `size` scene units mapped onto `texture` (may be null).
    LensFlare(double size, Texture* flareTexture);

    int kind() const override { return 1; }
    void buildTransform() override;
    void lightVertex(const Vec3& point, VertexLight& colour, const Vec3& normal,
                     const Light& light) const override;
    void drawTextured(const LightList& lights) override;

    double fullSize = 1.0;        // from the scene's flareSize before each draw
    double fadeOutStart = -1.0;   // timer milliseconds; -1 = no fade-out running
    double fadeInStart = -1.0;    // timer milliseconds; -1 = no fade-in running
    double currentSize = 0.0;     // the scale used this frame; 0 = not drawn
    double sizeAtFadeStart = 0.0;
    bool slowFlares = false;      // from the scene before each draw
    MillisecondTimer timer = systemMilliseconds; // real time, not the demo clock

private:
    // Draws one depth-tested point at pixel (cx, cy) and reads the pixel before and
    // after through the probe surface; restores the pixel. True when the point landed.
    bool probe(int cx, int cy, double depth);
    // Fog back on when the scene has fog; the triangle batch emptied.
    void restoreFog();
};
