// Feeds arbitrary bytes to the NMEA receiver and checks that its buffers stay
// terminated and its state in range whatever arrives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "prismel/nmea_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CNMEAParser p;
    p.ParseBytes(data, static_cast<unsigned>(size));
    if (p.state < 0 || p.state > 4) std::abort();
    if (std::memchr(p.rmbOriginWaypoint, 0, sizeof p.rmbOriginWaypoint) == nullptr) std::abort();
    if (std::memchr(p.rmbDestinationWaypoint, 0, sizeof p.rmbDestinationWaypoint) == nullptr) std::abort();
    if (p.length > 255) std::abort();
    // The field extractor on the same bytes, taken as one sentence's data.
    char text[300];
    const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    std::memcpy(text, data, n);
    text[n] = '\0';
    char out[25];
    for (int i = 0; i < 20; ++i) {
        p.ExtractField(text, out, i, sizeof out);
        if (std::memchr(out, 0, sizeof out) == nullptr) std::abort();
    }
    p.DispatchSentence("GPGGA", text);
    p.DispatchSentence("GPGSA", text);
    p.DispatchSentence("GPGSV", text);
    p.DispatchSentence("GPRMB", text);
    p.DispatchSentence("GPRMC", text);
    p.DispatchSentence("GPZDA", text);
    return 0;
}
