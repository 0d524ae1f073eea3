// Texture projections: texture coordinates for an object's polygons from its points seen
// in a projection frame turned by `angles` (pitch, heading, bank in degrees).
#pragma once

#include "scene/model.h"

// Flat projection along the frame's z axis: u = x / size[0] + 0.5, v = 0.5 - y / size[1].
// Polygons edge-on to the projection plane keep their coordinates and texture.
void projectPlanar(SceneObject& object, Texture* texture, const Angles& angles,
                   const double size[2]);

// Projection onto a sphere around the object's origin: u from the longitude, v from the
// latitude. A polygon straddling the back seam gets u above 1 rather than wrapping.
void projectSpherical(SceneObject& object, Texture* texture, const Angles& angles);
