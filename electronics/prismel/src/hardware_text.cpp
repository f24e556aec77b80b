/*
 * Turns numeric hardware codes into display names taken from fixed tables, and lists the entry
 * points by ordinal. Each CHardwareText Get...Text method takes a name from its matching lookup
 * and writes it, after a caption, into the object's single 100-byte heap buffer. A returned
 * pointer therefore holds only until the next such call on the same object or its destruction.
 * Sensor and DZA names come from one shared table, which CSensorSizeInfo searches by type code or
 * reads by row; CHardwareText reaches it through FindRow. Sensor sizes are formatted by
 * FormatSensorSize, into either a caller buffer or a per-thread one.
 */
#include "prismel/hardware_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ordinal_thunks.h"

namespace {

// Size of each object's text buffer; compose truncates caption plus name to 99 characters and a
// terminator.
constexpr size_t kTextSize = 100;

// Model names by code; null rows have no model.
const char* const kInterfaces[] = {
    nullptr,           "ISA 2000",  nullptr,    "Halvo MCO",     "PCI 3000",  "PCI 3100",        "USB 2000",
    "ETH 4000",        "CCD-USB PU", "Vasko USB 1.1", "Simulator", "PCIe 5000", "Vasko Trelm USB",
};
// Front-end codes 4 and 5 are null rows, so they read as "INVALID FEE" just like out-of-range
// codes.
const char* const kFrontEnds[] = {
    "FEE 100",     "FEE 110",    "FEE 200 NIR",  "FEE 210 NIR",  nullptr,      nullptr,
    "FEE 300 CCD", "FEE 310 CCD", "CCD-USB PU",  "FEE 400 NMOS", "FEE 410 NMOS", "FEE 500 CCD",
};
const char* const kMultiplexers[] = {
    "NO MUX",   "MUX 4",      "MUX 8",      "MUX 4 S",    "MUX 8 S", "MUX 4 HS",
    "Ulvar OMUX", "Quelto MUX", "CCD-USB PU", "SMUX 100", "SMUX 200",
};
// Light-source types 0 to 4 index this table directly; type 16 has the separate laser name below,
// and the types between have no name.
const char* const kLightSources[] = {"LS 100", "Flash LS 200", "LS 300", "LS 400", "LS 500"};
const char* const kLightSourceLaser = "Laser Diode LS 600";  // type 16

// Shared bounds-checked lookup for the interface, front-end and multiplexer tables, which returns
// the caller's invalid text instead of null.
template <size_t N>
const char* row(const char* const (&table)[N], unsigned code, const char* invalid) {
    // A code of N or more and a null row both give the invalid text. Callers cast negative ints to
    // unsigned, so -1 becomes 4294967295 and fails the bound.
    return code < N && table[code] ? table[code] : invalid;
}

// One sensor or DZA type: a group number, the type code that lookups search for, a short code and
// the display name.
struct SensorRow {
    uint8_t group;
    uint16_t type;
    const char* shortCode;
    const char* fullName;
};

// Rows are found by type, not by position: FindRow(7) gives row 1 and FindRow(128) gives row 27.
// Row order alone decides the results of the *At accessors and of GetGroupAndRow.
const SensorRow kSensors[CSensorSizeInfo::kRowCount] = {
    {1, 0, "S390X", "PDA NMOS Kisaragi S390x"},
    {1, 7, "S7030", "CCD Kisaragi S-7030-4"},
    {1, 8, "S7010", "CCD Kisaragi S-7010-1"},
    {1, 24, "S11071", "CCD Kisaragi S-11071"},
    {1, 25, "S1115X", "CCD Kisaragi S-1115x"},
    {1, 13, "G92XX", "PDA InGaAs Kisaragi G92xx"},
    {1, 21, "G9212", "PDA InGaAs Kisaragi G9212/14"},
    {2, 16, "CZMMS", "Varel Optik MMS"},
    {2, 1, "CZMMSUV", "Varel Optik MMS-UV"},
    {2, 2, "CZMCS", "Varel Optik MCS"},
    {2, 17, "CZMCSCCD", "Varel Optik MCS-CCD"},
    {2, 26, "CZCGS", "Varel Optik CGS"},
    {2, 15, "CZPGNIR2", "Varel Optik PGS-NIR HM 256"},
    {2, 28, "CZPGNIR3", "Varel Optik PGS-NIR HM 512"},
    {3, 10, "C806X", "Kisaragi Head C806x (InGaAs)"},
    {3, 4, "C7221", "Kisaragi Head C7221 (InGaAs)"},
    {3, 9, "C702X", "Kisaragi Head C702x (CCD)"},
    {3, 6, "C704X", "Kisaragi Head C704x (CCD)"},
    {3, 11, "C5964", "Kisaragi Head C5964 (NMOS)"},
    {5, 23, "S9840", "CCD Kisaragi S-9840"},
    {5, 5, "SULX", "PDA InGaAs SU LX/LD series"},
    {5, 3, "JUMB", "PDA InGaAs Brenner MB series"},
    {5, 22, "CZMMSCCD", "Varel Optik MMS-CCD Norvik"},
    {5, 14, "CZPGNIR1", "Varel Optik PGS-NIR 1.7 512SUI"},
    {5, 18, "CZMMNIR1", "Varel Optik MMS-NIR 1.7"},
    {5, 19, "CZMMNIRH", "Varel Optik MMS-NIR 1.7 HR"},
    {5, 20, "CZMMNIRJ", "Varel Optik MMS-NIR 1.7 (Brenner)"},
    {10, 128, "GENCFG", "Configuration file"},
};

// Goes through FindRow, so the 12-to-11 alias applies here too; null when no row has the code.
const SensorRow* sensorByCode(int typeCode) {
    const int r = CSensorSizeInfo::FindRow(typeCode);
    return r == CSensorSizeInfo::kNotFound ? nullptr : &kSensors[r];
}

// Only the low 16 bits of row count: -1 becomes 65535, fails the bound and gives null.
const SensorRow* sensorAt(int row) {
    const unsigned r = static_cast<uint16_t>(row);
    return r < CSensorSizeInfo::kRowCount ? &kSensors[r] : nullptr;
}

// Two sizes have a fixed "8x" form, because 4256 is 8 times 532 and 8352 is 8 times 1044. Any
// other size gives null and is printed in decimal by FormatSensorSize.
const char* namedSize(int size) {
    if (size == 4256) return "8x532";
    if (size == 8352) return "8x1044";
    return nullptr;
}

}  // namespace

// If malloc fails, text stays null and each Get...Text method then returns null through compose
// instead of writing.
CHardwareText::CHardwareText() : text(static_cast<char*>(std::malloc(kTextSize))) {
    if (text) text[0] = '\0';
}

CHardwareText::~CHardwareText() { std::free(text); }

// Every Get...Text call on one object returns this same buffer, so its previous text is
// overwritten. The name lookups feeding it never return null, so %s always receives a string.
const char* CHardwareText::compose(const char* caption, const char* name) {
    if (!text) return nullptr;
    std::snprintf(text, kTextSize, "%s%s", caption, name);
    return text;
}

const char* CHardwareText::GetInterfaceText(int type) { return compose("Interface: ", GetInterfaceName(type)); }
const char* CHardwareText::GetInsertionBoardText(int value) {
    return compose("Insertion Board: ", GetInsertionBoardName(value));
}
const char* CHardwareText::GetFrontEndText(int type) {
    return compose("Front End Electronics: ", GetFrontEndName(type));
}
const char* CHardwareText::GetMultiplexerText(int type) {
    return compose("Multiplexer Type: ", GetMultiplexerName(type));
}
// DZA and sensor texts read the same table through SensorTypeName; only the caption differs.
const char* CHardwareText::GetDZATypeText(int code) { return compose("DZA Type: ", SensorTypeName(code)); }
const char* CHardwareText::GetSensorTypeText(int code) { return compose("Sensor Type: ", SensorTypeName(code)); }
const char* CHardwareText::GetSensorSizeText(int size) { return compose("Sensor Size: ", SensorSizeName(size)); }
const char* CHardwareText::GetSensorSizeText(int, int size) { return GetSensorSizeText(size); }

// Negative codes are rejected explicitly. The null rows 0 and 2 also give "INVALID INTERFACE"
// through row().
const char* CHardwareText::GetInterfaceName(int type) {
    return type < 0 ? "INVALID INTERFACE" : row(kInterfaces, static_cast<unsigned>(type), "INVALID INTERFACE");
}
// Board 0 is the only board with a name, matching MaxInsertionBoardType.
const char* CHardwareText::GetInsertionBoardName(int value) { return value == 0 ? "NO IB" : "INVALID IB"; }
const char* CHardwareText::GetFrontEndName(int type) {
    return row(kFrontEnds, static_cast<unsigned>(type), "INVALID FEE");
}
const char* CHardwareText::GetMultiplexerName(int type) {
    return row(kMultiplexers, static_cast<unsigned>(type), "INVALID MUX");
}
// An unknown code gives fixed invalid text instead of null, whereas CSensorSizeInfo::GetFullName
// returns null for the same code.
const char* CHardwareText::SensorTypeName(int code) {
    const SensorRow* r = sensorByCode(code);
    return r ? r->fullName : "INVALID SENSOR or DZA";
}
const char* CHardwareText::DZATypeName(int code) { return SensorTypeName(code); }

// Passes no buffer, so the result is a literal or the calling thread's buffer. The Text path
// copies it at once through compose.
const char* CHardwareText::SensorSizeName(int size) { return CSensorSizeInfo::FormatSensorSize(size, nullptr); }
const char* CHardwareText::SensorSizeName(int, int size) { return SensorSizeName(size); }

// Only the low 16 bits of type count; e.g. type 1 gives "Flash LS 200". Unknown types give an
// empty string, not an invalid marker.
const char* CHardwareText::LightSourceTypeName(int type) {
    const unsigned t = static_cast<uint16_t>(type);
    if (t == 16) return kLightSourceLaser;
    return t < 5 ? kLightSources[t] : "";
}

// Types 0 and 2 with variant 2 map index 1 to 3 to wattage texts, e.g. (0, 2, 1) gives "20 W".
// Type 3 needs variant 2 and index 0, and type 16 ignores variant. Every other combination gives
// "".
const char* CHardwareText::LightSourceModelName(int type, int variant, int index) {
    const unsigned t = static_cast<uint16_t>(type), v = static_cast<uint16_t>(variant),
                   i = static_cast<uint16_t>(index);
    switch (t) {
        case 0:
        case 2:
            if (v == 2) {
                static const char* const models[] = {"", "20 W", "50 W", "20 W Longlife"};
                if (i >= 1 && i <= 3) return models[i];
            }
            return "";
        case 3:
            return v == 2 && i == 0 ? "Standard" : "";
        case 16:
            return i == 0 ? "Standard" : "";
        default:
            return "";
    }
}

// Types 0, 2 and 4 share three lamp names by index 0 to 2. Type 1's flash table has an empty index
// 0. Type 3 answers only index 2 and type 16 only index 0, so (3, 2) gives "Halogen lamp" and (3,
// 0) gives "".
const char* CHardwareText::LampName(int type, int index) {
    const unsigned t = static_cast<uint16_t>(type), i = static_cast<uint16_t>(index);
    switch (t) {
        case 0:
        case 2:
        case 4: {
            static const char* const lamps[] = {"Shine through lamp", "Deuterium lamp", "Halogen lamp"};
            return i < 3 ? lamps[i] : "";
        }
        case 1: {
            static const char* const flash[] = {"", "PerkinElmer 1160 series", "PerkinElmer 1161 series",
                                                "PerkinElmer 3100 (MiniBlitz)"};
            return i < 4 ? flash[i] : "";
        }
        case 3:
            return i == 2 ? "Halogen lamp" : "";
        case 16:
            return i == 0 ? "Laser diode" : "";
        default:
            return "";
    }
}

// These are the last indices of kFrontEnds (12 rows), kInterfaces (13 rows) and kMultiplexers (11
// rows). A code up to the maximum can still hit a null row and read as invalid.
int CHardwareText::MaxFrontEndType() { return 11; }
int CHardwareText::MaxInsertionBoardType() { return 0; }
int CHardwareText::MaxInterfaceType() { return 12; }
int CHardwareText::MaxMultiplexerType() { return 10; }
// Counts the rows of the sensor table; this is not the highest type code, which is 128.
int CHardwareText::SensorTypeCount() { return CSensorSizeInfo::kRowCount; }

CSensorSizeInfo::CSensorSizeInfo() = default;
CSensorSizeInfo::CSensorSizeInfo(const CSensorSizeInfo&) = default;
CSensorSizeInfo::~CSensorSizeInfo() = default;

// Linear search that returns the first row whose type equals the low 16 bits of typeCode. E.g. 12
// is searched as 11 and finds row 18, while 99 finds nothing and gives kNotFound.
int CSensorSizeInfo::FindRow(int typeCode) {
    unsigned code = static_cast<uint16_t>(typeCode);
    if (code == 12) code = 11;  // type 12 is the same head as 11
    for (int r = 0; r < kRowCount; ++r)
        if (kSensors[r].type == code) return r;
    return kNotFound;
}

// Returns null, not invalid text, when the code has no row.
const char* CSensorSizeInfo::GetFullName(int typeCode) {
    const SensorRow* r = sensorByCode(typeCode);
    return r ? r->fullName : nullptr;
}
const char* CSensorSizeInfo::GetShortCode(int typeCode) {
    const SensorRow* r = sensorByCode(typeCode);
    return r ? r->shortCode : nullptr;
}
int CSensorSizeInfo::GetTypeCodeAt(int row) {
    const SensorRow* r = sensorAt(row);
    return r ? r->type : kNotFound;
}
int CSensorSizeInfo::GetGroupAt(int row) {
    const SensorRow* r = sensorAt(row);
    return r ? r->group : 0;
}
const char* CSensorSizeInfo::GetFullNameAt(int row) {
    const SensorRow* r = sensorAt(row);
    return r ? r->fullName : nullptr;
}
const char* CSensorSizeInfo::GetShortCodeAt(int row) {
    const SensorRow* r = sensorAt(row);
    return r ? r->shortCode : nullptr;
}
// Puts the group above bit 8 and the row in the low byte. Row 3 (group 1) gives 0x103 = 259, row
// 27 (group 10) gives 0xA1B = 2587, and 0 means no such row.
int CSensorSizeInfo::GetGroupAndRow(int row) {
    const SensorRow* r = sensorAt(row);
    return r ? (r->group << 8) | (static_cast<uint16_t>(row) & 0xFF) : 0;
}
int CSensorSizeInfo::GetRowCount() { return kRowCount; }

// Named sizes come back as literals in both paths. A caller buffer must hold 12 bytes: snprintf
// writes at most 12 including the terminator, enough for -2147483648, and the longest named text
// needs 7.
const char* CSensorSizeInfo::FormatSensorSize(int size, char* buffer) {
    // Each thread has its own buffer, so one thread's call cannot change the text
    // another thread is reading; within a thread the next call overwrites it.
    thread_local char shared[16];
    const char* named = namedSize(size);
    if (!buffer) {
        if (named) return named;
        std::snprintf(shared, sizeof shared, "%d", size);
        return shared;
    }
    if (named) {
        std::strcpy(buffer, named);
    } else {
        std::snprintf(buffer, 12, "%d", size);
    }
    return buffer;
}

const char* CSensorSizeInfo::FormatSensorSize(int, int size, char* buffer) { return FormatSensorSize(size, buffer); }

namespace prismel {

// The array is static, so the returned span stays valid after return. The overloaded methods need
// a static_cast to pick the pointer type for each entry.
OrdinalSpan HardwareTextOrdinals() {
    using T = CHardwareText;
    using S = CSensorSizeInfo;
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(70, "CHardwareText::CHardwareText", Construct<T>),
        PRISMEL_PLAIN(95, "CHardwareText::~CHardwareText", Destroy<T>),
        PRISMEL_MEMBER(228, "CHardwareText::GetInterfaceText", &T::GetInterfaceText),
        PRISMEL_MEMBER(226, "CHardwareText::GetInsertionBoardText", &T::GetInsertionBoardText),
        PRISMEL_MEMBER(222, "CHardwareText::GetFrontEndText", &T::GetFrontEndText),
        PRISMEL_MEMBER(235, "CHardwareText::GetMultiplexerText", &T::GetMultiplexerText),
        PRISMEL_MEMBER(208, "CHardwareText::GetDZATypeText", &T::GetDZATypeText),
        PRISMEL_MEMBER(252, "CHardwareText::GetSensorTypeText", &T::GetSensorTypeText),
        PRISMEL_MEMBER(249, "CHardwareText::GetSensorSizeText(int)",
                       static_cast<const char* (T::*)(int)>(&T::GetSensorSizeText)),
        PRISMEL_MEMBER(250, "CHardwareText::GetSensorSizeText(int, int)",
                       static_cast<const char* (T::*)(int, int)>(&T::GetSensorSizeText)),
        PRISMEL_PLAIN(227, "CHardwareText::GetInterfaceName", &T::GetInterfaceName),
        PRISMEL_PLAIN(225, "CHardwareText::GetInsertionBoardName", &T::GetInsertionBoardName),
        PRISMEL_PLAIN(221, "CHardwareText::GetFrontEndName", &T::GetFrontEndName),
        PRISMEL_PLAIN(234, "CHardwareText::GetMultiplexerName", &T::GetMultiplexerName),
        PRISMEL_PLAIN(251, "CHardwareText::SensorTypeName", &T::SensorTypeName),
        PRISMEL_PLAIN(207, "CHardwareText::DZATypeName", &T::DZATypeName),
        PRISMEL_PLAIN(247, "CHardwareText::SensorSizeName(int)", static_cast<const char* (*)(int)>(&T::SensorSizeName)),
        PRISMEL_PLAIN(248, "CHardwareText::SensorSizeName(int, int)",
                      static_cast<const char* (*)(int, int)>(&T::SensorSizeName)),
        PRISMEL_PLAIN(625, "CHardwareText::LightSourceTypeName", &T::LightSourceTypeName),
        PRISMEL_PLAIN(624, "CHardwareText::LightSourceModelName", &T::LightSourceModelName),
        PRISMEL_PLAIN(626, "CHardwareText::LampName", &T::LampName),
        PRISMEL_PLAIN(669, "CHardwareText::MaxFrontEndType", &T::MaxFrontEndType),
        PRISMEL_PLAIN(670, "CHardwareText::MaxInsertionBoardType", &T::MaxInsertionBoardType),
        PRISMEL_PLAIN(671, "CHardwareText::MaxInterfaceType", &T::MaxInterfaceType),
        PRISMEL_PLAIN(672, "CHardwareText::MaxMultiplexerType", &T::MaxMultiplexerType),
        PRISMEL_PLAIN(673, "CHardwareText::SensorTypeCount", &T::SensorTypeCount),
        PRISMEL_PLAIN(74, "CSensorSizeInfo::CSensorSizeInfo()", Construct<S>),
        PRISMEL_PLAIN(73, "CSensorSizeInfo::CSensorSizeInfo(const CSensorSizeInfo&)", CopyConstruct<S>),
        PRISMEL_PLAIN(98, "CSensorSizeInfo::~CSensorSizeInfo", Destroy<S>),
        PRISMEL_PLAIN(770, "CSensorSizeInfo::FindRow", &S::FindRow),
        PRISMEL_PLAIN(769, "CSensorSizeInfo::GetFullName", &S::GetFullName),
        PRISMEL_PLAIN(774, "CSensorSizeInfo::GetShortCode", &S::GetShortCode),
        PRISMEL_PLAIN(762, "CSensorSizeInfo::GetTypeCodeAt", &S::GetTypeCodeAt),
        PRISMEL_PLAIN(763, "CSensorSizeInfo::GetGroupAt", &S::GetGroupAt),
        PRISMEL_PLAIN(764, "CSensorSizeInfo::GetFullNameAt", &S::GetFullNameAt),
        PRISMEL_PLAIN(773, "CSensorSizeInfo::GetShortCodeAt", &S::GetShortCodeAt),
        PRISMEL_PLAIN(765, "CSensorSizeInfo::GetGroupAndRow", &S::GetGroupAndRow),
        PRISMEL_PLAIN(766, "CSensorSizeInfo::GetRowCount", &S::GetRowCount),
        PRISMEL_PLAIN(767, "CSensorSizeInfo::GetRowCount", &S::GetRowCount),
        PRISMEL_PLAIN(768, "CSensorSizeInfo::FormatSensorSize(int, char*)",
                      static_cast<const char* (*)(int, char*)>(&S::FormatSensorSize)),
        PRISMEL_PLAIN(256, "CSensorSizeInfo::FormatSensorSize(int, int, char*)",
                      static_cast<const char* (*)(int, int, char*)>(&S::FormatSensorSize)),
    };
    return entries;
}

}  // namespace prismel
