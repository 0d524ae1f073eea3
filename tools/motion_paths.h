// Keyframes for the show's items: fixed poses, constant spins, and paths sampled from
// curves. Frames are the scenes' time unit (one tick of the show at speed 1).
#pragma once

#include "lwsc_writer.h"

#include <functional>
#include <vector>

namespace gen {

// One key at frame 0.
std::vector<Key> still(V3 position, double heading = 0, double pitch = 0, double bank = 0,
                       V3 scale = {1, 1, 1});

// Two keys: the pose at frame 0 and, at `lastFrame`, the angles turned by `turns` (degrees of
// heading, pitch, bank). With whole turns the loop is seamless.
std::vector<Key> spin(V3 position, V3 startAngles, V3 turns, int lastFrame, V3 scale = {1, 1, 1});

struct PathSpec {
    std::function<V3(double)> position; // t in [0, 1]
    std::function<V3(double)> target;   // where the item looks; null: along the path
    std::function<double(double)> bank; // null: no bank
    int keyCount = 32;                  // keys at t = k / keyCount, k = 0 .. keyCount
    int lastFrame = 960;
};

// Samples a path into keys; headings are unwrapped so they never jump by 360 degrees.
std::vector<Key> followPath(const PathSpec& spec);

} // namespace gen
