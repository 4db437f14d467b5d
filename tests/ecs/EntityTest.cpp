#include "ecs/Entity.h"

#include <gtest/gtest.h>

namespace {

TEST(EntityTest, BitLayout) {
    struct Case {
        std::uint32_t index;
        std::uint32_t version;
        std::uint32_t bits;
        bool null;
    };
    const Case cases[] = {
        {0, 0, 0x00000000u, false},
        {1, 0, 0x00000001u, false},
        {0, 1, 0x00100000u, false},
        {0xFFFFEu, 0xFFEu, 0xFFEFFFFEu, false},
        {0x12345u, 0xABCu, 0xABC12345u, false},
        {0xFFFFFu, 0u, 0x000FFFFFu, true}, // all-ones index is null whatever the version
        {0xFFFFFu, 0x123u, 0x123FFFFFu, true},
        {0xFFFFFu, 0xFFFu, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        const entt::entity e = entt::make_entity(c.index, c.version);
        EXPECT_EQ(entt::to_integral(e), c.bits) << c.index << "/" << c.version;
        EXPECT_EQ(entt::to_entity(e), c.index);
        EXPECT_EQ(entt::to_version(e), c.version);
        EXPECT_EQ(e == entt::null, c.null);
        EXPECT_EQ(e != entt::null, !c.null);
    }
    EXPECT_EQ(entt::to_integral(entt::entity{entt::null}), 0xFFFFFFFFu);
}

TEST(EntityTest, NextVersionWrapsWithinTwelveBitsSkippingAllOnes) {
    const std::uint32_t cases[][2] = {{0, 1}, {1, 2}, {0x7FF, 0x800}, {0xFFD, 0xFFE}, {0xFFE, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(entt::next_version(c[0]), c[1]) << c[0];
    }
}

} // namespace
