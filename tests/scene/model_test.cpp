/*
 * Tests for the rules that sort an object into one of the scene's render lists, for RenderList
 * lookup by name and polygon collection, and for SceneObject's extent and quad building.
 * objectWith sets only the three values that decide membership, plus the name. Each test builds
 * its own Scene or RenderList, so no state is shared between tests.
 */
#include "scene/model.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<SceneObject> objectWith(bool smoothing, bool outline, double transparency,
                                        const std::string& name = "") {
    auto object = std::make_unique<SceneObject>();
    object->smoothing = smoothing;
    object->outline = outline;
    object->transparency = transparency;
    object->name = name;
    return object;
}

TEST(Membership, FirstRuleThatHoldsChoosesTheList) {
    struct Case {
        bool smoothing, outline;
        double transparency;
        RenderList Scene::*list;
    };
    // Read together, the cases give this order: transparent with outline goes to
    // transparentOutlineList; otherwise smoothing goes to smoothList; otherwise outline goes to
    // outlineList; otherwise transparency goes to transparentList; anything else goes to
    // plainList.
    const Case cases[] = {
        {false, false, 0.0, &Scene::plainList},
        {true, false, 0.0, &Scene::smoothList},
        {false, true, 0.0, &Scene::outlineList},
        {false, false, 0.5, &Scene::transparentList},
        {false, true, 0.5, &Scene::transparentOutlineList},
        {true, true, 0.0, &Scene::smoothList},             // smoothing wins over outline
        {true, true, 0.5, &Scene::transparentOutlineList}, // unless transparent
        {true, false, 0.5, &Scene::smoothList},            // smoothing wins over transparency
    };
    for (const Case& c : cases) {
        Scene scene;
        // Releasing the object and wrapping it again keeps a raw pointer to compare against after
        // ownership moves into the scene.
        SceneObject* raw = objectWith(c.smoothing, c.outline, c.transparency).release();
        appendByMembership(scene, std::unique_ptr<SceneObject>(raw));
        const RenderList& expected = scene.*c.list;
        ASSERT_EQ(expected.objects.size(), 1u) << "smoothing " << c.smoothing << " outline "
                                               << c.outline << " transparency " << c.transparency;
        EXPECT_EQ(expected.objects[0].get(), raw);
        // The sum over all five lists shows the object landed in exactly one of them.
        const int total = static_cast<int>(
            scene.plainList.objects.size() + scene.smoothList.objects.size() +
            scene.outlineList.objects.size() + scene.transparentList.objects.size() +
            scene.transparentOutlineList.objects.size());
        EXPECT_EQ(total, 1);
    }
}

// The first of the two "Ship" objects is returned. The match is case-sensitive, and an empty name
// finds nothing even though the first object's name is empty.
TEST(RenderList, FindObjectReturnsFirstExactMatchAndSkipsNameless) {
    RenderList list;
    list.appendObject(objectWith(false, false, 0, ""));
    list.appendObject(objectWith(false, false, 0, "Ship"));
    list.appendObject(objectWith(false, false, 0, "Ship"));
    EXPECT_EQ(list.findObject("Ship"), list.objects[1].get());
    EXPECT_EQ(list.findObject("ship"), nullptr);
    EXPECT_EQ(list.findObject(""), nullptr);
}

TEST(RenderList, CollectPolygonsInListOrderWithOwners) {
    RenderList list;
    list.appendObject(std::make_unique<SceneObject>());
    list.appendObject(std::make_unique<SceneObject>());
    list.objects[0]->resizeMesh(3, 2);
    list.objects[1]->resizeMesh(3, 1);
    // Clearing the owner before collection lets the last check show that collectPolygons sets each
    // owner again.
    list.objects[1]->polygons[0].owner = nullptr;
    list.collectPolygons();
    ASSERT_EQ(list.polygons.size(), 3u);
    EXPECT_EQ(list.polygons[0], &list.objects[0]->polygons[0]);
    EXPECT_EQ(list.polygons[1], &list.objects[0]->polygons[1]);
    EXPECT_EQ(list.polygons[2], &list.objects[1]->polygons[0]);
    EXPECT_EQ(list.polygons[2]->owner, list.objects[1].get());
}

// Worked: the largest absolute values are x 5, y 10 and z 4, so the extent is (10, 20, 8).
TEST(SceneObject, ExtentIsTwiceTheLargestAbsoluteCoordinate) {
    SceneObject object;
    object.resizeMesh(2, 0);
    object.points[0] = {3, -10, 1};
    object.points[1] = {5, -2, 4}; // all x on one side: the span would be 2, not 10
    object.computeExtent();
    EXPECT_DOUBLE_EQ(object.extent.x, 10);
    EXPECT_DOUBLE_EQ(object.extent.y, 20);
    EXPECT_DOUBLE_EQ(object.extent.z, 8);
}

// makeQuad(4, 2, …) puts corners at x ±2 and y ±1. Points 4 to 7 form the second side, with point
// 6 at z 0.01, and polygons 2 and 3 use them. The extent along x and y equals the width and
// height.
TEST(SceneObject, QuadIsTwoSidedSquare) {
    SceneObject object;
    object.makeQuad(4, 2, 0x123456);
    ASSERT_EQ(object.pointCount(), 8);
    ASSERT_EQ(object.polygonCount(), 4);
    EXPECT_EQ(object.viewPoints.size(), 8u);
    EXPECT_DOUBLE_EQ(object.points[0].x, -2);
    EXPECT_DOUBLE_EQ(object.points[0].y, 1);
    EXPECT_DOUBLE_EQ(object.points[2].x, 2);
    EXPECT_DOUBLE_EQ(object.points[2].y, -1);
    EXPECT_DOUBLE_EQ(object.points[6].z, 0.01);
    EXPECT_EQ(object.polygons[2].index[0], 5);
    EXPECT_EQ(object.polygons[2].index[2], 7);
    EXPECT_EQ(object.polygons[3].colour, 0x123456u);
    object.computeExtent();
    EXPECT_DOUBLE_EQ(object.extent.x, 4);
    EXPECT_DOUBLE_EQ(object.extent.y, 2);
}

} // namespace
