// JCAMP-DX reader: a header pass that collects the labels, an evaluation pass
// that stores them into an owning data set, and a data pass over the ASDF table.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <regex>
#include <string>

#include "jcamp_internal.h"
#include "ordinal_thunks.h"
#include "prismel/jcamp.h"

namespace {

using LinePtr = std::unique_ptr<char, decltype(&std::free)>;
// Wraps a malloc'd line from ReadLine so std::free runs on every way out of a scope; a null line
// gives an empty owner that tests false.
LinePtr Own(char* line) { return LinePtr(line, &std::free); }

// Returns a malloc'd duplicate that includes the terminator, or null when malloc fails; callers
// release it with std::free, either through Own or directly as ReadDataLine does.
char* Copy(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// The cast to unsigned char comes first because std::isspace is undefined for negative values,
// which bytes above 127 become where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Trims in place by writing terminators from the end backwards; an empty or all-space string ends
// up empty.
void TrimEnd(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && IsSpace(text[n - 1])) text[--n] = '\0';
}

// The position of a letter in this string is its repeat count: 'S' at position 1 means 1, 'V'
// means 4, 's' means 9. The space at position 0 only shifts the others, and the search starts past
// it so a space is never taken as a count.
constexpr char kDupSet[] = " STUVWXYZs";
// Being negative, this key cannot clash with a real label, since BuildLabelMap numbers labels from
// zero up.
constexpr int kPrivateKey = -1;  // textOffsets_ key of the private-label text

}  // namespace

// The label map is shared by every reader, so only the first construction, or the first after
// ClearLabelMap, fills it.
CJCAMPImport::CJCAMPImport() : dataOffset(0), labelText(512), readNext(true), currentLine(nullptr), lineBuffer{} {
    if (prismel::jcamp::LabelMap().empty()) BuildLabelMap();
}

// The base part is copied first, then CopyFrom duplicates the reader state over the fresh values
// set by the initializers.
CJCAMPImport::CJCAMPImport(const CJCAMPImport& source)
    : CJCAMPCommon(source), dataOffset(0), labelText(512), readNext(true), currentLine(nullptr), lineBuffer{} {
    CopyFrom(source);
}

// Close drops the collected labels as well as the file, so an open reader leaves nothing behind.
CJCAMPImport::~CJCAMPImport() {
    if (file) Close();
}

// The self check matters: CopyFrom calls labelText.Init on the target before reading the source's
// store, and with this equal to &source that would hit the very text it is about to copy.
CJCAMPImport& CJCAMPImport::operator=(const CJCAMPImport& source) {
    if (this != &source) {
        CJCAMPCommon::operator=(source);
        CopyFrom(source);
    }
    return *this;
}

// The collected texts are duplicated; the open file stays with the source.
void CJCAMPImport::CopyFrom(const CJCAMPImport& source) {
    dataOffset = source.dataOffset;
    labels = source.labels;
    privateText = source.privateText;
    textOffsets_ = source.textOffsets_;
    readNext = source.readNext;
    std::memcpy(lineBuffer, source.lineBuffer, sizeof lineBuffer);
    // currentLine points into lineBuffer, so it is moved by the same offset into this object's own
    // buffer; copying the pointer as it is would leave it aimed at the source's buffer.
    currentLine = source.currentLine ? lineBuffer + (source.currentLine - source.lineBuffer) : nullptr;
    labelText.Init();
    labelText.growBy = source.labelText.growBy;
    // The values in labels are offsets into labelText, so if the store cannot be grown to the
    // source's size, labels is emptied rather than left pointing at text that is not there.
    if (source.labelText.data && source.labelText.capacity > 0 && labelText.Grow(source.labelText.capacity - 1)) {
        std::memcpy(labelText.data, source.labelText.data, static_cast<size_t>(source.labelText.capacity));
        labelText.used = source.labelText.used;
    } else {
        labels.clear();
    }
}

// Opens the file, checks that the first line is a ##TITLE= label, then rewinds so Read starts from
// the top. On a failed check the error is saved across Close and put back, so the caller sees the
// check's error and not whatever Close leaves.
bool CJCAMPImport::OpenForReading(const char* path) {
    if (!Open(path, true)) return false;
    if (!CheckFirstLabel()) {
        const int error = lastError;
        Close();
        lastError = error;
        return false;
    }
    // The check consumed the first line, so the file is rewound and any line held for replay is
    // dropped.
    std::rewind(file);
    readNext = true;
    currentLine = nullptr;
    return true;
}

// Reader state is cleared only when the base Close succeeds; if that fails, the labels and texts
// stay as they were.
bool CJCAMPImport::Close() {
    if (!CJCAMPCommon::Close()) return false;
    labelText.Init();
    labels.clear();
    privateText.clear();
    textOffsets_.clear();
    currentLine = nullptr;
    readNext = true;
    return true;
}

// Returns a malloc'd copy the caller must free, or null. When readNext is false, the last line
// read is handed out once more instead of reading the file; this is how a looked-at line is pushed
// back for the next reader.
char* CJCAMPImport::ReadLine() {
    if (!readNext) {
        readNext = true;
        return currentLine ? Copy(currentLine) : nullptr;
    }
    // Cleared first, so a failed read leaves no old line to replay.
    currentLine = nullptr;
    // 198 characters: 197 of text and the line feed.
    if (!file || !std::fgets(lineBuffer, 199, file)) return nullptr;
    const size_t n = std::strlen(lineBuffer);
    // A line feed at the end is dropped. With no line feed, the line is accepted only when fgets
    // stopped at end of file; for example, a 250-character line fills 198 bytes with no line feed,
    // gives n of 198 and is refused.
    if (n > 0 && lineBuffer[n - 1] == '\n') {
        lineBuffer[n - 1] = '\0';
    } else if (n == 0 || n >= 198 || !std::feof(file)) {
        // Too long, or cut short by a null byte; the file's last line may end without a line end.
        lastError = kJcampLineTooLong;
        return nullptr;
    }
    // Trailing space goes by writing terminators, leading space by moving the start pointer, so
    // currentLine may point past the start of lineBuffer.
    TrimEnd(lineBuffer);
    char* start = lineBuffer;
    while (IsSpace(*start)) ++start;
    currentLine = start;
    return Copy(currentLine);
}

// Looks only at the first character and ORs in at most one flag; any other line leaves flags
// untouched, so callers must zero flags first. Returns false only for null arguments.
bool CJCAMPImport::ClassifyLine(const char* line, int* flags) {
    if (!line || !flags) return false;
    if (!*line)
        *flags |= kLineEmpty;
    else if (*line == '#')
        *flags |= kLineLabel;
    else if (*line == '$')
        *flags |= kLineDollar;
    return true;
}

// Cuts at the first "$$" wherever it sits, even inside a value, then trims what is left; text
// without "$$" is unchanged.
bool CJCAMPImport::StripComment(char* text) {
    if (!text) {
        lastError = kJcampMissingValue;
        return false;
    }
    if (char* comment = std::strstr(text, "$$")) {
        *comment = '\0';
        TrimEnd(text);
    }
    return true;
}

// The lookup is exact, so the name must already be normalized; a map emptied by ClearLabelMap is
// rebuilt here first.
bool CJCAMPImport::FindLabel(const char* normalizedName, int* index) {
    if (!normalizedName || !index) return false;
    auto& map = prismel::jcamp::LabelMap();
    if (map.empty()) BuildLabelMap();
    const auto it = map.find(normalizedName);
    if (it == map.end()) return false;
    *index = it->second;
    return true;
}

// Takes the name from between "##" and the first '='. Names starting with '$' are private and kept
// as written; the others are normalized. Dot, unknown, END, XYDATA and XYPOINTS labels return
// before any continuation line is read, so the lines after them stay with ReadHeader or
// MarkDataStart.
bool CJCAMPImport::ParseLabel(char* line, int* flags) {
    if (!line || !flags) {
        lastError = kJcampMissingValue;
        return false;
    }
    char* eq = std::strchr(line, '=');
    if (std::strncmp(line, "##", 2) != 0 || !eq) {
        lastError = kJcampNotALabel;
        return false;
    }
    std::string name(line + 2, static_cast<size_t>(eq - line - 2));
    char* valueStart = eq + 1;
    while (IsSpace(*valueStart)) ++valueStart;
    StripComment(valueStart);
    const bool isPrivate = !name.empty() && name[0] == '$';
    // Normalizing can write a terminator earlier inside the buffer, and std::string keeps its old
    // size, so it is cut back to strlen.
    if (!isPrivate) NormalizeLabelInPlace(name.data()), name.resize(std::strlen(name.c_str()));
    if (!isPrivate && !name.empty() && name[0] == '.') {
        *flags |= kDotLabel;
        return true;
    }
    *flags |= isPrivate ? kPrivateLabel : kStandardLabel;
    // Stays -1 for private labels, which StoreLabel files under their name instead.
    int index = -1;
    if (!isPrivate) {
        if (!FindLabel(name.c_str(), &index)) {
            *flags |= kUnknownLabel;
            return true;
        }
        if (index == kLabelEnd) {
            *flags |= kEndLabel;
            return true;
        }
        // The data form must be 0 for XYDATA and 1 for XYPOINTS. If ParseDataForm cannot read the
        // form, it stays -1, never matches, and the label is refused.
        if (index == kLabelXYData || index == kLabelXYPoints) {
            int form = -1;
            ParseDataForm(valueStart, &form);
            if (form != (index == kLabelXYData ? 0 : 1)) {
                lastError = kJcampBadDataForm;
                return false;
            }
            *flags |= index == kLabelXYData ? kXYDataLabel : kXYPointsLabel;
            return true;
        }
        // These tables are refused outright; the error ends the header pass.
        if (index == kLabelPeakTable || index == kLabelPeakAssignments || index == kLabelRaData) {
            lastError = kJcampUnsupportedLabel;
            return false;
        }
    }
    // Continuation lines up to the next label. A piece that ends with "=" was
    // cut inside a word by the writer: the "=" goes and the next piece joins directly.
    std::string value(valueStart);
    bool joinDirect = !value.empty() && value.back() == '=';
    if (joinDirect) value.pop_back();
    // The loop ends at end of file or at the next line starting with '#', which is pushed back so
    // ReadHeader parses it. Empty pieces are skipped. For example, "ABC=" then "DEF" gives
    // "ABCDEF", while "ABC" then "DEF" gives "ABC DEF".
    for (;;) {
        LinePtr next = Own(ReadLine());
        if (!next) {
            // Null with an error set means a failed read, such as a line that is too long; null
            // without one means end of file.
            if (lastError) return false;
            break;
        }
        if (next.get()[0] == '#') {
            PushBackLine();
            break;
        }
        StripComment(next.get());
        std::string piece(next.get());
        if (piece.empty()) continue;
        if (!joinDirect) value += ' ';
        joinDirect = piece.back() == '=';
        if (joinDirect) piece.pop_back();
        value += piece;
    }
    return StoreLabel(index, isPrivate ? name.c_str() : nullptr, value.c_str());
}

// Private labels go into privateText as "name=text|". For a standard label the first value wins: a
// repeat returns true and is ignored. An offset of 0 from AddString counts as failure.
bool CJCAMPImport::StoreLabel(int label, const char* privateName, const char* text) {
    if (!text) {
        lastError = kJcampMissingValue;
        return false;
    }
    if (privateName) {
        privateText.append(privateName).append("=").append(text).append("|");
        return true;
    }
    if (labels.count(label)) return true;
    const int offset = labelText.AddString(text);
    if (offset == 0) {
        lastError = kJcampFormat;
        return false;
    }
    labels.emplace(label, offset);
    return true;
}

// Records the file position just after the XYDATA line, which is where the table starts. It then
// skips table lines up to the next label and pushes that label back. A position of 0 cannot follow
// a line already read, and one above INT32_MAX would not fit dataOffset.
bool CJCAMPImport::MarkDataStart() {
    const long position = std::ftell(file);
    if (position <= 0 || position > INT32_MAX) {
        lastError = kJcampInternal;
        return false;
    }
    dataOffset = static_cast<int32_t>(position);
    for (;;) {
        LinePtr line = Own(ReadLine());
        // End of file inside the table counts as success here; ReadHeader then reports the missing
        // END.
        if (!line) return lastError == 0;
        if (line.get()[0] == '#') {
            PushBackLine();
            return true;
        }
    }
}

// Only lines starting with '#' reach ParseLabel. Private, dot and unknown labels are passed over
// once parsed, and private text is already stored by then. A second XYDATA would replace
// dataOffset. The checks come in a fixed order: any error from the loop, then no XYDATA, then no
// END.
bool CJCAMPImport::ReadHeader() {
    dataOffset = 0;
    bool end = false;
    for (;;) {
        LinePtr line = Own(ReadLine());
        if (!line) break;
        int flags = 0;
        ClassifyLine(line.get(), &flags);
        if (!(flags & kLineLabel)) continue;
        if (!ParseLabel(line.get(), &flags)) break;
        if (!(flags & kStandardLabel) || (flags & (kDotLabel | kUnknownLabel))) continue;
        if (flags & kEndLabel) {
            end = true;
            break;
        }
        if ((flags & kXYDataLabel) && !MarkDataStart()) break;
        if (flags & kXYPointsLabel) {
            lastError = kJcampXYPoints;
            break;
        }
    }
    // A loop that broke on plain end of file leaves no error; any failure inside it has set one.
    if (lastError) return false;
    if (dataOffset == 0) {
        lastError = kJcampNoXYData;
        return false;
    }
    if (!end) {
        lastError = kJcampNoEnd;
        return false;
    }
    return true;
}

// Only the label name is checked, after normalization; the value does not matter. A first line
// that is too long, missing or not a label is also reported as a missing title.
bool CJCAMPImport::CheckFirstLabel() {
    LinePtr line = Own(ReadLine());
    const char* eq = line ? std::strchr(line.get(), '=') : nullptr;
    if (!line || std::strncmp(line.get(), "##", 2) != 0 || !eq) {
        if (!lastError) lastError = kJcampNoTitle;
        if (lastError == kJcampLineTooLong) lastError = kJcampNoTitle;
        return false;
    }
    std::string name(line.get() + 2, static_cast<size_t>(eq - line.get() - 2));
    NormalizeLabelInPlace(name.data());
    if (std::strcmp(name.c_str(), "TITLE") != 0) {
        lastError = kJcampNoTitle;
        return false;
    }
    return true;
}

// Compares only the first three characters of the value with GetVersionText, and stores
// kVersionWord rather than the file's own text.
bool CJCAMPImport::CheckVersion(const char* text) {
    if (!text || std::strncmp(text, GetVersionText(), 3) != 0) {
        lastError = kJcampBadVersion;
        return false;
    }
    dataSet->version = kVersionWord;
    return true;
}

// Picks one of three integer fields by label, then the matching parser; a negative index from a
// successful parse is stored as 0.
bool CJCAMPImport::ParseIndexLabel(int label, char* text) {
    int32_t* field = label == kLabelDataType ? &dataSet->dataType
                     : label == kLabelXUnits ? &dataSet->xUnits
                     : label == kLabelYUnits ? &dataSet->yUnits
                                             : nullptr;
    if (!field || !text) {
        lastError = kJcampMissingValue;
        return false;
    }
    int index = -1;
    const bool ok = label == kLabelDataType ? ParseDataType(text, &index)
                    : label == kLabelXUnits ? ParseXUnits(text, &index)
                                            : ParseYUnits(text, &index);
    if (!ok) return false;
    *field = index < 0 ? 0 : index;
    return true;
}

// atof gives 0 for text it cannot read, so such a value passes the NaN checks for missing labels
// in EvaluateLabels as 0 rather than failing.
bool CJCAMPImport::StoreNumber(int label, const char* text) {
    CJCAMPDataSet* s = dataSet;
    double* field = nullptr;
    switch (label) {
        case kLabelXFactor: field = &s->xFactor; break;
        case kLabelYFactor: field = &s->yFactor; break;
        case kLabelFirstX: field = &s->firstX; break;
        case kLabelLastX: field = &s->lastX; break;
        case kLabelFirstY: field = &s->firstY; break;
        case kLabelMinX: field = &s->minX; break;
        case kLabelMaxX: field = &s->maxX; break;
        case kLabelMinY: field = &s->minY; break;
        case kLabelMaxY: field = &s->maxY; break;
        case kLabelDeltaX: field = &s->deltaX; break;
        default: break;
    }
    if (!field || !text) {
        lastError = kJcampMissingValue;
        return false;
    }
    *field = std::atof(text);
    return true;
}

// Indexes the array by label - kLabelMp, so the field order must match the label numbering from
// kLabelMp to kLabelMw.
bool CJCAMPImport::StoreMolecularNumber(int label, const char* text) {
    if (label < kLabelMp || label > kLabelMw || !text) {
        lastError = kJcampMissingValue;
        return false;
    }
    double* fields[] = {&dataSet->meltingPoint, &dataSet->boilingPoint, &dataSet->refractiveIndex,
                        &dataSet->density, &dataSet->molecularWeight};
    *fields[label - kLabelMp] = std::atof(text);
    return true;
}

// The first text for a label wins. Only the offset is kept here; the field itself is set later by
// ResolveTextOffsets from it.
bool CJCAMPImport::StoreText(int label, const char* text) {
    if (!dataSet->TextField(label) || !text) {
        lastError = kJcampMissingValue;
        return false;
    }
    if (textOffsets_.count(label)) return true;
    const int offset = AddText(text);
    if (offset == 0) {
        lastError = kJcampFormat;
        return false;
    }
    textOffsets_[label] = offset;
    return true;
}

// Looks anywhere in the value for a digit 1 to 4 and a letter A to C, in parentheses, with
// optional spaces around the comma; for example "(2, B)" calls SetClass(2, 'B'). The pattern is
// compiled again on each call.
bool CJCAMPImport::ParseClass(char* text) {
    if (!text) {
        lastError = kJcampMissingValue;
        return false;
    }
    std::regex re;
    if (!prismel::jcamp::CompileRegex("\\(([1-4]) *, *([A-C])\\)", true, re)) {
        lastError = kJcampBadPattern;
        return false;
    }
    std::cmatch m;
    if (!std::regex_search(text, m, re) || re.mark_count() != 2) {
        lastError = kJcampNotALabel;
        return false;
    }
    dataSet->SetClass(m.str(1)[0] - '0', m.str(2)[0]);
    return true;
}

// Reads a date as year/month/day. Following the pivot, "98/07/15" gives 1998, July 15, and
// "05/07/15" gives 2005. For a time label the first sscanf's result is ignored. Any other label
// returns false.
bool CJCAMPImport::ParseDateTime(int label, const char* text, struct tm* time) {
    if (!text || !time) return false;
    unsigned a = 0, b = 0, c = 0;
    if (std::sscanf(text, "%u/%u/%u", &a, &b, &c) != 3 && label == kLabelDate) return false;
    if (label == kLabelDate) {
        // Two-digit years pivot at 50; a year written with four digits stands as it is.
        const unsigned year = a >= 100 ? a : (a < 50 ? 2000 + a : 1900 + a);
        if (b < 1 || b > 12 || c < 1 || c > 31 || year > 9999) return false;
        time->tm_year = static_cast<int>(year) - 1900;
        time->tm_mon = static_cast<int>(b) - 1;
        time->tm_mday = static_cast<int>(c);
        return true;
    }
    if (label == kLabelTime) {
        if (std::sscanf(text, "%u:%u:%u", &a, &b, &c) != 3 || a > 23 || b > 59 || c > 59) return false;
        time->tm_hour = static_cast<int>(a);
        time->tm_min = static_cast<int>(b);
        time->tm_sec = static_cast<int>(c);
        return true;
    }
    return false;
}

// Turns each stored offset into a pointer with GetText; the kPrivateKey entry goes to
// privateLabels.
void CJCAMPImport::ResolveTextOffsets() {
    if (!dataSet) return;
    for (const auto& [label, offset] : textOffsets_) {
        char** field = label == kPrivateKey ? &dataSet->privateLabels : dataSet->TextField(label);
        if (field) *field = GetText(offset);
    }
}

// Dispatches each collected label by index, and any failure ends the evaluation. A date or time
// that cannot be parsed does not fail; the time is set only when both parse. It then requires
// FIRSTX, LASTX, FIRSTY, a positive point count and a title, and gives missing factors the value
// 1.
bool CJCAMPImport::EvaluateLabels() {
    CJCAMPDataSet* s = dataSet;
    struct tm when {};
    bool haveDate = false, haveTime = false;
    for (const auto& [label, offset] : labels) {
        const char* stored = labelText.String(offset);
        std::string text(stored ? stored : "");
        bool ok = true;
        switch (label) {
            case kLabelJcampDx: ok = CheckVersion(text.c_str()); break;
            case kLabelDataType:
                ok = ParseIndexLabel(label, text.data());
                if (ok && s->dataType == 1) {
                    lastError = kJcampLink;
                    ok = false;
                }
                break;
            case kLabelBlocks:
            case kLabelNPoints: {
                // Read wide and clamped, so a huge count is refused below instead of wrapping.
                const long long n = std::strtoll(text.c_str(), nullptr, 10);
                // For example, "3000000000" becomes INT32_MAX and a negative count stays at or
                // below zero; both then fail the checks after the loop.
                s->pointCount = static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n);
                break;
            }
            case kLabelXUnits:
            case kLabelYUnits: ok = ParseIndexLabel(label, text.data()); break;
            case kLabelXFactor:
            case kLabelYFactor:
            case kLabelFirstX:
            case kLabelLastX:
            case kLabelFirstY:
            case kLabelMinX:
            case kLabelMaxX:
            case kLabelMinY:
            case kLabelMaxY:
            case kLabelDeltaX: ok = StoreNumber(label, text.c_str()); break;
            case kLabelClass: ok = ParseClass(text.data()); break;
            case kLabelDate: haveDate = ParseDateTime(label, text.c_str(), &when); break;
            case kLabelTime: haveTime = ParseDateTime(label, text.c_str(), &when); break;
            default:
                // Text labels are taken only up to kLabelYLabel and only when the set has a field
                // for them. Any other standard label collected in the header fails the whole read
                // as unsupported.
                if (label >= kLabelMp && label <= kLabelMw)
                    ok = StoreMolecularNumber(label, text.c_str());
                else if (label <= kLabelYLabel && s->TextField(label))
                    ok = StoreText(label, text.c_str());
                else {
                    lastError = kJcampUnsupportedLabel;
                    ok = false;
                }
        }
        if (!ok) return false;
    }
    if (haveDate && haveTime) {
        // mktime reads the fields as local time; tm_isdst of 0 says no daylight saving applies.
        when.tm_isdst = 0;
        s->time = static_cast<int64_t>(std::mktime(&when));
    }
    if (std::isnan(s->firstX) || std::isnan(s->lastX) || std::isnan(s->firstY) || s->pointCount <= 0 ||
        !textOffsets_.count(kLabelTitle)) {
        lastError = kJcampMissingLabel;
        return false;
    }
    if (s->pointCount > kMaxPoints) {
        lastError = kJcampNoMemory;
        return false;
    }
    if (std::isnan(s->xFactor)) s->xFactor = 1.0;
    if (std::isnan(s->yFactor)) s->yFactor = 1.0;
    if (!privateText.empty()) {
        // Each item ends with '|', so only the last bar is dropped: "$A=1|$B=2|" becomes
        // "$A=1|$B=2".
        const std::string items = privateText.substr(0, privateText.size() - 1);
        const int offset = AddText(items.c_str());
        if (offset == 0) {
            lastError = kJcampFormat;
            return false;
        }
        textOffsets_[kPrivateKey] = offset;
    }
    // Pointers are resolved only after every AddText call has been made.
    ResolveTextOffsets();
    return true;
}

// Skips empty lines and lines starting with '$'. A line starting with '#' ends the table and is
// freed, not pushed back. Returns a malloc'd line the caller frees.
char* CJCAMPImport::ReadDataLine() {
    for (;;) {
        char* line = ReadLine();
        if (!line) return nullptr;
        if (!*line || *line == '$') {
            std::free(line);
            continue;
        }
        if (*line == '#') {
            std::free(line);
            return nullptr;
        }
        StripComment(line);
        return line;
    }
}

bool CJCAMPImport::ReadASDFValue(char** cursor, double* value, int* count, bool allowDup) {
    if (!cursor || !*cursor || !value || !count) {
        lastError = kJcampMissingValue;
        return false;
    }
    char* p = *cursor;
    while (IsSpace(*p)) ++p;
    // At the end of the line the value is 0 and count is left as it was; callers zero count first
    // to see this.
    if (!*p) {
        *value = 0.0;
        *cursor = p;
        return true;
    }
    bool difference = false;
    if (*p == '?') {
        *value = std::numeric_limits<double>::quiet_NaN();
        *count = 1;
        ++p;
    } else {
        const char c = *p;
        bool negative = false;
        std::string number;
        if (c >= '0' && c <= '9') {
            number = c;
            ++p;
        } else if (c == '+' || c == '-') {
            negative = c == '-';
            ++p;
            if (*p >= '0' && *p <= '9') {
                number = *p++;
            } else if (*p == '.') {
                number = "0";
            } else {
                lastError = kJcampBadNumber;
                return false;
            }
        } else if (c == '@' || (c >= 'A' && c <= 'I')) {
            number = static_cast<char>(c == '@' ? '0' : '1' + (c - 'A'));
            ++p;
        } else if (c >= 'a' && c <= 'i') {
            negative = true;
            number = static_cast<char>('1' + (c - 'a'));
            ++p;
        } else if (c == '%' || (c >= 'J' && c <= 'R')) {
            difference = true;
            number = static_cast<char>(c == '%' ? '0' : '1' + (c - 'J'));
            ++p;
        } else if (c >= 'j' && c <= 'r') {
            difference = true;
            negative = true;
            number = static_cast<char>('1' + (c - 'j'));
            ++p;
        } else {
            lastError = kJcampBadCharacter;
            return false;
        }
        bool point = false;
        while ((*p >= '0' && *p <= '9') || *p == '.') {
            if (*p == '.') {
                if (point) {
                    lastError = kJcampBadNumber;
                    return false;
                }
                point = true;
            }
            number += *p++;
        }
        if (negative) number.insert(number.begin(), '-');
        *value = std::strtod(number.c_str(), nullptr);
        *count = 1;
    }
    // X values are read without this step, so a repeat letter after an X is not taken as a count.
    // For example, "A2V" gives value 12 and count 4, and "JS2" gives value 1 and count 12.
    if (allowDup && *p) {
        if (const char* d = std::strchr(kDupSet + 1, *p)) {
            long long repeat = d - kDupSet;
            ++p;
            while (*p >= '0' && *p <= '9') {
                // Any count beyond the point limit ends in error 53; cap it there.
                repeat = std::min<long long>(repeat * 10 + (*p - '0'), INT32_MAX / 2);
                ++p;
            }
            *count = static_cast<int>(repeat);
        }
    }
    // One signed count comes back: its sign gives the kind of value and its size the number of
    // points.
    if (difference) *count = -*count;
    while (IsSpace(*p)) ++p;
    *cursor = p;
    return true;
}

// Each table line starts with an X, which must name the next point on the grid from FIRSTX to
// LASTX. Y values follow: absolute ones set y, differences add to it. A line after one that ended
// on a difference repeats that point as a check. The total must equal the point count; X is then
// built from the grid.
bool CJCAMPImport::ReadXYData() {
    CJCAMPDataSet* s = dataSet;
    long tableBytes = 0;
    // The table's size is the file size minus the table start; without repeat counts each value
    // takes at least one byte.
    if (dataOffset > 0 && std::fseek(file, 0, SEEK_END) == 0) tableBytes = std::ftell(file) - dataOffset;
    if (dataOffset <= 0 || std::fseek(file, dataOffset, SEEK_SET) != 0) {
        lastError = kJcampInternal;
        return false;
    }
    readNext = true;
    currentLine = nullptr;
    const int n = s->pointCount;
    if (n <= 0 || n > kMaxPoints) {
        lastError = n <= 0 ? kJcampMissingLabel : kJcampNoMemory;
        return false;
    }
    // Old arrays go first; together with Discard, a failed read leaves both pointers null.
    std::free(s->x);
    std::free(s->y);
    s->x = s->y = nullptr;
    // Arrays of a failed read go, so none is left shorter than the point count.
    struct Discard {
        CJCAMPDataSet* set;
        bool keep = false;
        ~Discard() {
            if (keep) return;
            std::free(set->x);
            std::free(set->y);
            set->x = set->y = nullptr;
        }
    } discard{s};
    // Y starts as large as the table's text could hold without repeat counts and
    // grows as values arrive: a small file that announces many points costs no
    // more memory than the values it really holds.
    int capacity = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Grows to at least needed, doubling, but never past n; new slots are set to NaN. For example,
    // capacity 1000, needed 1001 and n 5000 give 2000.
    const auto reserve = [&](int needed) {
        if (needed <= capacity) return true;
        const int grown = static_cast<int>(std::min<long long>(n, std::max<long long>(needed, 2LL * capacity)));
        auto* y = static_cast<double*>(std::realloc(s->y, static_cast<size_t>(grown) * sizeof(double)));
        if (!y) {
            lastError = kJcampNoMemory;
            return false;
        }
        for (int i = capacity; i < grown; ++i) y[i] = nan;
        s->y = y;
        capacity = grown;
        return true;
    };
    // For example, a 1000-byte table that announces 1,000,000 points starts with 1000 slots.
    if (!reserve(static_cast<int>(std::clamp<long>(tableBytes, 1, n)))) return false;
    // With FIRSTX 0, LASTX 10 and 6 points, dx is 2, so X 4.0 gives position 2.5 and index 2. With
    // one point dx is 0 and the X check is skipped, leaving index 0.
    const double dx = n > 1 ? (s->lastX - s->firstX) / (n - 1) : 0.0;
    int expected = 0, stored = 0;
    double y = 0.0;
    bool endedWithDif = false;
    for (;;) {
        LinePtr line = Own(ReadDataLine());
        if (!line) break;
        char* cursor = line.get();
        double value = 0.0;
        int count = 0;
        if (!ReadASDFValue(&cursor, &value, &count, false)) return false;
        // The X must be a single plain value with Y values after it on the same line.
        if (count != 1 || !*cursor) {
            lastError = kJcampXWithoutData;
            return false;
        }
        if (s->xFactor != 1.0) value *= s->xFactor;
        int index = 0;
        if (n > 1) {
            // Checked as a real first: a stranger's X far off the grid must not overflow the index.
            const double position = (value - s->firstX) / dx + 0.5;
            if (!(position > -1.0 && position < n + 1.0)) {
                lastError = kJcampXCheck;
                return false;
            }
            index = static_cast<int>(position);
        }
        // A gap or an overlap between lines fails here.
        if (index != expected) {
            lastError = kJcampXCheck;
            return false;
        }
        count = 0;
        if (!ReadASDFValue(&cursor, &value, &count, true)) return false;
        if (count < 0) {
            lastError = kJcampFirstYIsDif;
            return false;
        }
        if (count == 0) {
            lastError = kJcampXWithoutData;
            return false;
        }
        // For example, if the last line ended with y at 105, this line's first Y must be exactly
        // 105. stored is lowered because that point is written once more at the same index.
        if (endedWithDif) {
            if (value != y) {
                lastError = kJcampYCheck;
                return false;
            }
            --stored;
        }
        bool lastDif = false;
        // For example, "50JT" stores 50, then 51 and 52, and leaves lastDif true. y stays unscaled
        // so differences add up correctly; only the stored copy is multiplied by yFactor.
        while (count != 0) {
            const int repeat = count > 0 ? count : -count;
            for (int r = 0; r < repeat; ++r) {
                y = count > 0 ? value : y + value;
                if (index < 0 || index > n - 1) {
                    lastError = kJcampBeyondNPoints;
                    return false;
                }
                if (!reserve(index + 1)) return false;
                s->y[index++] = s->yFactor * y;
                ++stored;
            }
            lastDif = count < 0;
            count = 0;
            if (!ReadASDFValue(&cursor, &value, &count, true)) return false;
        }
        endedWithDif = lastDif;
        // After a line that ends on a difference, the next X must name the last point written,
        // which holds the check value; otherwise it names the point after it.
        expected = index - (lastDif ? 1 : 0);
    }
    // ReadDataLine returns null both at the end and on a failed read; the error tells the two
    // apart.
    if (lastError) return false;
    if (stored != n) {
        lastError = kJcampPointCount;
        return false;
    }
    if (!reserve(n)) return false;
    s->x = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    if (!s->x) {
        lastError = kJcampNoMemory;
        return false;
    }
    s->x[0] = s->firstX;
    // Built by repeated addition, so x[n-1] matches LASTX only up to rounding.
    for (int i = 1; i < n; ++i) s->x[i] = s->x[i - 1] + dx;
    discard.keep = true;
    return true;
}

// The int parameter is not used. State from any earlier read is cleared, and dataSet is set for
// the helpers, which all write through it. The three passes run in order, and each only if the one
// before it succeeded.
bool CJCAMPImport::Read(CJCAMPDataSet* set, int) {
    if (!file) {
        lastError = kJcampNotOpen;
        return false;
    }
    if (!set) {
        lastError = kJcampBadArgument;
        return false;
    }
    if (!ValidateDataSet(set, true, false)) {
        lastError = kJcampInvalidSet;
        return false;
    }
    dataSet = set;
    lastError = 0;
    labels.clear();
    labelText.Init();
    privateText.clear();
    textOffsets_.clear();
    std::rewind(file);
    readNext = true;
    currentLine = nullptr;
    char* saved = BeginNumericLocale();
    const bool ok = ReadHeader() && EvaluateLabels() && ReadXYData();
    EndNumericLocale(saved);
    // Texts stored so far become pointers also after a failure, so no field holds a bare offset.
    if (!ok) ResolveTextOffsets();
    return ok && lastError == 0;
}

// Empties the shared map; the next construction or FindLabel builds it again.
void CJCAMPImport::ClearLabelMap() { prismel::jcamp::LabelMap().clear(); }

// Maps each normalized name to its index from 0 to kLabelCount-1; two more spellings are mapped
// onto indexes 45 and 46. emplace does not replace a key that is already present.
bool CJCAMPImport::BuildLabelMap() {
    if (!BuildLabelTable()) return false;
    auto& map = prismel::jcamp::LabelMap();
    for (int i = 0; i < kLabelCount; ++i) map.emplace(GetNormalizedLabel(i), i);
    map.emplace("SPEKTROMETERDATASYSTEM", 45);
    map.emplace("INSTRUMENTPARAMETERS", 46);
    return true;
}

namespace prismel {

// The array is a function-local static, so it is built once and outlives each call.
OrdinalSpan JcampImportOrdinals() {
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(66, "CJCAMPImport::CJCAMPImport", (Construct<CJCAMPImport>)),
        PRISMEL_PLAIN(65, "CJCAMPImport::CJCAMPImport(const&)", (CopyConstruct<CJCAMPImport>)),
        PRISMEL_PLAIN(93, "CJCAMPImport::~CJCAMPImport", (Destroy<CJCAMPImport>)),
        PRISMEL_PLAIN(113, "CJCAMPImport::operator=", (Assign<CJCAMPImport>)),
        PRISMEL_MEMBER(295, "CJCAMPImport::OpenForReading", &CJCAMPImport::OpenForReading),
        PRISMEL_MEMBER(168, "CJCAMPImport::Close", &CJCAMPImport::Close),
        PRISMEL_MEMBER(273, "CJCAMPImport::Read", &CJCAMPImport::Read),
        PRISMEL_MEMBER(239, "CJCAMPImport::ReadLine", &CJCAMPImport::ReadLine),
        PRISMEL_PLAIN(299, "CJCAMPImport::ClassifyLine", &CJCAMPImport::ClassifyLine),
        PRISMEL_MEMBER(298, "CJCAMPImport::ParseLabel", &CJCAMPImport::ParseLabel),
        PRISMEL_MEMBER(369, "CJCAMPImport::StripComment", &CJCAMPImport::StripComment),
        PRISMEL_MEMBER(368, "CJCAMPImport::StoreLabel", &CJCAMPImport::StoreLabel),
        PRISMEL_MEMBER(286, "CJCAMPImport::FindLabel", &CJCAMPImport::FindLabel),
        PRISMEL_MEMBER(315, "CJCAMPImport::ReadHeader", &CJCAMPImport::ReadHeader),
        PRISMEL_MEMBER(365, "CJCAMPImport::MarkDataStart", &CJCAMPImport::MarkDataStart),
        PRISMEL_MEMBER(319, "CJCAMPImport::CheckFirstLabel", &CJCAMPImport::CheckFirstLabel),
        PRISMEL_MEMBER(305, "CJCAMPImport::EvaluateLabels", &CJCAMPImport::EvaluateLabels),
        PRISMEL_MEMBER(301, "CJCAMPImport::CheckVersion", &CJCAMPImport::CheckVersion),
        PRISMEL_MEMBER(303, "CJCAMPImport::ParseIndexLabel", &CJCAMPImport::ParseIndexLabel),
        PRISMEL_MEMBER(308, "CJCAMPImport::StoreNumber", &CJCAMPImport::StoreNumber),
        PRISMEL_MEMBER(304, "CJCAMPImport::StoreMolecularNumber", &CJCAMPImport::StoreMolecularNumber),
        PRISMEL_MEMBER(306, "CJCAMPImport::StoreText", &CJCAMPImport::StoreText),
        PRISMEL_MEMBER(300, "CJCAMPImport::ParseClass", &CJCAMPImport::ParseClass),
        PRISMEL_MEMBER(302, "CJCAMPImport::ParseDateTime", &CJCAMPImport::ParseDateTime),
        PRISMEL_MEMBER(288, "CJCAMPImport::ResolveTextOffsets", &CJCAMPImport::ResolveTextOffsets),
        PRISMEL_MEMBER(307, "CJCAMPImport::ReadXYData", &CJCAMPImport::ReadXYData),
        PRISMEL_MEMBER(311, "CJCAMPImport::ReadDataLine", &CJCAMPImport::ReadDataLine),
        PRISMEL_MEMBER(292, "CJCAMPImport::ReadASDFValue", &CJCAMPImport::ReadASDFValue),
        PRISMEL_MEMBER(309, "CJCAMPImport::PushBackLine", &CJCAMPImport::PushBackLine),
        PRISMEL_PLAIN(163, "CJCAMPImport::ClearLabelMap", &CJCAMPImport::ClearLabelMap),
        PRISMEL_PLAIN(147, "CJCAMPImport::BuildLabelMap", &CJCAMPImport::BuildLabelMap),
    };
    return entries;
}

}  // namespace prismel
