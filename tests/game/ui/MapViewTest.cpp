#include "game/ui/MapView.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace {

TEST(MapView, FramesOfBothMaps) {
    struct Case {
        const char* what;
        tavrok::MapFrame frame;
        float left, top, side, cx, cz, k;
    } cases[] = {
        {"minimap 1080p", tavrok::minimapFrame(1920, 1080, {30, -40}), 1628, 16, 276, 30, -40, 276.0f / 360},
        {"minimap 4K", tavrok::minimapFrame(3840, 2160, {0, 0}), 3840 - 584, 32, 552, 0, 0, 552.0f / 360},
        {"full map", tavrok::fullMapFrame(1920, 1080, "bt", false, {100, 200}), 495.6f, 75.6f, 928.8f, 0, 0,
         928.8f / 2000},
        {"arena", tavrok::fullMapFrame(1920, 1080, "arena", false, {100, 200}), 495.6f, 75.6f, 928.8f, 50, 100,
         928.8f / 1700},
        {"builder", tavrok::fullMapFrame(1920, 1080, "builder", false, {-300, 40}), 495.6f, 75.6f, 928.8f, -150, 20,
         928.8f / 1800},
        {"arena in warm-up", tavrok::fullMapFrame(1920, 1080, "arena", true, {100, 200}), 495.6f, 75.6f, 928.8f, 0,
         0, 928.8f / 2000},
        {"arenas is no arena", tavrok::fullMapFrame(1920, 1080, "arenas", false, {100, 200}), 495.6f, 75.6f, 928.8f,
         0, 0, 928.8f / 2000},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.frame.left, c.left, 1e-3) << c.what;
        EXPECT_NEAR(c.frame.top, c.top, 1e-3) << c.what;
        EXPECT_NEAR(c.frame.side, c.side, 1e-3) << c.what;
        EXPECT_NEAR(c.frame.centre.x, c.cx, 1e-4) << c.what;
        EXPECT_NEAR(c.frame.centre.y, c.cz, 1e-4) << c.what;
        EXPECT_NEAR(c.frame.k, c.k, 1e-6) << c.what;
    }
    EXPECT_NEAR(tavrok::minimapFrame(1920, 1080, {}).k, 0.7667f, 1e-4);
    EXPECT_NEAR(tavrok::fullMapFrame(1920, 1080, "bt", false, {}).k, 0.4644f, 1e-4);
}

TEST(MapView, ProjectionPutsTheCentreInTheMiddleAndZDownward) {
    tavrok::MapFrame frame = tavrok::fullMapFrame(1920, 1080, "bt", false, {});
    glm::vec2 middle = frame.toScreen({0, 0});
    EXPECT_FLOAT_EQ(middle.x, 960);
    EXPECT_FLOAT_EQ(middle.y, 540);
    glm::vec2 corner = frame.toScreen({-1000, -1000});
    EXPECT_NEAR(corner.x, frame.left, 1e-3);
    EXPECT_NEAR(corner.y, frame.top, 1e-3);
    glm::vec2 p = tavrok::mapToScreen(10, 100, {5, 5}, 2, 20, 15, 0);
    EXPECT_FLOAT_EQ(p.x, 10 + 50 + 20);
    EXPECT_FLOAT_EQ(p.y, 20 + 50 - 10);
}

TEST(MapView, PlaceNameSizes) {
    struct Case {
        float radius, size;
    } cases[] = {{20, 15}, {300, 23}, {60, 16.3f}, {0, 15}, {-50, 15}, {181.818f, 23}};
    for (const Case& c : cases)
        EXPECT_NEAR(tavrok::placeNameSize(c.radius), c.size, 1e-3) << c.radius;
}

TEST(MapView, EqualNamesAtOnePointStackAndTheSixthGoesOverTheFirst) {
    tavrok::PlaceLabelStack stack;
    const float h = 16, line = h + 3, Y = 300;
    const float expected[6] = {Y, Y + line, Y - line, Y + 2 * line, Y - 2 * line, Y};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(stack.place(100, Y, 80, h), expected[i]) << "name " << i;
    // Boxes that only touch overlap; a gap of a fraction of a pixel does not.
    tavrok::PlaceLabelStack row;
    EXPECT_FLOAT_EQ(row.place(0, 0, 10, h), 0);       // box x -3 .. 13
    EXPECT_FLOAT_EQ(row.place(16, 0, 10, h), line);   // box 13 .. 29 touches it
    EXPECT_FLOAT_EQ(row.place(16.5f, 0, 10, h), 0);   // box 13.5 .. 29.5 clears it
}

TEST(MapView, ArrowPointsWhereThePlayerLooks) {
    struct Case {
        float yaw, tipX, tipY;
    } cases[] = {{0, 0, -13}, {90, -13, 0}, {180, 0, 13}, {270, 13, 0}};
    for (const Case& c : cases) {
        glm::vec2 corners[4];
        tavrok::mapArrow({100, 200}, 10, c.yaw, corners);
        EXPECT_NEAR(corners[0].x - 100, c.tipX, 1e-4) << c.yaw;
        EXPECT_NEAR(corners[0].y - 200, c.tipY, 1e-4) << c.yaw;
        EXPECT_NEAR(glm::length(corners[2] - glm::vec2(100, 200)), 4, 1e-4); // the notch
    }
}

} // namespace
