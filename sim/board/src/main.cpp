// The emulated boards as a program of their own, for the demo and for tests
// that keep the boards in another process:
//   board [--dir FOLDER] [--time-scale S] [--images FOLDER] [--front-end SPEC] [--slow MS] [--stall CODE]
//         [--shutter OUTPUT[:LEVEL]] [--log-filter OUTPUT:T] [--source FILE] [--source-scale K] [--noise N]
//         [--lamp POS:TYPE:VARIANT]... [--laser POS]... [--cooled]
//         (--usb6 USB | --usb9 USB | --usb12 USB | --pci NAME | --pcie NAME)...
// where USB is ID[,fw=F][,pld=P][,model=M]; the options other than the
// boards apply to every board (see BoardUsage). It publishes its devices,
// prints each device path on a line of its own and then "ready". SIGUSR1
// unplugs every device and plugs it back half a second later; SIGINT or
// SIGTERM removes the sockets and ends the program with status 0.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/time.h"
#include "sim/board/board.h"
#include "sim/board/command_line.h"

namespace {

constexpr uint32_t kReplugPauseMs = 500;

int Fail(const std::string& message) {
    std::fprintf(stderr, "board: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sim::board;
    BoardOptions options;
    std::string error;
    const int parsed = ParseBoardArguments(std::vector<std::string>(argv + 1, argv + argc), &options, &error);
    if (parsed == 2) {
        std::fprintf(stderr, "board: %s\n%s", error.c_str(), BoardUsage());
        return 2;
    }
    if (parsed != 0) return Fail(error);
    if (options.help) {
        std::fputs(BoardUsage(), stdout);
        return 0;
    }

    // The host's threads inherit the mask: only sigwait below takes the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    BoardHost host(options.dir);
    if (!host.Error().empty()) return Fail(host.Error());
    host.SetTimeScale(options.timeScale);
    for (const BoardConfig& config : options.boards) {
        Board* board = host.Add(config, &error);
        if (!board) return Fail(error);
        if (options.slowMs) board->SetSlow(*options.slowMs);
        if (options.stallCode) board->StallNext(*options.stallCode);
        std::printf("%s\n", board->Path().c_str());
    }
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) continue;
        if (signal != SIGUSR1) break;
        for (Board* board : host.Boards()) board->Unplug();
        // Out for as long as a hand takes to plug a cable back.
        win::Sleep(kReplugPauseMs);
        for (Board* board : host.Boards()) board->Plug();
    }
    return 0;
}
