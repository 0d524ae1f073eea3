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

// Turns made one after the other, worked out by turning the axes by hand: bank about
// forward first, then pitch about the right axis, then heading about up. A sign wrong in
// any product of two or three angles moves a row.
TEST(ViewMatrix, CombinedAnglesTurnInBankPitchHeadingOrder) {
    struct Case {
        const char* what;
        Angles angles;
        double rows[3][3]; // right, up, forward
    };
    const double h = 0.5, c = 0.8660254037844386; // sin and cos of 30 degrees
    const Case cases[] = {
        // Right: +x, bank -> +y, pitch -> +z, heading -> +x. Up: +y, bank -> -x, heading
        // -> +z. Forward: pitch -> -y.
        {"pitch, heading and bank 90", {90, 90, 90}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
        // Pitch 30 tips forward to (0, -1/2, c) and up to (0, c, 1/2); heading 90 turns
        // z to x and x to -z.
        {"pitch 30 then heading 90", {30, 90, 0}, {{0, 0, -1}, {h, c, 0}, {c, -h, 0}}},
        // Bank 30 tips right to (c, 1/2, 0) and up to (-1/2, c, 0); pitch 90 turns y to z
        // and z to -y.
        {"bank 30 then pitch 90", {90, 0, 30}, {{c, 0, h}, {-h, 0, c}, {0, -1, 0}}},
    };
    for (const Case& t : cases) {
        double r[3][3];
        rotationMatrix(t.angles, r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(r[i][j], t.rows[i][j], 1e-12) << t.what << ", row " << i;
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
