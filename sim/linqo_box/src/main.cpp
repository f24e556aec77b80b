// The simulated interface box as a program:
//   linqo_box [port] [--address 127.X.Y.Z] [--record-stream]
// listens on 127.0.0.1 (or the loopback address given; default port 9668)
// until it is interrupted.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "linqo_box/linqo_box_sim.h"

namespace {
// Set only by the signal handler and polled by main every 100 ms.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    long port = 9668;
    bool recordStream = false;
    uint32_t address = linqo_box::kLoopbackAddress;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record-stream") == 0) {
            recordStream = true;
        } else if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
            in_addr parsed{};
            // Anything but a dotted IPv4 address whose first byte is 127 ends the program with
            // code 2.
            if (::inet_pton(AF_INET, argv[++i], &parsed) != 1 || (ntohl(parsed.s_addr) >> 24) != 127) {
                std::fprintf(stderr, "linqo_box: %s is no loopback address\n", argv[i]);
                return 2;
            }
            address = ntohl(parsed.s_addr);
        } else {
            // Any other argument is the port; text that is not a number gives 0, which lets the
            // system choose the port.
            port = std::strtol(argv[i], nullptr, 10);
        }
    }
    // Checked before the port is narrowed to 16 bits for Start.
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "linqo_box: port %ld out of range\n", port);
        return 2;
    }
    linqo_box::LinqoBoxSim box;
    // The record-stream mode reports model 2 and capabilities 0x1F.
    if (recordStream) {
        box.Settings().modelNumber = 2;
        box.Settings().capabilities = 0x1F;
        // Records of the record stream announce format 1, whose values are 32-bit floats.
        box.Settings().floatRecords = true;
    }
    char shown[INET_ADDRSTRLEN] = {};
    // Turns the host-order address back into text for the messages.
    const in_addr listening{htonl(address)};
    ::inet_ntop(AF_INET, &listening, shown, sizeof shown);
    if (!box.Start(static_cast<uint16_t>(port), address)) {
        std::fprintf(stderr, "linqo_box: cannot listen on %s:%ld\n", shown, port);
        return 1;
    }
    // The handlers are installed only after the box listens.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("linqo_box listening on %s:%u\n", shown, box.Port());
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stop closes the listening socket and every connection and joins all threads before exit.
    box.Stop();
    return 0;
}
