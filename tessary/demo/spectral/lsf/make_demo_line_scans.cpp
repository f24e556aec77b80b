// Writes the demo's line scans into the folder given (default: the current one).
#include <cstdio>

#include "demo_line_scans.h"

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const auto names = WriteDemoLineScans(folder);
    if (names.empty()) {
        std::fprintf(stderr, "make_demo_line_scans: cannot write into %s\n", folder.c_str());
        return 1;
    }
    for (const auto& n : names) std::printf("%s\n", n.c_str());
    return 0;
}
