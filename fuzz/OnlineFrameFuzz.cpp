// Fuzzes the online-services frame decoder: the input is cut into chunks (each chunk's length is the byte before
// it), appended one by one, with every whole frame taken after each append. Once the decoder has failed it must
// stay failed; every frame it returns must encode to a frame that decodes to the same object.

#include "net/online/Stream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KelmorOnline::FrameDecoder decoder(1 << 20);
    KelmorOnline::Frame frame;
    bool failed = false;
    for (size_t at = 0; at < size;) {
        size_t chunk = data[at++] % 64 + 1;
        chunk = chunk < size - at ? chunk : size - at;
        bool appended = decoder.append(data + at, chunk);
        at += chunk;
        if (failed && appended)
            std::abort();
        while (decoder.next(frame)) {
            if (failed || !frame.json.is_object())
                std::abort();
            std::string again = KelmorOnline::encodeFrame(frame.json, frame.binary);
            KelmorOnline::FrameDecoder check;
            KelmorOnline::Frame copy;
            if (!check.append(again.data(), again.size()) || !check.next(copy) || copy.json != frame.json ||
                copy.binary != frame.binary)
                std::abort();
        }
        failed = decoder.failed();
        if (failed && decoder.error().empty())
            std::abort();
    }
    return 0;
}
