// Stepper replies of any shape: queries give a number that was there, or 0
// with their code, and the end-of-move wait ends within its polls.
#include <cstdlib>

#include "replay_line.h"
#include "stepper_codec.h"

namespace st = goniometer::stepper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char reply[st::kReplySize];
    goniometer::fuzzing::ReplyOf(data, size, reply);
    const auto value = st::QueryValue(reply);
    if (value && std::strlen(reply) < 5) std::abort();
    st::IsMoving(reply);
    st::IsFirmware(reply);

    goniometer::fuzzing::Session session(data, size);
    int steps = 99;
    const int rc = OAP5thAxisGetAbsolutePosition(&steps);
    if (rc != 1 && rc != 2 && rc != -3) std::abort();
    if (rc == -3 && steps != 0) std::abort();
    OAP5thAxisGetEncoderPosition(&steps);
    OAP5thAxisGetInputs(&steps);
    OAP5thAxisQueryFirmware();
    const int done = OAP5thAxisMoveDone(1);
    if (done < -2 || done > 1) std::abort();
    const int home = OAP5thAxisSendHome();
    if (home != 1 && (home > -3 || home < -13)) std::abort();
    char message[st::kMessageSize];
    OAP5thAxisLastComReceivedMessage(message);
    if (!std::memchr(message, 0, sizeof message)) std::abort();
    return 0;
}
