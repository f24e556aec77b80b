/*
 * Turns command-line arguments into a BoardOptions holding one BoardConfig per --usbN, --pci or
 * --pcie option. ParseBoardArguments walks the arguments once and hands each value to a small
 * parser. Settings meant for every board are kept in locals. Only after all boards are known does
 * it load the image folder and source file and copy those settings into each board, so an option's
 * place relative to the board options does not matter.
 */
#include "sim/board/command_line.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace sim::board {

namespace {

// The parsers below do not read this text, so a change to an option's syntax or range has to be
// made both here and in the matching check.
const char kUsage[] =
    "usage: board [options] (--usb6 USB | --usb9 USB | --usb12 USB | --pci NAME | --pcie NAME)...\n"
    "  --dir FOLDER      the run-time folder (default: the device port's)\n"
    "  --time-scale S    acquisition times x S; 0 answers at once (default 1)\n"
    "  --images FOLDER   interface.bin, front_end.bin, multiplexer.bin in place of the default images\n"
    "  --front-end TYPE[,clock=KHZ][,sensor=CODE][,pixels=N][,rows=R][,c0=NM][,c1=NM][,c2=NM][,c3=NM]\n"
    "                    a front-end image of that type with its pixel clock and one sensor\n"
    "                    whose wavelength is c0 + c1 p + c2 p^2 + c3 p^3 nm at pixel p\n"
    "  --slow MS         every answer waits MS ms\n"
    "  --stall CODE      the first request of the control code (hex with 0x) gets no answer\n"
    "  --shutter OUTPUT[:LEVEL]\n"
    "                    the digital output of the shutter (0: none; default 2) and its level:\n"
    "                    open-high, open-low, closed-high or closed-low; a bare OUTPUT is\n"
    "                    closed-high\n"
    "  --log-filter OUTPUT:T\n"
    "                    while the digital output is high the light is multiplied by T (0-1)\n"
    "  --source FILE     the source spectrum: every line beginning with a wavelength (nm) and a\n"
    "                    value is a point (default: CIE illuminant A, 300-1100 nm)\n"
    "  --source-scale K  the source's values x K (default 1)\n"
    "  --noise COUNTS    uniform noise of +-COUNTS on every count (default 4; 0 none)\n"
    "  --lamp POS:TYPE:VARIANT\n"
    "                    a lamp module at bus position 0-5 of type 0-7 and variant 0-3\n"
    "  --laser POS       a laser module at bus position 0-5\n"
    "  --cooled          the boards carry the cooled front end (front end 11) and its controller\n"
    "  --usb6 USB, --usb9 USB, --usb12 USB\n"
    "                    a USB interface of that type; USB is ID[,fw=F][,pld=P][,model=M]: the\n"
    "                    stored id 0-255, the firmware and logic versions 0-65535, the model 0-15\n"
    "  --pci NAME, --pcie NAME            a PCI or PCI Express board named NAME\n";

// Accepts a whole string holding an unsigned integer up to limit. Base 0 lets strtoull take
// decimal, 0x hex and leading-zero octal: "0x10" and "020" both give 16, while "08" fails on the
// stray 8.
bool ParseNumber(const std::string& text, unsigned long long limit, unsigned long long* out) {
    // strtoull reports overflow only by setting errno to ERANGE and never clears it, so errno is
    // reset first.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // The '-' check is needed because strtoull accepts a minus sign and negates the result, which
    // would turn "-1" into the largest value. Empty text fails on end, before text[0] is looked
    // at.
    if (errno != 0 || end == text.c_str() || *end != '\0' || text[0] == '-' || v > limit) return false;
    *out = v;
    return true;
}

// Uses std::from_chars, which ignores the locale. Trailing characters, "inf", "nan", empty text
// and a leading '+' all fail.
bool ParseReal(const std::string& text, double* out) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Keeps empty pieces: "a,,b" gives {"a", "", "b"} and "" gives {""}. The result has at least one
// element, which lets callers read parts[0] without a size check.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// ID[,fw=F][,pld=P][,model=M] into a board of the class; false for anything else.
bool ParseUsb(int classCode, const std::string& text, BoardConfig* config) {
    // The id text doubles as the board's instance name. The defaults are built first so that fw,
    // pld and model override them in the order given. On failure *config may be partly written,
    // and ParseBoardArguments then does not keep it.
    const std::vector<std::string> parts = Split(text, ',');
    unsigned long long id = 0;
    if (!ParseNumber(parts[0], 255, &id)) return false;
    *config = DefaultBoard(classCode, parts[0], static_cast<uint8_t>(id));
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t equals = parts[i].find('=');
        if (equals == std::string::npos) return false;
        const std::string key = parts[i].substr(0, equals);
        unsigned long long value = 0;
        // model is capped at 15 because SetUsbModel keeps it in the top nibble of the hardware
        // word. A repeated key overwrites the earlier one: "3,fw=100,fw=200" ends with firmware
        // 200.
        if (!ParseNumber(parts[i].substr(equals + 1), key == "model" ? 15 : 0xFFFF, &value)) return false;
        if (key == "fw") config->firmwareVersion = static_cast<uint16_t>(value);
        else if (key == "pld") config->pldVersion = static_cast<uint16_t>(value);
        else if (key == "model") SetUsbModel(*config, static_cast<int>(value));
        else return false;
    }
    return true;
}

// TYPE[,clock=KHZ][,sensor=CODE][,pixels=N][,rows=R][,cK=NM] into a front-end image.
bool ParseFrontEnd(const std::string& text, Image* image) {
    const std::vector<std::string> parts = Split(text, ',');
    FrontEndImageSpec spec;
    unsigned long long n = 0;
    if (!ParseNumber(parts[0], 31, &n)) return false;
    spec.type = static_cast<uint16_t>(n);
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t equals = parts[i].find('=');
        if (equals == std::string::npos) return false;
        const std::string key = parts[i].substr(0, equals);
        const std::string value = parts[i].substr(equals + 1);
        if (key.size() == 2 && key[0] == 'c' && key[1] >= '0' && key[1] <= '3') {
            double c = 0;
            if (!ParseReal(value, &c)) return false;
            spec.sensor.c[key[1] - '0'] = static_cast<float>(c);
            continue;
        }
        // Every key other than cK takes an unsigned integer: sensor up to 255, the rest up to
        // 65535. An unknown key such as "gain=3" fails after its value has been checked.
        if (!ParseNumber(value, key == "sensor" ? 255 : 0xFFFF, &n)) return false;
        if (key == "clock") spec.pixelClockKHz = static_cast<uint16_t>(n);
        else if (key == "sensor") spec.sensor.code = static_cast<uint16_t>(n);
        else if (key == "pixels") spec.sensor.pixels = static_cast<uint16_t>(n);
        else if (key == "rows") spec.sensor.rows = static_cast<uint16_t>(n);
        else return false;
    }
    *image = BuildFrontEndImage(spec);
    return true;
}

// OUTPUT[:open-high|open-low|closed-high|closed-low].
bool ParseShutter(const std::string& text, ShutterLine* line) {
    // Without a colon, substr(0, npos) takes the whole text as the output number and the level
    // stays closed-high.
    const size_t colon = text.find(':');
    unsigned long long output = 0;
    if (!ParseNumber(text.substr(0, colon), 16, &output)) return false;
    line->output = static_cast<int>(output);
    line->closedWhenHigh = true;
    if (colon == std::string::npos) return true;
    const std::string level = text.substr(colon + 1);
    // open-high and closed-low describe the same shutter, one that is closed while the output is
    // low, so both clear closedWhenHigh. "2:open-low" gives output 2 with closedWhenHigh true.
    if (level == "open-high" || level == "closed-low") line->closedWhenHigh = false;
    else if (level != "open-low" && level != "closed-high") return false;
    return true;
}

// OUTPUT:TRANSMITTANCE.
bool ParseLogFilter(const std::string& text, LogFilterLine* line) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    unsigned long long output = 0;
    double t = 0;
    // Output 0 is refused here although --shutter accepts it. The transmittance must lie in 0-1
    // inclusive: "3:0.25" gives output 3 and factor 0.25.
    if (!ParseNumber(text.substr(0, colon), 16, &output) || output == 0 || !ParseReal(text.substr(colon + 1), &t) ||
        t < 0.0 || t > 1.0)
        return false;
    *line = LogFilterLine{static_cast<int>(output), t};
    return true;
}

// POS:TYPE:VARIANT into a lamp module at its position; false for anything else.
bool ParseLamp(const std::string& text, std::map<int, LampModule>* lamps) {
    const std::vector<std::string> parts = Split(text, ':');
    if (parts.size() != 3) return false;
    unsigned long long position = 0, type = 0, variant = 0;
    if (!ParseNumber(parts[0], kLightSourcePositions - 1, &position) || !ParseNumber(parts[1], 7, &type) ||
        !ParseNumber(parts[2], 3, &variant))
        return false;
    // A second --lamp at the same position replaces the first module.
    LampModule lamp;
    lamp.type = static_cast<uint8_t>(type);
    lamp.variant = static_cast<uint8_t>(variant);
    (*lamps)[static_cast<int>(position)] = lamp;
    return true;
}

}  // namespace

const char* BoardUsage() { return kUsage; }

// Returns 0 on success or --help. It returns 2 for a usage error (unknown option, missing or bad
// value, no board) and 1 when the image folder or source file cannot be read. *error is set on
// every nonzero return, and *out is written only on 0.
int ParseBoardArguments(const std::vector<std::string>& args, BoardOptions* out, std::string* error) {
    BoardOptions options;
    std::string images, source;
    std::optional<Image> frontEnd;
    std::optional<ShutterLine> shutter;
    std::optional<LogFilterLine> logFilter;
    std::optional<double> sourceScale, noise;
    LightSourceModules modules;
    bool cooled = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // --help stops at once: later arguments are not checked and no board is required.
        if (option == "--help") {
            options.help = true;
            *out = std::move(options);
            return 0;
        }
        if (option == "--cooled") {
            cooled = true;
            continue;
        }
        // Every option except --help and --cooled consumes the next argument, even one starting
        // with "--". The check comes before the name is looked up, so an unknown last option is
        // reported as needing a value.
        if (i + 1 >= args.size()) {
            *error = option + " needs a value";
            return 2;
        }
        const std::string& value = args[++i];
        unsigned long long n = 0;
        double real = 0;
        bool ok = true;
        if (option == "--dir") {
            options.dir = value;
        } else if (option == "--images") {
            images = value;
        } else if (option == "--source") {
            source = value;
        } else if (option == "--time-scale") {
            ok = ParseReal(value, &options.timeScale) && options.timeScale >= 0 && options.timeScale <= 1e6;
        } else if (option == "--source-scale") {
            ok = ParseReal(value, &real) && real >= 0;
            sourceScale = real;
        } else if (option == "--noise") {
            ok = ParseReal(value, &real) && real >= 0 && real <= 65535;
            noise = real;
        } else if (option == "--slow") {
            ok = ParseNumber(value, 0xFFFFFFFFu, &n);
            options.slowMs = static_cast<uint32_t>(n);
        } else if (option == "--stall") {
            ok = ParseNumber(value, 0xFFFFFFFFu, &n);
            options.stallCode = static_cast<uint32_t>(n);
        } else if (option == "--shutter") {
            ShutterLine line;
            ok = ParseShutter(value, &line);
            shutter = line;
        } else if (option == "--log-filter") {
            LogFilterLine line;
            ok = ParseLogFilter(value, &line);
            logFilter = line;
        } else if (option == "--front-end") {
            Image image{};
            ok = ParseFrontEnd(value, &image);
            frontEnd = image;
        } else if (option == "--lamp") {
            ok = ParseLamp(value, &modules.lamps);
        } else if (option == "--laser") {
            ok = ParseNumber(value, kLightSourcePositions - 1, &n);
            if (ok) modules.lasers[static_cast<int>(n)] = LaserModule{};
        } else if (option == "--usb6" || option == "--usb9" || option == "--usb12") {
            BoardConfig config;
            // The class code is the digits after "--usb", so the three spellings give 6, 9 and 12.
            ok = ParseUsb(std::stoi(option.substr(5)), value, &config);
            if (ok) options.boards.push_back(config);
        } else if (option == "--pci" || option == "--pcie") {
            // PCI boards use the value only as their name and get class 4 or 11, the two codes
            // DefaultBoard treats as PCI.
            options.boards.push_back(DefaultBoard(option == "--pci" ? 4 : 11, value));
        } else {
            *error = "unknown option " + option;
            return 2;
        }
        if (!ok) {
            *error = "bad value " + value + " for " + option;
            return 2;
        }
    }
    if (options.boards.empty()) {
        *error = "no board named";
        return 2;
    }
    // Images and the source spectrum are read once for all boards. The spectrum's shared_ptr makes
    // every board point at the same data.
    std::map<uint8_t, Image> loaded;
    if (!images.empty() && !LoadImages(images, &loaded, error)) return 1;
    std::shared_ptr<const SourceSpectrum> spectrum;
    if (!source.empty()) {
        auto read = std::make_shared<SourceSpectrum>();
        if (!ReadSourceFile(source, read.get(), error)) return 1;
        spectrum = std::move(read);
    }
    for (BoardConfig& config : options.boards) {
        // Only the images and controller come from CooledBoard, so versions and model flags set by
        // --usbN survive. Each board gets its own controller.
        if (cooled) {
            const BoardConfig cooledBoard = CooledBoard(config.classCode, config.instance, config.interfaceId);
            config.eeproms = cooledBoard.eeproms;
            config.cooledController = cooledBoard.cooledController;
        }
        // Order matters: cooled images first, then --front-end, then the --images files. A
        // front_end.bin in the folder therefore wins over --front-end, which wins over --cooled.
        if (frontEnd) config.eeproms[kFrontEndAddress] = *frontEnd;
        for (const auto& [address, image] : loaded) config.eeproms[address] = image;
        if (shutter) config.shutter = *shutter;
        if (logFilter) config.logFilter = *logFilter;
        if (spectrum) config.spectrum.source = spectrum;
        if (sourceScale) config.spectrum.sourceScale = *sourceScale;
        if (noise) config.spectrum.noise = *noise;
        // Assigned unconditionally, so each board gets its own copy of the modules, empty when
        // none were given.
        config.lightSources = modules;
    }
    *out = std::move(options);
    return 0;
}

}  // namespace sim::board
