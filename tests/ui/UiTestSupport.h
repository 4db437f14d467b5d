#pragma once
/// UI tests: the UI's paths resolved to the system's copies of the default fonts and to a test folder.

#include "TestSupport.h"
#include "core/Log.h"
#include "ui/Fonts.h"
#include "ui/Tree.h"

#include <gtest/gtest.h>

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

/// A test whose UI paths resolve into a fresh folder (and the system's default fonts), with an empty log; the
/// resolver and the font registry are reset afterwards.
class FolderTest : public ::testing::Test {
  protected:
    TestSupport::TempDir dir;
    void SetUp() override {
        useFolder(dir.path().string());
        Log::clear();
    }
    void TearDown() override {
        UI::setPathResolver(nullptr);
        UI::Fonts::reset();
    }
};

} // namespace UiTest
