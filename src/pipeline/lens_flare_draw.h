// Lens flares in the frame: their size from the fade state, a transform that faces the
// camera, and the draw itself, shown while a depth-tested probe point at the flare's
// centre reaches the render target.
#pragma once

#include "pipeline/renderers.h"
#include "scene/lens_flare.h"

// Sets `currentSize` from the fade running at the flare's timer (or the full size when
// none runs) and builds the transform of a square facing `camera` at that scale.
void buildLensFlareTransform(LensFlare& flare, const Camera& camera, int width, int height);

// Probes the flare's centre pixel through the target's probe surface, updates the fade
// state when `slowFlares`, and draws the square additively over everything, fogged
// through its alpha. Nothing is probed at depth below 0.5 or at or beyond the fog.
void drawLensFlare(LensFlare& flare, const DrawContext& context, bool slowFlares);
