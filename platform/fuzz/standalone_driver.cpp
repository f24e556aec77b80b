// Bounded replacement for libFuzzer's driver. Accepts the subset of its command
// line that our CTest entries use: -runs=N, -seed=S, -max_len=L and corpus
// files or folders. Every corpus input is run once, then N mutations of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Xorshift generator: each next() applies the 13, 7 and 17 shift-and-xor steps, so a state of zero
// stays zero forever and the state must start non-zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

struct Rng {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Reduces next() modulo n; an n of 0 yields 0 instead of dividing by zero.
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

// Tokens that tend to reach the edges of text and binary parsers.
const char* const kTokens[] = {"\r\n", "\n", "\r", ",", ";", " ", "-1", "0", "1", "2", "3", "4096", "4097",
                               "65535", "65536", "2147483647", "-2147483648", "99999999999999999999", "1e308",
                               "-1e308", "nan", "inf", "0.0", "-0", "=", "[", "]", "#", "##", "\xFF\xFF\xFF\x7F",
                               "\0\0\0\0"};

// Applies one to four random edits, each chosen from seven cases, and trims to maxLen only at the
// end, so the input may grow past maxLen between steps.
void mutate(Bytes& b, Rng& rng, size_t maxLen) {
    const int steps = 1 + static_cast<int>(rng.below(4));
    for (int s = 0; s < steps; ++s) {
        // Cases 0, 1 and 3 do nothing on an empty input, and case 5 falls through to appending, so
        // an empty input can still grow.
        switch (rng.below(7)) {
        case 0:  // flip a bit
            if (!b.empty()) b[rng.below(b.size())] ^= static_cast<uint8_t>(1u << rng.below(8));
            break;
        case 1:  // random byte
            if (!b.empty()) b[rng.below(b.size())] = static_cast<uint8_t>(rng.next());
            break;
        case 2: {  // insert a token
            const char* t = kTokens[rng.below(std::size(kTokens))];
            size_t len = std::strlen(t);
            if (len == 0) len = 4;  // the all-zero token
            // at ranges over 0 to size, so a token may also land after the last byte.
            const size_t at = rng.below(b.size() + 1);
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), t, t + len);
            break;
        }
        case 3:  // delete a range
            if (!b.empty()) {
                const size_t at = rng.below(b.size());
                // The length is 1 to min(64, bytes from at to the end), so the erase never passes
                // the end: for size 10 and at 7, len is 1 to 3 and the erase stops at index 10.
                const size_t len = 1 + rng.below(std::min<size_t>(64, b.size() - at));
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + len));
            }
            break;
        case 4:  // truncate
            // Any length from 0 to the current size; an empty input stays empty.
            b.resize(rng.below(b.size() + 1));
            break;
        case 5:  // duplicate a chunk
            if (!b.empty()) {
                const size_t at = rng.below(b.size());
                const size_t len = 1 + rng.below(std::min<size_t>(256, b.size() - at));
                // The chunk is copied out first because vector::insert may not take a range from
                // the same vector it inserts into.
                Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + len));
                const size_t to = rng.below(b.size() + 1);
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(to), chunk.begin(), chunk.end());
                break;
            }
            [[fallthrough]];
        default:  // append random bytes
            // Adds 1 to 16 random bytes.
            for (size_t i = 0, n = 1 + rng.below(16); i < n; ++i) b.push_back(static_cast<uint8_t>(rng.next()));
            break;
        }
    }
    // With maxLen 0, every mutated input is emptied.
    if (b.size() > maxLen) b.resize(maxLen);
}

// Reads the whole file as raw bytes; a file that cannot be opened adds an empty input.
void addInput(std::vector<Bytes>& corpus, const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 10000;
    uint64_t seed = 1;
    size_t maxLen = 1 << 16;
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // The flag values are parsed with no error check: text that is not a number gives 0, so
        // -runs=x runs only the unmutated corpus.
        if (std::strncmp(a, "-runs=", 6) == 0) {
            runs = std::strtol(a + 6, nullptr, 10);
        } else if (std::strncmp(a, "-seed=", 6) == 0) {
            seed = std::strtoull(a + 6, nullptr, 10);
        } else if (std::strncmp(a, "-max_len=", 9) == 0) {
            maxLen = std::strtoull(a + 9, nullptr, 10);
        } else if (a[0] == '-') {
            continue;  // other libFuzzer flags do not apply here
        } else if (std::filesystem::is_directory(a)) {
            // Only the folder's own regular files are read; subfolders are not descended into.
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file()) addInput(corpus, e.path());
        } else if (std::filesystem::is_regular_file(a)) {
            addInput(corpus, a);
        }
    }
    // With no corpus, one empty input stands in, so it runs once and corpus.size() is never 0 when
    // drawing from it below.
    if (corpus.empty()) corpus.emplace_back();
    // Every input runs once as given, before any mutation.
    for (const Bytes& b : corpus) LLVMFuzzerTestOneInput(b.data(), b.size());

    // The seed is mixed into the starting state; seed 0 gives state 1, so neither 0 nor the
    // default 1 starts the generator at zero.
    Rng rng{seed * 0x9E3779B97F4A7C15ull + 1};
    for (long r = 0; r < runs; ++r) {
        // Each run mutates a fresh copy of a corpus input, so edits never accumulate and the
        // corpus stays as loaded.
        Bytes b = corpus[rng.below(corpus.size())];
        mutate(b, rng, maxLen);
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    std::printf("Done %ld runs over %zu corpus inputs\n", runs, corpus.size());
    return 0;
}
