// The emulated boards as a program of their own, for the demo and for tests
// that keep the boards in another process:
//   board [--dir FOLDER] [--time-scale S] [--images FOLDER] [--slow MS] [--stall CODE]
//         [--shutter OUTPUT] [--lamp POS:TYPE:VARIANT]... [--laser POS]... [--cooled]
//         (--usb6 USB | --usb9 USB | --usb12 USB | --pci NAME | --pcie NAME)...
// where USB is ID[,fw=F][,pld=P][,model=M]; the lamp and laser modules sit on
// the bus of every board, and --cooled gives every board the cooled front end.
// It publishes its devices, prints each device path on a line of its own and
// then "ready". SIGUSR1 unplugs every device and plugs it back half a second
// later; SIGINT or SIGTERM removes the sockets and ends the program with
// status 0.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/time.h"
#include "sim/board/board.h"

namespace {

constexpr uint32_t kReplugPauseMs = 500;

const char kUsage[] =
    "usage: board [options] (--usb6 USB | --usb9 USB | --usb12 USB | --pci NAME | --pcie NAME)...\n"
    "  --dir FOLDER      the run-time folder (default: the device port's)\n"
    "  --time-scale S    acquisition times x S; 0 answers at once (default 1)\n"
    "  --images FOLDER   interface.bin, front_end.bin, multiplexer.bin in place of the default images\n"
    "  --slow MS         every answer waits MS ms\n"
    "  --stall CODE      the first request of the control code (hex with 0x) gets no answer\n"
    "  --shutter OUTPUT  the digital output that closes the shutter while high (0: none; default 2)\n"
    "  --lamp POS:TYPE:VARIANT\n"
    "                    a lamp module at bus position 0-5 of type 0-7 and variant 0-3\n"
    "  --laser POS       a laser module at bus position 0-5\n"
    "  --cooled          the boards carry the cooled front end (front end 11) and its controller\n"
    "  --usb6 USB, --usb9 USB, --usb12 USB\n"
    "                    a USB interface of that type; USB is ID[,fw=F][,pld=P][,model=M]: the\n"
    "                    stored id 0-255, the firmware and logic versions 0-65535, the model 0-15\n"
    "  --pci NAME, --pcie NAME            a PCI or PCI Express board named NAME\n";

bool ParseNumber(const char* text, unsigned long long limit, unsigned long long* out) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v > limit) return false;
    *out = v;
    return true;
}

// ID[,fw=F][,pld=P][,model=M] into a board of the class; false for anything else.
bool ParseUsb(int classCode, const std::string& text, sim::board::BoardConfig* config) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    unsigned long long id = 0;
    if (!ParseNumber(parts[0].c_str(), 255, &id)) return false;
    *config = sim::board::DefaultBoard(classCode, parts[0], static_cast<uint8_t>(id));
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t equals = parts[i].find('=');
        if (equals == std::string::npos) return false;
        const std::string key = parts[i].substr(0, equals);
        unsigned long long value = 0;
        if (!ParseNumber(parts[i].c_str() + equals + 1, key == "model" ? 15 : 0xFFFF, &value)) return false;
        if (key == "fw") config->firmwareVersion = static_cast<uint16_t>(value);
        else if (key == "pld") config->pldVersion = static_cast<uint16_t>(value);
        else if (key == "model") sim::board::SetUsbModel(*config, static_cast<int>(value));
        else return false;
    }
    return true;
}

// POS:TYPE:VARIANT into a lamp module at its position; false for anything else.
bool ParseLamp(const std::string& text, std::map<int, sim::board::LampModule>* lamps) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return false;
    unsigned long long position = 0, type = 0, variant = 0;
    if (!ParseNumber(text.substr(0, first).c_str(), sim::board::kLightSourcePositions - 1, &position) ||
        !ParseNumber(text.substr(first + 1, second - first - 1).c_str(), 7, &type) ||
        !ParseNumber(text.substr(second + 1).c_str(), 3, &variant))
        return false;
    sim::board::LampModule lamp;
    lamp.type = static_cast<uint8_t>(type);
    lamp.variant = static_cast<uint8_t>(variant);
    (*lamps)[static_cast<int>(position)] = lamp;
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "board: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sim::board;
    std::string dir;
    std::string images;
    double timeScale = 1.0;
    std::optional<uint32_t> slowMs;
    std::optional<uint32_t> stallCode;
    std::optional<int> shutterOutput;
    LightSourceModules modules;
    std::vector<BoardConfig> boards;
    bool cooled = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--cooled") {
            cooled = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "board: %s needs a value\n%s", option.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        unsigned long long n = 0;
        bool ok = true;
        if (option == "--dir") {
            dir = value;
        } else if (option == "--images") {
            images = value;
        } else if (option == "--time-scale") {
            char* end = nullptr;
            timeScale = std::strtod(value, &end);
            ok = end != value && *end == '\0' && timeScale >= 0 && timeScale <= 1e6;
        } else if (option == "--slow") {
            ok = ParseNumber(value, 0xFFFFFFFFu, &n);
            slowMs = static_cast<uint32_t>(n);
        } else if (option == "--stall") {
            ok = ParseNumber(value, 0xFFFFFFFFu, &n);
            stallCode = static_cast<uint32_t>(n);
        } else if (option == "--shutter") {
            ok = ParseNumber(value, 16, &n);
            shutterOutput = static_cast<int>(n);
        } else if (option == "--lamp") {
            ok = ParseLamp(value, &modules.lamps);
        } else if (option == "--laser") {
            ok = ParseNumber(value, kLightSourcePositions - 1, &n);
            if (ok) modules.lasers[static_cast<int>(n)] = LaserModule{};
        } else if (option == "--usb6" || option == "--usb9" || option == "--usb12") {
            BoardConfig config;
            ok = ParseUsb(std::stoi(option.substr(5)), value, &config);
            if (ok) boards.push_back(config);
        } else if (option == "--pci" || option == "--pcie") {
            boards.push_back(DefaultBoard(option == "--pci" ? 4 : 11, value));
        } else {
            std::fprintf(stderr, "board: unknown option %s\n%s", option.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "board: bad value %s for %s\n", value, option.c_str());
            return 2;
        }
    }
    if (boards.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::map<uint8_t, Image> loaded;
    std::string error;
    if (!images.empty() && !LoadImages(images, &loaded, &error)) return Fail(error);

    // The host's threads inherit the mask: only sigwait below takes the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    BoardHost host(dir);
    if (!host.Error().empty()) return Fail(host.Error());
    host.SetTimeScale(timeScale);
    for (BoardConfig& config : boards) {
        if (cooled) {
            const BoardConfig cooledBoard = CooledBoard(config.classCode, config.instance, config.interfaceId);
            config.eeproms = cooledBoard.eeproms;
            config.cooledController = cooledBoard.cooledController;
        }
        for (const auto& [address, image] : loaded) config.eeproms[address] = image;
        if (shutterOutput) config.shutter.output = *shutterOutput;
        config.lightSources = modules;
        Board* board = host.Add(config, &error);
        if (!board) return Fail(error);
        if (slowMs) board->SetSlow(*slowMs);
        if (stallCode) board->StallNext(*stallCode);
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
