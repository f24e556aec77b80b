// Indexer replies of any shape: the parsers and the operations that read them
// give a number that parsed or their failure code, never anything else.
#include <cmath>
#include <cstdlib>

#include "indexer_codec.h"
#include "replay_line.h"

namespace ix = goniometer::indexer;

// The raw input is checked first as a single reply against every parser, then replayed as a stream
// of NUL-separated replies to the indexer operations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char reply[ix::kReplySize];
    goniometer::fuzzing::ReplyOf(data, size, reply);
    ix::StripLineEnd(reply);
    const size_t stripped = std::strlen(reply);
    // Stripping must leave no trailing carriage return or line feed.
    if (stripped > 0 && (reply[stripped - 1] == '\r' || reply[stripped - 1] == '\n')) std::abort();
    if (const auto v = ix::ParseNumber(reply); v && !std::isfinite(*v)) std::abort();
    ix::ParseInteger(reply);
    ix::IsIdle(reply);
    ix::IsReady(reply);

    goniometer::fuzzing::Session session(data, size);
    const float position = IndexerGetAbsPos(1);
    const float last = IndexerGetLastAbsPosition(1);
    if (!std::isfinite(position)) std::abort();
    // The -10005 result must store the fixed constant as the last position; any other result must
    // be stored unchanged.
    if (position == -10005.0f ? last != 438282991173632.0f : last != position) std::abort();
    if (!std::isfinite(IndexerGetLastCorrectedAbsPosition(1))) std::abort();
    if (!std::isfinite(IndexerGetEncoderPosition(2))) std::abort();
    if (!std::isfinite(IndexerGetMotorSpeed(0))) std::abort();
    Indexer_DigInput(0, 1);
    const int busy = IndexerBusy(2);
    // Busy may only report 1, 3 or -2, whatever the replies.
    if (busy != 1 && busy != 3 && busy != -2) std::abort();
    int status[4];
    IndexerInitialize(status);
    // Each of the four initialisation statuses must lie between -5 and 0.
    for (const int s : status)
        if (s > 0 || s < -5) std::abort();
    // The home moves have no result checked; they are run only so their reply handling meets every
    // input.
    IndexerMoveOAPHome();
    IndexerMoveOAPHome2();
    return 0;
}
