/*
 * Evaluates keyframed motions and shares key arrays between scenes. evaluateMotion finds the first
 * key at or after the time. On that key, or past the last key, it copies a key's channels.
 * Otherwise it picks two to four neighbouring keys whose frames strictly increase and passes them
 * to interpolate, which builds a Newton divided-difference polynomial for each channel. store then
 * turns channels into position, rotation and scale. copyMotions pairs items by list and position
 * and shares their key arrays.
 */
#include "scene/motion.h"

namespace {

constexpr int kChannels = MotionKey::ChannelCount;

// Newton form through `count` (2..4) keys with strictly increasing frames.
void interpolate(const MotionKey* const* keys, int count, double time, double out[kChannels]) {
    // Each of the nine channels is interpolated on its own over the same key frames.
    for (int c = 0; c < kChannels; ++c) {
        double diff[4];
        for (int k = 0; k < count; ++k) diff[k] = keys[k]->channels[c];
        // After this loop diff[k] is the divided difference over keys 0..k.
        for (int order = 1; order < count; ++order)
            for (int k = count - 1; k >= order; --k)
                diff[k] = (diff[k] - diff[k - 1]) / (keys[k]->frame - keys[k - order]->frame);
        double value = diff[count - 1];
        // Horner evaluation of the Newton form; with the example above at time 4, value = 0 + 4 x
        // 0.5 = 2.
        for (int k = count - 2; k >= 0; --k) value = diff[k] + (time - keys[k]->frame) * value;
        out[c] = value;
    }
}

void store(const double channel[kChannels], Vec3& position, Angles& rotation, Vec3& scale) {
    // Key positions are in file metres and are scaled by 100 into scene units; angles and scale
    // pass through unchanged.
    position = {channel[MotionKey::X] * 100, channel[MotionKey::Y] * 100,
                channel[MotionKey::Z] * 100};
    rotation.pitch = channel[MotionKey::Pitch];
    rotation.heading = channel[MotionKey::Heading];
    rotation.bank = channel[MotionKey::Bank];
    scale = {channel[MotionKey::ScaleX], channel[MotionKey::ScaleY], channel[MotionKey::ScaleZ]};
}

} // namespace

void evaluateMotion(const Motion& motion, double time, Vec3& position, Angles& rotation,
                    Vec3& scale) {
    // With no keys, the outputs keep whatever they held.
    if (!motion.keys || motion.keys->empty()) return;
    const std::vector<MotionKey>& keys = *motion.keys;
    const int n = static_cast<int>(keys.size());

    // Linear search: i becomes the first key with frame >= time, or n when time is past every key.
    int i = 0;
    while (i < n && keys[i].frame < time) ++i;
    if (i == n) {
        store(keys[n - 1].channels, position, rotation, scale);
        return;
    }
    // With several keys on one frame the search stops at the first of them, so that key is
    // returned.
    if (keys[i].frame == time) {
        store(keys[i].channels, position, rotation, scale);
        return;
    }
    // A time before the first key writes nothing.
    if (i == 0) return;

    // keys[i - 1].frame < time < keys[i].frame. The outer keys of the usual stencil join
    // only while the frames keep increasing.
    int first = i - 1, last = i;
    // With three or more keys, the first segment uses keys 0 to 2, the last uses n - 3 to n - 1,
    // and inner segments use i - 2 to i + 1; two keys give a straight line.
    if (n >= 3) {
        if (i == 1)
            last = 2;
        else if (i == n - 1)
            first = i - 2;
        else
            first = i - 2, last = i + 1;
    }
    // An outer key that does not increase would give a zero or negative frame difference, so it is
    // dropped. For frames 0, 10, 10, 20 at time 15, key 1 is dropped and keys 2 and 3 are used.
    if (first < i - 1 && keys[first].frame >= keys[first + 1].frame) first = i - 1;
    // The same holds for the key after the segment: it is left out when its frame does not exceed
    // its predecessor's.
    if (last > i && keys[last].frame <= keys[last - 1].frame) last = i;

    const MotionKey* used[4];
    int count = 0;
    // first to last spans at most i - 2 to i + 1, so four slots are enough.
    for (int k = first; k <= last; ++k) used[count++] = &keys[k];
    double channel[kChannels];
    interpolate(used, count, time, channel);
    store(channel, position, rotation, scale);
}

namespace {

void copyListMotions(RenderList& target, const RenderList& source, Scene& targetScene) {
    while (target.objects.size() < source.objects.size()) {
        // A stand-in without mesh: the render pass evaluates and "draws" it harmlessly.
        auto object = std::make_unique<SceneObject>();
        // The new object takes the target scene's texture list and has no points or polygons.
        object->textures = targetScene.textures;
        target.appendObject(std::move(object));
    }
    for (size_t k = 0; k < source.objects.size(); ++k)
        target.objects[k]->motion = source.objects[k]->motion;
}

} // namespace

void copyMotions(Scene& target, const Scene& source) {
    copyListMotions(target.plainList, source.plainList, target);
    copyListMotions(target.smoothList, source.smoothList, target);
    copyListMotions(target.outlineList, source.outlineList, target);
    copyListMotions(target.transparentList, source.transparentList, target);
    copyListMotions(target.transparentOutlineList, source.transparentOutlineList, target);

    // The camera's motion is replaced even when the source's is empty.
    target.camera.motion = source.camera.motion;

    // New lights are default-constructed: zero colour and zero range.
    while (target.lights.size() < source.lights.size())
        target.lights.push_back(std::make_unique<Light>());
    for (size_t k = 0; k < source.lights.size(); ++k)
        target.lights[k]->motion = source.lights[k]->motion;
}
