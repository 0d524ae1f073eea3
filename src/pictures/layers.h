// Picture layers: a picture drawn as a screen quad, alpha-blended or additive.
//
// Positions and sizes are fractions of the picture's `width` x `height` (the screen size
// in pixels): x and width of the width, y and height of the height, origin top-left.
// Opacity runs from 0 (invisible) to 1 (the picture as it is).
#pragma once

#include "pictures/picture.h"

// Sets `corners` to the quad centred on (x, y) of size width x height.
void placeLayer(Picture& picture, double x, double y, double width, double height);
// Turns `corners` by angleDegrees about (cx, cy); positive turns counter-clockwise as
// seen on the screen.
void rotateLayer(Picture& picture, double cx, double cy, double angleDegrees);
// Draws the quad of `corners` blended over the screen; at opacity >= 1 with the
// picture's own alpha only.
void drawLayer(Picture& picture, double opacity);
// Draws the quad of `corners` added to the screen, weighted by opacity; the picture's
// own alpha is ignored.
void drawLayerAdditive(Picture& picture, double opacity);
// Places and draws in one call like placeLayer + drawLayer, leaving `corners` untouched.
void drawPicture(Picture& picture, double x, double y, double width, double height, double opacity);
// Vertex transparency for an opacity, trunc(255 - 255 x opacity): diffuse alpha is
// 255 - transparency. An opacity that is not a number gives 255 (nothing shows); one far
// outside 0..1 saturates at the int range instead of overflowing the conversion.
int transparencyOf(double opacity);
// Chooses the part of the texture the quad shows (texture coordinates 0..1).
void setTexRect(Picture& picture, double uLeft, double vTop, double uRight, double vBottom);
