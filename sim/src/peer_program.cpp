/*
 * Provides a shared main for a simulated instrument program. It parses the common options and
 * hands the rest to the program's own option callback. It then opens a PtyPeer, records its
 * traffic in a transcript if asked, publishes the line's path on standard output and in a path
 * file, and blocks until SIGTERM or SIGINT. The start callback runs after the peer exists and
 * before the path is published, so whoever reads the path finds the peer already set up. Shutdown
 * detaches the tap before destroying the peer and deletes the path file.
 */
#include "sim/peer_program.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

namespace sim {
namespace {

struct CommonOptions {
    std::string link, pathFile, transcript;
};

std::string describe(const serial::LineSettings& line) {
    // Both tables are indexed by the enums' numeric values, so they must follow the enums'
    // declaration order.
    static const char kParity[] = "NOEMS";
    static const char* const kStop[] = {"1", "1.5", "2"};
    return std::to_string(line.baud) + " " + std::to_string(line.dataBits) + kParity[static_cast<int>(line.parity)] +
           kStop[static_cast<int>(line.stopBits)];
}

// The transcript: one line per event, "<seconds on the peer's clock> <mark> <what>".
class Transcript {
public:
    // Truncates any earlier transcript; binary mode writes the bytes exactly as given.
    bool Open(const std::string& path) {
        out_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
        return out_.good();
    }
    void Record(PtyPeer& peer, TapEvent event, std::string_view bytes) {
        // Serialised because events arrive both from the peer's loop thread and from whichever
        // thread calls Send.
        std::lock_guard<std::mutex> g(lock_);
        if (!out_.is_open()) return;
        // A '=' settings line comes before received bytes only when the settings differ from the
        // last ones recorded, so a change the driver makes shows up where it took effect.
        if (event == TapEvent::Received) {
            const serial::LineSettings line = peer.Line();
            if (!line_ || *line_ != line) write(peer, '=', describe(line));
            line_ = line;
        }
        switch (event) {
            case TapEvent::Received:
                write(peer, '>', EscapeBytes(bytes));
                break;
            case TapEvent::Sent:
                write(peer, '<', EscapeBytes(bytes));
                break;
            case TapEvent::HungUp:
                write(peer, '!', "hung up");
                break;
            case TapEvent::Replugged:
                write(peer, '!', "plugged in " + std::string(bytes));
                break;
        }
        // Flushed after every event, so the file is complete up to the last event even if the
        // process is killed.
        out_.flush();
    }

private:
    void write(PtyPeer& peer, char mark, const std::string& what) {
        char stamp[32];
        // Seconds on the peer's clock to three decimals, right-aligned in ten columns; e.g. 1234
        // ms gives "     1.234 > ".
        std::snprintf(stamp, sizeof stamp, "%10.3f %c ", peer.GetClock()->Now().count() / 1000.0, mark);
        out_ << stamp << what << '\n';
    }

    std::mutex lock_;
    std::ofstream out_;
    std::optional<serial::LineSettings> line_;
};

// Whole or not at all: a reader never sees half a path.
bool writePathFile(const std::string& file, const std::string& path) {
    const std::string staged = file + ".new";
    {
        std::ofstream out(staged, std::ios::out | std::ios::trunc);
        out << path << '\n';
        if (!out.good()) return false;
    }
    // rename replaces the target in one step on the same file system, so a reader finds either the
    // old file or the new one.
    return std::rename(staged.c_str(), file.c_str()) == 0;
}

void usage(const PeerProgram& program) {
    std::fprintf(stderr,
                 "usage: %s [--link PATH] [--path-file FILE] [--transcript FILE]%s%s\n"
                 "  --link PATH        the line's path: a link that survives a re-plug\n"
                 "  --path-file FILE   write the line's path to FILE\n"
                 "  --transcript FILE  record every byte, line setting and hang-up in FILE\n"
                 "%s",
                 program.name.c_str(), program.usage.empty() ? "" : " ", program.usage.empty() ? "" : "...",
                 program.usage.c_str());
}

}  // namespace

int RunPeerProgram(const PeerProgram& program, int argc, char** argv) {
    CommonOptions common;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* value = arg == "--link"         ? &common.link
                             : arg == "--path-file"  ? &common.pathFile
                             : arg == "--transcript" ? &common.transcript
                                                     : nullptr;
        if (value) {
            // An empty value counts as missing.
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "%s: %s needs a value\n", program.name.c_str(), arg.c_str());
                return 2;
            }
            *value = argv[++i];
            continue;
        }
        if (arg == "--help") {
            usage(program);
            return 0;
        }
        // The callback follows the same return convention as ParsePeerFault: arguments used, 0 for
        // unknown, negative for an error already reported.
        const int used = program.option ? program.option(argc, argv, i) : 0;
        if (used < 0) return 2;
        if (used == 0) {
            std::fprintf(stderr, "%s: unknown option %s\n", program.name.c_str(), arg.c_str());
            usage(program);
            return 2;
        }
        // Minus one because the loop's ++i adds the last one; e.g. used 2 at i 3 makes the next
        // option i 5.
        i += used - 1;
    }

    // The stop signals are taken by sigwait below, never by a handler: every
    // thread the peer starts inherits the mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // A write to a closed pipe or socket then returns an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    Transcript transcript;
    if (!common.transcript.empty() && !transcript.Open(common.transcript)) {
        std::fprintf(stderr, "%s: cannot write the transcript %s: %s\n", program.name.c_str(),
                     common.transcript.c_str(), std::strerror(errno));
        return 1;
    }
    std::optional<PtyPeer> peer;
    try {
        // The PtyPeer constructor throws when the pseudo-terminal or the link cannot be made.
        peer.emplace(PtyOptions{program.terminator, common.link, nullptr});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program.name.c_str(), e.what());
        return 1;
    }
    if (!common.transcript.empty())
        peer->SetTap([&](TapEvent event, std::string_view bytes) { transcript.Record(*peer, event, bytes); });
    // Clears the tap before destroying the peer, so no event reaches the transcript while the
    // peer's thread winds down. The path file is unlinked even if it was never written.
    const auto finish = [&](int status) {
        peer->SetTap(nullptr);
        peer.reset();
        if (!common.pathFile.empty()) ::unlink(common.pathFile.c_str());
        return status;
    };
    if (program.start && !program.start(*peer)) return finish(1);

    const std::string path = peer->Path();
    if (!common.pathFile.empty() && !writePathFile(common.pathFile, path)) {
        std::fprintf(stderr, "%s: cannot write the path file %s\n", program.name.c_str(), common.pathFile.c_str());
        return finish(1);
    }
    // This line is what PeerProcess reads to learn the path. It is flushed because standard output
    // to a pipe is fully buffered.
    std::printf("%s: %s\n", program.name.c_str(), path.c_str());
    std::fflush(stdout);

    int signal = 0;
    // Retries until sigwait succeeds; either signal in the set ends the wait.
    while (sigwait(&stops, &signal) != 0) {
    }
    return finish(0);
}

}  // namespace sim
