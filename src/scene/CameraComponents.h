#pragma once
/// The components that make an actor a viewpoint or a cinematic sequence: a game camera (`CameraComponent`), the
/// lens of a cinematic camera (`CineCameraComponent`) and a timeline of tracks, events and camera cuts
/// (`SequenceComponent`), and the camera rigs that carry a mounted actor along a rail or on a crane's arm
/// (`CameraRigRailComponent`, `CameraRigCraneComponent`). Plain values in the scene's registry, used by the thread
/// that owns the scene; their entity-object keys are "camera", "cineCamera", "sequence", "cameraRigRail" and
/// "cameraRigCrane". The sequencer owns the sequence's playback, its level-sequence sections and the rigs' keys;
/// members after the stored settings are play state that no file holds.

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

/// How a curve runs from a key to the next key. Stored as one byte; any value other than these behaves as `Cubic`.
enum class Interpolation : std::uint8_t {
    Cubic = 0, ///< monotone cubic Hermite curve
    Linear = 1, ///< straight line to the next key
    Constant = 2, ///< the key's value holds until the next key
};

/// One key of a curve. A key list is a vector of keys in ascending `time`; one-number curves use `value.x` and
/// keep y and z at 0. The scene's readers call it `Scene::KeyRow`.
struct Key {
    float time = 0.0f; ///< seconds on the sequence's time line
    glm::vec3 value{0.0f};
    Interpolation interpolation = Interpolation::Cubic; ///< the shape from this key to the next
};

/// One named event of a track, handed to scripts when the play head passes it.
struct EventKey {
    float time = 0.0f; ///< seconds
    std::string name;
};
using Event = EventKey;

/// One camera cut: from `time` on, the cut's cine camera is the view.
struct Cut {
    float time = 0.0f; ///< seconds
    std::uint64_t camera = 0; ///< uid of a cine camera actor; 0 names no camera
};

/// One curve that drives a component value through the sequencer's property table.
struct PropertyTrack {
    std::string path; ///< a property path such as "Light.Color", compared byte for byte
    std::vector<Key> keys; ///< the property's value as its accessor reads and writes it
};

/// The animation of one actor. Owns its lists; moving it leaves the source's lists empty.
struct Track {
    std::uint64_t actor = 0; ///< uid of the bound actor; 0 binds nothing
    std::vector<Key> location; ///< position, metres
    std::vector<Key> rotation; ///< Euler angles, degrees (x pitch, y yaw, z roll)
    std::vector<Key> scale;
    std::vector<Key> lens; ///< x focal length (mm), y aperture (f-number), z focus distance
    std::vector<Key> light; ///< x: intensity
    std::vector<EventKey> events;
    std::vector<PropertyTrack> properties;
    bool enabled = true; ///< the sequencer's; never stored

    /// Keys of every list, event keys and the keys of every property track included.
    std::size_t keyCount() const {
        std::size_t count =
            location.size() + rotation.size() + scale.size() + lens.size() + light.size() + events.size();
        for (const PropertyTrack& property : properties) {
            count += property.keys.size();
        }
        return count;
    }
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

/// A section that plays the sequence of another actor inside this one:
/// inner time = (t - `start`) * `timeScale` + `offset`.
struct Shot {
    float start = 0.0f; ///< seconds on this sequence's time line
    float end = 4.0f; ///< seconds, exclusive; at least `start` + 0.01 once read
    std::uint64_t sequence = 0; ///< uid of the actor whose sequence plays; 0 for none
    float offset = 0.0f; ///< inner time at `start`, seconds
    float timeScale = 1.0f; ///< rate of the inner sequence
    bool shot = true; ///< the inner sequence's camera cuts are used
    std::string label;
    std::int32_t row = 0; ///< lane of the section

    /// The parent interval (`from`, `to`] inside the shot (the sequencer's playback): false when they do not
    /// overlap; else the local interval, which includes the shot's first moment and excludes its end.
    bool mapInterval(float from, float to, float& localFrom, float& localTo) const;
};

/// A sound started by the playback.
struct AudioSection {
    float start = 0.0f; ///< seconds
    std::string sound; ///< name the audio engine plays; empty plays nothing
    float volume = 1.0f;
    float pitch = 1.0f;
    float offset = 0.0f; ///< start position inside the sound, seconds
    float length = 2.0f; ///< how long the section plays, seconds
    std::uint64_t attach = 0; ///< uid of the actor at whose place the sound plays; 0 for none
    std::int32_t row = 0; ///< lane of the section
};

/// Data layers and actors shown or hidden during a span.
struct VisibilitySection {
    float start = 0.0f; ///< seconds
    float end = 2.0f; ///< seconds; at least `start` + 0.01 once read
    bool visible = false; ///< shown (true) or hidden (false) during the span
    std::vector<std::string> layers; ///< the world's data layer names
    std::vector<std::uint64_t> actors; ///< uids
};

/// An event with a text payload, fired when the playback passes its time.
struct NamedEvent {
    float time = 0.0f; ///< seconds
    std::string name;
    std::string payload;
};

} // namespace Sequencer

struct SequenceComponent {
    float length = 8.0f; ///< seconds
    float frameRate = 30.0f;
    bool autoPlay = false;
    bool loop = false;
    std::vector<Sequence::Track> tracks;
    std::vector<Sequence::Cut> cuts; ///< in the order stored

    // Level-sequence sections, read and written by the sequencer's hooks.
    std::vector<Sequencer::Shot> shots;
    std::vector<Sequence::Key> fade; ///< x: fade amount, 0 clear to 1 fully covered
    glm::vec3 fadeColor{0.0f}; ///< red, green, blue the picture fades to
    std::vector<Sequencer::AudioSection> audio;
    std::vector<Sequencer::VisibilitySection> visibility;
    std::vector<Sequencer::NamedEvent> namedEvents;
    float blendIn = 0.0f; ///< seconds of view blend when the sequence takes the view; none when 0 or less
    float blendOut = 0.0f; ///< seconds of view blend when it gives the view back; none when 0 or less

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

/// A rail through control points along which the mounted actor rides. Points are in the rig actor's local space.
struct CameraRigRailComponent {
    std::vector<glm::vec3> points{{0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 1.0f}, {6.0f, 0.0f, 0.0f}};
    float position = 0.0f; ///< fraction of the rail's length: 0 the first point, 1 the last
    bool lockOrientation = false; ///< the mounted actor also turns along the rail
    float mountPitch = 0.0f; ///< degrees added when it turns with the rail
    float mountYaw = 0.0f; ///< degrees
    std::uint64_t camera = 0; ///< uid of the mounted actor; 0 for none
};

/// A crane whose arm can be raised, turned and lengthened, carrying the mounted actor at its end.
struct CameraRigCraneComponent {
    float pitch = 0.0f; ///< degrees of the arm above the horizontal
    float yaw = 0.0f; ///< degrees, added to the rig actor's own yaw
    float armLength = 5.0f; ///< metres; negative counts as 0
    bool lockMountPitch = true; ///< the mounted actor stays level
    bool lockMountYaw = false; ///< the mounted actor keeps the rig actor's yaw
    float mountPitch = 0.0f; ///< degrees added to the mounted actor
    float mountYaw = 0.0f; ///< degrees
    std::uint64_t camera = 0; ///< uid of the mounted actor; 0 for none
};

namespace Sequencer {

/// The track of the sequence bound to `uid`; a new empty one with that uid is appended when there is none. The
/// reference stays valid until the next track is appended to the same sequence.
Sequence::Track& trackFor(SequenceComponent& sequence, std::uint64_t uid);

/// Sets the key at `time`: a key closer than 0.001 s (the first one found) takes the value and interpolation and
/// keeps its time; otherwise the key is appended and the list sorted by time.
void setKey(std::vector<Sequence::Key>& keys, float time, const glm::vec3& value,
            Sequence::Interpolation interpolation = Sequence::Interpolation::Cubic);

} // namespace Sequencer
