#include "physics/PhysicsInternal.h"

using namespace PhysicsDetail;

void Physics::removeVehicle(int) {}
void Physics::Impl::clearVehicles() {
    vehicles.clear();
}
