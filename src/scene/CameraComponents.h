#pragma once
/// The components that make an actor a viewpoint or a cinematic sequence: a game camera (`CameraComponent`), the
/// lens of a cinematic camera (`CineCameraComponent`) and a timeline of tracks, events and camera cuts
/// (`SequenceComponent`). Plain values in the scene's registry, used by the thread that owns the scene; their
/// entity-object keys are "camera", "cineCamera" and "sequence". The sequencer owns the sequence's playback and
/// further sections; members after the stored settings are play state that no file holds.

#include "scene/Scene.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct CameraComponent {
    bool active = true; ///< may become the view
    std::int32_t priority = 0; ///< the highest active priority becomes the view
    bool orthographic = false;
    float fov = 60.0f; ///< degrees; used clamped to 1..170
    float orthoSize = 10.0f; ///< half the view's height, metres
    float nearPlane = 0.05f; ///< "near", metres
    float farPlane = 1500.0f; ///< "far", metres
    bool followPlayer = false; ///< keeps its offset to the player's character
    bool pixelPerfect = false;
    float pixelsPerUnit = 100.0f; ///< art pixels per metre

    glm::vec3 followOffset{0.0f}; ///< play state: the offset taken on the first followed frame
    bool followOffsetTaken = false;
};

struct CineCameraComponent {
    float focalLength = 35.0f; ///< millimetres
    float aperture = 2.8f; ///< f-number
    float focusDistance = 0.0f; ///< metres
    bool depthOfField = true;
};

namespace Sequence {

/// One key of a key list: x is the time in seconds, then the value x, y, z; `mode` 0 cubic, 1 linear, 2 constant.
using Key = Scene::KeyRow;

struct Event {
    float time = 0.0f; ///< seconds
    std::string name;
};

struct Cut {
    float time = 0.0f; ///< seconds
    std::uint64_t camera = 0; ///< uid of the actor whose camera the view cuts to
};

struct PropertyTrack {
    std::string path; ///< the property, through the sequencer's property table
    std::vector<Key> keys;
};

struct Track {
    std::uint64_t actor = 0; ///< uid of the bound actor
    std::vector<Key> location; ///< position
    std::vector<Key> rotation; ///< degrees
    std::vector<Key> scale;
    std::vector<Key> lens; ///< focal length, aperture, focus distance
    std::vector<Key> light; ///< x: intensity
    std::vector<Event> events;
    std::vector<PropertyTrack> properties;
    bool enabled = true; ///< the sequencer's; never stored
};

} // namespace Sequence

namespace Sequencer {

/// A data layer whose state a playback took over.
struct SavedLayer {
    std::string name;
    bool wasOn = false;
};

/// An actor whose mesh visibility a playback took over; -1: it had no such mesh.
struct SavedActor {
    std::uint64_t uid = 0;
    std::int8_t staticMeshVisible = -1;
    std::int8_t skeletalMeshVisible = -1;
};

} // namespace Sequencer

struct SequenceComponent {
    float length = 8.0f; ///< seconds
    float frameRate = 30.0f;
    bool autoPlay = false;
    bool loop = false;
    std::vector<Sequence::Track> tracks;
    std::vector<Sequence::Cut> cuts;

    // Playback, kept by the sequencer; never stored.
    float time = 0.0f;
    float eventTime = -1.0f; ///< events up to this time were delivered
    bool playing = false;
    bool stopped = false;
    float fadeAmount = 0.0f;
    std::vector<std::int32_t> sounds; ///< voice ids of the sounds the playback started
    std::vector<Sequencer::SavedLayer> savedLayers;
    std::vector<Sequencer::SavedActor> savedActors;
};
