/*
 * Turns fixed poses, spins and sampled curves into key lists for scene items. still gives one key
 * at frame 0. spin copies that key and adds an end key with the angles advanced. followPath
 * samples the spec's position keyCount + 1 times, aims each key at the target or along the path,
 * unwraps headings and rounds t to whole frames.
 */
#include "motion_paths.h"

#include <cmath>

namespace gen {

std::vector<Key> still(V3 position, double heading, double pitch, double bank, V3 scale) {
    Key k;
    k.position = position;
    k.heading = heading;
    k.pitch = pitch;
    k.bank = bank;
    k.scale = scale;
    return {k};
}

// For example, heading 30 with turns.x 360 gives 30 at frame 0 and 390 at lastFrame. lastFrame
// must be above 0 for the scene's rising-frame check to pass.
std::vector<Key> spin(V3 position, V3 startAngles, V3 turns, int lastFrame, V3 scale) {
    std::vector<Key> keys = still(position, startAngles.x, startAngles.y, startAngles.z, scale);
    Key end = keys.front();
    end.heading += turns.x;
    end.pitch += turns.y;
    end.bank += turns.z;
    end.frame = lastFrame;
    keys.push_back(end);
    return keys;
}

std::vector<Key> followPath(const PathSpec& spec) {
    std::vector<Key> keys;
    double previousHeading = 0;
    for (int k = 0; k <= spec.keyCount; ++k) {
        double t = static_cast<double>(k) / spec.keyCount;
        Key key;
        key.position = spec.position(t);
        V3 direction = spec.target ? spec.target(t) - key.position
                                   : spec.position(t + 0.002) - spec.position(t - 0.002);
        double heading = headingOf(direction);
        // For example, a previous heading of 170 and a new one of -175 differ by -345, so 360 is
        // added, giving 185.
        if (k > 0) {
            while (heading - previousHeading > 180) heading -= 360;
            while (heading - previousHeading < -180) heading += 360;
        }
        previousHeading = heading;
        key.heading = heading;
        key.pitch = pitchOf(direction);
        key.bank = spec.bank ? spec.bank(t) : 0;
        // With keyCount 32 and lastFrame 960, t = 1/32 gives frame 30. If keyCount exceeds
        // lastFrame, two keys can round to the same frame, which the scene check rejects.
        key.frame = static_cast<int>(std::lround(t * spec.lastFrame));
        keys.push_back(key);
    }
    return keys;
}

} // namespace gen
