// The simulated interface box as a program: linqo_box [port] [--record-stream]
// listens on 127.0.0.1 (default port 9668) until it is interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "linqo_box/linqo_box_sim.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    long port = 9668;
    bool recordStream = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record-stream") == 0) recordStream = true;
        else port = std::strtol(argv[i], nullptr, 10);
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "linqo_box: port %ld out of range\n", port);
        return 2;
    }
    linqo_box::LinqoBoxSim box;
    if (recordStream) {
        box.Settings().modelNumber = 2;
        box.Settings().capabilities = 0x1F;
    }
    if (!box.Start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "linqo_box: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("linqo_box listening on 127.0.0.1:%u\n", box.Port());
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    box.Stop();
    return 0;
}
