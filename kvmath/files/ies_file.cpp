// IES LM-63-2002 photometric files for other lighting software: absolute
// photometry of one lamp, type C angles, dimensions in metres.
#include "kvmath/ies_file.h"

#include "files/binary_file.h"
#include "files/text_file.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// LM-63 readers take lines of at most 256 characters; value lines stay within 254.
constexpr size_t kMaxNumberLine = 254;

// The record's text fields need not be terminated within their arrays.
template <size_t N>
std::string_view field(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

void endLine(std::string& out) { out.append("\r\n"); }

// Values with a blank after each; a value that would carry the line past the
// limit begins the next one.
class NumberLines {
public:
    NumberLines(std::string& out, int precision) : out_(out), precision_(precision) {}
    void add(float v) {
        text_.clear();
        kvmath::AppendFixed(text_, v, precision_);
        text_.push_back(' ');
        if (!line_.empty() && line_.size() + text_.size() > kMaxNumberLine) finishLine();
        line_ += text_;
    }
    void finishLine() {
        out_ += line_;
        endLine(out_);
        line_.clear();
    }

private:
    std::string& out_;
    int precision_;
    std::string line_, text_;
};

std::string tiltLine(const IesFileData& ies) {
    switch (ies.tiltMode) {
    case 0: return "TILT=" + std::string(field(ies.tilt));
    case 1: return "TILT=INCLUDE";
    case 2: return "TILT=NONE";
    default: return "TILT=??NOT SET??";
    }
}

std::string formatIes(const IesFileData& ies) {
    std::string out = "IESNA:LM-63-2002";
    endLine(out);
    for (const IesKeyword& k : ies.keywords) {
        const std::string_view keyword = field(k.keyword);
        // The test date is never published.
        if (k.used == 0 || keyword.find("TESTDATE") != std::string_view::npos) continue;
        out.append("[").append(keyword).append("] ").append(field(k.value));
        endLine(out);
    }
    out += tiltLine(ies);
    endLine(out);
    out.append("1 -1 1 ")
        .append(std::to_string(ies.verticalCount))
        .append(" ")
        .append(std::to_string(ies.horizontalCount))
        .append(" 1 2 0 0 0");
    endLine(out);
    out.append("1 1 1.0");
    endLine(out);

    NumberLines angles(out, 1);
    for (int v = 0; v < ies.verticalCount; ++v) angles.add(ies.vertical[v]);
    angles.finishLine();
    for (int h = 0; h < ies.horizontalCount; ++h) angles.add(ies.horizontal[h]);
    angles.finishLine();

    NumberLines candela(out, 2);
    for (int h = 0; h < ies.horizontalCount; ++h) {
        const float* row = ies.candela + static_cast<size_t>(h) * static_cast<size_t>(ies.verticalCount);
        for (int v = 0; v < ies.verticalCount; ++v) candela.add(row[v] * ies.candelaMultiplier);
        candela.finishLine();
    }
    return out;
}

}  // namespace

extern "C" int WriteFileIES(const IesFileData* ies) {
    if (!ies) return -2;
    const int32_t horizontalCount = ies->horizontalCount, verticalCount = ies->verticalCount;
    // A file without angles has no data: other readers refuse it.
    if (horizontalCount < 1 || horizontalCount > IES_MAX_HORIZONTAL || verticalCount < 1 ||
        verticalCount > IES_MAX_VERTICAL || !ies->candela)
        return -2;
    const std::string text = formatIes(*ies);
    kvmath::binfile::File f;
    if (!f.open(std::string(field(ies->fileName)).c_str(), "wb")) return -1;
    if (!f.write(text.data(), text.size()) || !f.close()) return -3;
    return 1;
}
