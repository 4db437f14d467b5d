// The upscalers' console variables: each one reads and writes one field of the process-wide tunables. The
// registry enforces the ranges; the getters and setters neither clamp nor do anything else.

#include "core/Console.h"
#include "render/upscale/SuperResolution.h"

namespace SuperResolution {
namespace {

void addFloatField(Console::Registry& registry, const char* name, const char* help, float Settings::*field, float min,
                   float max) {
    registry.addFloat(
        name, help, [field] { return settings().*field; }, [field](float value) { settings().*field = value; }, min,
        max);
}

void addBoolField(Console::Registry& registry, const char* name, const char* help, bool Settings::*field) {
    registry.addBool(
        name, help, [field] { return settings().*field; }, [field](bool value) { settings().*field = value; });
}

void addIntField(Console::Registry& registry, const char* name, const char* help, int Settings::*field, int min,
                 int max) {
    registry.addInt(
        name, help, [field] { return settings().*field; }, [field](int value) { settings().*field = value; }, min, max);
}

} // namespace

void registerConsole(Console::Registry& registry) {
    addFloatField(registry, "r.TSR.HistorySamples",
                  "Kelmor Super Resolution: the samples a still pixel's history gathers at most (more: smoother, "
                  "slower to follow)",
                  &Settings::historySamples, 2.0f, 32.0f);
    addFloatField(registry, "r.TSR.VarianceClip",
                  "Kelmor Super Resolution: the history's colour box in standard deviations of this frame's "
                  "neighbourhood (less: less ghosting, more flicker)",
                  &Settings::varianceClip, 0.5f, 3.0f);
    addFloatField(registry, "r.TSR.AntiGhosting",
                  "Kelmor Super Resolution: 0 .. 1, how much of a history the colour box had to pull far is forgotten",
                  &Settings::antiGhosting, 0.0f, 1.0f);
    addFloatField(registry, "r.TSR.Reactive",
                  "Kelmor Super Resolution: 0 .. 1, the reactive mask - where particles, glass and water changed the "
                  "picture the history counts less",
                  &Settings::reactive, 0.0f, 1.0f);
    addFloatField(registry, "r.TSR.Sharpness",
                  "Kelmor Super Resolution: 0 .. 1 sharpening (RCAS) after the upscale; -1 the graphics settings' "
                  "Sharpening",
                  &Settings::sharpness, -1.0f, 1.0f);
    addBoolField(registry, "r.TSR.Compute",
                 "Kelmor Super Resolution: the accumulation as a compute shader where the card has OpenGL 4.3 (0: the "
                 "fragment shader everywhere)",
                 &Settings::compute);
    addBoolField(registry, "r.TSR.DynamicResolution",
                 "The screen percentage follows the GPU time of the frame (r.TSR.DynamicResolution.BudgetMs; an "
                 "upscaler must be on)",
                 &Settings::dynamicResolution);
    addFloatField(registry, "r.TSR.DynamicResolution.BudgetMs",
                  "Dynamic resolution: the frame's GPU time to keep under, ms (16.6: 60 FPS)", &Settings::budgetMs,
                  2.0f, 100.0f);
    addFloatField(registry, "r.TSR.DynamicResolution.MinPercent", "Dynamic resolution: the smallest screen percentage",
                  &Settings::minPercent, 33.0f, 100.0f);
    addFloatField(registry, "r.TSR.DynamicResolution.MaxPercent", "Dynamic resolution: the largest screen percentage",
                  &Settings::maxPercent, 33.0f, 100.0f);
    addBoolField(registry, "r.FrameGen.OpticalFlow",
                 "Kelmor Frame Generation: block matching on the pictures' luma refines the motion vectors (shadows, "
                 "things without motion vectors)",
                 &Settings::opticalFlow);
    addIntField(registry, "r.FrameGen.FlowSearch",
                "Kelmor Frame Generation: how far the optical flow searches, quarter-resolution pixels each way",
                &Settings::flowSearch, 1, 8);
    addBoolField(registry, "r.FrameGen.Pacing",
                 "Kelmor Frame Generation: without V-Sync the real frame waits half a frame after the generated one "
                 "(even spacing)",
                 &Settings::pacing);
    addIntField(registry, "r.FrameGen.MinRefresh",
                "Kelmor Frame Generation: with V-Sync on, frames are generated only on a monitor at least this fast "
                "(Hz)",
                &Settings::minRefresh, 0, 500);
}

} // namespace SuperResolution
