// The text form of a peer's script (see ParseScript in sim/pty_peer.h).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

#include "sim/pty_peer.h"

namespace sim {
namespace {

// Separates a command from its reply on an exchange line.
constexpr std::string_view kArrow = " => ";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The one-letter escapes; any other byte outside printable ASCII is \xHH.
struct Escape {
    char letter, byte;
};
// Shared by EscapeBytes and unescape, so the two agree on these four bytes.
constexpr Escape kEscapes[] = {{'r', '\r'}, {'n', '\n'}, {'t', '\t'}, {'\\', '\\'}};

// False at a backslash that starts no escape.
bool unescape(std::string_view text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        if (++i == text.size()) return false;
        const auto e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                    [&](const Escape& x) { return x.letter == text[i]; });
        if (e != std::end(kEscapes)) {
            out->push_back(e->byte);
            continue;
        }
        // i is at the 'x', so both i + 1 and i + 2 must lie inside the text.
        if (text[i] != 'x' || i + 2 >= text.size()) return false;
        const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// The whitespace-separated numbers after a directive's name; false unless
// exactly `count` numbers of at most a day's milliseconds follow.
bool numbers(std::string_view rest, size_t count, uint32_t* values) {
    size_t found = 0;
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        // A token ends at the next space or at the end of the text. Any other character inside it,
        // such as a tab or a sign, stops from_chars short and fails.
        const size_t end = std::min(rest.find(' '), rest.size());
        // A token beyond the expected count fails at once; e.g. "delay 5 6" with count 1.
        if (found == count) return false;
        uint32_t v = 0;
        const auto r = std::from_chars(rest.data(), rest.data() + end, v);
        // 86400000 is one day in milliseconds.
        if (r.ec != std::errc() || r.ptr != rest.data() + end || v > 86400000u) return false;
        values[found++] = v;
        rest.remove_prefix(end);
    }
    return found == count;
}

}  // namespace

// Turns bytes into the script's text form: the four letter escapes first, printable ASCII as is,
// and anything else as \xHH in upper case, so 0x1B becomes "\x1B". Because the table is checked
// first, a backslash comes out doubled.
std::string EscapeBytes(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const auto e =
            std::find_if(std::begin(kEscapes), std::end(kEscapes), [&](const Escape& x) { return x.byte == c; });
        if (e != std::end(kEscapes)) {
            out.push_back('\\');
            out.push_back(e->letter);
        } else if (u >= 0x20 && u < 0x7F) {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> UnescapeBytes(std::string_view text) {
    std::string out;
    if (!unescape(text, &out)) return std::nullopt;
    return out;
}

// Every line that is not blank and does not start with '#' is either an exchange "command =>
// reply" or a directive. The directives "delay <ms>" and "chunks <bytes> <ms>" apply only to the
// next exchange and are then reset. E.g. "delay 50", "chunks 2 10", "ID? => ABC" gives "AB" after
// 50 ms, then "C" 10 ms later.
std::optional<std::vector<Exchange>> ParseScript(std::string_view text, std::string* error) {
    std::vector<Exchange> exchanges;
    Milliseconds delay{0};
    uint32_t chunk[2] = {0, 0};
    int pendingLine = 0;  // the line of a directive still waiting for its exchange
    int number = 0;
    auto fail = [&](int line, const std::string& what) -> std::optional<std::vector<Exchange>> {
        if (error) *error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++number;
        const size_t eol = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, eol);
        // Steps past the newline, or to the end when the last line has none.
        text.remove_prefix(std::min(eol + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A '#' counts as a comment only in the first column; "  # x" is not skipped.
        if (line.find_first_not_of(' ') == std::string_view::npos || line.front() == '#') continue;

        // An exchange without a reply may have lost the space after its arrow.
        size_t arrow = line.find(kArrow);
        // E.g. "PING =>" with its trailing space stripped still parses as "PING" with an empty
        // reply.
        if (arrow == std::string_view::npos && line.ends_with(kArrow.substr(0, 3))) arrow = line.size() - 3;
        if (arrow == std::string_view::npos) {
            uint32_t v[2];
            if (line.substr(0, 6) == "delay " && numbers(line.substr(6), 1, v)) {
                delay = Milliseconds(v[0]);
            } else if (line.substr(0, 7) == "chunks " && numbers(line.substr(7), 2, v) && v[0] > 0) {
                chunk[0] = v[0];
                chunk[1] = v[1];
            } else {
                return fail(number,
                            "neither an exchange (command => reply) nor \"delay <ms>\" or \"chunks <bytes> <ms>\"");
            }
            // Several directives may stack before one exchange; a repeated one overwrites its
            // earlier values, and the error names the last directive line.
            pendingLine = number;
            continue;
        }
        Exchange e;
        std::string reply;
        if (!unescape(line.substr(0, arrow), &e.command) ||
            !unescape(line.substr(std::min(arrow + kArrow.size(), line.size())), &reply))
            return fail(number, "a backslash that starts none of \\r \\n \\t \\\\ \\xHH");
        if (e.command.empty()) return fail(number, "an exchange without a command");
        e.reply = chunk[0] ? Reply::Chunked(reply, chunk[0], Milliseconds(chunk[1])) : Reply(std::move(reply));
        // A chunked empty reply has no parts, so its delay is dropped.
        if (!e.reply.parts.empty()) e.reply.parts.front().pause += delay;
        exchanges.push_back(std::move(e));
        delay = Milliseconds(0);
        chunk[0] = chunk[1] = 0;
        pendingLine = 0;
    }
    // A directive at the end of the text has no exchange to apply to.
    if (pendingLine) return fail(pendingLine, "a directive with no exchange after it");
    return exchanges;
}

}  // namespace sim
