#pragma once
/// The face of a character actor: what the face looks at. Only the look target exists so far; the face's
/// expressions, blinks and lip sync join it when the character maker's faces are built. A plain value in the
/// scene's registry, used by the thread that owns the scene.

#include <cstdint>

namespace Characters {

struct FaceComponent {
    std::uint64_t lookActor = 0; ///< uid of the actor the face looks at; 0 for none
};

} // namespace Characters
