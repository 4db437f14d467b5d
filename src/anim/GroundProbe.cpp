#include "anim/GroundProbe.h"

namespace Anim {

namespace {

GroundProbe& installed() {
    static GroundProbe probe;
    return probe;
}

} // namespace

void setGroundProbe(GroundProbe probe) {
    installed() = std::move(probe);
}

const GroundProbe& groundProbe() {
    return installed();
}

} // namespace Anim
