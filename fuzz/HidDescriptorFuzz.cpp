// Fuzzes the HID report-descriptor parser: the input is a descriptor as a device hands it over. Whatever it
// holds, the parser ends without reading past it, and an accepted descriptor never declares a report above the
// kernel's 16384 bytes (the lengths that size the pad's buffers).

#include "core/input/SonyReports.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Gamepad::ReportDescriptorInfo info;
    std::string error;
    const bool ok = Gamepad::parseReportDescriptor(data, size, info, &error);
    if (ok != error.empty()) {
        std::abort();
    }
    if (ok && (info.inputLength > Gamepad::kMaxHidReport || info.outputLength > Gamepad::kMaxHidReport ||
               info.featureLength > Gamepad::kMaxHidReport)) {
        std::abort();
    }
    return 0;
}
