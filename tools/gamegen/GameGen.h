#pragma once
/// The generator of the default game folder: everything the game reads from its folder (the island level and its
/// pictures, fighters, clips, weapons, items, cosmetics, build pieces, icons, fonts, sounds and music, the store,
/// pass and catalogue files) made from code and fixed seeds, so that every machine gets the same bytes. Each
/// step writes its own part of the folder through one `GameOutput`; a step never reads what another wrote.

#include <string>

namespace GameGen {

class GameOutput;

/// The folders the program looks for ("Levels", "assets/tavrok") and the fonts it ships, with their licences.
void writeFonts(GameOutput& out);

/// The island: ground and prop meshes, the client and server levels, the island pictures and place names.
void writeIsland(GameOutput& out);

/// The store catalogue and the pass file under "Config".
void writeStoreFiles(GameOutput& out);

/// Build piece models, tiles and each material's colour and normal maps under "assets/tavrok/build/".
void writeBuildPieces(GameOutput& out);
/// A material's ("wood", "brick", "metal") colour and normal maps, 256 x 256, at the two paths.
void writeMaterialMaps(GameOutput& out, const std::string& colourPath, const std::string& normalPath,
                       const std::string& material);
/// Icons of every cosmetic, weapon and item, the K-Bucks coin, the news and mode pictures and the window icon.
void writeIcons(GameOutput& out);
/// The engine's sample models under "assets/models/" and the combat bots' behaviour tree.
void writeSampleModels(GameOutput& out);

/// Runs every step into `folder`. False when a step failed; `error` then holds the first failure.
bool generate(const std::string& folder, std::string* error = nullptr);

} // namespace GameGen
