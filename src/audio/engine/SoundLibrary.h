#pragma once
/// From a played name to something playable: the sound library (files found
/// in folders by the stem of their name, with numbered variants), the
/// decoded-sound cache, the cue, synth and attenuation asset caches (each
/// compared with its file at most once a second), and `Audio::resolve`,
/// which builds the fresh source of a new voice.
///
/// Resolution runs on the caller's thread without the audio mutex (it may
/// read and decode files); the caches have mutexes of their own. The library
/// changes only on the main thread. Names from levels and scripts are looked
/// up only inside the open project, its plugins and the engine folder.

#include "audio/engine/AudioState.h"
#include "audio/engine/CueRuntime.h"

#include <memory>
#include <string>
#include <vector>

namespace Audio {

bool resolve(const std::string& name, const PlayRequest& request, ResolvedSound& resolved);

void addSoundFolder(const std::string& folder, bool recursive);
void addLibraryFile(const std::string& path);
/// The path of the key `name`, else the paths of every key "name_..." in key order.
std::vector<std::string> soundVariants(const std::string& name);
bool hasSound(const std::string& name);
/// The sorted keys of the library.
std::vector<std::string> soundNames();

/// The cached decode of `path` (a failure is remembered as empty).
std::shared_ptr<const Pcm> loadSound(const std::string& path);
std::shared_ptr<CueProgram> loadCueProgram(const std::string& name);
std::shared_ptr<const SynthProgram> loadSynthProgram(const std::string& name);
/// The attenuation asset's settings: an immutable record, replaced (never changed) when its file changes.
std::shared_ptr<const SoundAttenuation> loadAttenuation(const std::string& name);
std::shared_ptr<const SoundAttenuation> findAttenuation(const std::string& name);
/// Makes every cached asset compare its file again at its next use.
void reloadAssets();

/// Where an asset file is looked for: inside the project, its plugins or the engine folder; empty when the
/// name leads elsewhere.
std::string assetPath(const std::string& name);
std::string extensionOf(const std::string& name);
std::string genericPath(const std::string& path);
std::string settingsPath();
std::string mixPath();
void setSettingsPath(const std::string& path);

} // namespace Audio
