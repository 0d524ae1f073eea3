/*
 * Tests evaluateMotion, which samples a keyed Motion at a time and writes position, rotation and
 * scale, and copyMotions, which copies motions between scenes. The helpers build keys, wrap them
 * in a Motion, and read back only x through a sentinel. Interpolated values are compared with an
 * independent polynomial through the same keys: three keys near either end, four inside.
 */
#include "scene/motion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

MotionKey key(double frame, double x, double heading = 0, double pitch = 0) {
    MotionKey k;
    k.frame = frame;
    k.channels[MotionKey::X] = x;
    k.channels[MotionKey::Heading] = heading;
    k.channels[MotionKey::Pitch] = pitch;
    k.channels[MotionKey::ScaleX] = k.channels[MotionKey::ScaleY] = k.channels[MotionKey::ScaleZ] =
        1;
    return k;
}

Motion motionOf(std::vector<MotionKey> keys) {
    Motion m;
    // Copies of a Motion share this one const vector, so copyMotions is checked below by comparing
    // key pointers.
    m.keys = std::make_shared<const std::vector<MotionKey>>(std::move(keys));
    return m;
}

// x in scene units at `time`, or `unchanged` when nothing was written.
double xAt(const Motion& m, double time, double unchanged = -999) {
    // x starts at the sentinel, so a time before the first key, where nothing is written, returns
    // it.
    Vec3 position{unchanged, 0, 0}, scale;
    Angles rotation;
    evaluateMotion(m, time, position, rotation, scale);
    return position.x;
}

double newton(const double* f, const double* c, int count, double t) {
    // Independent Lagrange form of the same polynomial.
    double sum = 0;
    // Each term is c[i] times the basis polynomial that is 1 at f[i] and 0 at every other f[j], so
    // the f values must be distinct. With f = 0, 10, 20, c = 0, 1, 5 and t = 5 the weights are
    // 0.375, 0.75 and -0.125, giving 0.125, which the test scales to 12.5.
    for (int i = 0; i < count; ++i) {
        double term = c[i];
        for (int j = 0; j < count; ++j)
            if (j != i) term *= (t - f[j]) / (f[i] - f[j]);
        sum += term;
    }
    return sum;
}

TEST(Motion, FiveKeysUseQuadraticAtTheEndsAndCubicInside) {
    const double f[5] = {0, 10, 20, 30, 40};
    const double c[5] = {0, 1, 5, 2, 7};
    Motion m = motionOf({key(0, 0), key(10, 1), key(20, 5), key(30, 2), key(40, 7)});
    struct Case {
        double time;
        int first, count;
    };
    // Each case names the keys expected to shape the curve: time 5 uses keys 0 to 2, 15 and 25 the
    // four keys around their segment, and 35 the last three.
    const Case cases[] = {{5, 0, 3}, {15, 0, 4}, {25, 1, 4}, {35, 2, 3}};
    for (const Case& k : cases)
        EXPECT_NEAR(xAt(m, k.time), 100 * newton(f + k.first, c + k.first, k.count, k.time), 1e-9)
            << "time " << k.time;
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(xAt(m, f[i]), 100 * c[i]) << "on key " << i;
    EXPECT_DOUBLE_EQ(xAt(m, 41), 700);      // after the last key: the last key
    EXPECT_DOUBLE_EQ(xAt(m, -1, 123), 123); // before the first key: unchanged
}

TEST(Motion, OneAndTwoKeys) {
    Motion one = motionOf({key(10, 2)});
    EXPECT_DOUBLE_EQ(xAt(one, 9, 55), 55);
    EXPECT_DOUBLE_EQ(xAt(one, 10), 200);
    EXPECT_DOUBLE_EQ(xAt(one, 50), 200);

    Motion two = motionOf({key(0, 0), key(10, 1)});
    // Two keys give a straight line: 2.5 is a quarter of the way from frame 0 to 10, so x is a
    // quarter of 100.
    EXPECT_DOUBLE_EQ(xAt(two, 2.5), 25);
    EXPECT_DOUBLE_EQ(xAt(two, 20), 100);

    EXPECT_DOUBLE_EQ(xAt(Motion{}, 3, 77), 77); // no keys at all
}

TEST(Motion, ChannelsLandInTheirFields) {
    MotionKey k = key(0, 1, 30, 45);
    k.channels[MotionKey::Y] = 2;
    k.channels[MotionKey::Z] = 3;
    k.channels[MotionKey::Bank] = 60;
    k.channels[MotionKey::ScaleY] = 4;
    Vec3 position, scale;
    Angles rotation;
    // Y and Z are scaled by 100 like X, while angles and scale factors come through as written.
    evaluateMotion(motionOf({k}), 0, position, rotation, scale);
    EXPECT_DOUBLE_EQ(position.y, 200);
    EXPECT_DOUBLE_EQ(position.z, 300);
    EXPECT_DOUBLE_EQ(rotation.heading, 30);
    EXPECT_DOUBLE_EQ(rotation.pitch, 45);
    EXPECT_DOUBLE_EQ(rotation.bank, 60);
    EXPECT_DOUBLE_EQ(scale.y, 4);
}

TEST(Motion, SharedOrBackwardFramesNeverDivideByZero) {
    // A step at frame 10: the first key on the frame, the later one after it.
    Motion shared = motionOf({key(0, 0), key(10, 1), key(10, 3), key(20, 5)});
    // At frame 10 the first key on that frame wins; after it the later key takes over, so 15 lies
    // midway between 300 and 500.
    EXPECT_DOUBLE_EQ(xAt(shared, 5), 50);
    EXPECT_DOUBLE_EQ(xAt(shared, 10), 100);
    EXPECT_DOUBLE_EQ(xAt(shared, 15), 400);
    Motion backwards = motionOf({key(0, 0), key(20, 2), key(10, 1), key(30, 3)});
    for (double t : {5.0, 15.0, 25.0}) EXPECT_TRUE(std::isfinite(xAt(backwards, t))) << t;
}

TEST(CopyMotions, GrowsShorterTargetListsAndSharesKeys) {
    Scene source, target;
    for (int i = 0; i < 3; ++i) {
        auto object = std::make_unique<SceneObject>();
        object->motion = motionOf({key(0, i)});
        source.smoothList.appendObject(std::move(object));
    }
    target.smoothList.appendObject(std::make_unique<SceneObject>());
    for (int i = 0; i < 2; ++i) {
        target.outlineList.appendObject(std::make_unique<SceneObject>());
        source.lights.push_back(std::make_unique<Light>());
        source.lights.back()->motion = motionOf({key(0, 10 + i)});
    }
    Motion kept = motionOf({key(0, 9)});
    target.outlineList.objects[1]->motion = kept;
    source.camera.motion = motionOf({key(0, 4)});

    // The source has three smooth objects against the target's one, no outline objects against
    // two, and two lights against none.
    copyMotions(target, source);

    ASSERT_EQ(target.smoothList.objects.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(target.smoothList.objects[i]->motion.keys,
                  source.smoothList.objects[i]->motion.keys);
    // An object added to fill the list carries only the motion, no mesh.
    EXPECT_EQ(target.smoothList.objects[2]->pointCount(), 0);
    EXPECT_EQ(target.outlineList.objects[1]->motion.keys, kept.keys); // no source item
    EXPECT_EQ(target.camera.motion.keys, source.camera.motion.keys);
    ASSERT_EQ(target.lights.size(), 2u);
    EXPECT_EQ(target.lights[1]->motion.keys, source.lights[1]->motion.keys);
}

} // namespace
