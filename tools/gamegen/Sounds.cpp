// The game's sounds: one 48 kHz mono WAV per name of the game's sound table, synthesised here from oscillators
// and filtered noise (no recorded sound ships with the game).
//
// A sound is rendered into a `Track` of fixed length. One-shots cut what runs past their end; loops are
// circular: every event that runs past the end continues at the start, and their steady tones and noise beds
// repeat exactly over the loop's length, so the last sample runs on into the first without a click. Each
// sound is then scaled so that its peak is 0.8 (about -1.9 dBFS). Random numbers come from the generator's own
// stream, seeded by the sound's name, so a sound does not change when another is added.

#include "gamegen/GameGen.h"
#include "gamegen/GameOutput.h"
#include "gamegen/MeshBuilder.h"
#include "gamegen/Random.h"
#include "gamegen/Sounds.h"

#include "audio/dsp/Filters.h"
#include "audio/dsp/Generators.h"
#include "game/data/SoundNames.h"

#include <algorithm>
#include <cmath>

namespace GameGen {

namespace {

constexpr float kRate = 48000.0f;
constexpr float kPeak = 0.8f;

uint64_t seedOf(const std::string& name) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

/// A mono second-order filter with the engine's biquad designs.
struct MonoFilter {
    Audio::Biquad c;
    float z1 = 0, z2 = 0;
    MonoFilter(Audio::BiquadKind kind, float frequency, float q = 0.707f) {
        Audio::designBiquad(c, kind, frequency, q, 0.0f, kRate);
    }
    float step(float x) {
        float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

struct Track {
    std::vector<float> samples;
    bool circular = false;

    Track(float seconds, bool loop) : samples(size_t(std::lround(seconds * kRate)), 0.0f), circular(loop) {}
    size_t size() const { return samples.size(); }
    float seconds() const { return float(samples.size()) / kRate; }
    void add(size_t at, float value) {
        if (circular)
            samples[at % samples.size()] += value;
        else if (at < samples.size())
            samples[at] += value;
    }
};

/// A tone from `start` seconds: frequency gliding exponentially from f0 to f1 over its length, an attack and an
/// exponential decay (`decay` seconds to fall by 1/e), waveform as the synth's oscillator (0 sine .. 3 triangle).
void tone(Track& t, float start, float length, float f0, float f1, float amplitude, float decay, int waveform = 0,
          float attack = 0.004f) {
    Audio::BlepOscillator osc;
    size_t begin = size_t(start * kRate), count = size_t(length * kRate);
    for (size_t i = 0; i < count; ++i) {
        float time = float(i) / kRate, u = time / length;
        float f = f0 * std::pow(f1 / f0, u);
        float envelope = std::min(1.0f, time / attack) * std::exp(-time / decay);
        float fade = std::min(1.0f, (length - time) / 0.005f); // no click at the cut
        t.add(begin + i, amplitude * envelope * fade * osc.next(waveform, f, 0.5f, kRate));
    }
}

/// A noise burst through a band of `low`..`high` Hz with the same envelope as `tone`.
void noise(Track& t, Random& random, float start, float length, float low, float high, float amplitude,
           float decay, float attack = 0.002f) {
    MonoFilter highPass(Audio::HighPass, low), lowPass(Audio::LowPass, high);
    size_t begin = size_t(start * kRate), count = size_t(length * kRate);
    for (size_t i = 0; i < count; ++i) {
        float time = float(i) / kRate;
        float envelope = std::min(1.0f, time / attack) * std::exp(-time / decay);
        float fade = std::min(1.0f, (length - time) / 0.005f);
        float white = random.range(-1.0f, 1.0f);
        t.add(begin + i, amplitude * envelope * fade * lowPass.step(highPass.step(white)));
    }
}

/// A steady sine over the whole track, its frequency rounded to whole cycles of the track so that it repeats.
void steadyTone(Track& t, float frequency, float amplitude, float wobbleHz = 0.0f, float wobbleDepth = 0.0f) {
    float cycles = std::max(1.0f, std::round(frequency * t.seconds()));
    float wobbleCycles = std::round(wobbleHz * t.seconds());
    for (size_t i = 0; i < t.size(); ++i) {
        double u = double(i) / double(t.size());
        double phase = cycles * u + wobbleDepth * std::sin(2.0 * kPi * wobbleCycles * u) / (2.0 * kPi);
        t.samples[i] += amplitude * float(std::sin(2.0 * kPi * phase));
    }
}

/// Noise through a band over the whole track that repeats with it: the filters run over the noise three times
/// around and the last round is kept, by which time their state has settled into the cycle.
void steadyNoise(Track& t, Random& random, float low, float high, float amplitude, float wobbleHz = 0.0f,
                 float wobbleDepth = 0.0f) {
    std::vector<float> white(t.size());
    for (float& w : white)
        w = random.range(-1.0f, 1.0f);
    MonoFilter highPass(Audio::HighPass, low), lowPass(Audio::LowPass, high);
    float wobbleCycles = std::round(wobbleHz * t.seconds());
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < t.size(); ++i) {
            float y = lowPass.step(highPass.step(white[i]));
            if (round == 2) {
                float u = float(i) / float(t.size());
                float gain = 1.0f - wobbleDepth * (0.5f + 0.5f * std::sin(2.0f * kPi * wobbleCycles * u));
                t.samples[i] += amplitude * gain * y;
            }
        }
}

float noteHz(int semitonesFromA4) {
    return 440.0f * std::pow(2.0f, float(semitonesFromA4) / 12.0f);
}

// --- recipes ---------------------------------------------------------------------------------------------------

/// A gunshot: a noise crack, a low thump and a tail; `size` 0..1 from a pistol to a rocket, far shots duller.
Track shot(Random& random, float size, bool far) {
    Track t(far ? 1.2f : 0.6f + 0.5f * size, false);
    float top = far ? 1800.0f : 9000.0f - 3000.0f * size;
    noise(t, random, far ? 0.02f : 0.0f, t.seconds() - 0.03f, 80.0f, top, 1.0f, 0.03f + 0.09f * size + (far ? 0.2f : 0));
    tone(t, 0.0f, 0.35f, 160.0f - 60.0f * size, 45.0f, far ? 0.3f : 0.8f, 0.05f + 0.08f * size);
    return t;
}

/// A reload: clicks of metal at a few moments.
Track reload(Random& random, int clicks, float length) {
    Track t(length, false);
    for (int i = 0; i < clicks; ++i) {
        float at = 0.1f + (length - 0.35f) * float(i) / float(std::max(1, clicks - 1));
        noise(t, random, at, 0.08f, 1500.0f, 8000.0f, 0.8f, 0.012f);
        tone(t, at, 0.06f, 2400.0f + 300.0f * float(i), 1800.0f, 0.25f, 0.015f, 3);
    }
    return t;
}

/// An interface chime: notes (semitones from A4) one after another.
Track chime(std::initializer_list<int> notes, float step, float decay, int waveform = 0) {
    Track t(step * float(notes.size()) + decay * 4.0f, false);
    float at = 0.0f;
    for (int n : notes) {
        tone(t, at, decay * 4.0f, noteHz(n), noteHz(n), 0.6f, decay, waveform);
        tone(t, at, decay * 3.0f, noteHz(n + 12), noteHz(n + 12), 0.2f, decay * 0.6f);
        at += step;
    }
    return t;
}

/// An impact on a material: "wood" knocks, "stone" thuds with grit, "metal" rings, "dirt" is dull.
Track impact(Random& random, const std::string& material, float weight) {
    Track t(0.5f + 0.4f * weight, false);
    if (material == "wood") {
        tone(t, 0, 0.3f, 420.0f, 300.0f, 0.7f, 0.05f + 0.05f * weight);
        noise(t, random, 0, 0.2f, 300.0f, 3000.0f, 0.6f, 0.03f);
    } else if (material == "stone" || material == "brick") {
        tone(t, 0, 0.3f, 140.0f, 90.0f, 0.7f, 0.06f);
        noise(t, random, 0, 0.4f, 400.0f, 6000.0f, 0.7f, 0.06f + 0.08f * weight);
    } else if (material == "metal") {
        for (float f : {820.0f, 1370.0f, 2230.0f})
            tone(t, 0, t.seconds(), f, f * 0.99f, 0.3f, 0.15f + 0.2f * weight);
        noise(t, random, 0, 0.1f, 2000.0f, 9000.0f, 0.5f, 0.01f);
    } else {
        noise(t, random, 0, 0.3f, 60.0f, 900.0f, 1.0f, 0.06f);
    }
    return t;
}

/// A breaking piece: an impact and debris rattling after it.
Track breakage(Random& random, const std::string& material) {
    Track t = impact(random, material, 1.0f);
    Track longer(1.2f, false);
    std::copy(t.samples.begin(), t.samples.end(), longer.samples.begin());
    for (int i = 0; i < 6; ++i) {
        Track bit = impact(random, material, 0.0f);
        float at = 0.15f + random.range(0.0f, 0.6f);
        for (size_t s = 0; s < bit.size(); ++s)
            longer.add(size_t(at * kRate) + s, 0.35f * bit.samples[s]);
    }
    return longer;
}

/// A footstep: a short filtered scuff, harder steps louder and brighter.
Track step(Random& random, bool sand, bool hard) {
    Track t(0.25f, false);
    noise(t, random, 0, 0.22f, sand ? 300.0f : 150.0f, sand ? 5000.0f : 2500.0f, hard ? 1.0f : 0.6f,
          sand ? 0.05f : 0.035f);
    tone(t, 0, 0.1f, 90.0f, 60.0f, hard ? 0.4f : 0.2f, 0.025f);
    return t;
}

/// A musical loop: `bars` bars of four beats at `bpm`, a bass and chords over the progression `roots`
/// (semitones from A4, one per bar), a kick on every beat and hats between.
Track music(Random& random, float bpm, const std::vector<int>& roots, int waveform, bool drums, float brightness) {
    float beat = 60.0f / bpm;
    Track t(beat * 4.0f * float(roots.size()), true);
    for (size_t bar = 0; bar < roots.size(); ++bar) {
        float at = beat * 4.0f * float(bar);
        int root = roots[bar];
        for (int i = 0; i < 4; ++i) {
            float b = at + beat * float(i);
            tone(t, b, beat * 0.9f, noteHz(root - 24), noteHz(root - 24), 0.35f, beat * 0.5f, 3);
            if (drums) {
                tone(t, b, 0.25f, 120.0f, 45.0f, 0.6f, 0.08f);
                noise(t, random, b + beat * 0.5f, 0.08f, 6000.0f, 14000.0f, 0.25f * brightness, 0.02f);
            }
        }
        for (int n : {0, 4, 7})
            tone(t, at, beat * 4.0f, noteHz(root + n - 12), noteHz(root + n - 12), 0.12f, beat * 2.5f, waveform, 0.05f);
        // A melody note on every other beat, from the chord.
        for (int i = 0; i < 4; i += 2) {
            static const int kChord[] = {0, 4, 7, 12};
            int n = kChord[random.below(4)];
            tone(t, at + beat * float(i), beat * 1.5f, noteHz(root + n), noteHz(root + n), 0.18f * brightness,
                 beat * 0.6f, 0);
        }
    }
    return t;
}

Track synthesise(const std::string& name) {
    Random random(seedOf(name));
    auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    auto ends = [&](const char* suffix) {
        std::string s = suffix;
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    // Loops.
    if (name == "music_lobby")
        return music(random, 96.0f, {0, -4, -7, -2}, 3, true, 0.8f);
    if (name == "music_bus")
        return music(random, 124.0f, {-5, -5, -1, -3}, 1, true, 1.0f);
    if (starts("dm_")) {
        std::string m = name.substr(3);
        if (m == "disco")
            return music(random, 118.0f, {2, -3, 0, -5}, 2, true, 1.2f);
        if (m == "shuffle")
            return music(random, 104.0f, {-2, 3, -2, 5}, 3, true, 0.9f);
        if (m == "anthem")
            return music(random, 84.0f, {0, 5, 7, 0}, 0, false, 1.0f);
        return music(random, 110.0f, {-7, -2, 0, -2}, 1, true, 1.0f);
    }
    if (name == "bus_engine" || name == "engine_loop") {
        Track t(2.0f, true);
        float base = name == "bus_engine" ? 55.0f : 80.0f;
        steadyTone(t, base, 0.5f, 6.0f, 0.3f);
        steadyTone(t, base * 2.0f, 0.25f, 6.0f, 0.6f);
        steadyNoise(t, random, 40.0f, 600.0f, 0.8f, 12.0f, 0.5f);
        return t;
    }
    if (name == "storm_inside" || name == "skydive_loop") {
        Track t(4.0f, true);
        bool storm = name == "storm_inside";
        steadyNoise(t, random, storm ? 60.0f : 300.0f, storm ? 900.0f : 4000.0f, 1.0f, 0.5f, 0.6f);
        if (storm)
            steadyTone(t, 42.0f, 0.2f, 0.25f, 0.2f);
        return t;
    }
    if (name == "chest_hum") {
        Track t(2.0f, true);
        steadyTone(t, 440.0f, 0.3f, 3.0f, 4.0f);
        steadyTone(t, 660.0f, 0.2f, 2.0f, 6.0f);
        steadyTone(t, 880.0f, 0.1f, 4.0f, 8.0f);
        return t;
    }
    if (name == "skid_loop") {
        Track t(1.0f, true);
        steadyNoise(t, random, 800.0f, 3000.0f, 1.0f, 8.0f, 0.3f);
        steadyTone(t, 1100.0f, 0.15f, 9.0f, 20.0f);
        return t;
    }
    // Weapons.
    for (const auto& weapon : tavrok::assets::kWeapons) {
        std::string shotName = weapon.shotSound;
        float size = shotName == "shot_rocket" ? 1.0f : shotName == "shot_shotgun" ? 0.7f : shotName == "shot_sniper" ? 0.8f
                   : shotName == "shot_ar" ? 0.45f : shotName == "shot_smg" ? 0.25f : 0.3f;
        if (name == shotName)
            return shot(random, size, false);
        if (name == tavrok::sounds::farSoundOf(shotName))
            return shot(random, size, true);
        if (name == tavrok::sounds::reloadSoundOf(weapon.id))
            return reload(random, 2 + int(seedOf(weapon.id) % 3), 0.9f + 0.1f * float(seedOf(weapon.id) % 5));
        if (name == tavrok::sounds::equipSoundOf(weapon.id))
            return reload(random, 2, 0.4f);
    }
    // Interface.
    if (name == "ui_click")
        return chime({12}, 0.05f, 0.02f, 3);
    if (name == "ui_hover")
        return chime({19}, 0.05f, 0.012f);
    if (name == "ui_tab")
        return chime({7, 12}, 0.04f, 0.02f, 3);
    if (name == "ui_toggle")
        return chime({5, 9}, 0.05f, 0.025f, 3);
    if (name == "ui_play")
        return chime({0, 4, 7, 12}, 0.07f, 0.08f, 1);
    if (name == "ui_edit")
        return chime({10, 5}, 0.05f, 0.03f, 2);
    if (name == "ui_tick")
        return chime({24}, 0.03f, 0.008f);
    if (name == "ui_error")
        return chime({-6, -7}, 0.12f, 0.06f, 2);
    if (name == "reward")
        return chime({7, 11, 14, 19}, 0.08f, 0.12f);
    if (name == "level_up")
        return chime({0, 4, 7, 12, 16, 19, 24}, 0.07f, 0.15f, 1);
    if (name == "emote")
        return chime({9, 14}, 0.06f, 0.05f);
    if (name == "equip")
        return chime({2, 9}, 0.05f, 0.05f, 3);
    if (name == "match_start")
        return chime({-12, -5, 0, 7}, 0.18f, 0.25f, 1);
    if (name == "storm_warning")
        return chime({-3, -4, -3, -4}, 0.25f, 0.1f, 2);
    if (name == "victory_sting")
        return chime({0, 4, 7, 12, 7, 12, 16}, 0.12f, 0.3f, 1);
    if (name == "defeat_sting")
        return chime({7, 3, 0, -5}, 0.2f, 0.3f, 3);
    if (starts("hitmarker")) {
        int n = ends("_head") ? 27 : ends("_shield") ? 19 : ends("_kill") ? 24 : 22;
        Track t = chime({n}, 0.03f, ends("_kill") ? 0.05f : 0.018f, ends("_shield") ? 2 : 0);
        noise(t, random, 0, 0.03f, 4000.0f, 12000.0f, 0.4f, 0.006f);
        return t;
    }
    if (name == "elim")
        return chime({12, 19, 24}, 0.05f, 0.06f, 1);
    if (name == "heal_done" || name == "shield_done")
        return chime(name == "heal_done" ? std::initializer_list<int>{0, 7, 12} : std::initializer_list<int>{5, 12, 17},
                     0.06f, 0.1f);
    if (name == "storm_tick") {
        Track t(0.3f, false);
        tone(t, 0, 0.3f, 180.0f, 120.0f, 0.8f, 0.06f, 2);
        noise(t, random, 0, 0.2f, 200.0f, 2000.0f, 0.4f, 0.05f);
        return t;
    }
    if (name == "knocked") {
        Track t(0.6f, false);
        tone(t, 0, 0.5f, 300.0f, 80.0f, 0.8f, 0.15f, 1);
        noise(t, random, 0, 0.3f, 100.0f, 2000.0f, 0.5f, 0.08f);
        return t;
    }
    // Movement.
    if (starts("step_"))
        return step(random, name.find("sand") != std::string::npos, ends("_h"));
    if (name == "land_soft" || name == "land_hard") {
        Track t = step(random, false, name == "land_hard");
        tone(t, 0, 0.2f, 100.0f, 50.0f, name == "land_hard" ? 0.8f : 0.4f, 0.05f);
        return t;
    }
    if (name == "skydive_start" || name == "glider_open" || name == "swing" || name == "throw") {
        Track t(name == "skydive_start" ? 1.0f : 0.45f, false);
        float low = name == "glider_open" ? 200.0f : 500.0f, high = name == "glider_open" ? 2500.0f : 5000.0f;
        noise(t, random, 0, t.seconds() - 0.01f, low, high, 1.0f, t.seconds() * 0.35f, t.seconds() * 0.3f);
        if (name == "glider_open")
            noise(t, random, 0.05f, 0.1f, 300.0f, 3000.0f, 0.8f, 0.02f);
        return t;
    }
    if (name == "rocket_fly") {
        Track t(1.5f, false);
        noise(t, random, 0, 1.49f, 200.0f, 3000.0f, 1.0f, 1.5f, 0.05f);
        tone(t, 0, 1.49f, 220.0f, 180.0f, 0.2f, 1.5f, 1);
        return t;
    }
    if (name == "dry_fire")
        return reload(random, 1, 0.3f);
    if (name == "equip_pickaxe" || name == "equip_item" || name == "pickup" || name == "pickup_ammo") {
        Track t = reload(random, name == "pickup_ammo" ? 3 : 1, 0.4f);
        if (name == "pickup" || name == "equip_item")
            tone(t, 0.05f, 0.2f, 880.0f, 1320.0f, 0.3f, 0.05f);
        return t;
    }
    // Props and the world.
    if (name == "chest_open" || name == "ammo_box_open") {
        Track t = impact(random, "wood", 0.5f);
        if (name == "chest_open") {
            Track sparkle = chime({12, 16, 19, 24}, 0.06f, 0.1f);
            Track out(std::max(t.seconds(), sparkle.seconds()), false);
            for (size_t i = 0; i < t.size(); ++i)
                out.add(i, t.samples[i]);
            for (size_t i = 0; i < sparkle.size(); ++i)
                out.add(i, 0.6f * sparkle.samples[i]);
            return out;
        }
        return t;
    }
    if (name == "door_open" || name == "door_close") {
        Track t(0.7f, false);
        tone(t, 0, 0.5f, name == "door_open" ? 300.0f : 500.0f, name == "door_open" ? 520.0f : 280.0f, 0.25f, 0.3f, 2);
        Track knock = impact(random, "wood", 0.3f);
        for (size_t i = 0; i < knock.size(); ++i)
            t.add(size_t((name == "door_open" ? 0.0f : 0.4f) * kRate) + i, knock.samples[i]);
        return t;
    }
    if (name == "door_bash")
        return breakage(random, "wood");
    if (name == "grenade_pin")
        return reload(random, 1, 0.25f);
    if (name == "grenade_bounce")
        return impact(random, "metal", 0.0f);
    if (name == "explosion" || name == "explosion_far") {
        bool far = name == "explosion_far";
        Track t(far ? 2.5f : 2.0f, false);
        noise(t, random, far ? 0.05f : 0.0f, t.seconds() - 0.06f, 30.0f, far ? 700.0f : 4000.0f, 1.0f, far ? 0.6f : 0.45f);
        tone(t, 0, 1.2f, 70.0f, 28.0f, 0.9f, 0.35f);
        return t;
    }
    if (starts("imp_"))
        return impact(random, name.substr(4), 0.2f);
    if (starts("pick_"))
        return impact(random, name.substr(5), 0.5f);
    if (starts("build_break_"))
        return breakage(random, name.substr(12));
    if (starts("build_")) {
        Track t = impact(random, name.substr(6), 0.4f);
        Track second = impact(random, name.substr(6), 0.1f);
        for (size_t i = 0; i < second.size(); ++i)
            t.add(size_t(0.12f * kRate) + i, 0.6f * second.samples[i]);
        return t;
    }
    if (name == "edit_confirm")
        return chime({4, 11}, 0.06f, 0.06f, 3);
    if (name == "car_door") {
        Track t = impact(random, "metal", 0.0f);
        noise(t, random, 0, 0.1f, 80.0f, 800.0f, 1.0f, 0.03f);
        return t;
    }
    if (name == "car_horn") {
        Track t(0.7f, false);
        tone(t, 0, 0.68f, 392.0f, 392.0f, 0.5f, 5.0f, 1, 0.02f);
        tone(t, 0, 0.68f, 494.0f, 494.0f, 0.4f, 5.0f, 1, 0.02f);
        return t;
    }
    if (name == "car_crash")
        return breakage(random, "metal");
    if (name == "nitro") {
        Track t(1.0f, false);
        noise(t, random, 0, 0.99f, 500.0f, 9000.0f, 1.0f, 0.5f, 0.05f);
        tone(t, 0, 0.99f, 200.0f, 600.0f, 0.3f, 0.5f, 1);
        return t;
    }
    if (name == "splash") {
        Track t(1.2f, false);
        noise(t, random, 0, 1.19f, 200.0f, 6000.0f, 1.0f, 0.3f);
        for (int i = 0; i < 8; ++i)
            tone(t, random.range(0.05f, 0.8f), 0.08f, random.range(600.0f, 1500.0f), 2000.0f, 0.2f, 0.02f);
        return t;
    }
    // A name the table holds that has no recipe of its own: a neutral blip.
    return chime({0}, 0.05f, 0.04f);
}

} // namespace

std::vector<float> synthesiseSound(const std::string& name) {
    Track t = synthesise(name);
    float peak = 0.0f;
    for (float s : t.samples)
        peak = std::max(peak, std::abs(s));
    if (peak > 0.0f)
        for (float& s : t.samples)
            s *= kPeak / peak;
    return t.samples;
}

void writeSounds(GameOutput& out) {
    for (const std::string& name : tavrok::sounds::allSoundNames())
        out.writeWav(std::string(tavrok::sounds::kSoundFolder) + name + ".wav", synthesiseSound(name), 1);
}

} // namespace GameGen
