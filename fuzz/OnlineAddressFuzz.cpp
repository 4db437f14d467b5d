// Fuzzes the dotted IPv4 address reader: a text it accepts must format and read back to the same address, and a
// refused text leaves the address untouched.

#include "net/online/Sockets.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    KelmorOnline::Address address{0xDEADBEEF, 4321};
    if (!KelmorOnline::parseAddress(text, address)) {
        if (address.ip != 0xDEADBEEF || address.port != 4321)
            std::abort();
        return 0;
    }
    KelmorOnline::Address again{1, 1};
    if (!KelmorOnline::parseAddress(KelmorOnline::formatAddress(address), again) || !(again == address))
        std::abort();
    return 0;
}
