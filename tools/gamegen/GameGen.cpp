// The game folder's generator: the order of its steps and the folder it fills.
//
// Every step is a pure function of the code and fixed seeds: random numbers come from the generator's own
// stream (Random.h), never from the standard library's distributions, whose results differ between library
// versions; lists are sorted or kept in a fixed order; nothing reads the clock or the locale. A second run over
// an existing folder rewrites only files whose bytes changed. Files the program ships beside the folder (the
// executable itself) are left alone.

#include "gamegen/GameGen.h"
#include "gamegen/Equipment.h"
#include "gamegen/Fighters.h"
#include "gamegen/GameOutput.h"
#include "gamegen/Sounds.h"

#include "core/Log.h"

namespace GameGen {

bool generate(const std::string& folder, std::string* error) {
    GameOutput out(folder);
    out.prepare("Levels/.keep");
    out.prepare("assets/tavrok/.keep");
    out.prepare("assets/sounds/.keep"); // the engine's own sound folder, which the program opens at start
    writeFonts(out);
    writeIsland(out);
    writeStoreFiles(out);
    writeFighters(out);
    writeEquipment(out);
    writeBuildPieces(out);
    writeIcons(out);
    writeSampleModels(out);
    writeSounds(out);
    if (out.failed() && error)
        *error = out.errors().front();
    return !out.failed();
}

} // namespace GameGen
