/*
 * Runs a goniometer peer as a program of its own. It parses the command line and opens an optional
 * transcript file. It then builds the peer at the chosen time scale, applies the fault switches
 * and prints the slave path. Finally it sleeps until SIGINT or SIGTERM sets a flag. Exit codes are
 * 2 for bad arguments, 1 for an unwritable transcript and 0 after a signal.
 */
#include "peer_program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace goniometer_peers {
namespace {

// Only onSignal sets this flag; the main loop polls it.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

bool number(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    // The whole text has to be a number: "12" passes, "12x" and "" fail.
    return end != text && *end == '\0';
}

}  // namespace

int RunPeerProgram(const char* name, int argc, char** argv,
                   const std::function<std::unique_ptr<LinePeer>(double timeScale)>& make) {
    double scale = 1, slow = 0, hangUpAfter = 0;
    bool silent = false, garble = false;
    const char* transcript = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // A value that does not parse or is out of range falls through to the usage message.
        if (arg == "--time-scale" && hasValue && number(argv[i + 1], &scale) && scale > 0) ++i;
        else if (arg == "--slow" && hasValue && number(argv[i + 1], &slow) && slow >= 0) ++i;
        else if (arg == "--hang-up-after" && hasValue && number(argv[i + 1], &hangUpAfter) && hangUpAfter >= 1) ++i;
        else if (arg == "--transcript" && hasValue) transcript = argv[++i];
        else if (arg == "--silent") silent = true;
        else if (arg == "--garble") garble = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--time-scale F] [--slow MS] [--silent] [--garble] [--hang-up-after N] "
                         "[--transcript FILE]\n",
                         name);
            return 2;
        }
    }
    std::FILE* file = nullptr;
    if (transcript && !(file = std::fopen(transcript, "w"))) {
        std::fprintf(stderr, "%s: cannot write %s\n", name, transcript);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    {
        // The peer lives in this block, so it is destroyed before the file its sink writes to is
        // closed.
        std::unique_ptr<LinePeer> peer = make(scale);
        if (file)
            peer->SetTranscriptSink([file](const std::string& line) {
                std::fprintf(file, "%s\n", line.c_str());
                // Flushing each line keeps the file current even if the program is killed.
                std::fflush(file);
            });
        peer->SetSlow(slow);
        peer->SetSilent(silent);
        peer->SetGarbled(garble);
        // A fractional count is truncated, e.g. 3.9 becomes 3.
        if (hangUpAfter >= 1) peer->HangUpAfter(static_cast<int>(hangUpAfter));
        std::printf("%s\n", peer->SlavePath().c_str());
        // The flush lets a parent reading a pipe see the path at once.
        std::fflush(stdout);
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (file) std::fclose(file);
    return 0;
}

}  // namespace goniometer_peers
