// The gameplay message catalogue: framing, vectors and the readers by kind.

#include "net/session/GameplayMessages.h"

namespace GameNet {

namespace {

template <class Message> bool readOne(Net::Reader& reader) {
    Message message;
    return readGameplay(reader, message);
}

} // namespace

void beginGameplayMessage(Net::Writer& writer, std::uint8_t kind) {
    writer.bytes.clear();
    writer.u8(gameplayMessageType);
    writer.u8(kind);
}

void writeVec3(Net::Writer& writer, const glm::vec3& v) {
    writer.vec3(v);
}

glm::vec3 readVec3(Net::Reader& reader) {
    return reader.finiteVec3();
}

bool readAnyRequest(std::uint8_t kind, Net::Reader& reader) {
    switch (GameplayRequestKind(kind)) {
    case GameplayRequestKind::ActivateAbility: return readOne<ActivateAbilityRequest>(reader);
    case GameplayRequestKind::CancelAbility: return readOne<CancelAbilityRequest>(reader);
    case GameplayRequestKind::ReleaseAbility: return readOne<ReleaseAbilityRequest>(reader);
    case GameplayRequestKind::Shot: return readOne<ShotRequest>(reader);
    case GameplayRequestKind::ItemAction: return readOne<ItemActionRequest>(reader);
    case GameplayRequestKind::Interact: return readOne<InteractRequest>(reader);
    case GameplayRequestKind::Build: return readOne<BuildRequest>(reader);
    case GameplayRequestKind::EditPiece: return readOne<EditPieceRequest>(reader);
    case GameplayRequestKind::Seat: return readOne<SeatRequest>(reader);
    case GameplayRequestKind::LeaveCarrier: return readOne<LeaveCarrierRequest>(reader);
    case GameplayRequestKind::BodyReport: return readOne<BodyReport>(reader);
    }
    return false;
}

bool readAnyUpdate(std::uint8_t kind, Net::Reader& reader) {
    switch (GameplayUpdateKind(kind)) {
    case GameplayUpdateKind::AbilityAnswer: return readOne<AbilityAnswer>(reader);
    case GameplayUpdateKind::AbilityState: return readOne<AbilityStateUpdate>(reader);
    case GameplayUpdateKind::InventoryState: return readOne<InventoryStateUpdate>(reader);
    case GameplayUpdateKind::HeldItem: return readOne<HeldItemUpdate>(reader);
    case GameplayUpdateKind::Damage: return readOne<DamageNotice>(reader);
    case GameplayUpdateKind::Death: return readOne<DeathNotice>(reader);
    case GameplayUpdateKind::Revive: return readOne<ReviveNotice>(reader);
    case GameplayUpdateKind::ShotResult: return readOne<ShotResult>(reader);
    case GameplayUpdateKind::FireEffects: return readOne<FireEffects>(reader);
    case GameplayUpdateKind::SpawnActor: return readOne<SpawnActorUpdate>(reader);
    case GameplayUpdateKind::DestroyActor: return readOne<DestroyActorNotice>(reader);
    case GameplayUpdateKind::PickupState: return readOne<PickupStateUpdate>(reader);
    case GameplayUpdateKind::LootOpened: return readOne<LootOpenedUpdate>(reader);
    case GameplayUpdateKind::PieceState: return readOne<PieceStateUpdate>(reader);
    case GameplayUpdateKind::PieceDestroyed: return readOne<PieceDestroyedNotice>(reader);
    case GameplayUpdateKind::ZoneState: return readOne<ZoneStateUpdate>(reader);
    case GameplayUpdateKind::VehicleSeats: return readOne<VehicleSeatsUpdate>(reader);
    case GameplayUpdateKind::CarrierRiders: return readOne<CarrierRidersUpdate>(reader);
    case GameplayUpdateKind::BodyAuthority: return readOne<BodyAuthorityUpdate>(reader);
    case GameplayUpdateKind::JointBroken: return readOne<JointBrokenNotice>(reader);
    case GameplayUpdateKind::RequestRefused: return readOne<RequestRefused>(reader);
    }
    return false;
}

} // namespace GameNet
