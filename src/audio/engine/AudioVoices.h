#pragma once
/// The play functions and the voice controls: how the game, the scripts, the
/// scene and the editor start sounds, loops, music and stingers by name, and
/// change or stop them by voice id. A play call resolves the name into a
/// fresh source without the audio mutex (it may read and decode files), then
/// adds the voice under the mutex, where the sound's, the class's and the
/// one-shot limits may steal an older voice or refuse the new one.
///
/// Every function may be called from any thread and takes the audio mutex
/// itself, except `addVoice` and `applyLimit`, which expect it held. Numbers
/// from scripts that are not finite never reach a voice: a volume counts 0, a
/// pitch 1, positions and times are ignored and delays saturate.

#include "audio/assets/AudioMix.h"
#include "audio/engine/AudioState.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Audio {

int start(const std::string& name, const PlayRequest& request, int32_t kind);
int play(const std::string& name, const PlayRequest& request);
void playSound(const std::string& name, float volume, float pitch);
void playSoundAtRange(const std::string& name, const float position[3], float volume, float pitch, float innerRadius,
                      float falloffDistance);
void playSoundAt(const std::string& name, const float position[3], float volume, float pitch);
int playLoop(const std::string& name, float volume, bool positional, const float position[3], float innerRadius,
             float falloffDistance);
void preview(const std::string& name, float volume);
void playMusic(const std::string& name, float fadeSeconds, float volume, bool loop);
int playStinger(const std::string& name, int quantize, float volume);

void stop(int id);
void fadeOut(int id, float seconds);
void stopTag(const std::string& tag);
bool isPlaying(int id);
void setVolume(int id, float volume);
void setPitch(int id, float pitch);
void setPosition(int id, const float position[3]);
/// `position` may be null (unchanged).
void setVoiceParams(int id, float volume, float pitch, const float* position);
void setParameter(int id, const std::string& name, float value);
void trigger(int id, const std::string& name);

void setListener(const float position[3], const float forward[3], const float up[3]);
std::array<float, 3> listenerPosition();
void setMasterVolume(float volume);
void pauseSceneSounds(bool paused);
int activeVoiceCount();
float classVolume(const std::string& name);
float effectiveClassVolume(const std::string& name);
void stopMusic(float fadeSeconds);
std::string currentMusic();
void setTempo(float beatsPerMinute, int beatsPerBar);
double musicBeat();
Stats voiceCounts();
int64_t sampleClock();
/// The last `frames` (1..4096) frames of the output, oldest first.
void recentOutput(std::vector<std::pair<float, float>>& out, int frames);
void seedRandom(uint32_t seed);
/// The engine's mix settings, without locking (callers that change them hold the mutex).
AudioMix& mixConfig();

/// Builds a voice from a resolved sound and adds it within the limits; its id, or 0 when refused. Mutex held.
int addVoice(ResolvedSound& resolved, const PlayRequest& request, int32_t kind);
/// One limit check over the counted voices (list order), stealing at most one; false refuses. Mutex held.
bool applyLimit(State& s, const std::vector<Voice*>& counted, int32_t limit, const std::string& rule, float newPriority,
                float newDistance);
/// The audibility curve: 1 inside the inner radius, falling to 0 at its end plus the falloff.
float distanceGain(float distance, float innerRadius, float falloffDistance);
/// Whether a played name carries a file extension (a cue or synth asset rather than a library sound).
bool hasExtension(const std::string& name);

} // namespace Audio
