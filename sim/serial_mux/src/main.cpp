// A serial multiplexer as a program of its own, for runs by hand and the demo:
//   serial_mux [--stepper | --model N] [--echo-extra C] [fault switches]
//              [--link PATH] [--path-file FILE] [--transcript FILE]
// Without --stepper it is the channel-command multiplexer of model N (default 1).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "serial_mux/serial_mux.h"
#include "sim/peer_faults.h"
#include "sim/peer_program.h"

int main(int argc, char** argv) {
    bool stepper = false;
    int model = 1;
    char extra = 0;
    sim::PeerFaults faults;
    sim::PeerProgram program;
    program.name = "serial_mux";
    program.usage = std::string("  --stepper          the rotating multiplexer's stepper controller\n"
                                "  --model N          the channel-command multiplexer's model 1-6 (default 1)\n"
                                "  --echo-extra C     the echo carries the character C before its carriage return\n") +
                    sim::kPeerFaultsUsage;
    // Each branch returns the number of arguments it used. Any argument not matched here is passed
    // to the shared fault-switch parser.
    program.option = [&](int count, char** args, int i) {
        if (std::strcmp(args[i], "--stepper") == 0) {
            stepper = true;
            return 1;
        }
        if (std::strcmp(args[i], "--model") == 0) {
            char* end = nullptr;
            // strtol must consume the whole value, so "6x", an empty value, a missing value and
            // "7" are all refused.
            const long n = i + 1 < count ? std::strtol(args[i + 1], &end, 10) : 0;
            if (i + 1 >= count || end == args[i + 1] || *end || n < 1 || n > 6) {
                std::fprintf(stderr, "serial_mux: --model needs a model 1-6\n");
                return -1;
            }
            model = static_cast<int>(n);
            return 2;
        }
        if (std::strcmp(args[i], "--echo-extra") == 0) {
            // Requires exactly one character that is not a carriage return. A carriage return here
            // would end the echo one character early.
            if (i + 1 >= count || std::strlen(args[i + 1]) != 1 || args[i + 1][0] == '\r') {
                std::fprintf(stderr, "serial_mux: --echo-extra needs one character\n");
                return -1;
            }
            extra = args[i + 1][0];
            return 2;
        }
        return sim::ParsePeerFault(&faults, program.name, count, args, i);
    };
    // Only one of the two models is built, inside start, after all options are parsed. Both live
    // in main's scope because the handlers capture them by reference.
    std::optional<sim::QueltoMuxModel> quelto;
    std::optional<sim::StepperMuxModel> wheel;
    program.start = [&](sim::PtyPeer& peer) {
        sim::PtyPeer::Handler answer;
        if (stepper) {
            wheel.emplace();
            answer = [&](const std::string& command) { return wheel->Answer(command); };
        } else {
            quelto.emplace(model);
            quelto->SetEchoExtra(extra);
            answer = [&](const std::string& command) { return quelto->Answer(command); };
        }
        sim::ApplyPeerFaults(peer, faults);
        // Faults are applied to the peer before the handler is installed. HangUpAfter wraps
        // whichever model's Answer was chosen.
        peer.SetHandler(sim::HangUpAfter(peer, faults.hangUpAfter, answer));
        return true;
    };
    return sim::RunPeerProgram(program, argc, argv);
}
