#pragma once
/// Whether the program runs on cooked content (set at start when cooked paks
/// are mounted). Any thread may ask.

namespace Cook {

/// True when cooked content is in use. Cooked paks are not mounted by this
/// build yet, so the answer is false.
bool cookedContentEnabled();

} // namespace Cook
