#include "game/ui/HudRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrok {

namespace {

constexpr float kDegrees = 0.017453292f;

/// A whole number of a float rounded up, held within the int range (NaN gives 0).
int ceilToInt(float value) {
    double up = std::ceil(double(value));
    if (!(up > -2e9))
        return up < 0 ? -2000000000 : 0;
    return up > 2e9 ? 2000000000 : int(up);
}

} // namespace

int hudByte(float value) {
    float scaled = value * 255;
    return scaled >= 255 ? 255 : scaled > 0 ? int(scaled) : 0;
}

std::string statusBanner(const StatusBannerInput& in) {
    if (in.warmUp) {
        if (in.busCountdownKnown)
            return "WARM-UP  -  BUS IN " + std::to_string(ceilToInt(in.busCountdown));
        return "WARM-UP";
    }
    if (in.mode == "builder")
        return "BUILD PRACTICE";
    if (in.mode == "arena")
        return "1V1 ARENA";
    if (in.stormPhase < 0)
        return in.localState >= 0 && in.localState <= 2 ? "STORM FORMING" : "";
    if (in.stormShrinking)
        return "STORM SHRINKING " + std::string(in.clock);
    if (in.stormRadius <= 0.5f)
        return "FINAL CIRCLE";
    return "STORM SHRINKS IN " + std::string(in.clock);
}

std::string skyPrompt(int state, float doorsOpenIn, float heightAboveGround) {
    if (state == 0)
        return doorsOpenIn > 0 ? "DOORS OPEN IN " + std::to_string(ceilToInt(doorsOpenIn)) : "PRESS [SPACE] TO JUMP";
    if (state != 1 && state != 2)
        return "";
    int metres = heightAboveGround > 0 ? int(std::min(heightAboveGround, 2e9f)) : 0;
    return std::to_string(metres) + (state == 1 ? " m   [SPACE] GLIDER" : " m");
}

int vitalsNumber(float value) { return ceilToInt(value); }

ImU32 healthFillColour(float health) { return health > 35 ? IM_COL32(111, 220, 74, 255) : IM_COL32(255, 90, 60, 255); }

bool staminaShown(float stamina, bool sprinting) { return stamina / 100 < 0.995f || sprinting; }

ImU32 staminaFillColour(float stamina, float staminaDelay) {
    float f = std::clamp(stamina / 100, 0.0f, 1.0f);
    return staminaDelay > 0 && f < 0.2f ? IM_COL32(255, 155, 58, 255) : IM_COL32(255, 225, 74, 255);
}

float spreadPixels(float height, float fovDegrees, float angleDegrees) {
    float P = (height / 2) / std::tan(fovDegrees * kDegrees / 2);
    return P * std::tan(angleDegrees * kDegrees);
}

float crosshairGap(float s, float height, float fovDegrees, bool aiming, float aimSpread, float hipSpread,
                   float bloom) {
    if (aiming && bloom < 0.05f)
        return 4 * s;
    float spread = aiming ? aimSpread : hipSpread;
    return std::max(4 * s, spreadPixels(height, fovDegrees, spread + bloom));
}

bool hitMarkerLook(float t, int kind, ImU32& colour, float& outer) {
    if (!(t > 0) || kind == 0)
        return false;
    int alpha = int(std::min(1.0f, 4 * t) * 255);
    colour = kind == 3 ? IM_COL32(255, 74, 60, alpha) : kind == 2 ? IM_COL32(255, 216, 74, alpha)
                                                                   : IM_COL32(255, 255, 255, alpha);
    outer = 9 + 20 * (0.28f - t);
    return true;
}

const int (*ghostEdges(int kind, int& count))[2] {
    static const int box[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                   {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
    static const int stairs[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    static const int roof[8][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};
    if (kind == 3) {
        count = 8;
        return roof;
    }
    count = 12;
    return kind == 2 ? stairs : box;
}

glm::vec2 clipToScreen(const glm::vec4& clip, float width, float height) {
    return {(0.5f + 0.5f * clip.x / clip.w) * width, (1 - (0.5f + 0.5f * clip.y / clip.w)) * height};
}

std::vector<glm::vec2> convexHull(std::vector<glm::vec2> points) {
    std::sort(points.begin(), points.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3)
        return points;
    auto cross = [](glm::vec2 o, glm::vec2 a, glm::vec2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<glm::vec2> hull(points.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

GhostOutline projectOutline(const glm::vec4* clip, int corners, const int (*edges)[2], int edgeCount, float width,
                            float height, float cut) {
    GhostOutline out;
    std::vector<glm::vec2> points;
    for (int i = 0; i < corners; ++i)
        if (clip[i].w > cut)
            points.push_back(clipToScreen(clip[i], width, height));
    for (int e = 0; e < edgeCount; ++e) {
        int a = edges[e][0], b = edges[e][1];
        if (a < 0 || b < 0 || a >= corners || b >= corners)
            continue;
        const glm::vec4 &A = clip[a], &B = clip[b];
        bool seeA = A.w > cut, seeB = B.w > cut;
        if (!seeA && !seeB)
            continue;
        if (seeA && seeB) {
            out.segments.push_back(clipToScreen(A, width, height));
            out.segments.push_back(clipToScreen(B, width, height));
            continue;
        }
        float t = (A.w - cut) / (A.w - B.w);
        glm::vec4 C = A + (B - A) * t;
        C.w = cut;
        glm::vec2 cutPoint = clipToScreen(C, width, height);
        points.push_back(cutPoint);
        out.segments.push_back(clipToScreen(seeA ? A : B, width, height));
        out.segments.push_back(cutPoint);
    }
    if (points.size() >= 3) {
        out.hull = convexHull(std::move(points));
        if (out.hull.size() < 3)
            out.hull.clear();
    }
    return out;
}

const char* buildNoticeText(std::string_view notice) {
    static const struct {
        const char* key;
        const char* text;
    } table[] = {{"outside", "OUTSIDE THE ISLAND"},
                 {"buried", "IN THE GROUND"},
                 {"support", "NOTHING TO HOLD IT"},
                 {"limit", "BUILD LIMIT REACHED"},
                 {"mats", "NOT ENOUGH MATERIALS"}};
    for (const auto& entry : table)
        if (notice == entry.key)
            return entry.text;
    return "";
}

std::vector<int> editTiles(int kind) {
    switch (kind) {
    case 0: return {0, 1, 2, 3, 4, 5, 6, 7, 8};
    case 1: return {0, 1, 2, 3};
    case 2: return {0, 1, 2, 3, 5, 6, 7, 8};
    default: return {};
    }
}

float StormFade::step(bool outside, float dt) {
    f = std::clamp(f + (outside ? 1.0f : -1.0f) * 2.5f * dt, 0.0f, 1.0f);
    if (!std::isfinite(f))
        f = 0;
    return f;
}

bool outsideStorm(int stormPhase, glm::vec2 stormCentre, float stormRadius, glm::vec2 position, int state) {
    if (stormPhase < 0 || state == 0 || state == 4)
        return false;
    glm::vec2 d = position - stormCentre;
    return std::sqrt(d.x * d.x + d.y * d.y) > stormRadius;
}

int damageFlashAlpha(float t) {
    float a = 1.6f * t;
    return a >= 1 ? 150 : a > 0 ? int(150 * a) : 0;
}

int damageArcAlpha(float t) {
    float a = 1.6f * t;
    return a >= 1 ? 217 : a > 0 ? int(a * 217) : 0;
}

float damageArcAngle(glm::vec2 offset, float viewYaw) {
    float bearing = std::atan2(offset.x, offset.y);
    return -3.14159265f / 2 - (bearing - (viewYaw + 180) * kDegrees);
}

float scopeRadius(float height) { return 0.42f * height; }

bool floatingTextLook(float age, float& opacity, float& sizeFactor) {
    float e = 2 * (age - 0.6f);
    sizeFactor = 1;
    if (e < 0) {
        opacity = 1;
        float pop = 1 - 6 * age;
        if (pop > 0)
            sizeFactor = 1 + 0.4f * pop;
        return true;
    }
    if (e <= 1) {
        opacity = 1 - e;
        return true;
    }
    opacity = 0;
    return false;
}

int feedAlpha(float age) {
    if (age < 6)
        return 255;
    if (age < 7)
        return int((7 - age) * 255);
    return -1;
}

void splitPrompt(const std::string& prompt, std::string& label, int& colourNumber) {
    size_t bar = prompt.find('|');
    label = prompt.substr(0, bar);
    colourNumber = bar == std::string::npos ? -1 : std::atoi(prompt.c_str() + bar + 1);
}

float carHealthFraction(int kind, float health) {
    float full = kind == 0 ? 720.0f : 950.0f;
    return std::clamp(health / full, 0.0f, 1.0f);
}

std::string emoteLabel(const std::string& displayName) {
    std::string label = displayName;
    for (char& c : label)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (label.size() > 13)
        label = label.substr(0, 12) + ".";
    return label;
}

void FrameRateMeter::measure(float dt) {
    if (!(dt >= 0) || !std::isfinite(dt))
        return;
    if (count == 64) {
        std::copy(samples + 1, samples + 64, samples);
        --count;
    }
    samples[count++] = dt * 1000;
    frames += 1;
    time += dt;
    if (time >= 0.5f) {
        fps = frames / time;
        ms = time * 1000 / std::max(frames, 1);
        frames = 0;
        time = 0;
    }
}

ImU32 fpsGradeColour(float fps) {
    return fps >= 55 ? IM_COL32(111, 220, 74, 255) : fps >= 30 ? IM_COL32(255, 225, 74, 255)
                                                               : IM_COL32(255, 90, 60, 255);
}

void meterBar(float ms, float& height, ImU32& colour) {
    const ImU32 good = IM_COL32(111, 220, 74, 220), middle = IM_COL32(255, 225, 74, 220),
                bad = IM_COL32(255, 90, 60, 220);
    float r = ms / 50;
    if (r < 0.04f) {
        height = 0.96f;
        colour = good;
    } else if (r > 1) {
        height = 24;
        colour = bad;
    } else {
        height = 24 * r;
        colour = ms < 18 ? good : ms < 34 ? middle : bad;
    }
}

} // namespace tavrok
