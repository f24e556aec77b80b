/*
 * Reads the goniometer fault options into an Options record and hands them to sim::RunPeerProgram
 * as a PeerProgram. Its option callback parses one argument at a time, and its start callback
 * builds the peer on the line and applies the switches. Start reads what the option callbacks
 * filled in, so all parsing has to come first. Both lambdas capture `options` and `peer` by
 * reference, so they are only valid during this call.
 */
#include "peer_options.h"

#include <cstdio>
#include <cstdlib>

namespace goniometer_peers {
namespace {

// Defaults leave the peer unchanged: scale 1, no delay, and a hangUpAfter of 0, which means no
// hang-up.
struct Options {
    double scale = 1, slow = 0;
    int hangUpAfter = 0;
    bool silent = false, garble = false;
};

// The option at argv[i]: the arguments it takes, 0 when it is none of these, -1 for a bad value.
int parse(Options* o, int argc, char** argv, int i) {
    const std::string arg = argv[i];
    // The comma operator sets the flag and then returns 1, because the flag takes no value.
    if (arg == "--silent") return o->silent = true, 1;
    if (arg == "--garble") return o->garble = true, 1;
    // `value` points at the field this option fills, or is null when the option is not one of the
    // three.
    double* value = arg == "--time-scale" ? &o->scale : arg == "--slow" ? &o->slow : nullptr;
    double count = 0;
    // The count is first read into a double, so "2.7" becomes 2 when it is cast to int.
    if (arg == "--hang-up-after") value = &count;
    if (!value) return 0;
    char* end = nullptr;
    const double v = i + 1 < argc ? std::strtod(argv[i + 1], &end) : 0;
    // The whole next argument has to parse: "5x" leaves `end` at 'x' and is refused. Ranges: scale
    // above 0, slow at least 0, count at least 1.
    const bool ok = i + 1 < argc && end != argv[i + 1] && *end == '\0' &&
                    (arg == "--time-scale" ? v > 0 : arg == "--slow" ? v >= 0 : v >= 1);
    if (!ok) {
        std::fprintf(stderr, "%s needs a %s number\n", arg.c_str(), arg == "--slow" ? "non-negative" : "positive");
        return -1;
    }
    *value = v;
    if (value == &count) o->hangUpAfter = static_cast<int>(count);
    // Two arguments are used: the option and its value.
    return 2;
}

}  // namespace

int RunGoniometerPeer(const std::string& name, const std::string& terminator,
                      const std::function<std::unique_ptr<LinePeer>(sim::PtyPeer& line, double timeScale)>& make,
                      int argc, char** argv) {
    Options options;
    std::unique_ptr<LinePeer> peer;
    sim::PeerProgram program;
    program.name = name;
    program.terminator = terminator;
    program.usage =
        "  --time-scale F     the peer's time runs F times faster than real time\n"
        "  --slow MS          every reply waits MS of the peer's milliseconds\n"
        "  --silent           commands are heard and never answered\n"
        "  --garble           replies go out garbled\n"
        "  --hang-up-after N  the line hangs up after N commands\n";
    program.option = [&](int c, char** v, int i) { return parse(&options, c, v, i); };
    program.start = [&](sim::PtyPeer& line) {
        // `peer` is declared outside the lambda, so the peer outlives start.
        peer = make(line, options.scale);
        peer->SetSlow(options.slow);
        peer->SetSilent(options.silent);
        peer->SetGarbled(options.garble);
        // Since parse accepts only counts of 1 or more, 0 here means the option was not given.
        if (options.hangUpAfter > 0) peer->HangUpAfter(options.hangUpAfter);
        return true;
    };
    // The program's line is gone when this returns, before the peer goes.
    return sim::RunPeerProgram(program, argc, argv);
}

}  // namespace goniometer_peers
