#pragma once
/// The process-wide switch that makes picture and texture loads return
/// nothing (a run that needs no pictures). Any thread may read it.

namespace Textures {

/// True while picture and texture loads are switched off. It starts false,
/// and no part of the program turns it on.
bool skipLoading();

} // namespace Textures
