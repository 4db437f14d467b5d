#pragma once
/// The one headless context and initialised renderer that the world's GL tests share (the software driver compiles
/// slowly), started before the first test and stopped after the last, with the world's scene hooks registered as
/// the program registers them; main thread.

#include "render/renderer/Renderer.h"

namespace TestSupport {

/// The shared renderer; null when it could not start (the environment's set-up has failed the run then).
Renderer* worldRenderer();

} // namespace TestSupport
