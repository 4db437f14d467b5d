#include "audio/dsp/Filters.h"

#include <algorithm>
#include <cmath>

namespace Audio {

namespace {

constexpr double pi = 3.14159265358979323846;

double clampFrequency(float frequency, float sampleRate) {
    return double(std::min(std::max(frequency, 10.0f), 0.49f * sampleRate));
}

} // namespace

void designBiquad(Biquad& filter, BiquadKind kind, float frequency, float q, float gainDb, float sampleRate) {
    const double f = clampFrequency(frequency, sampleRate);
    const double w0 = 2.0 * pi * f / double(sampleRate);
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double twoQ = q < 0.05f ? 0.1 : 2.0 * double(q);
    const double alpha = s / twoQ;
    const double A = std::pow(10.0, double(gainDb) / 40.0);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (kind) {
    case LowPass:
        b0 = b2 = (1 - c) / 2;
        b1 = 1 - c;
        a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case HighPass:
        b0 = b2 = (1 + c) / 2;
        b1 = -(1 + c);
        a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case BandPass:
        b0 = alpha, b1 = 0, b2 = -alpha;
        a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case Notch:
        b0 = b2 = 1;
        b1 = -2 * c;
        a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case Peak:
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
        break;
    case LowShelf: {
        const double r = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * c + r);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - r);
        a0 = (A + 1) + (A - 1) * c + r;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - r;
        break;
    }
    case HighShelf: {
        const double r = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * c + r);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - r);
        a0 = (A + 1) - (A - 1) * c + r;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - r;
        break;
    }
    default:
        break;
    }
    filter.b0 = float(b0 / a0);
    filter.b1 = float(b1 / a0);
    filter.b2 = float(b2 / a0);
    filter.a1 = float(a1 / a0);
    filter.a2 = float(a2 / a0);
}

void Biquad::process(float* frames, int frameCount) {
    float zl1 = z1Left, zl2 = z2Left, zr1 = z1Right, zr2 = z2Right;
    for (int i = 0; i < frameCount; ++i) {
        const float xl = frames[2 * i];
        const float yl = b0 * xl + zl1;
        zl1 = b1 * xl - a1 * yl + zl2;
        zl2 = b2 * xl - a2 * yl;
        frames[2 * i] = yl;
        const float xr = frames[2 * i + 1];
        const float yr = b0 * xr + zr1;
        zr1 = b1 * xr - a1 * yr + zr2;
        zr2 = b2 * xr - a2 * yr;
        frames[2 * i + 1] = yr;
    }
    z1Left = zl1, z2Left = zl2, z1Right = zr1, z2Right = zr2;
}

float Biquad::magnitudeAt(float frequency, float sampleRate) const {
    const double w = 2.0 * pi * double(frequency) / double(sampleRate);
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const double nRe = b0 + b1 * c1 + b2 * c2, nIm = b1 * s1 + b2 * s2;
    const double dRe = 1 + a1 * c1 + a2 * c2, dIm = a1 * s1 + a2 * s2;
    const double n = nRe * nRe + nIm * nIm;
    const double d = std::max(dRe * dRe + dIm * dIm, 1e-20);
    return float(std::sqrt(n / d));
}

void designSvf(SvfCoefficients& coefficients, float cutoff, float q, float sampleRate) {
    const double g = std::tan(pi * clampFrequency(cutoff, sampleRate) / double(sampleRate));
    const double k = q < 0.05f ? 20.0 : 1.0 / double(q);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    coefficients.k = float(k);
    coefficients.a1 = float(a1);
    coefficients.a2 = float(a2);
    coefficients.a3 = float(g * a2);
}

} // namespace Audio
