#include "scene/view_matrix.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewMatrix, RotationRowsFollowPitchHeadingBank) {
    struct Case {
        const char* what;
        Angles angles;
        double row2[3];
        double row0[3];
    };
    const Case cases[] = {
        {"pitch 90 points forward down", {90, 0, 0}, {0, -1, 0}, {1, 0, 0}},
        {"heading 90 turns forward to +x", {0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {"bank 90 keeps forward", {0, 0, 90}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        double r[3][3];
        rotationMatrix(c.angles, r);
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(r[2][j], c.row2[j], 1e-12) << c.what;
            EXPECT_NEAR(r[0][j], c.row0[j], 1e-12) << c.what;
        }
    }
}

TEST(ViewMatrix, MultiplyMatricesRowsTimesColumns) {
    const double a[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const double b[3][2] = {{7, 8}, {9, 10}, {11, 12}};
    double p[2][2] = {{-1, -1}, {-1, -1}};
    multiplyMatrices(&a[0][0], &b[0][0], &p[0][0], 2, 3, 2);
    EXPECT_EQ(p[0][0], 58);
    EXPECT_EQ(p[0][1], 64);
    EXPECT_EQ(p[1][0], 139);
    EXPECT_EQ(p[1][1], 154);
}

} // namespace
