// Control rig files from any bytes: the reader either refuses them with a reason or reads a rig; what it read is
// written, read back and written again, and both texts must agree. Keys are set and removed on the rig read.

#include "anim/AnimJson.h"
#include "anim/ControlRig.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json value =
        nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr,
                              false);
    if (value.is_discarded())
        return 0;
    Anim::ControlRig rig;
    std::string error;
    if (!Anim::controlRigFromJson(rig, value, &error)) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    std::string first;
    try {
        first = Anim::jsonFileText(Anim::controlRigToJson(rig));
    } catch (const nlohmann::json::type_error&) {
        return 0; // text that is not UTF-8 is refused by the writer
    }
    Anim::ControlRig again;
    if (!Anim::controlRigFromJson(again, Anim::controlRigToJson(rig), &error))
        std::abort(); // what was written reads back
    if (Anim::jsonFileText(Anim::controlRigToJson(again)) != first)
        std::abort();
    for (const Anim::ControlRig::Control& control : rig.controls) {
        again.setKey(control, 0.5f);
        (void)again.removeKey(control.name, 0.5f);
        (void)Anim::controlsAt(again, 0.25f);
    }
    return 0;
}
