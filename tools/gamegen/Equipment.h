#pragma once
/// Weapons, items, pickaxes, gliders, pets, the bus with its balloon and the lobby's pad ring (all under the
/// game folder's "assets/tavrok/").

#include "tools/importers/ImportScene.h"

#include <string>

namespace GameGen {

class GameOutput;
struct Cosmetic;

/// The weapon model of a file stem ("ar", "smg", ...): barrel along +x, its grip (material "Grip" and node
/// "Grip") at the grip point of the weapons that use the file. An empty scene for an unknown stem.
Importers::Scene weaponModel(const std::string& file);
/// The model of a consumable or throwable item by its catalogue id.
Importers::Scene itemModel(const std::string& id);
/// The models of a pickaxe, a glider and a pet cosmetic.
Importers::Scene pickaxeModelFor(const Cosmetic& item);
Importers::Scene gliderModelFor(const Cosmetic& item);
Importers::Scene petModelFor(const Cosmetic& item);
void writeEquipment(GameOutput& out);

} // namespace GameGen
