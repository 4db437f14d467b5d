// The fonts of the game folder, copied from Debian's font packages with each package's copyright file beside
// them. The display face stands at the path the game reads for its title font; the interface's text face at the
// path its widgets read by default.

#include "gamegen/GameGen.h"
#include "gamegen/GameOutput.h"

namespace GameGen {

namespace {

struct FontFile {
    const char* target; ///< under the game folder
    const char* source;
};

constexpr FontFile kFonts[] = {
    {"assets/fonts/Roboto-Medium.ttf", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"},
    {"assets/fonts/Roboto-LICENSE.txt", "/usr/share/doc/fonts-roboto-unhinted/copyright"},
    {"assets/fonts/Inter-Regular.otf", "/usr/share/fonts/opentype/inter/Inter-Regular.otf"},
    {"assets/fonts/Inter-LICENSE.txt", "/usr/share/doc/fonts-inter/copyright"},
    {"assets/tavrok/fonts/LilitaOne-Regular.ttf", "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"},
    {"assets/tavrok/fonts/Comfortaa-LICENSE.txt", "/usr/share/doc/fonts-comfortaa/copyright"},
};

} // namespace

void writeFonts(GameOutput& out) {
    for (const FontFile& font : kFonts)
        out.copyFile(font.target, font.source);
    out.writeBytes("assets/fonts/CREDITS.txt",
                   "Fonts of Kelmor Tavrok\n\n"
                   "Roboto Medium (assets/fonts/Roboto-Medium.ttf), from Debian's fonts-roboto-unhinted;\n"
                   "licence in assets/fonts/Roboto-LICENSE.txt.\n\n"
                   "Inter Regular (assets/fonts/Inter-Regular.otf, the interface's text face), from Debian's\n"
                   "fonts-inter; licence in assets/fonts/Inter-LICENSE.txt.\n\n"
                   "Comfortaa Bold (assets/tavrok/fonts/LilitaOne-Regular.ttf, the title face), from Debian's\n"
                   "fonts-comfortaa; licence in assets/tavrok/fonts/Comfortaa-LICENSE.txt.\n");
}

} // namespace GameGen
