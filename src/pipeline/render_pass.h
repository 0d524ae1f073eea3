// The render pass of one scene at one time.
#pragma once

#include "pipeline/frame_target.h"
#include "scene/model.h"

// Draws `scene` at `time` (in the unit of its key frames) into the target: clear to the
// fog colour, motions, transforms, then the five render lists in a fixed order with
// fixed blend states. Sets scene.lastTime to `time` before looping reduces it; a
// keys-only scene stops there. Allocates nothing.
void renderScene(Scene& scene, const FrameTarget& target, double time);
