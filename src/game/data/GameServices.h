#pragma once
/// What the game's records call back into the application for: saving the profile, showing a notice, playing
/// a sound and opening a web address. The application implements it (tests their own recorder), so the
/// catalogue, progression, lobby and store client work without an application. Main thread.

#include <glm/vec4.hpp>

#include <string>

namespace tavrok {

class GameServices {
public:
    virtual ~GameServices() = default;
    /// Writes the application's profile to its profile path.
    virtual void saveProfile() = 0;
    /// Shows a notice (a banner in the lobby) for `seconds`.
    virtual void notify(const std::string& text, const glm::vec4& colour, float seconds) = 0;
    /// Plays an interface sound by name.
    virtual void playSound(const std::string& name, float volume, float pitch) = 0;
    /// Opens an address in the system's web browser.
    virtual void openAddress(const std::string& address) = 0;
};

} // namespace tavrok
