#pragma once
// The board program's command line as data, so that the program and the
// tests that start boards of a given argument list read it the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/board.h"

namespace sim::board {

struct BoardOptions {
    std::string dir;
    double timeScale = 1.0;
    std::optional<uint32_t> slowMs;
    std::optional<uint32_t> stallCode;
    bool help = false;
    // The boards with every option that applies to all of them in place
    // (images, front end, shutter, log filter, source, noise, modules).
    std::vector<BoardConfig> boards;
};

// The usage text.
const char* BoardUsage();

// Parses the arguments (without the program's name) and builds the boards:
// 0, or 2 with a message for a bad option or value, 1 with a message for an
// image or source file that cannot be read (naming the file).
int ParseBoardArguments(const std::vector<std::string>& args, BoardOptions* out, std::string* error);

}  // namespace sim::board
