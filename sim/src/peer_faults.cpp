/*
 * Parses the command-line options that make a simulated instrument misbehave, and applies them to
 * a PtyPeer: added latency, silence, garbled answers and a hang-up after some number of commands.
 * ParsePeerFault takes one option at a time from a caller's option loop. ApplyPeerFaults sets
 * delay, silence and garbling on the peer, while HangUpAfter wraps the command handler.
 */
#include "sim/peer_faults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sim {

const char kPeerFaultsUsage[] =
    "  --time-scale F     the instrument's own time runs F times faster (default 1)\n"
    "  --slow MS          every answer waits MS ms more\n"
    "  --silent           never answer\n"
    "  --garble           answer garbled\n"
    "  --hang-up-after N  hang up at the command after the N-th\n";

namespace {

// A number that fills the whole argument.
bool parseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    // Fails on an empty argument and on trailing text, e.g. "12ms".
    return end != text && *end == '\0';
}

}  // namespace

// Returns how many arguments it used: 1 for a flag, 2 for an option with its number, 0 for an
// option it does not know, and -1 after printing an error.
int ParsePeerFault(PeerFaults* faults, const std::string& program, int argc, char** argv, int i) {
    const std::string arg = argv[i];
    if (arg == "--silent") {
        faults->silent = true;
        return 1;
    }
    if (arg == "--garble") {
        faults->garble = true;
        return 1;
    }
    if (arg != "--time-scale" && arg != "--slow" && arg != "--hang-up-after") return 0;
    double value = 0;
    const bool scale = arg == "--time-scale";
    // The scale must lie in (0, 1e6]. The other two options need whole numbers from 0 to 1e9, so
    // "2.5" fails for --slow.
    if (i + 1 >= argc || !parseNumber(argv[i + 1], &value) || value < 0 || (scale && !(value > 0 && value <= 1e6)) ||
        (!scale && (value != static_cast<int>(value) || value > 1e9))) {
        std::fprintf(stderr, "%s: %s needs a %s\n", program.c_str(), arg.c_str(),
                     scale ? "positive number" : "number of 0 or more");
        return -1;
    }
    if (arg == "--time-scale") faults->timeScale = value;
    if (arg == "--slow") faults->slowMs = static_cast<int>(value);
    if (arg == "--hang-up-after") faults->hangUpAfter = static_cast<int>(value);
    return 2;
}

void ApplyPeerFaults(PtyPeer& peer, const PeerFaults& faults) {
    peer.SetDelay(Milliseconds(faults.slowMs));
    peer.SetSilent(faults.silent);
    peer.SetGarbled(faults.garble);
}

// A negative count leaves the handler unwrapped. Copies of the returned function share one
// counter. With commands 2, the first two commands reach the handler and the third hangs up. The
// peer is held by reference.
PtyPeer::Handler HangUpAfter(PtyPeer& peer, int commands, PtyPeer::Handler handler) {
    if (commands < 0) return handler;
    auto seen = std::make_shared<int>(0);
    return [&peer, commands, seen, handler](const std::string& command) -> std::optional<Reply> {
        if ((*seen)++ >= commands) {
            peer.HangUp();
            return std::nullopt;
        }
        return handler ? handler(command) : std::nullopt;
    };
}

}  // namespace sim
