/*
 * Builds every scene of the show and the objects that scene loads. Each object is written through
 * Output::object before the scene file that names it is written through Output::scene. Each scene
 * function makes meshes and surfaces, then fills a SceneFile with object items, lights, camera
 * keys, ambient light and fog. It returns false at the first failed write, which also stops
 * writeScenes. Motion comes from key lists made by still, spin and followPath, whose path lambdas
 * take t over one loop. Random always starts from fixed seeds, so placements repeat from run to
 * run.
 */
#include "show.h"

#include "meshes.h"
#include "motion_paths.h"
#include "random.h"

#include <algorithm>
#include <cmath>

namespace gen {
namespace {

// Builds a surface from only a name and a colour; the channels are cast to bytes, so callers keep
// them within 0 to 255.
Surface plain(const std::string& name, int r, int g, int b) {
    Surface s;
    s.name = name;
    s.red = static_cast<uint8_t>(r);
    s.green = static_cast<uint8_t>(g);
    s.blue = static_cast<uint8_t>(b);
    return s;
}

// Takes the surface by value and returns the copy with its image map set, so it can wrap a call to
// plain directly.
Surface withMap(Surface s, MapType type, MapAxis axis, const std::string& image, V3 size) {
    s.map.type = type;
    s.map.axis = axis;
    s.map.image = image;
    s.map.size = size;
    return s;
}

ObjectItem item(const std::string& path, std::vector<Key> keys, int endBehavior = 2) {
    return {path, std::move(keys), endBehavior};
}

// Fills a LightItem field by field; range and flare stay 0 when a caller leaves them out.
LightItem light(const std::string& name, std::vector<Key> keys, int r, int g, int b,
                double intensity, double range = 0, double flare = 0) {
    LightItem l;
    l.name = name;
    l.keys = std::move(keys);
    l.red = r;
    l.green = g;
    l.blue = b;
    l.intensity = intensity;
    l.range = range;
    l.flareIntensity = flare;
    return l;
}

// The backdrop gets the fog colour too, so fogged objects fade into the same colour as the empty
// background; the fog starts at distance 0.
void setFog(SceneFile& s, double maxDistance, int r, int g, int b) {
    s.fog = true;
    s.fogMin = 0;
    s.fogMax = maxDistance;
    s.fogColour[0] = s.backdrop[0] = r;
    s.fogColour[1] = s.backdrop[1] = g;
    s.fogColour[2] = s.backdrop[2] = b;
}

// Gives a point on a horizontal circle at the given height: angle 0 lies on +x and π/2 on +z.
V3 onCircle(double radius, double angle, double height) {
    return {radius * std::cos(angle), height, radius * std::sin(angle)};
}

// --- black: a near-empty room of slow dust behind the titles -------------------------------

bool blackScene(Output& out) {
    // The || chain stops at the first object that fails to write, and no scene file is written
    // after it.
    if (!out.object("objects\\dust.lwo", makeDust(400, {14, 9, 30}, 0.05, 3),
                    plain("Dust", 150, 170, 255)) ||
        !out.object("objects\\motes.lwo", makeDust(500, {8, 6, 7}, 0.07, 5),
                    plain("Motes", 190, 200, 255)))
        return false;
    SceneFile s;
    // The black scene's loop is kBlackFrames long, not kSectionFrames like the other scenes.
    s.lastFrame = kBlackFrames;
    s.objects.push_back(
        item("objects\\dust.lwo", spin({0, 0, 24}, {0, 0, 0}, {90, 0, 30}, kBlackFrames)));
    s.objects.push_back(
        item("objects\\motes.lwo", spin({0, 0, 18}, {0, 0, 0}, {-45, 0, -20}, kBlackFrames)));
    s.ambientIntensity = 0.6;
    s.lights.push_back(light("Glimmer", still({0, 4, 10}), 120, 140, 255, 0.5, 30));
    // A warm glow drifting in out of the fog from the first frame, behind the titles.
    PathSpec ember;
    // At t = 0 the light is at (−3, −2, 52), just past the fog's 50 limit; at t = 1 it is at (6,
    // 3.8, 18). The square root brings it in fast at first and slowly later.
    ember.position = [](double t) { return V3{-3 + 9 * t, -2 + 5.8 * t, 52 - 34 * std::sqrt(t)}; };
    ember.target = [](double) { return V3{0, 0, 0}; };
    ember.keyCount = 16;
    ember.lastFrame = kBlackFrames;
    s.lights.push_back(light("Ember", followPath(ember), 255, 150, 90, 1.0, 12, 1.4));
    // The camera stays at the origin, the same point the Ember light aims at.
    s.cameraKeys = still({0, 0, 0});
    setFog(s, 50, 0, 0, 0);
    return out.scene("scenes\\black.lws", s);
}

// --- tunnel: spinning rings along a closed, winding track ----------------------------------

V3 trackPoint(double t) {
    // One lap for t from 0 to 1. The radius swings between 39 and 51 three times a lap and the
    // height by ±5 twice. Because sine and cosine repeat, t outside [0, 1) wraps, which the t ±
    // 0.002 and t + 0.03 calls rely on.
    double a = 2 * kPi * t;
    double r = 45 + 6 * std::sin(3 * a);
    return {r * std::cos(a), 5 * std::sin(2 * a), r * std::sin(a)};
}

bool tunnelScene(Output& out) {
    Surface ring = withMap(plain("TunnelRing", 255, 255, 255), MapType::Cubic, MapAxis::Z,
                           "images\\rings.jpg", {2.5, 2.5, 2.5});
    Surface glow = plain("TunnelGlow", 90, 230, 255);
    glow.flags = kOutline;
    glow.transparency = 0.5;
    // The 48 ring items alternate between these two meshes.
    if (!out.object("objects\\ring.lwo", makeTorus(3.2, 0.45, 20, 4, 45), ring) ||
        !out.object("objects\\ringglow.lwo", makeTorus(2.5, 0.12, 16, 3), glow))
        return false;

    SceneFile s;
    s.lastFrame = kSectionFrames;
    const int rings = 48;
    for (int i = 0; i < rings; ++i) {
        double t = static_cast<double>(i) / rings;
        // d is a central difference over ±0.002 of a lap, so it follows the track's direction at
        // p; headingOf and pitchOf turn each ring to match it.
        V3 p = trackPoint(t), d = trackPoint(t + 0.002) - trackPoint(t - 0.002);
        // Even items use ring.lwo and spin +360 over the loop, odd items use ringglow.lwo and spin
        // −720; each starts 7.5 further round than the one before.
        bool even = i % 2 == 0;
        s.objects.push_back(item(even ? "objects\\ring.lwo" : "objects\\ringglow.lwo",
                                 spin(p, {headingOf(d), pitchOf(d), i * 7.5},
                                      {0, 0, even ? 360.0 : -720.0}, kSectionFrames)));
    }
    PathSpec camera;
    // The camera rides the track itself with a small vertical wobble of five cycles a lap, aiming
    // 0.03 of a lap ahead.
    camera.position = [](double t) {
        double a = 2 * kPi * t;
        return trackPoint(t) + V3{0, 0.5 * std::sin(a * 5), 0};
    };
    camera.target = [](double t) { return trackPoint(t + 0.03); };
    // The bank swings by ±18 twice per lap.
    camera.bank = [](double t) { return 18 * std::sin(2 * kPi * t * 2); };
    camera.keyCount = 64;
    s.cameraKeys = followPath(camera);

    PathSpec ahead;
    // The headlight runs 0.012 of a lap ahead of the camera and 1.2 above the track.
    ahead.position = [](double t) { return trackPoint(t + 0.012) + V3{0, 1.2, 0}; };
    ahead.keyCount = 64;
    PathSpec against; // a light coming the other way, its flare growing as it passes
    // trackPoint(0.5 − t) runs the track backwards from the halfway point. It meets the camera
    // where 0.5 − t equals t modulo 1, at t = 0.25 and again at t = 0.75.
    against.position = [](double t) { return trackPoint(0.5 - t) + V3{0, -0.8, 0}; };
    against.keyCount = 64;
    s.ambientRed = 90;
    s.ambientGreen = 120;
    s.ambientBlue = 255;
    s.ambientIntensity = 0.35;
    s.lights.push_back(light("Headlight", followPath(ahead), 255, 235, 210, 1.0, 45));
    s.lights.push_back(light("Comet", followPath(against), 255, 90, 220, 1.0, 30, 0.3));
    s.zoom = 2.6;
    // Dark blue fog closes at 42, less than the track's radius of 39 to 51, so the far side of the
    // loop stays hidden.
    setFog(s, 42, 10, 22, 60);
    return out.scene("scenes\\tunnel.lws", s);
}

// --- knot: a smooth torus knot lit by three orbiting lights with flares --------------------

bool knotScene(Output& out) {
    Surface knot = plain("Knot", 235, 220, 200);
    knot.flags = kSmoothing;
    Surface grid = plain("KnotFloor", 150, 100, 255);
    grid.flags = kOutline;
    auto curve = [](double t) { return torusKnotPoint(t, 2, 3, 2.2, 0.95); };
    // The dust around the knot, less the motes that would pass through the camera's orbit:
    // scaled by kDustScale and turned about y, a mote keeps its distance from the y axis.
    const V3 kDustScale{2.5, 2.5, 1.5};
    // makeDust gets the same arguments as blackScene's dust.lwo, so it makes that cloud again;
    // dust starts empty and receives only the faces kept below.
    Mesh allDust = makeDust(400, {14, 9, 30}, 0.05, 3), dust;
    for (const Face& f : allDust.faces) {
        // The first corner stands for the whole triangle in the test.
        V3 p = allDust.points[f.index[0]];
        // The camera orbits at radius 10.5 and height 0 to 3, so emptying the band 6.5 to 14.5
        // from the axis and below 6 high leaves a clear corridor around its path.
        double axis = std::hypot(p.x * kDustScale.x, p.z * kDustScale.z),
               height = std::abs(p.y * kDustScale.y);
        if (axis > 6.5 && axis < 14.5 && height < 6) continue;
        int corner[3];
        // Corners are re-indexed into dust through addPoint, so the kept faces no longer point
        // into allDust.
        for (int k = 0; k < 3; ++k) corner[k] = dust.addPoint(allDust.points[f.index[k]]);
        dust.faces.push_back({3, {corner[0], corner[1], corner[2]}});
    }
    if (!out.object("objects\\knot.lwo", makeTubeAlong(curve, 256, 0.4, 10), knot) ||
        !out.object("objects\\knotfloor.lwo", makeGridLines(44, 22, 0), grid) ||
        !out.object("objects\\knotdust.lwo", dust, plain("KnotDust", 150, 170, 255)))
        return false;

    SceneFile s;
    s.lastFrame = kSectionFrames;
    s.objects.push_back(
        item("objects\\knot.lwo", spin({0, 0, 0}, {0, 20, 0}, {360, 0, 360}, kSectionFrames)));
    s.objects.push_back(
        item("objects\\knotfloor.lwo", spin({0, -4.5, 0}, {0, 0, 0}, {90, 0, 0}, kSectionFrames)));
    s.objects.push_back(item("objects\\knotdust.lwo",
                             spin({0, 0, 0}, {0, 0, 0}, {-60, 0, 0}, kSectionFrames, kDustScale)));

    struct Orbit {
        const char* name;
        int r, g, b;
        double turns, tilt, phase;
    };
    // Each light circles at radius 4.3 with its own turns per loop, tilt and starting phase; a
    // negative turn count runs the other way round.
    const Orbit orbits[] = {{"Amber", 255, 150, 60, 1, 25, 0},
                            {"Cyan", 60, 200, 255, 2, -40, 2.1},
                            {"Rose", 255, 70, 200, -1, 70, 4.2}};
    for (const Orbit& o : orbits) {
        PathSpec path;
        path.position = [o](double t) {
            // The flat circle is tilted about x: z splits into y and z by the tilt's sine and
            // cosine. Tilt 0 keeps the orbit in the x-z plane, and 70 stands it nearly upright.
            double a = 2 * kPi * t * o.turns + o.phase, tilt = radians(o.tilt);
            V3 flat{4.3 * std::cos(a), 0, 4.3 * std::sin(a)};
            return V3{flat.x, flat.z * std::sin(tilt), flat.z * std::cos(tilt)};
        };
        path.keyCount = 48;
        s.lights.push_back(light(o.name, followPath(path), o.r, o.g, o.b, 1.0, 45, 0.22));
    }
    PathSpec camera;
    camera.position = [](double t) {
        // Radius 10.5, starting at angle −π/2 on −z; the height rises and falls between 0 and 3
        // twice per loop.
        return onCircle(10.5, 2 * kPi * t - kPi / 2, 1.5 + 1.5 * std::sin(4 * kPi * t));
    };
    camera.target = [](double) { return V3{0, -0.3, 0}; };
    camera.keyCount = 32;
    s.cameraKeys = followPath(camera);
    s.ambientIntensity = 0.9; // lights the floor lines and the dust; the smooth knot takes none
    setFog(s, 70, 6, 4, 18);
    return out.scene("scenes\\knot.lws", s);
}

// --- city: neon outlines over dark blocks, two camera paths --------------------------------

bool cityObjects(Output& out) {
    // The seed is fixed, and draws come in cell order. Changing any draw or the skip rule shifts
    // every block after it.
    Random random(2024);
    Mesh blocks, edges;
    // 13 by 13 cells, 8 apart, covering −48 to 48 on both axes.
    for (int gz = -6; gz <= 6; ++gz)
        for (int gx = -6; gx <= 6; ++gx) {
            V3 c{gx * 8.0, 0, gz * 8.0};
            double r = std::sqrt(c.x * c.x + c.z * c.z);
            // chance and tall are drawn for every cell, before the skip test.
            double chance = random.unit(), tall = random.unit();
            if (r < 10 || (r > 17 && r < 29) || chance < 0.12) continue; // plaza, ring road, lots
            // Heights run from 4 to 14, and squaring tall keeps most blocks low: tall = 0.5 gives
            // 4 + 2.5 = 6.5. Cells with tall above 0.9 add up to 18 more, so the tallest reach 32.
            double height = 4 + 10 * tall * tall + (tall > 0.9 ? 18 * random.unit() : 0);
            // Footprints of 4 to 6 per side on an 8 spacing leave at least 2 of street between
            // neighbours.
            double w = random.range(4.0, 6.0), d = random.range(4.0, 6.0);
            // The centre sits at half the height, so each block stands on y = 0.
            V3 centre{c.x, height / 2, c.z}, size{w, height, d};
            blocks.append(makeBox(centre, size));
            // The edge boxes are 1.2% larger than the blocks, so the outlines sit just outside the
            // block faces.
            edges.append(makeBoxEdges(centre, size * 1.012));
        }
    Surface block = withMap(plain("CityBlocks", 255, 255, 255), MapType::Cubic, MapAxis::Y,
                            "images\\windows.png", {6, 6, 6});
    Surface edge = plain("CityEdges", 80, 225, 255);
    edge.flags = kOutline;
    Surface grid = plain("CityGrid", 255, 60, 190);
    grid.flags = kOutline;
    Surface ground = plain("CityGround", 14, 12, 30);
    Surface spire = plain("CitySpire", 255, 130, 60);
    spire.flags = kOutline;
    spire.transparency = 0.6;
    return out.object("objects\\cityblocks.lwo", blocks, block) &&
           out.object("objects\\cityedges.lwo", edges, edge) &&
           out.object("objects\\citygrid.lwo", makeGridLines(128, 32, 0.03), grid) &&
           out.object("objects\\cityground.lwo", makeGroundGrid(128, 8, -0.05), ground) &&
           out.object("objects\\cityspire.lwo", makeBipyramid(2.4, 30, 0.2, 4), spire);
}

// Both city files share every item but the camera, so switchkeys can pair them.
SceneFile cityScene(std::vector<Key> camera) {
    // Every object stands still except the spire, which turns once per loop.
    SceneFile s;
    s.lastFrame = kSectionFrames;
    s.objects.push_back(item("objects\\cityground.lwo", still({0, 0, 0})));
    s.objects.push_back(item("objects\\cityblocks.lwo", still({0, 0, 0})));
    s.objects.push_back(item("objects\\cityedges.lwo", still({0, 0, 0})));
    s.objects.push_back(item("objects\\citygrid.lwo", still({0, 0, 0})));
    s.objects.push_back(
        item("objects\\cityspire.lwo", spin({0, 0, 0}, {0, 0, 0}, {360, 0, 0}, kSectionFrames)));
    s.ambientIntensity = 1.0; // the outlines take their light from the ambient alone
    s.lights.push_back(light("Moon", still({-60, 120, -40}), 160, 170, 255, 0.9));
    s.lights.push_back(light("Beacon", still({0, 31, 0}), 255, 80, 40, 1.0, 60, 0.45));
    s.cameraKeys = std::move(camera);
    s.zoom = 2.8;
    setFog(s, 115, 26, 8, 46);
    return s;
}

// The city objects are written once, and both scene files below load them.
bool cityScenes(Output& out) {
    if (!cityObjects(out)) return false;
    PathSpec high; // a slow, high orbit looking down into the blocks
    // Orbit radius 46 to 58 and height 20 to 32, one lap per loop; the target circles 8 from the
    // centre, 1.2 radians ahead.
    high.position = [](double t) {
        double a = 2 * kPi * t;
        return onCircle(52 + 6 * std::sin(2 * a), a, 26 + 6 * std::cos(a));
    };
    high.target = [](double t) { return onCircle(8, 2 * kPi * t + 1.2, 4); };
    high.keyCount = 32;
    PathSpec street; // low along the ring road, the other way round, leaning into the curve
    street.position = [](double t) {
        // The angle falls as t grows, so this camera goes round the other way. Radius 23 lies
        // inside the 17 to 29 ring where cityObjects places no blocks.
        double a = -2 * kPi * t + 1.0;
        return onCircle(23, a, 4.5 + 1.5 * std::sin(4 * a));
    };
    street.target = [](double t) {
        // The target is 0.04 of a lap ahead on a slightly tighter circle of 21, which makes the
        // camera look into the curve.
        double a = -2 * kPi * (t + 0.04) + 1.0;
        return onCircle(21, a, 5);
    };
    // The bank stays between 8 and 16, three swings per loop.
    street.bank = [](double t) { return 12 + 4 * std::sin(6 * kPi * t); };
    street.keyCount = 48;
    return out.scene("scenes\\city.lws", cityScene(followPath(high))) &&
           out.scene("scenes\\citykeys.lws", cityScene(followPath(street)));
}

// --- crystal: transparent crystals turning in dense fog ------------------------------------

bool crystalScene(Output& out) {
    Surface a = plain("CrystalA", 60, 200, 255);
    a.transparency = 0.5;
    Surface b = plain("CrystalB", 200, 90, 255);
    b.flags = kOutline;
    b.transparency = 0.6;
    Surface c = withMap(plain("CrystalC", 255, 255, 255), MapType::Cubic, MapAxis::Z,
                        "images\\crystal.jpg", {2, 2, 2});
    c.transparency = 0.4;
    Surface core = withMap(plain("CrystalCore", 255, 200, 255), MapType::Cubic, MapAxis::Z,
                           "images\\crystal.jpg", {3, 3, 3});
    core.flags = kOutline;
    core.transparency = 0.5;
    Surface floor = withMap(plain("CrystalFloor", 255, 255, 255), MapType::Planar, MapAxis::Y,
                            "images\\checker.png", {10, 10, 10});
    if (!out.object("objects\\crystala.lwo", makeBipyramid(0.8, 2.2, 1.2, 6), a) ||
        !out.object("objects\\crystalb.lwo", makeBipyramid(0.6, 1.6, 1.6, 5), b) ||
        !out.object("objects\\crystalc.lwo", makeBipyramid(1.0, 1.4, 0.8, 8), c) ||
        !out.object("objects\\crystalcore.lwo", makeBipyramid(2.2, 5, 3, 6), core) ||
        !out.object("objects\\crystalfloor.lwo", makeGroundGrid(90, 18, 0), floor))
        return false;

    SceneFile s;
    s.lastFrame = kSectionFrames;
    s.objects.push_back(item("objects\\crystalfloor.lwo", still({0, -3.2, 0})));
    s.objects.push_back(
        item("objects\\crystalcore.lwo", spin({0, 1, 0}, {0, 0, 0}, {-360, 0, 0}, kSectionFrames)));
    // A fixed seed; the inner ring and the outer ring below draw from this one sequence, so
    // changing the first loop moves the outer crystals too.
    Random random(777);
    const char* kinds[] = {"objects\\crystala.lwo", "objects\\crystalb.lwo",
                           "objects\\crystalc.lwo"};
    for (int i = 0; i < 36; ++i) {
        // 36 crystals evenly spaced, each jittered by up to 0.08 radians.
        double angle = 2 * kPi * i / 36 + random.range(-0.08, 0.08);
        const double rings[4] = {4.5, 7.5, 9.5, 18.5}; // clear of the camera's orbit at 13.5
        // i % 4 picks the ring. With up to 1.5 added, radii fall within 4.5–6, 7.5–9, 9.5–11 or
        // 18.5–20.
        double radius = rings[i % 4] + random.range(0, 1.5);
        V3 p = onCircle(radius, angle, random.range(-1.5, 3.5));
        // Two draws pick the direction and then one or two full turns, giving ±360 or ±720.
        double turns = (random.unit() < 0.5 ? -1 : 1) * (random.unit() < 0.5 ? 360 : 720);
        s.objects.push_back(
            item(kinds[i % 3],
                 spin(p, {random.range(0, 360), random.range(-25, 25), random.range(-25, 25)},
                      {turns, 0, 0}, kSectionFrames)));
    }
    // An outer ring of tall outline crystals, deep in the fog: with transparent objects
    // hidden in fog they fade out and the farthest vanish; with that off they glow out of it.
    for (int i = 0; i < 20; ++i) {
        // The outer crystals are offset half a step from even spacing. Their radius of 27 to 40
        // puts all of them beyond the fog distance of 20.
        double angle = 2 * kPi * (i + 0.5) / 20 + random.range(-0.06, 0.06);
        V3 p = onCircle(random.range(27, 40), angle, random.range(0.5, 4));
        double size = random.range(1.8, 2.8);
        double turns = i % 2 == 0 ? 180 : -180;
        s.objects.push_back(item("objects\\crystalb.lwo",
                                 spin(p, {random.range(0, 360), 0, random.range(-10, 10)},
                                      {turns, 0, 0}, kSectionFrames, {size, size * 1.5, size})));
    }
    PathSpec rim;
    // The rim light circles at radius 12 twice per loop, against the camera's direction.
    rim.position = [](double t) { return onCircle(12, -4 * kPi * t, 4); };
    rim.keyCount = 48;
    s.lights.push_back(light("Core", still({0, 9, 0}), 255, 255, 255, 1.0, 60));
    s.lights.push_back(light("Rim", followPath(rim), 80, 255, 200, 1.0, 40));
    PathSpec camera;
    camera.position = [](double t) {
        // Radius 13.5, the orbit the rings above leave clear; the height runs 0.4 to 4.0 twice per
        // loop.
        return onCircle(13.5, 2 * kPi * t, 2.2 + 1.8 * std::sin(4 * kPi * t));
    };
    camera.target = [](double t) { return onCircle(2, 2 * kPi * t + 2, 0.8); };
    camera.keyCount = 32;
    s.cameraKeys = followPath(camera);
    s.ambientIntensity = 0.35;
    // Dense fog at 20 units: the camera at 13.5 sees the far side of the ring only faintly.
    setFog(s, 20, 10, 54, 78);
    return out.scene("scenes\\crystal.lws", s);
}

// --- planets: a banded giant with rings, two moons, stars ----------------------------------

bool planetScene(Output& out) {
    Surface planet = withMap(plain("Planet", 255, 255, 255), MapType::Spherical, MapAxis::Y,
                             "images\\bands.jpg", {12, 12, 12});
    planet.flags = kSmoothing;
    Surface rings = withMap(plain("PlanetRings", 255, 255, 255), MapType::Planar, MapAxis::Z,
                            "images\\ringband.png", {27, 27, 27});
    Surface moon = withMap(plain("Moon", 255, 255, 255), MapType::Spherical, MapAxis::Y,
                           "images\\moon.jpg", {2.4, 2.4, 2.4});
    moon.flags = kSmoothing;
    Surface sky = withMap(plain("Sky", 255, 255, 255), MapType::Spherical, MapAxis::Y,
                          "images\\stars.jpg", {160, 160, 160});
    if (!out.object("objects\\planet.lwo", makeSphere(6, 40, 20), planet) ||
        !out.object("objects\\planetrings.lwo", makeAnnulus(8, 13.5, 72), rings) ||
        !out.object("objects\\moon.lwo", makeSphere(1.2, 20, 10), moon) ||
        !out.object("objects\\sky.lwo", makeSphere(80, 24, 12, true), sky))
        return false;

    SceneFile s;
    s.lastFrame = kSectionFrames;
    s.objects.push_back(
        item("objects\\sky.lwo", spin({0, 0, 0}, {0, 0, 0}, {20, 0, 0}, kSectionFrames)));
    s.objects.push_back(
        item("objects\\planet.lwo", spin({0, 0, 0}, {0, 0, 0}, {360, 0, 0}, kSectionFrames)));
    s.objects.push_back(item("objects\\planetrings.lwo", still({0, 0, 0}, 20, 62, 0)));
    for (int m = 0; m < 2; ++m) {
        PathSpec orbit;
        // Moon 0 orbits at 17, twice per loop; moon 1 orbits at 24, once per loop, with its bob
        // mirrored and drawn at 0.65 scale.
        double radius = m == 0 ? 17 : 24, turns = m == 0 ? 2 : 1, phase = m == 0 ? 0.5 : 3.5;
        orbit.position = [=](double t) {
            double a = 2 * kPi * t * turns + phase;
            return V3{radius * std::cos(a), 2.5 * std::sin(a) * (m == 0 ? 1 : -1),
                      radius * std::sin(a)};
        };
        orbit.keyCount = 48;
        std::vector<Key> keys = followPath(orbit);
        // followPath leaves the scale to the caller, so it is set on every key here; this keeps
        // the second moon at 0.65 for the whole loop.
        for (Key& k : keys) k.scale = m == 0 ? V3{1, 1, 1} : V3{0.65, 0.65, 0.65};
        s.objects.push_back(item("objects\\moon.lwo", keys));
    }
    s.lights.push_back(light("Sun", still({-60, 34, 40}), 255, 240, 220, 1.1, 0, 1.6));
    s.lights.push_back(light("Fill", still({40, -10, -30}), 60, 80, 170, 0.6));
    PathSpec camera;
    camera.position = [](double t) {
        double a = 2 * kPi * t + 2.2;
        // Radius 27 to 35 and height 6 to 16, starting 2.2 radians round; the target circles 3
        // from the planet's centre.
        return onCircle(31 + 4 * std::sin(2 * a), a, 11 + 5 * std::sin(a));
    };
    camera.target = [](double t) { return onCircle(3, 2 * kPi * t, 0); };
    camera.keyCount = 32;
    s.cameraKeys = followPath(camera);
    s.ambientIntensity = 0.3;
    // The camera stays within about 39 of the centre, so the radius-80 sky is under 120 away,
    // inside the black fog's 170.
    setFog(s, 170, 0, 0, 0);
    return out.scene("scenes\\planets.lws", s);
}

// --- terrain: a valley at dusk, flown through low ------------------------------------------

constexpr double kTerrainSize = 180;
// The camera flies around a ring of this radius, where terrainHeight carves the hills down.
constexpr double kValleyRadius = 50;
// The sky dome's radius, kept below kFogDistance.
constexpr double kSkyRadius = 400;
constexpr double kFogDistance = 900;
// The sun's fixed offset from the camera, low and to the west.
const V3 kSunOffset{-120, 14, 48};

double terrainHeight(double x, double z) {
    double u = x / kTerrainSize + 0.5, v = z / kTerrainSize + 0.5;
    // u and v map the 180-wide square onto 0 to 1 for the noise.
    double n = fractalNoise(u, v, 3, 5, 907);
    // Noise below 0.2 gives flat ground; above it the hills rise to at most 30 × 0.8^1.4, about
    // 22.
    double hills = 30 * std::pow(std::clamp(n - 0.2, 0.0, 1.0), 1.4);
    // fromValley is 0 on the ring of radius 50 and reaches 1 at 26 from it.
    double fromValley = std::abs(std::sqrt(x * x + z * z) - kValleyRadius) / 26;
    double carve = std::clamp(fromValley, 0.0, 1.0);
    // A smoothstep of carve scales the hills: 5% of their height on the ring, full height 26 or
    // more away. The −1 puts flat ground below the water plane at 0.6.
    return hills * (0.05 + 0.95 * carve * carve * (3 - 2 * carve)) - 1.0;
}

bool terrainScene(Output& out) {
    // 72 cells per side give 73 × 73 points, 2.5 apart.
    const int cells = 72;
    struct Band {
        const char* path;
        Surface surface;
        double share;
        Mesh mesh;
        // Maps a grid index to that band's point index, −1 until the band first uses the point.
        std::vector<int> pointAt;
    };
    std::vector<Band> bands = {
        {"objects\\terrainlow.lwo", plain("TerrainLow", 40, 95, 45), 0.45, {}, {}},
        {"objects\\terrainmid.lwo", plain("TerrainMid", 115, 90, 50), 0.30, {}, {}},
        {"objects\\terrainhigh.lwo", plain("TerrainHigh", 95, 72, 80), 0.17, {}, {}},
        {"objects\\terrainpeak.lwo", plain("TerrainPeak", 205, 190, 215), 0.08, {}, {}},
    };
    std::vector<V3> grid;
    // The grid is stored row by row, so point (i, j) has index j × 73 + i.
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            double x = -kTerrainSize / 2 + kTerrainSize * i / cells,
                   z = -kTerrainSize / 2 + kTerrainSize * j / cells;
            grid.push_back({x, terrainHeight(x, z), z});
        }
    struct Tri {
        int a, b, c;
        double mean;
    };
    std::vector<Tri> tris;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // The four corners of cell (i, j), taken in order round the cell.
            int q[4] = {j * (cells + 1) + i, j * (cells + 1) + i + 1, (j + 1) * (cells + 1) + i + 1,
                        (j + 1) * (cells + 1) + i};
            for (int half = 0; half < 2; ++half) {
                // Each cell is split along its q[0]–q[2] diagonal into two triangles, (0, 1, 2)
                // and (0, 2, 3).
                Tri t{q[0], q[half == 0 ? 1 : 2], q[half == 0 ? 2 : 3], 0};
                t.mean = (grid[t.a].y + grid[t.b].y + grid[t.c].y) / 3;
                tris.push_back(t);
            }
        }
    // Colour bands by height rank, so each band holds its share of the ground.
    std::vector<double> means;
    for (const Tri& t : tris) means.push_back(t.mean);
    std::sort(means.begin(), means.end());
    std::vector<double> tops;
    double share = 0;
    for (const Band& band : bands) {
        share += band.share;
        // tops[k] is the mean height at the band's cumulative share of the sorted means. With
        // 10368 triangles the first top is means[floor(0.45 × 10367)] = means[4665]. A cumulative
        // share of 1 or more sets 1e9, so that band takes every triangle left.
        tops.push_back(share >= 1 ? 1e9 : means[static_cast<size_t>(share * (means.size() - 1))]);
    }
    for (const Tri& t : tris) {
        size_t k = 0;
        while (t.mean > tops[k]) ++k;
        Band& band = bands[k];
        // The map is allocated only when a band gets its first triangle, sized to the whole grid.
        if (band.pointAt.empty()) band.pointAt.assign(grid.size(), -1);
        int corner[3] = {t.a, t.b, t.c};
        for (int& c : corner) {
            // Within a band, triangles share points. A grid point on a band edge is added
            // separately to each band mesh that uses it.
            if (band.pointAt[c] < 0) band.pointAt[c] = band.mesh.addPoint(grid[c]);
            c = band.pointAt[c];
        }
        band.mesh.addTriangleFacing(corner[0], corner[1], corner[2], {0, 1, 0});
    }
    Surface water = withMap(plain("Water", 255, 255, 255), MapType::Planar, MapAxis::Y,
                            "images\\water.jpg", {24, 24, 24});
    // The sky: a dome that travels with the camera, so its horizon stays at eye level. It
    // stands inside the fog distance (farther polygons are dropped) and hides the ground
    // beyond it. The map's axis Z projection measures latitude from the dome's y axis.
    Surface sky = withMap(plain("DuskSky", 255, 255, 255), MapType::Spherical, MapAxis::Z,
                          "images\\dusk.jpg", {2 * kSkyRadius, 2 * kSkyRadius, 2 * kSkyRadius});
    sky.flags = kSmoothing; // lit per point: the low sun would show every facet of a flat dome
    if (!out.object("objects\\water.lwo", makeGroundGrid(kTerrainSize, 18, 0), water) ||
        !out.object("objects\\dusksky.lwo", makeSphere(kSkyRadius, 36, 18, true), sky))
        return false;
    SceneFile s;
    s.lastFrame = kSectionFrames;
    // Each band's object is written and then added to the scene in the same order as bands.
    for (const Band& band : bands) {
        if (!out.object(band.path, band.mesh, band.surface)) return false;
        s.objects.push_back(item(band.path, still({0, 0, 0})));
    }
    s.objects.push_back(item("objects\\water.lwo", still({0, 0.6, 0})));

    auto cameraAt = [](double t) {
        double a = 2 * kPi * t;
        double r = kValleyRadius + 5 * std::sin(3 * a);
        double x = r * std::cos(a), z = r * std::sin(a);
        double ground = terrainHeight(x, z); // clear the highest ground within eight metres
        // Samples 24 points on rings of radius 4 and 8 around the camera, 30 degrees apart, and
        // keeps the highest height.
        for (int ring = 1; ring <= 2; ++ring)
            for (int k = 0; k < 12; ++k)
                ground = std::max(ground, terrainHeight(x + 4 * ring * std::cos(k * kPi / 6),
                                                        z + 4 * ring * std::sin(k * kPi / 6)));
        // The camera flies 5 to 9 above the higher of that ground and 0, with the height varying
        // five times per lap.
        return V3{x, std::max(ground, 0.0) + 7 + 2 * std::sin(5 * a), z};
    };
    PathSpec dome;
    dome.position = cameraAt;
    // The dome follows the camera's position but aims along a fixed +z offset, so its map never
    // rotates relative to the world.
    dome.target = [&](double t) { return cameraAt(t) + V3{0, 0, 10}; }; // never turns
    dome.keyCount = 96;
    s.objects.push_back(item("objects\\dusksky.lwo", followPath(dome)));
    PathSpec camera;
    camera.position = cameraAt;
    // The camera looks 0.02 of a lap ahead and 1.2 below that point, tipping slightly toward the
    // ground.
    camera.target = [&](double t) { return cameraAt(t + 0.02) + V3{0, -1.2, 0}; };
    camera.bank = [](double t) { return -9 + 5 * std::sin(6 * kPi * t); };
    camera.keyCount = 96;
    s.cameraKeys = followPath(camera);
    PathSpec sun; // always the same way from the camera: low in the west, inside the dome
    // The sun moves with the camera, so its direction from the camera never changes and it stays
    // inside the radius-400 dome.
    sun.position = [&](double t) { return cameraAt(t) + kSunOffset; };
    sun.keyCount = 96;
    s.lights.push_back(light("Sun", followPath(sun), 255, 170, 105, 1.05, 0, 4.5));
    s.lights.push_back(light("Sky", still({0, 400, 0}), 90, 90, 190, 0.45));
    s.ambientRed = 150;
    s.ambientGreen = 110;
    s.ambientBlue = 200;
    s.ambientIntensity = 0.3;
    s.zoom = 2.7;
    // Fog at 900 lies beyond the 400 radius of the sky dome, so the dome stays inside the fog
    // distance.
    setFog(s, kFogDistance, 64, 40, 78);
    return out.scene("scenes\\terrain.lws", s);
}

} // namespace

// && stops at the first scene that fails; files already written stay on disk.
bool writeScenes(Output& out) {
    return blackScene(out) && tunnelScene(out) && knotScene(out) && cityScenes(out) &&
           crystalScene(out) && planetScene(out) && terrainScene(out);
}

} // namespace gen
