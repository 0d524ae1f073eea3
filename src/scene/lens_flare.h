// A lens flare: a camera-facing textured square at a light's position, drawn over
// everything while the light's centre is not hidden behind scene geometry. Lens flares
// sit in their scene's plain list after its meshes; this is their fade state.
#pragma once

#include "window/timer.h"
#include "scene/model.h"

class LensFlare : public SceneObject {
public:
    // A square of side `size` scene units mapped onto `texture` (may be null).
    LensFlare(double size, Texture* flareTexture);

    double fullSize = 1.0;      // the scene's flareSize as of the flare's last draw
    double fadeOutStart = -1.0; // timer milliseconds; -1 = no fade-out running
    double fadeInStart = -1.0;  // timer milliseconds; -1 = no fade-in running
    double currentSize = 0.0;   // the scale used this frame; 0 = not drawn
    double sizeAtFadeStart = 0.0;
    MillisecondTimer timer = systemMilliseconds; // real time, not the demo clock
};
