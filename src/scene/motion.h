// Motions: keyframe interpolation of objects, the camera and lights, and the switch of a
// scene to the motions of another scene read from a file of the same structure.
#pragma once

#include "scene/model.h"

// Writes the item's position (scene units, key x 100), rotation and scale at `time` (in
// key frames). Exactly on a key: that key. After the last key: the last key. Before the
// first key nothing is written. In between: a Newton divided-difference polynomial, linear
// for two keys, quadratic through three keys in the first and the last segment, cubic
// through two keys before and two from `time` on elsewhere.
//
// Keys that share a frame or run backwards are left out of the curve of the neighbouring
// segment, so no difference divides by zero: at a shared frame the first of the keys is
// returned exactly on it and the curve continues from the later one after it.
void evaluateMotion(const Motion& motion, double time, Vec3& position, Angles& rotation,
                    Vec3& scale);

// Gives every object (list by list, by position), the camera and every light of `target`
// the key arrays of the corresponding item of `source`; the arrays are shared. Shorter
// target lists are first grown with mesh-less objects and lights; target items beyond the
// source's keep their motions.
void copyMotions(Scene& target, const Scene& source);
