// The head's replies as they come off the line: split anywhere, of any length,
// through the collector and every parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "detrix_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char reply[detrix::kReplySize];
    detrix::ReplyCollector collector(reply);
    // The first byte sets the chunk length, as the port's reads split a reply.
    const size_t chunk = size ? data[0] % 99 + 1 : 1;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const auto part = rest.substr(0, chunk);
        rest.remove_prefix(part.size());
        if (collector.Append(part)) break;
    }
    if (std::strlen(reply) >= detrix::kReplySize) __builtin_trap();
    detrix::HoldsOk(reply);
    detrix::RangeFromReply(reply);
    detrix::ShutterFromReply(reply);
    detrix::CountsFromReply(reply);
    return 0;
}
