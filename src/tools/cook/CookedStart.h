#pragma once
/// The start of a packaged game's content: the game folder as the content
/// root, the loose files a patch removed deleted, the paks of its "Paks"
/// folder mounted, cooked content switched on or off. Called once on the
/// starting thread before any content is read.

#include <string>
#include <vector>

namespace Cook {

/// Does the steps above and returns the lines that describe them, for the
/// caller to log. Never fails as a whole: each problem is a line or passed
/// over. "looseRemoved" entries of "patch.json" are deleted only when they
/// stay inside the game folder, through no symbolic link.
std::vector<std::string> mountGameContent(const std::string& gameFolder, bool cookedContent);

} // namespace Cook
