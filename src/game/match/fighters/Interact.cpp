// What a fighter on foot does with its hands in one frame.
//
// The order is fixed: the action timers run down; the selected slot switches; build and edit mode are entered,
// left and fed; emotes start and stop; aiming is set; then the hands act (the pickaxe swings, a weapon reloads or
// fires, a grenade is thrown, a consumable is used); last come the surroundings: floor items first, then chests
// and ammo boxes, then cars, doors and ziplines. Only this machine's own fighter writes the interaction prompt
// and hears the flat interface sounds.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "game/data/Catalog.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tavrok {

namespace {

constexpr float kEquipTime = 0.3f;
constexpr float kBurstGap = 0.085f;

void flatSound(const Fighter& f, const char* name, float volume) {
    if (f.local)
        Audio::playSound(name, volume, 1.0f);
}

bool slotUsed(const Fighter& f, int s) { return s == -1 || (s >= 0 && s < 5 && f.slots[s].kind != 0); }

/// The position the slot input asks for: a direct choice, then a scroll from it (or from the selection).
int requestedSlot(const Fighter& f, const FighterInput& input) {
    const bool direct = input.selectSlot == -1 || (input.selectSlot >= 0 && input.selectSlot < 5 &&
                                                   f.slots[input.selectSlot].kind != 0);
    int target = direct ? input.selectSlot : f.selectedSlot;
    if (input.slotScroll != 0) {
        const int step = input.slotScroll > 0 ? 1 : -1;
        for (int n = 0; n < std::abs(input.slotScroll); ++n) {
            for (int tries = 0; tries < 6; ++tries) {
                target += step;
                if (target > 4)
                    target = -1;
                else if (target < -1)
                    target = 4;
                if (slotUsed(f, target))
                    break;
            }
        }
    }
    return target;
}

void clearSlot(ItemSlot& slot) { slot = ItemSlot{}; }

} // namespace

void Match::consumeOne(Fighter& f) {
    if (f.selectedSlot < 0 || f.selectedSlot > 4)
        return;
    ItemSlot& slot = f.slots[f.selectedSlot];
    slot.count -= 1;
    if (slot.count <= 0) {
        clearSlot(slot);
        f.selectedSlot = -1;
    }
}

void Match::interact(Fighter& f, const FighterInput& input, float dt) {
    // 1. Timers.
    f.fireCooldown = std::max(0.0f, f.fireCooldown - dt);
    f.equipTimer = std::max(0.0f, f.equipTimer - dt);
    f.muzzleFlash = std::max(0.0f, f.muzzleFlash - dt);
    f.hurtTimer = std::max(0.0f, f.hurtTimer - dt);
    f.landTime = std::max(0.0f, f.landTime - dt);
    f.bloom = std::max(0.0f, f.bloom - 2.2f * dt);
    f.kick = std::max(0.0f, f.kick - 8.0f * dt);
    if (f.swingCooldown > 0.0f)
        f.swingCooldown -= dt;
    f.swingAge += dt;
    if (f.swingHitTimer > 0.0f) {
        f.swingHitTimer -= dt;
        if (f.swingHitTimer <= 0.0f) {
            f.swingHitTimer = 0.0f;
            harvestHit(f);
        }
    }
    // 2. Slot switching.
    const bool slotAsked = input.selectSlot != -2 || input.slotScroll != 0;
    int target = requestedSlot(f, input);
    if (!slotUsed(f, f.selectedSlot))
        target = -1;
    if (target != f.selectedSlot) {
        f.selectedSlot = target;
        f.equipTimer = kEquipTime;
        f.reloadTime = 0.0f;
        f.useTime = 0.0f;
        f.burstLeft = 0;
        if (f.local) {
            if (target >= 0 && f.slots[target].kind == 1)
                Audio::playSound("equip_w_" + f.slots[target].id, 0.6f, 1.0f);
            else
                Audio::playSound(target < 0 ? "equip_pickaxe" : "equip_item", 0.6f, 1.0f);
        }
    }
    // 3. Build and edit mode.
    if (setup.mode == "nobuild") {
        f.building = 0;
    } else if (input.buildPiece >= 0 && f.state == StateOnFoot) {
        if (!f.building)
            flatSound(f, "ui_build", 0.5f);
        f.building = 1;
        f.buildKind = input.buildPiece;
        f.emote = -1;
        f.useTime = 0.0f;
        f.reloadTime = 0.0f;
    } else if (input.keyF5 && f.state == StateOnFoot) {
        f.building = f.building ? 0 : 1;
    } else if (slotAsked) {
        f.building = 0;
    }
    if (f.state != StateOnFoot)
        f.building = 0;
    updateEdit(f, input);
    if (f.editing)
        f.building = 0;
    updateBuild(f, input, dt);
    // 4. Emotes.
    if (input.emoteChoice >= 0) {
        f.emoteCount += 1;
        f.selectedSlot = -1;
        f.emote = input.emoteChoice;
        f.useTime = 0.0f;
        f.reloadTime = 0.0f;
    }
    if (f.emote >= 0 && (std::hypot(input.moveX, input.moveForward) > 0.1f || input.fire || input.jump || slotAsked))
        f.emote = -1;
    // 5. Aiming.
    const bool weaponSelected = f.selectedSlot >= 0 && f.slots[f.selectedSlot].kind == 1;
    f.aiming = input.aim && weaponSelected && f.reloadTime <= 0.0f && !f.building && !f.editing;
    // 6. The hands.
    if (!f.building && !f.editing)
        useHands(f, input, dt);
    // 7. The surroundings.
    surroundings(f, input, dt);
}

void Match::useHands(Fighter& f, const FighterInput& input, float dt) {
    const bool blocked = f.equipTimer > 0.0f;
    if (f.selectedSlot < 0) {
        if (input.fire && f.swingCooldown <= 0.0f && !blocked)
            startSwing(f);
        f.fireWasHeld = input.fire;
        return;
    }
    ItemSlot& slot = f.slots[f.selectedSlot];
    if (slot.kind == 1) {
        const WeaponDef* w = catalog ? catalog->findWeapon(slot.id) : nullptr;
        if (!w) {
            f.fireWasHeld = input.fire;
            return;
        }
        const int r = std::clamp(slot.rarity, 0, 5);
        const int size = w->magazine[std::size_t(r)];
        int& reserve = f.ammo[w->ammo];
        // 6.2.1 A running reload.
        if (f.reloadTime > 0.0f) {
            f.reloadTime -= dt;
            if (f.reloadTime <= 0.0f) {
                f.reloadTime = 0.0f;
                const int n = std::max(0, std::min(reserve, size - slot.magazine));
                reserve -= n;
                slot.magazine += n;
            }
        }
        // 6.2.2 Starting one.
        if (f.reloadTime <= 0.0f) {
            const bool wants = (input.reload && slot.magazine < size) || (input.firePressed && slot.magazine == 0) ||
                               (!f.human && slot.magazine == 0 && !input.fire);
            if (wants && reserve > 0) {
                f.reloadTime = f.reloadDuration = w->reloadTime[std::size_t(r)];
                f.burstLeft = 0;
                playSound("reload_" + w->id, f.position, 0.7f, 25.0f);
            } else if (input.firePressed && slot.magazine == 0) {
                flatSound(f, "dry_fire", 0.6f);
            }
        }
        if (!blocked && f.reloadTime <= 0.0f) {
            // 6.2.4 The fire check.
            if (slot.magazine > 0 && f.burstLeft <= 0 && f.fireCooldown <= 0.0f &&
                (input.firePressed || (input.fire && w->automatic))) {
                fireWeapon(f);
                if (w->burstCount > 1) {
                    f.burstLeft = w->burstCount - 1;
                    f.burstTimer = kBurstGap;
                }
                f.fireCooldown = 1.0f / std::max(0.001f, w->fireRate);
            } else if (f.burstLeft > 0) {
                // 6.2.5 The rest of a burst.
                f.burstTimer -= dt;
                if (f.burstTimer <= 0.0f) {
                    if (slot.magazine > 0) {
                        fireWeapon(f);
                        f.burstLeft -= 1;
                        f.burstTimer = kBurstGap;
                    } else {
                        f.burstLeft = 0;
                    }
                }
            }
        }
        f.fireWasHeld = input.fire;
        return;
    }
    if (slot.kind == 2) {
        const ItemDef* item = catalog ? catalog->findItem(slot.id) : nullptr;
        if (item && !blocked) {
            if (item->kind == "throw") {
                if (input.firePressed && f.fireCooldown <= 0.0f) {
                    throwGrenade(f, *item);
                    f.fireCooldown = 0.8f;
                    consumeOne(f);
                }
            } else if (item->kind == "health" || item->kind == "shield") {
                const bool health = item->kind == "health";
                float& value = health ? f.health : f.shield;
                if (input.firePressed && f.useTime <= 0.0f) {
                    if (item->cap > value) {
                        f.useTime = 0.001f;
                        f.useDuration = item->useTime;
                        const char* sound = item->id == "medkit" ? "use_medkit" : health ? "use_bandage" : "use_drink";
                        playSound(sound, f.position, 0.7f, 20.0f);
                    } else {
                        flatSound(f, "ui_error", 0.6f);
                    }
                } else if (f.useTime > 0.0f) {
                    f.useTime += dt;
                    if (f.useTime >= f.useDuration) {
                        const float before = value;
                        value = std::max(value, std::min(value + item->amount, item->cap));
                        f.useTime = 0.0f;
                        f.healed += int(value - before);
                        flatSound(f, health ? "heal_done" : "shield_done", 0.7f);
                        consumeOne(f);
                    }
                }
            }
        }
    }
    f.fireWasHeld = input.fire;
}

void Match::surroundings(Fighter& f, const FighterInput& input, float dt) {
    const glm::vec3 chestPoint = f.position + glm::vec3(0.0f, 1.0f, 0.0f);
    const int chest = nearestChest(chestPoint, 2.6f, true);
    const int item = nearestFloorItem(f.position + glm::vec3(0.0f, 0.2f, 0.0f), 2.2f);
    auto dropHold = [&]() {
        if (f.human && chest < 0)
            f.hold = Interactables::HoldProgress{};
    };
    // 7.1 A floor item.
    if (item >= 0) {
        const FloorItem& floor = floorItems[std::size_t(item)];
        const bool carries = !floor.ammoClass.empty() || !floor.material.empty();
        bool emptySlotFree = false;
        for (const ItemSlot& s : f.slots)
            emptySlotFree = emptySlotFree || s.kind == 0;
        const float distance = glm::length(floor.position - (f.position + glm::vec3(0.0f, 0.2f, 0.0f)));
        const bool automatic = distance <= 1.6f && (carries || (floor.kind == 1 && emptySlotFree && floor.age > 1.0f));
        if (input.interact || automatic) {
            takeFloorItem(f, item);
        } else if (f.local) {
            std::string text;
            if (floor.kind == 1) {
                const WeaponDef* w = catalog ? catalog->findWeapon(floor.itemId) : nullptr;
                text = std::string(rarityName(floor.rarity)) + " " + (w ? w->name : floor.itemId);
            } else {
                const ItemDef* def = catalog ? catalog->findItem(floor.itemId) : nullptr;
                text = def ? def->name : floor.itemId;
                if (floor.kind == 2 && floor.count > 1)
                    text += " x" + std::to_string(floor.count);
            }
            prompt = "[E]  " + text + "|" + std::to_string(floor.rarity);
        }
        dropHold();
        return;
    }
    // 7.2 Bots.
    if (!f.human) {
        if (chest >= 0) {
            if (input.interact)
                openChest(chest, f.id);
            return;
        }
        if (f.zipline >= 0)
            return;
        const int door = nearestDoor(chestPoint, 1.3f);
        if (door >= 0 && !doors[std::size_t(door)].open)
            toggleDoor(door, f.position);
        return;
    }
    // 7.3 People at a chest or ammo box.
    if (chest >= 0) {
        const bool box = chests[std::size_t(chest)].kind != 0;
        const float holdTime = box ? 0.3f : 0.45f;
        if (f.hold.update(std::uint64_t(chest), input.interact, input.interactHeld, holdTime, dt)) {
            openChest(chest, f.id);
        } else if (f.local) {
            prompt = box ? "[Hold E]  Open Ammo Box|9" : "[Hold E]  Open Chest|9";
            promptHold = holdTime > 0.0f ? std::clamp(f.hold.elapsed / holdTime, 0.0f, 1.0f) : 0.0f;
        }
        return;
    }
    dropHold();
    // 7.4 Cars.
    if (f.carTimer <= 0.0f) {
        const int car = nearestCar(f, 1.6f);
        if (car >= 0) {
            const Car& c = cars[std::size_t(car)];
            if (c.driver < 0) {
                if (input.interact) {
                    enterCar(f, car);
                    f.carTimer = 0.6f;
                } else if (f.local) {
                    prompt = std::string("[E]  Drive the ") + (c.kind == 1 ? "Police Car" : "Sports Car") + "|9";
                }
            } else if (c.passenger < 0) {
                if (input.interact) {
                    enterCar(f, car);
                    f.carTimer = 0.6f;
                } else if (f.local) {
                    prompt = "[E]  Ride as passenger|9";
                }
            }
            return;
        }
    }
    // 7.5 Doors.
    if (f.zipline < 0) {
        const int door = nearestDoor(chestPoint, 2.0f);
        if (door >= 0) {
            if (input.interact)
                toggleDoor(door, f.position);
            else if (f.local)
                prompt = doors[std::size_t(door)].open ? "[E]  Close Door|9" : "[E]  Open Door|9";
            return;
        }
    }
    // 7.6 Ziplines.
    if (f.zipline < 0) {
        if (f.state != StateOnFoot)
            return;
        float along = 0.0f;
        const int line = nearestZipline(f.position + glm::vec3(0.0f, 1.6f, 0.0f), along);
        if (line >= 0) {
            if (input.interact)
                rideZipline(f, line, along);
            else if (f.local)
                prompt = "[E]  Ride the Zipline  (S lets go)|9";
        }
    } else if (input.interact) {
        leaveZipline(f, false);
    }
}

} // namespace tavrok
