// The Audio table of scripts: thin calls into the audio engine's free functions. Every play request carries the
// group "script", so the script system can fade what scripts started when the play ends. Handles are voice ids
// (0: nothing started); a handle of a voice that ended is ignored by the engine.

#include "api/ActorApi.h"
#include "api/ApiSupport.h"

#include "audio/engine/AudioMixer.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/AudioVoices.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lua.h>
}

namespace ScriptApi::audio_table {

using EngineLua::checkNumber;
using EngineLua::checkText;
using EngineLua::optNumber;
using EngineLua::optText;

int handle(lua_State* L, const char* function) {
    return saturateInt32(checkNumber(L, 1, function));
}

int startVoice(lua_State* L, const std::string& sound, Audio::PlayRequest& request, int volumeIndex,
               const char* function) {
    request.volume = toFloat(optNumber(L, volumeIndex, function, 1.0));
    request.pitch = toFloat(optNumber(L, volumeIndex + 1, function, 1.0));
    request.tag = "script";
    lua_pushinteger(L, Audio::play(sound, request));
    return 1;
}

int play(lua_State* L) {
    const std::string sound = checkText(L, 1, "play");
    Audio::PlayRequest request;
    return startVoice(L, sound, request, 2, "play");
}

int playAt(lua_State* L) {
    const std::string sound = checkText(L, 1, "play_at");
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ScriptSystem::readVec3Args(L, x, y, z);
    Audio::PlayRequest request;
    request.positional = true;
    request.position[0] = x;
    request.position[1] = y;
    request.position[2] = z;
    return startVoice(L, sound, request, 5, "play_at");
}

int stop(lua_State* L) {
    const int id = handle(L, "stop");
    Audio::fadeOut(id, toFloat(optNumber(L, 2, "stop", 0.0)));
    return 0;
}

int isPlaying(lua_State* L) {
    lua_pushboolean(L, Audio::isPlaying(handle(L, "is_playing")) ? 1 : 0);
    return 1;
}

int setVolume(lua_State* L) {
    const int id = handle(L, "set_volume");
    Audio::setVolume(id, std::max(toFloat(checkNumber(L, 2, "set_volume")), 0.0f));
    return 0;
}

int setPitch(lua_State* L) {
    const int id = handle(L, "set_pitch");
    Audio::setPitch(id, toFloat(checkNumber(L, 2, "set_pitch")));
    return 0;
}

int setPosition(lua_State* L) {
    const int id = handle(L, "set_position");
    float position[3] = {0.0f, 0.0f, 0.0f};
    ScriptSystem::readVec3Args(L, position[0], position[1], position[2]);
    Audio::setPosition(id, position);
    return 0;
}

int setParam(lua_State* L) {
    const int id = handle(L, "set_param");
    const std::string name = checkText(L, 2, "set_param");
    Audio::setParameter(id, name, toFloat(checkNumber(L, 3, "set_param")));
    return 0;
}

int trigger(lua_State* L) {
    const int id = handle(L, "trigger");
    Audio::trigger(id, checkText(L, 2, "trigger"));
    return 0;
}

int setClassVolume(lua_State* L) {
    const std::string name = checkText(L, 1, "set_class_volume");
    Audio::setClassVolume(name, toFloat(checkNumber(L, 2, "set_class_volume")), true);
    return 0;
}

int classVolume(lua_State* L) {
    lua_pushnumber(L, Audio::classVolume(checkText(L, 1, "class_volume")));
    return 1;
}

int playMusic(lua_State* L) {
    const std::string sound = checkText(L, 1, "play_music");
    const float fade = toFloat(optNumber(L, 2, "play_music", 2.0));
    Audio::playMusic(sound, fade, toFloat(optNumber(L, 3, "play_music", 1.0)), true);
    return 0;
}

int stopMusic(lua_State* L) {
    Audio::stopMusic(toFloat(optNumber(L, 1, "stop_music", 2.0)));
    return 0;
}

int setTempo(lua_State* L) {
    const float bpm = toFloat(optNumber(L, 1, "set_tempo", 120.0));
    Audio::setTempo(bpm, saturateInt32(optNumber(L, 2, "set_tempo", 4.0)));
    return 0;
}

int stinger(lua_State* L) {
    const std::string sound = checkText(L, 1, "stinger");
    const std::string quantize = optText(L, 2, "stinger", "beat");
    const float volume = toFloat(optNumber(L, 3, "stinger", 1.0));
    const int code = quantize == "now" ? 0 : quantize == "bar" ? 2 : 1;
    lua_pushinteger(L, Audio::playStinger(sound, code, volume));
    return 1;
}

int voices(lua_State* L) {
    const Audio::Stats stats = Audio::voiceCounts();
    lua_pushinteger(L, stats.realVoices);
    lua_pushinteger(L, stats.virtualVoices);
    return 2;
}

} // namespace ScriptApi::audio_table

namespace ScriptApi {

void registerAudio(lua_State* L) {
    using EngineLua::guarded;
    using namespace audio_table;
    addFunctions(L, "Audio",
                 {{"play", guarded<play>},
                  {"play_at", guarded<playAt>},
                  {"stop", guarded<audio_table::stop>},
                  {"is_playing", guarded<isPlaying>},
                  {"set_volume", guarded<setVolume>},
                  {"set_pitch", guarded<setPitch>},
                  {"set_position", guarded<setPosition>},
                  {"set_param", guarded<setParam>},
                  {"trigger", guarded<trigger>},
                  {"set_class_volume", guarded<setClassVolume>},
                  {"class_volume", guarded<classVolume>},
                  {"play_music", guarded<playMusic>},
                  {"stop_music", guarded<stopMusic>},
                  {"set_tempo", guarded<setTempo>},
                  {"stinger", guarded<stinger>},
                  {"voices", guarded<voices>}});
}

} // namespace ScriptApi
