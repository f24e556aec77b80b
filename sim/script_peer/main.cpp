// A serial peer that answers from a script file (sim/pty_peer.h, ParseScript):
//   pty_script_peer --script FILE [--terminator TEXT] [--link PATH] [--path-file FILE] [--transcript FILE]
// Commands off the script get no answer and appear in the transcript.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/peer_program.h"

int main(int argc, char** argv) {
    std::string scriptPath;
    sim::PeerProgram program;
    program.name = "pty_script_peer";
    program.usage =
        "  --script FILE      the exchanges to answer (required)\n"
        "  --terminator TEXT  the end of a command, escaped as in the script (default \\r)\n";
    // Returns the number of arguments it used (2 for an option and its value). It returns 0 when
    // the argument is neither of its own, and -1 after printing an error.
    program.option = [&](int count, char** args, int i) {
        const bool script = std::strcmp(args[i], "--script") == 0;
        const bool terminator = std::strcmp(args[i], "--terminator") == 0;
        if (!script && !terminator) return 0;
        if (i + 1 >= count) {
            std::fprintf(stderr, "pty_script_peer: %s needs a value\n", args[i]);
            return -1;
        }
        if (script) {
            scriptPath = args[i + 1];
        } else {
            // The value uses the same escapes as the script, and a bad escape stops the program
            // before it starts.
            const auto bytes = sim::UnescapeBytes(args[i + 1]);
            if (!bytes) {
                std::fprintf(stderr, "pty_script_peer: bad escape in the terminator %s\n", args[i + 1]);
                return -1;
            }
            program.terminator = *bytes;
        }
        return 2;
    };
    // Held in main's scope rather than the lambda's, so the parsed script outlives start for the
    // whole run.
    std::optional<sim::Script> script;
    program.start = [&](sim::PtyPeer& peer) {
        // Checked in start rather than during option parsing, because a missing --script only
        // shows once every argument has been read.
        if (scriptPath.empty()) {
            std::fprintf(stderr, "pty_script_peer: --script FILE is required\n");
            return false;
        }
        // Reads the whole file in binary, so the parser sees its bytes unchanged. On a parse
        // failure, start prints the file name and the parser's message, then returns false.
        std::ifstream in(scriptPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "pty_script_peer: cannot read %s\n", scriptPath.c_str());
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto exchanges = sim::ParseScript(text.str(), &error);
        if (!exchanges) {
            std::fprintf(stderr, "pty_script_peer: %s: %s\n", scriptPath.c_str(), error.c_str());
            return false;
        }
        script.emplace(std::move(*exchanges));
        peer.SetHandler(script->Handler());
        return true;
    };
    return sim::RunPeerProgram(program, argc, argv);
}
