#pragma once
/// The fighters' skeleton, outfits and animation library, for the generator and its tests and benchmark.

#include "tools/importers/ImportScene.h"

#include <string>
#include <vector>

namespace GameGen {

struct Cosmetic;
class GameOutput;

/// Every bone of the fighter skeleton, parents before children.
std::vector<std::string> fighterBoneNames();
/// Every clip of the animation library, in file order.
std::vector<std::string> fighterClipNames();
/// One outfit: the skeleton with a mesh skinned to it.
Importers::Scene fighterOutfit(const Cosmetic& item);
/// The skeleton with every clip and no mesh.
Importers::Scene fighterAnimationLibrary();
/// Writes every outfit and the animation library under "assets/tavrok/characters/".
void writeFighters(GameOutput& out);

} // namespace GameGen
