// The weapon a fighter holds.

#include "game/match/Match.h"

namespace tavrok {

const WeaponDef* Fighter::heldWeapon(const Catalog& catalog) const {
    if (selectedSlot < 0 || selectedSlot > 4)
        return nullptr;
    const ItemSlot& slot = slots[selectedSlot];
    return slot.kind == 1 ? catalog.findWeapon(slot.id) : nullptr;
}

} // namespace tavrok
