// The chat window read back from the draw list: fading of closed lines, the six newest lines, the target label
// and the layout's scale.

#include "game/hub/Hub.h"
#include "game/net/MatchClient.h"

#include "game/ui/HeadlessImGui.h"

#include <gtest/gtest.h>

namespace {

using namespace tavrok;

TEST(ChatWindow, ClosedLinesFadeAfterTenSeconds) {
    TestSupport::HeadlessImGui ui;
    Hub hub{HubHost{}};
    hub.chatLog.push_front({"twelve", 12.5f});
    hub.chatLog.push_front({"eleven", 11.0f});
    hub.chatLog.push_front({"nine", 9.0f});
    hub.drawChatWindow(&ui.list(), 1920.0f, 1080.0f, false);
    EXPECT_FALSE(ui.verticesOf(IM_COL32(0, 0, 0, 110)).empty());
    EXPECT_FALSE(ui.verticesOf(IM_COL32(0, 0, 0, 55)).empty());
    EXPECT_FALSE(ui.verticesOf(IM_COL32(255, 255, 255, 117)).empty());
    EXPECT_FALSE(ui.verticesOf(IM_COL32(255, 255, 255, 235)).empty());
    // Two boxes drawn: the newest at the bottom, one pitch above the base line 1080 - 150.
    EXPECT_NEAR(ui.minY(IM_COL32(0, 0, 0, 110)), 930.0f - 26.0f, 1.0f); // anti-aliased edges lie half a pixel off
    EXPECT_NEAR(ui.minY(IM_COL32(0, 0, 0, 55)), 930.0f - 52.0f, 1.0f);
}

TEST(ChatWindow, SixNewestLinesHalfSizedOnAHalfScreen) {
    TestSupport::HeadlessImGui ui(960.0f, 540.0f);
    Hub hub{HubHost{}};
    for (int i = 0; i < 10; ++i)
        hub.addLine("line " + std::to_string(i));
    hub.drawChatWindow(&ui.list(), 960.0f, 540.0f, true);
    const ImU32 box = IM_COL32(0, 0, 0, 110);
    // Base line 540 - 165; six boxes of 13 px pitch upwards, 12 px high, from x 12 to 272.
    EXPECT_NEAR(ui.minX(box), 12.0f, 1.0f);
    EXPECT_NEAR(ui.maxX(box), 272.0f, 1.0f);
    EXPECT_NEAR(ui.minY(box), 375.0f - 6 * 13.0f, 1.0f);
    float maxY = -1e30f;
    for (const ImDrawVert& v : ui.verticesOf(box))
        maxY = v.pos.y > maxY ? v.pos.y : maxY;
    EXPECT_NEAR(maxY, 375.0f - 13.0f + 12.0f, 1.0f);
}

TEST(ChatWindow, TheLabelNamesWhereTheTextGoes) {
    MatchClient match;
    Hub hub{HubHost{}};
    hub.host.matchClient = [&] { return &match; };
    EXPECT_EQ(hub.chatLabel(false), "To NOBODY:");
    hub.partyId = 4;
    EXPECT_EQ(hub.chatLabel(false), "To PARTY:");
    match.state = MatchClient::State::InMatch;
    EXPECT_EQ(hub.chatLabel(false), "To PARTY:");
    EXPECT_EQ(hub.chatLabel(true), "To MATCH:");
    hub.friends.push_back({7, "Bo", "friend", "online", ""});
    hub.chatTarget = 7;
    EXPECT_EQ(hub.chatLabel(true), "To Bo:");
}

} // namespace
