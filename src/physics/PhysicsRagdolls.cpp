#include "physics/PhysicsInternal.h"

using namespace PhysicsDetail;

void Physics::Impl::clearRagdolls() {
    ragdolls.clear();
}
