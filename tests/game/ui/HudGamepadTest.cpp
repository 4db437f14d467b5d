#include "game/ui/HudGamepad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tavrok::PadReading;
using tavrok::PadState;
using tavrok::PadUiEvents;

PadReading stick(float lx, float ly) {
    PadReading r;
    r.axes[tavrok::PadLeftX] = lx;
    r.axes[tavrok::PadLeftY] = ly;
    return r;
}

PadReading buttons(std::initializer_list<int> down) {
    PadReading r;
    for (int b : down)
        r.buttons[b] = true;
    return r;
}

tavrok::PadScreen lobby(glm::dvec2 cursor = {500, 500}) {
    tavrok::PadScreen screen;
    screen.width = 1920;
    screen.height = 1080;
    screen.cursor = cursor;
    return screen;
}

TEST(HudGamepad, TriggersAndSticksMarkThePadActive) {
    struct Case {
        const char* what;
        PadReading reading;
        bool active, rightTrigger;
    } cases[] = {
        {"resting", PadReading{}, false, false},
        {"trigger half way", [] { PadReading r; r.axes[tavrok::PadRightTrigger] = 0; return r; }(), true, true},
        {"trigger at 0.3 of travel", [] { PadReading r; r.axes[tavrok::PadRightTrigger] = -0.4f; return r; }(), false,
         false},
        {"stick at 0.14", stick(0.14f, 0), false, false},
        {"stick at 0.36", stick(0.36f, 0), true, false},
        {"a button", buttons({tavrok::PadDpadLeft}), true, false},
    };
    for (const auto& c : cases) {
        PadState pad;
        PadUiEvents events;
        tavrok::padMenuStep(pad, &c.reading, lobby(), 1.0f / 60, events);
        EXPECT_TRUE(pad.padConnected) << c.what;
        EXPECT_EQ(pad.padActive, c.active) << c.what;
        EXPECT_EQ(pad.padTriggers[0], c.rightTrigger) << c.what;
    }
}

TEST(HudGamepad, PointerMovesHeightTimes1100Over1080PixelsASecond) {
    PadState pad;
    glm::dvec2 cursor{100, 300};
    for (int frame = 0; frame < 10; ++frame) {
        PadUiEvents events;
        PadReading r = stick(1, 0);
        tavrok::padMenuStep(pad, &r, lobby(cursor), 0.1f, events);
        ASSERT_TRUE(events.moveCursor);
        cursor = events.cursor;
    }
    EXPECT_NEAR(cursor.x, 100 + 1100, 1e-2);
    EXPECT_NEAR(cursor.y, 300, 1e-9);
    // At the edge it stops at width - 1.
    PadUiEvents events;
    PadReading r = stick(1, 0);
    tavrok::padMenuStep(pad, &r, lobby({1900, 300}), 1.0f, events);
    EXPECT_DOUBLE_EQ(events.cursor.x, 1919);
    // A stick inside 0.15 leaves the pointer; a mouse moved by more than 3 px takes the pad's use away.
    PadUiEvents still;
    PadReading small = stick(0.14f, 0);
    tavrok::padMenuStep(pad, &small, lobby({1919 - 4, 300}), 0.1f, still);
    EXPECT_FALSE(still.moveCursor);
    EXPECT_FALSE(pad.padActive);
}

TEST(HudGamepad, MenuButtonsBecomeKeysAndClicks) {
    PadState pad;
    std::vector<std::pair<PadReading, std::vector<PadUiEvents::Press>>> frames = {
        {buttons({tavrok::PadA, tavrok::PadStart}), {{PadUiEvents::KeyEscape, true}, {PadUiEvents::MouseLeft, true}}},
        {buttons({tavrok::PadA}), {{PadUiEvents::KeyEscape, false}}},
        {buttons({tavrok::PadB}), {{PadUiEvents::MouseLeft, false}, {PadUiEvents::KeyEscape, true}}},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        PadUiEvents events;
        tavrok::padMenuStep(pad, &frames[i].first, lobby(), 1.0f / 60, events);
        ASSERT_EQ(events.pressCount, int(frames[i].second.size())) << "frame " << i;
        for (int e = 0; e < events.pressCount; ++e) {
            EXPECT_EQ(events.presses[e].kind, frames[i].second[e].kind) << "frame " << i;
            EXPECT_EQ(events.presses[e].down, frames[i].second[e].down) << "frame " << i;
        }
    }
    // Unplugged while A is down: the click is released and the state cleared.
    PadState held;
    PadUiEvents first, gone;
    PadReading a = buttons({tavrok::PadA});
    tavrok::padMenuStep(held, &a, lobby(), 1.0f / 60, first);
    tavrok::padMenuStep(held, nullptr, lobby(), 1.0f / 60, gone);
    ASSERT_EQ(gone.pressCount, 1);
    EXPECT_EQ(gone.presses[0].kind, PadUiEvents::MouseLeft);
    EXPECT_FALSE(gone.presses[0].down);
    EXPECT_FALSE(held.padConnected);
    EXPECT_EQ(held.padLastHealth, -1);
    EXPECT_EQ(held.padLastCursor.x, -1);

    // Scrolling: stick up scrolls up.
    PadState scroll;
    PadUiEvents wheel;
    PadReading up;
    up.axes[tavrok::PadRightY] = -1;
    tavrok::padMenuStep(scroll, &up, lobby(), 0.5f, wheel);
    EXPECT_FLOAT_EQ(wheel.wheel, 7);
}

TEST(HudGamepad, InPlayThePadDrivesNoPointer) {
    PadState pad;
    tavrok::PadScreen match = lobby();
    match.inMatch = true;
    PadUiEvents events;
    PadReading r = buttons({tavrok::PadA, tavrok::PadBack, tavrok::PadDpadUp});
    r.axes[tavrok::PadLeftX] = 1;
    tavrok::padMenuStep(pad, &r, match, 0.1f, events);
    EXPECT_FALSE(events.moveCursor);
    ASSERT_EQ(events.pressCount, 2);
    EXPECT_EQ(events.presses[0].kind, PadUiEvents::KeyM);
    EXPECT_EQ(events.presses[1].kind, PadUiEvents::KeyTab);
    // The map open gives the pointer back.
    PadState withMap;
    match.mapOpen = true;
    PadUiEvents mapEvents;
    tavrok::padMenuStep(withMap, &r, match, 0.1f, mapEvents);
    EXPECT_TRUE(mapEvents.moveCursor);
}

/// Runs the play step over a list of readings of dt each; returns the last frame's commands (and keeps all).
struct Player {
    PadState pad;
    tavrok::PadFighter fighter;
    tavrok::PadSettings settings;
    float yaw = 0, pitch = 0;
    bool aimToggled = false;
    int emotes = 0;

    tavrok::PadCommands frame(const PadReading& reading, float dt, float keyboardMove = 0) {
        PadUiEvents events;
        tavrok::PadScreen screen = lobby();
        screen.inMatch = true;
        tavrok::padMenuStep(pad, &reading, screen, dt, events);
        tavrok::PadCommands out;
        tavrok::padPlayStep(pad, fighter, settings, keyboardMove, dt, yaw, pitch, aimToggled,
                            [this] { return ++emotes; }, out);
        return out;
    }
};

TEST(HudGamepad, HoldAndTapButtons) {
    struct Case {
        const char* what;
        int button;
        int frames; // held for this many frames of 0.1 s, then released
        bool prompt, editing;
        bool reload, usePressed, edit, buildToggle;
    } cases[] = {
        {"X tap reloads", tavrok::PadX, 2, false, false, true, false, false, false},
        {"X hold does not", tavrok::PadX, 4, false, false, false, false, false, false},
        {"X with a prompt uses", tavrok::PadX, 1, true, false, false, true, false, false},
        {"B tap toggles build", tavrok::PadB, 2, false, false, false, false, false, true},
        {"B hold edits once", tavrok::PadB, 5, false, false, false, false, true, false},
        {"B release in an edit confirms", tavrok::PadB, 1, false, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        Player p;
        p.fighter.hasPrompt = c.prompt;
        p.fighter.editing = c.editing;
        bool reload = false, use = false, toggle = false;
        int edits = 0;
        for (int i = 0; i <= c.frames; ++i) {
            tavrok::PadCommands out = p.frame(i < c.frames ? buttons({c.button}) : PadReading{}, 0.1f);
            reload |= out.reload;
            use |= out.usePressed;
            edits += out.edit;
            toggle |= out.buildToggle;
        }
        EXPECT_EQ(reload, c.reload) << c.what;
        EXPECT_EQ(use, c.usePressed) << c.what;
        EXPECT_EQ(edits, c.edit ? 1 : 0) << c.what;
        EXPECT_EQ(toggle, c.buildToggle) << c.what;
    }
}

TEST(HudGamepad, VibrationOnDamage) {
    struct Case {
        float before, after;
        int state;
        bool rumble;
        float low, high, seconds;
    } cases[] = {{100, 70, 3, true, 0.25f, 0.4f, 0.18f},
                 {100, 95, 3, true, 0.125f, 0.2f, 0.18f},
                 {100, 99.5f, 3, false, 0, 0, 0},
                 {40, 0, 4, true, 1, 1, 0.6f}};
    for (const auto& c : cases) {
        Player p;
        p.fighter.health = c.before;
        p.frame(PadReading{}, 0.1f);
        p.fighter.health = c.after;
        p.fighter.state = c.state;
        tavrok::PadCommands out = p.frame(PadReading{}, 0.1f);
        EXPECT_EQ(out.rumble, c.rumble) << c.after;
        EXPECT_FLOAT_EQ(out.rumbleLow, c.low) << c.after;
        EXPECT_FLOAT_EQ(out.rumbleHigh, c.high) << c.after;
        EXPECT_FLOAT_EQ(out.rumbleSeconds, c.seconds) << c.after;
    }
}

TEST(HudGamepad, AimTriggersBuildingAndSprintLatch) {
    PadReading lt;
    lt.axes[tavrok::PadLeftTrigger] = 1;
    // Toggle Aim: each press toggles; held aim otherwise.
    Player toggle;
    toggle.settings.aimToggle = true;
    EXPECT_TRUE(toggle.frame(lt, 0.1f).aim);
    EXPECT_TRUE(toggle.frame(PadReading{}, 0.1f).aim);
    EXPECT_FALSE(toggle.frame(lt, 0.1f).aim);
    Player hold;
    EXPECT_TRUE(hold.frame(lt, 0.1f).aim);
    EXPECT_FALSE(hold.frame(PadReading{}, 0.1f).aim);

    // Building: both triggers pressed in one frame: the left (stairs) wins; bumpers: the left (roof) wins.
    Player builder;
    builder.fighter.building = true;
    PadReading both = lt;
    both.axes[tavrok::PadRightTrigger] = 1;
    tavrok::PadCommands out = builder.frame(both, 0.1f);
    EXPECT_EQ(out.buildPiece, 2);
    EXPECT_TRUE(out.firePressed);
    EXPECT_FALSE(out.aim);
    out = builder.frame(buttons({tavrok::PadLeftBumper, tavrok::PadRightBumper}), 0.1f);
    EXPECT_EQ(out.buildPiece, 3);
    EXPECT_TRUE(out.fireHeld);

    // Sprint latch: a stick click latches while the stick is pushed past 0.25.
    Player runner;
    PadReading run = stick(0, -1);
    run.buttons[tavrok::PadLeftThumb] = true;
    out = runner.frame(run, 0.1f);
    EXPECT_TRUE(out.sprintPressed);
    EXPECT_TRUE(out.sprint);
    EXPECT_NEAR(out.move.y, 1, 1e-6);
    EXPECT_TRUE(runner.frame(stick(0, -1), 0.1f).sprint);
    EXPECT_FALSE(runner.frame(stick(0, -0.2f), 0.1f).sprint);
    EXPECT_FALSE(runner.frame(stick(0, -1), 0.1f).sprint); // the latch was cleared

    // Keyboard movement keeps the pad's stick out of `move`.
    Player typist;
    EXPECT_FALSE(typist.frame(stick(1, 0), 0.1f, 1.0f).moveSet);

    // D-pad down asks for the next emote once per press.
    Player dancer;
    EXPECT_EQ(dancer.frame(buttons({tavrok::PadDpadDown}), 0.1f).emote, 1);
    EXPECT_EQ(dancer.frame(buttons({tavrok::PadDpadDown}), 0.1f).emote, -1);
}

TEST(HudGamepad, LookAndCar) {
    Player p;
    PadReading look;
    look.axes[tavrok::PadRightX] = 1;
    p.frame(look, 0.5f);
    EXPECT_NEAR(p.yaw, -115, 1e-3); // 230 degrees a second at full stick
    PadReading up;
    up.axes[tavrok::PadRightY] = -1;
    for (int i = 0; i < 10; ++i)
        p.frame(up, 0.5f);
    EXPECT_FLOAT_EQ(p.pitch, 80);

    Player driver;
    driver.fighter.inCar = true;
    PadReading drive = buttons({tavrok::PadA, tavrok::PadX});
    drive.axes[tavrok::PadRightTrigger] = 1;
    drive.axes[tavrok::PadLeftX] = -1;
    tavrok::PadCommands out = driver.frame(drive, 0.1f);
    EXPECT_TRUE(out.sprint);
    EXPECT_TRUE(out.usePressed);
    EXPECT_FALSE(out.jump);
    EXPECT_FLOAT_EQ(out.move.y, 1);
    EXPECT_FLOAT_EQ(out.move.x, -1);
}

} // namespace
