#pragma once
/// The input of one frame of play as the game world sees it: movement and look axes, a few held and pressed
/// buttons, the pointer and the viewport's aspect ratio. A host builds one record per frame and passes it to
/// `GameWorld::tick`, which hands it (or the neutral record while a sequence drives the view) to the systems that
/// act for the player and, unchanged, to the tick of every game module: the field order and widths are part of the
/// game-module interface and do not change.
///
/// Presses (`jump`, `nextExpression`, `ragdoll`, `interact`) are set in the one frame the button went down; held
/// flags stay true while the button is held. A plain value; copied freely.

#include <cstdint>
#include <type_traits>

struct GameInput {
    float moveX = 0.0f; ///< strafe, -1..1, positive to the right
    float moveY = 0.0f; ///< forward, -1..1, positive forward
    float lookX = 0.0f; ///< horizontal look delta of the frame, pointer units; positive turns right
    float lookY = 0.0f; ///< vertical look delta, pointer units; positive turns the view down
    bool sprint = false; ///< held
    bool walk = false; ///< held
    bool jump = false; ///< pressed this frame
    std::int32_t emote = -1; ///< index into the player's emotes to start this frame; -1 none
    bool nextExpression = false; ///< pressed: the next facial expression
    bool ragdoll = false; ///< pressed: fall as a ragdoll, or get up
    bool interact = false; ///< pressed this frame
    bool interactHeld = false; ///< held
    float cursorX = -1.0f; ///< pointer across the viewport, 0..1 from the left; negative: no pointer
    float cursorY = -1.0f; ///< pointer down the viewport, 0..1 from the top; negative: no pointer
    bool reserved = false; ///< read by nothing; hosts leave it false
    bool pointerHeld = false; ///< the click-to-move pointer button is held
    float aspect = 16.0f / 9.0f; ///< viewport width / height

    /// The record with every field at its neutral value (the defaults above).
    static GameInput neutral() { return GameInput{}; }
};

static_assert(std::is_trivially_copyable_v<GameInput>);
static_assert(sizeof(GameInput) == 44, "the game-module interface fixes the record's layout");
