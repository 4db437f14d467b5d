#pragma once
/// The states of the in-match HUD that live for the program: the storm
/// tint's fade and the frame-rate meter's samples. The application keeps one
/// of each; the HUD steps them every frame. Main thread only.

namespace tavrok {

/// The storm tint's fade, kept for the program: 0.4 s in, 0.4 s out.
struct StormFade {
    float f = 0;
    /// Moves the fade toward 1 while `outside`, else toward 0; returns it.
    float step(bool outside, float dt);
};

/// The meter's samples and figures, kept for the program.
struct FrameRateMeter {
    float samples[64] = {};
    int count = 0; ///< samples held, oldest first
    int frames = 0;
    float time = 0;
    float fps = 0;
    float ms = 0;

    /// Records one frame of dt seconds; updates the figures every 0.5 s.
    void measure(float dt);
};

} // namespace tavrok
