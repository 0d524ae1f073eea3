#include "scene/lens_flare.h"

#include "scene/projection.h"

LensFlare::LensFlare(double size, Texture* flareTexture) {
    texture = flareTexture;
    makeQuad(size, size, 0xFFFFFF);
    computeExtent();
    // Seen straight on, the square covers the texture from 0.005 to 0.995 in u and v.
    const double mapSize[2] = {extent.x * 1.01, extent.y * 1.01};
    projectPlanar(*this, flareTexture, Angles{}, mapSize);
    currentSize = fullSize;
}
