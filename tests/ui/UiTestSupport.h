#pragma once
/// UI tests: the UI's paths resolved to the system's copies of the default fonts and to a test folder.

#include "ui/Fonts.h"
#include "ui/Tree.h"

#include <string>

namespace UiTest {

inline const char* kInterPath = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
inline const char* kRobotoPath = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf";

/// Resolves the default font paths to the installed fonts and every other relative path inside `folder` (absolute
/// paths stay). With `withFonts` false the default fonts resolve to nothing.
inline void useFolder(const std::string& folder, bool withFonts = true) {
    UI::setPathResolver([folder, withFonts](const std::string& path) -> std::string {
        if (path == UI::Fonts::kDefaultFont) return withFonts ? kInterPath : folder + "/missing.otf";
        if (path == UI::Fonts::kLastResortFont) return withFonts ? kRobotoPath : folder + "/missing.ttf";
        if (!path.empty() && path[0] == '/') return path;
        return folder + "/" + path;
    });
    UI::Fonts::reset();
}

} // namespace UiTest
