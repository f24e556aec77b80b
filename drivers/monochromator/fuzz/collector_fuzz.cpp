// Replies as they come off the line, split anywhere, through the collector of
// every reader's (n, k) and the reply parsers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "monqar_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The last entry is built for 30 averages, so one of the specs follows the averaging count
    // instead of its default.
    static const monqar::ReadSpec kSpecs[] = {monqar::kResetRead,      monqar::kSystemTypeRead, monqar::kHighVoltageRead,
                                             monqar::kStatusRead,     monqar::kClockRead,      monqar::kParametersRead,
                                             monqar::kEpromBlockRead, monqar::kDirectRead,     monqar::AveragedRead(30)};
    const monqar::ReadSpec spec = kSpecs[data[0] % (sizeof kSpecs / sizeof kSpecs[0])];
    // The second byte sets the chunk size to 1..64 characters, and the rest of the input is the
    // reply text cut into chunks of that size.
    const size_t chunk = data[1] % 64 + 1;
    std::vector<char> buffer(static_cast<size_t>(spec.n) + 1);
    monqar::Collector collector(buffer.data(), spec);
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    while (!rest.empty()) {
        const auto part = rest.substr(0, chunk);
        rest.remove_prefix(part.size());
        // The collector answers -1 when a reply ends while nothing is stored, so valid results run
        // from -1 to spec.n.
        if (const auto r = collector.Append(part); r && (*r < -1 || *r > spec.n)) __builtin_trap();
    }
    if (std::strlen(buffer.data()) > static_cast<size_t>(spec.n)) __builtin_trap();
    const char* reply = buffer.data();
    // Each parser runs on whatever was collected, even a cut-off reply, and its result is
    // discarded.
    monqar::NegatedValue(reply);
    monqar::TruncatedValue(reply);
    monqar::SystemTypeFromReply(reply);
    monqar::StatusFromReply(reply);
    for (const char* key : {"SY:", "TC:", "AVG:", "RF:", "WL:"}) monqar::KeyValue(reply, key);
    return 0;
}
