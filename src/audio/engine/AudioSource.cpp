// Sources are the bottom of the audio engine: each produces stereo float
// frames at the fixed engine rate of 48000 Hz and only ever adds into the
// buffer it is given, so the render loop can clear one scratch block, ask a
// source for its frames and mix the block wherever the voice goes. A null
// buffer means "advance as if rendered": virtual voices keep their timing
// without the cost of interpolation.
//
// Sounds are decoded at 48000 Hz when loaded, so playback only resamples for
// pitch: a 4-point Catmull-Rom interpolation that reproduces the samples
// exactly at rate 1 (the fraction stays 0), wraps across the seam of a loop
// and reads silence beyond either end of a one-shot sound.
//
// Synth programs render mono blocks at 48000 Hz. At rate 1 they are written
// straight into the output; at any other pitch the samples go through a
// small queue read with linear interpolation. A looping synth restarts its
// runtime with the next seed inside the block in which the old one ended.

#include "audio/engine/AudioSource.h"

#include <algorithm>
#include <cmath>

void Source::setParameter(const std::string&, float) {}
void Source::trigger(const std::string&) {}

float WavePlayback::sample(int64_t frame, int channel) const {
    const int64_t n = pcm->frames;
    if (loop) {
        frame %= n;
        if (frame < 0)
            frame += n;
    } else if (frame < 0 || frame >= n) {
        return 0.0f;
    }
    const int ch = pcm->channels >= 2 ? channel : 0;
    return pcm->samples[static_cast<size_t>(frame * pcm->channels + ch)];
}

namespace {

float catmullRom(float pm1, float p0, float p1, float p2, float t) {
    const float a = 1.5f * (p0 - p1) + 0.5f * (p2 - pm1);
    const float b = pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2;
    const float c = 0.5f * (p1 - pm1);
    return ((a * t + b) * t + c) * t + p0;
}

} // namespace

int WavePlayback::render(float* out, int frames, float rate, float gain) {
    if (finished || !pcm || pcm->frames <= 0 || pcm->channels < 1 ||
        pcm->samples.size() < static_cast<size_t>(pcm->frames * pcm->channels)) {
        finished = true;
        return 0;
    }
    const double step = std::isfinite(rate) ? std::clamp(static_cast<double>(rate), 0.01, 16.0) : 1.0;
    const double n = static_cast<double>(pcm->frames);
    if (!out) {
        if (frames <= 0)
            return 0;
        const double p = position + frames * step;
        if (loop) {
            position = std::fmod(p, n);
            return frames;
        }
        if (p >= n) {
            const double left = std::ceil((n - position) / step);
            finished = true;
            position = n;
            return static_cast<int>(std::clamp(left, 0.0, static_cast<double>(frames)));
        }
        position = p;
        return frames;
    }
    if (frames <= 0) {
        if (!loop && position >= n)
            finished = true;
        return 0;
    }
    const bool stereo = pcm->channels >= 2;
    for (int i = 0; i < frames; ++i) {
        if (!loop && position >= n) {
            finished = true;
            return i;
        }
        const int64_t k = static_cast<int64_t>(position);
        const float t = static_cast<float>(position - static_cast<double>(k));
        float left, right;
        if (t == 0.0f) {
            left = sample(k, 0);
            right = stereo ? sample(k, 1) : left;
        } else {
            left = catmullRom(sample(k - 1, 0), sample(k, 0), sample(k + 1, 0), sample(k + 2, 0), t);
            right = stereo ? catmullRom(sample(k - 1, 1), sample(k, 1), sample(k + 1, 1), sample(k + 2, 1), t) : left;
        }
        out[2 * i] += left * gain;
        out[2 * i + 1] += right * gain;
        position += step;
        if (loop && position >= n)
            position = std::fmod(position, n);
    }
    if (!loop && position >= n)
        finished = true;
    return frames;
}

int WaveSource::render(float* out, int frames, float rate, float gain) {
    return playback.render(out, frames, rate, gain);
}

bool WaveSource::finished() const {
    return playback.finished;
}

std::string WaveSource::describe() const {
    return name;
}

void SynthSource::restart() {
    std::shared_ptr<const AudioSynth::Program> compiled = program ? program->compiled : nullptr;
    auto fresh = std::make_unique<AudioSynth::Runtime>(std::move(compiled), seed);
    seed = static_cast<int32_t>(static_cast<uint32_t>(seed) + 1u);
    instance = std::move(fresh);
    for (const auto& [name, value] : parameters)
        instance->setParameter(name, value);
}

int SynthSource::produce(float* dest, int n) {
    int produced = 0;
    while (produced < n && !done) {
        int want = n - produced;
        const double duration = instance->duration();
        if (duration > 0) {
            const double left = std::ceil((duration - instance->elapsed()) * 48000.0);
            if (left <= 0) {
                done = true;
                break;
            }
            want = static_cast<int>(std::min<double>(want, left));
        }
        instance->render(dest + produced, want);
        if (instance->finished()) {
            if (loop)
                restart();
            else
                done = true;
        }
        produced += want;
    }
    return produced;
}

int SynthSource::render(float* out, int frames, float rate, float gain) {
    if (!instance && !done)
        restart();
    const float r = std::isfinite(rate) ? std::clamp(rate, 0.05f, 8.0f) : 1.0f;
    if (frames <= 0)
        return done ? 0 : frames;
    if (std::fabs(r - 1.0f) < 0.0001f && fifo.empty()) {
        if (done)
            return 0;
        scratch.resize(static_cast<size_t>(frames));
        const int produced = produce(scratch.data(), frames);
        if (out) {
            for (int i = 0; i < produced; ++i) {
                out[2 * i] += scratch[static_cast<size_t>(i)] * gain;
                out[2 * i + 1] += scratch[static_cast<size_t>(i)] * gain;
            }
        }
        return done ? produced : frames;
    }
    double pos = readPosition;
    int stoppedAt = -1;
    for (int i = 0; i < frames; ++i) {
        const size_t k = static_cast<size_t>(std::floor(pos));
        while (fifo.size() < k + 2) {
            if (done)
                break;
            const size_t base = fifo.size();
            fifo.resize(base + 256, 0.0f);
            const int got = produce(fifo.data() + base, 256);
            fifo.resize(base + static_cast<size_t>(got));
        }
        if (fifo.size() < k + 2) {
            stoppedAt = i;
            break;
        }
        if (out) {
            const float s = fifo[k] + (fifo[k + 1] - fifo[k]) * static_cast<float>(pos - static_cast<double>(k));
            out[2 * i] += s * gain;
            out[2 * i + 1] += s * gain;
        }
        pos += r;
    }
    const size_t drop = std::min(fifo.size(), static_cast<size_t>(std::floor(pos)));
    fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(drop));
    pos -= static_cast<double>(drop);
    readPosition = pos;
    if (stoppedAt >= 0) {
        done = true;
        fifo.clear();
        return stoppedAt;
    }
    return frames;
}

bool SynthSource::finished() const {
    return done;
}

void SynthSource::setParameter(const std::string& name, float value) {
    parameters[name] = value;
    if (instance)
        instance->setParameter(name, value);
}

void SynthSource::trigger(const std::string& name) {
    if (!instance)
        restart();
    instance->trigger(name);
}

std::string SynthSource::describe() const {
    return "SoundGraph";
}
