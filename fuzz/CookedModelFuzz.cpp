// Fuzz target: cooked models (.kmesh), read without GL objects. A read either succeeds or fails with a message; it
// never reads outside the input, never loops, and never sizes anything from a count the bytes cannot back.

#include "assets/model/CookedModel.h"
#include "assets/model/Model.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ModelAsset model;
    std::string error;
    if (!Cook::readCookedModel(bytes, model, 0.0f, false, &error) && error.empty())
        __builtin_trap(); // every refusal names its reason
    return 0;
}
