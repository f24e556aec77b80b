/*
 * Parses a byte stream of NMEA 0183 sentences into the latest fix, satellite, route and date data.
 * ParseByte runs a small state machine: outside a sentence, address, data, first checksum digit,
 * second checksum digit. It keeps an XOR checksum of everything between "$" and "*" and hands each
 * complete sentence to DispatchSentence. DispatchSentence picks one of six parsers by address;
 * each pulls comma-separated fields out with ExtractField, stores them in member fields and raises
 * its own count. Sentences without a checksum are accepted and counted as unchecked, while
 * malformed or mismatching ones are counted as dropped.
 */
#include "prismel/nmea_parser.h"

#include "ordinal_thunks.h"

#include <charconv>
#include <cstring>

namespace {

// The sentence parsers read fields into buffers of this size (24 characters).
constexpr int kFieldSize = 25;
// The longest address and data kept; one more character drops the sentence, and the buffers need
// one byte beyond these for the terminator.
constexpr int kMaxAddress = 7;
constexpr int kMaxData = 255;

// Only uppercase hex digits are accepted, so a checksum written in lowercase drops the sentence.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leading number of a field, independent of the locale; 0 when there is none.
double toDouble(const char* s) {
    while (*s == ' ') ++s;
    // from_chars takes neither spaces nor '+', so both are skipped first. It stops at the first
    // character that cannot continue the number and leaves v at 0 when there is none. Example: "
    // 12.5M" gives 12.5.
    if (*s == '+') ++s;
    double v = 0.0;
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

long toLong(const char* s) {
    while (*s == ' ') ++s;
    // Works the same way for integers: "07.9" gives 7.
    if (*s == '+') ++s;
    long v = 0;
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

// The number in up to two characters of a field from pos (time and date parts).
int twoDigits(const char* field, size_t pos) {
    const size_t len = std::strlen(field);
    int v = 0;
    // Stops early at a non-digit or at the end, so a short field gives a partial number: "123"
    // read from position 2 gives 3.
    for (size_t i = pos; i < pos + 2 && i < len; ++i) {
        if (field[i] < '0' || field[i] > '9') break;
        v = v * 10 + (field[i] - '0');
    }
    return v;
}

// The satellite number of a field, read whole (receivers number some
// constellations from 100 up); false, with 0 stored, when it does not fit the
// 16-bit record field.
bool satelliteNumber(const char* field, uint16_t* out) {
    *out = 0;
    while (*field == ' ') ++field;
    // Example: "193" gives 193; "70000" passes 0xFFFF on its fifth digit and fails; a field with
    // no leading digit gives 0 and true.
    uint32_t v = 0;
    for (; *field >= '0' && *field <= '9'; ++field) {
        v = v * 10 + static_cast<uint32_t>(*field - '0');
        if (v > 0xFFFF) return false;
    }
    *out = static_cast<uint16_t>(v);
    return true;
}

// ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (3): degrees plus minutes / 60.
double toDegrees(const char* field, size_t degreeDigits) {
    // Example: latitude "4807.038" with 2 degree digits gives 48 + 7.038 / 60 = 48.1173. A field
    // no longer than the degree digits is read as plain degrees.
    const size_t len = std::strlen(field);
    if (len <= degreeDigits) return toDouble(field);
    char deg[4] = {};
    std::memcpy(deg, field, degreeDigits);
    return static_cast<double>(toLong(deg)) + toDouble(field + degreeDigits) / 60.0;
}

}  // namespace

// Starts outside any sentence with all stream counters at zero; ClearData then puts the parsed
// values at their defaults.
CNMEAParser::CNMEAParser() {
    state = 0;
    calculatedChecksum = 0;
    receivedChecksum = 0;
    length = 0;
    std::memset(address, 0, sizeof address);
    std::memset(data, 0, sizeof data);
    sentenceCount = 0;
    lastSentenceChecked = false;
    uncheckedSentenceCount = 0;
    droppedSentenceCount = 0;
    ClearData();
}

// The copy is member-wise, so it carries on the stream state, including a sentence half received.
CNMEAParser::CNMEAParser(const CNMEAParser& other) = default;
CNMEAParser& CNMEAParser::operator=(const CNMEAParser& other) = default;
CNMEAParser::~CNMEAParser() = default;

// Resets every parsed value to its default (status 'V', dates 1/1/2000, GSA mode 'M' and fix type
// 1) and each per-type count. The stream state and the sentence, unchecked and dropped counters
// are left alone, so it can be called mid-stream.
void CNMEAParser::ClearData() {
    ggaHour = ggaMinute = ggaSecond = 0;
    ggaLatitude = ggaLongitude = 0.0;
    ggaQuality = 0;
    ggaSatellitesInUse = 0;
    ggaHDOP = ggaAltitude = 0.0;
    ggaCount = 0;
    ggaPreviousTime = 0;
    ggaPreviousAltitude = 0.0;
    ggaVerticalSpeed = 0.0;

    gsaMode = 'M';
    gsaFixType = 1;
    std::memset(gsaSatellites, 0, sizeof gsaSatellites);
    gsaPDOP = gsaHDOP = gsaVDOP = 0.0;
    gsaCount = 0;

    gsvSatellitesInView = 0;
    std::memset(gsvSatellites, 0, sizeof gsvSatellites);
    gsvCount = 0;
    unstoredSatelliteCount = 0;

    rmbDataStatus = 'V';
    rmbCrossTrackError = 0.0;
    rmbDirectionToSteer = '?';
    std::memset(rmbOriginWaypoint, 0, sizeof rmbOriginWaypoint);
    std::memset(rmbDestinationWaypoint, 0, sizeof rmbDestinationWaypoint);
    rmbDestinationLatitude = rmbDestinationLongitude = 0.0;
    rmbRangeToDestination = rmbBearingToDestination = rmbClosingVelocity = 0.0;
    rmbArrivalStatus = 'V';
    rmbCount = 0;

    rmcHour = rmcMinute = rmcSecond = 0;
    rmcStatus = 'V';
    rmcLatitude = rmcLongitude = 0.0;
    rmcSpeedOverGround = rmcTrack = 0.0;
    rmcDay = rmcMonth = 1;
    rmcYear = 2000;
    rmcMagneticVariation = 0.0;
    rmcCount = 0;

    zdaHour = zdaMinute = zdaSecond = 0;
    zdaDay = zdaMonth = 1;
    zdaYear = 2000;
    zdaLocalZoneHours = 0;
    zdaLocalZoneMinutes = 0;
    zdaCount = 0;
}

void CNMEAParser::ParseByte(char c) {
    // A "$" always begins a sentence, whatever came before it: a sentence cut
    // short, or noise, costs only itself.
    if (c == '$') {
        // A "$" arriving inside a sentence counts the unfinished one as dropped before starting
        // again.
        if (state != 0) DropSentence();
        calculatedChecksum = 0;
        length = 0;
        state = 1;
        return;
    }
    switch (state) {
        case 0: break;
        case 1:
            if (c == ',' || c == '*') {
                address[length] = '\0';
                // The comma after the address enters the checksum, a "*" does not, since the sum
                // covers only what lies between "$" and "*".
                if (c == ',') calculatedChecksum ^= static_cast<uint8_t>(c);
                length = 0;
                state = 2;
            } else if (length >= kMaxAddress) {
                DropSentence();
            } else {
                address[length++] = c;
                calculatedChecksum ^= static_cast<uint8_t>(c);
            }
            break;
        case 2:
            if (c == '*') {
                data[length] = '\0';
                state = 3;
            } else if (c == '\r' || c == '\n') {
                // A line end without "*": the sentence carries no checksum.
                data[length] = '\0';
                state = 0;
                lastSentenceChecked = false;
                ++uncheckedSentenceCount;
                DispatchSentence(address, data);
            } else if (length >= kMaxData) {
                DropSentence();
            } else {
                data[length++] = c;
                calculatedChecksum ^= static_cast<uint8_t>(c);
            }
            break;
        case 3: {
            // A character that is not a checksum digit cannot match: the sentence is dropped.
            const int v = hexDigit(c);
            if (v < 0) {
                DropSentence();
                break;
            }
            // The first digit is the high nibble: "4F" gives 4·16, then + 15 = 79.
            receivedChecksum = static_cast<uint8_t>(v * 16);
            state = 4;
            break;
        }
        case 4: {
            const int v = hexDigit(c);
            if (v >= 0) receivedChecksum = static_cast<uint8_t>(receivedChecksum + v);
            // Only a sentence whose two digits equal the running XOR is dispatched and marked as
            // checked.
            if (v < 0 || receivedChecksum != calculatedChecksum) {
                DropSentence();
                break;
            }
            state = 0;
            lastSentenceChecked = true;
            DispatchSentence(address, data);
            break;
        }
        default: state = 0; break;
    }
}

// Abandons the sentence in progress; its partial address and data are overwritten by the next one.
void CNMEAParser::DropSentence() {
    state = 0;
    ++droppedSentenceCount;
}

// An empty field gives 0 and is not counted; a number too large for 16 bits gives 0 and is counted
// in unstoredSatelliteCount.
uint16_t CNMEAParser::SatelliteField(const char* data, int index) {
    char f[kFieldSize];
    uint16_t number = 0;
    if (ExtractField(data, f, index, kFieldSize) && !satelliteNumber(f, &number)) ++unstoredSatelliteCount;
    return number;
}

// Returns 0 only for a null buffer with a nonzero count; a sentence may span calls, since all
// state lives in the object.
int CNMEAParser::ParseBytes(const unsigned char* bytes, unsigned count) {
    if (!bytes && count) return 0;
    for (unsigned i = 0; i < count; ++i) ParseByte(static_cast<char>(bytes[i]));
    return 1;
}

// The address match is exact and case-sensitive, so only "GP" addresses are parsed; any other
// address still adds to sentenceCount.
int CNMEAParser::DispatchSentence(const char* addr, const char* sentence) {
    if (addr && sentence) {
        struct Entry {
            const char* name;
            int (CNMEAParser::*parse)(const char*);
        };
        static const Entry kParsers[] = {
            {"GPGGA", &CNMEAParser::ParseGGA}, {"GPGSA", &CNMEAParser::ParseGSA}, {"GPGSV", &CNMEAParser::ParseGSV},
            {"GPRMB", &CNMEAParser::ParseRMB}, {"GPRMC", &CNMEAParser::ParseRMC}, {"GPZDA", &CNMEAParser::ParseZDA},
        };
        for (const auto& e : kParsers) {
            if (std::strcmp(addr, e.name) == 0) {
                (this->*e.parse)(sentence);
                break;
            }
        }
    }
    ++sentenceCount;
    return 1;
}

// index counts commas from the start of the data, which begins after the address comma, so field 0
// is the first value. Empty fields and fields past the end return 0 with out empty, and a longer
// field is cut to capacity − 1 characters. Example: in "A,,3", index 1 is empty and returns 0,
// while index 2 gives "3".
int CNMEAParser::ExtractField(const char* sentence, char* out, int index, int capacity) {
    if (!out || capacity < 1) return 0;
    out[0] = '\0';
    if (!sentence || index < 0) return 0;
    const char* p = sentence;
    for (int commas = 0; commas < index; ++p) {
        if (*p == '\0') return 0;
        if (*p == ',') ++commas;
    }
    if (*p == '\0' || *p == ',' || *p == '*') return 0;
    int n = 0;
    while (n < capacity - 1 && p[n] != '\0' && p[n] != ',' && p[n] != '*') {
        out[n] = p[n];
        ++n;
    }
    out[n] = '\0';
    return 1;
}

// Searches the 12 GSA slots; 0 marks an empty slot and is never reported as used.
int CNMEAParser::IsSatelliteUsed(uint16_t satellite) {
    if (satellite == 0) return 0;
    for (int i = 0; i < 12; ++i)
        if (gsaSatellites[i] == satellite) return 1;
    return 0;
}

// Empty fields keep their previous values here, whereas the ?: fields of the other parsers fall
// back to defaults.
int CNMEAParser::ParseGGA(const char* s) {
    char f[kFieldSize];
    if (ExtractField(s, f, 0, kFieldSize)) {
        ggaHour = static_cast<uint8_t>(twoDigits(f, 0));
        ggaMinute = static_cast<uint8_t>(twoDigits(f, 2));
        ggaSecond = static_cast<uint8_t>(twoDigits(f, 4));
    }
    if (ExtractField(s, f, 1, kFieldSize)) {
        ggaLatitude = toDegrees(f, 2);
        // The hemisphere letter sets the sign: S makes latitude negative, W makes longitude
        // negative.
        if (ExtractField(s, f, 2, kFieldSize) && f[0] == 'S') ggaLatitude = -ggaLatitude;
    }
    if (ExtractField(s, f, 3, kFieldSize)) {
        ggaLongitude = toDegrees(f, 3);
        if (ExtractField(s, f, 4, kFieldSize) && f[0] == 'W') ggaLongitude = -ggaLongitude;
    }
    if (ExtractField(s, f, 5, kFieldSize)) ggaQuality = static_cast<uint8_t>(f[0] - '0');
    if (ExtractField(s, f, 6, kFieldSize)) ggaSatellitesInUse = static_cast<uint8_t>(toLong(f));
    if (ExtractField(s, f, 7, kFieldSize)) ggaHDOP = toDouble(f);
    if (ExtractField(s, f, 8, kFieldSize)) ggaAltitude = toDouble(f);

    // Hours do not enter the time, so the speed is taken within the hour only.
    const int32_t t = ggaMinute * 60 + ggaSecond;
    // Vertical speed is altitude change per minute: 12 m gained over 15 seconds gives 12 / (15/60)
    // = 48. It changes only when the in-hour time has advanced, so a repeated time or a wrap into
    // the next hour keeps the old speed while the new reference is still stored.
    if (ggaPreviousTime < t)
        ggaVerticalSpeed = (ggaAltitude - ggaPreviousAltitude) / (static_cast<double>(t - ggaPreviousTime) / 60.0);
    ggaPreviousTime = t;
    ggaPreviousAltitude = ggaAltitude;
    ++ggaCount;
    return 1;
}

// All twelve satellite slots are rewritten each time, so an absent slot becomes 0, and missing DOP
// values become 0. Mode and fix type keep their old values when their fields are empty.
int CNMEAParser::ParseGSA(const char* s) {
    char f[kFieldSize];
    if (ExtractField(s, f, 0, kFieldSize)) gsaMode = f[0];
    if (ExtractField(s, f, 1, kFieldSize)) gsaFixType = static_cast<uint8_t>(f[0] - '0');
    for (int i = 0; i < 12; ++i)
        gsaSatellites[i] = SatelliteField(s, 2 + i);
    gsaPDOP = ExtractField(s, f, 14, kFieldSize) ? toDouble(f) : 0.0;
    gsaHDOP = ExtractField(s, f, 15, kFieldSize) ? toDouble(f) : 0.0;
    gsaVDOP = ExtractField(s, f, 16, kFieldSize) ? toDouble(f) : 0.0;
    ++gsaCount;
    return 1;
}

// The total count and the message number must be present and within 1–8 and 1–9, or nothing is
// stored and 0 is returned. The message number selects a block of four slots: message 2 writes
// slots 4 to 7.
int CNMEAParser::ParseGSV(const char* s) {
    char f[kFieldSize];
    if (!ExtractField(s, f, 0, kFieldSize)) return 0;
    const long messages = toLong(f);
    if (messages < 1 || messages > 8) return 0;
    if (!ExtractField(s, f, 1, kFieldSize)) return 0;
    const long message = toLong(f);
    if (message < 1 || message > 9) return 0;
    // The in-view total keeps its old value when the field is empty.
    if (ExtractField(s, f, 2, kFieldSize)) gsvSatellitesInView = static_cast<int16_t>(toLong(f));
    for (int i = 0; i < 4; ++i) {
        SatelliteInView& sat = gsvSatellites[(message - 1) * 4 + i];
        const int field = 3 + i * 4;
        sat.number = SatelliteField(s, field);
        sat.elevation = ExtractField(s, f, field + 1, kFieldSize) ? static_cast<uint16_t>(toLong(f)) : 0;
        sat.azimuth = ExtractField(s, f, field + 2, kFieldSize) ? static_cast<uint16_t>(toLong(f)) : 0;
        sat.snr = ExtractField(s, f, field + 3, kFieldSize) ? static_cast<uint16_t>(toLong(f)) : 0;
        // Uses the satellite list of the latest GSA, so the flag is only as current as that
        // sentence.
        sat.used = IsSatelliteUsed(sat.number);
    }
    ++gsvCount;
    return 1;
}

// Every field is reset when missing: status characters fall back to 'V' or '?', numbers to 0.
int CNMEAParser::ParseRMB(const char* s) {
    char f[kFieldSize];
    rmbDataStatus = ExtractField(s, f, 0, kFieldSize) ? f[0] : 'V';
    rmbCrossTrackError = ExtractField(s, f, 1, kFieldSize) ? toDouble(f) : 0.0;
    rmbDirectionToSteer = ExtractField(s, f, 2, kFieldSize) ? f[0] : '?';
    // The field buffers hold at most 24 characters, well inside the 32 of the waypoints.
    ExtractField(s, rmbOriginWaypoint, 3, kFieldSize);
    ExtractField(s, rmbDestinationWaypoint, 4, kFieldSize);
    if (ExtractField(s, f, 5, kFieldSize)) {
        rmbDestinationLatitude = toDegrees(f, 2);
        if (ExtractField(s, f, 6, kFieldSize) && f[0] == 'S') rmbDestinationLatitude = -rmbDestinationLatitude;
    }
    if (ExtractField(s, f, 7, kFieldSize)) {
        rmbDestinationLongitude = toDegrees(f, 3);
        if (ExtractField(s, f, 8, kFieldSize) && f[0] == 'W') rmbDestinationLongitude = -rmbDestinationLongitude;
    }
    rmbRangeToDestination = ExtractField(s, f, 9, kFieldSize) ? toDouble(f) : 0.0;
    rmbBearingToDestination = ExtractField(s, f, 10, kFieldSize) ? toDouble(f) : 0.0;
    rmbClosingVelocity = ExtractField(s, f, 11, kFieldSize) ? toDouble(f) : 0.0;
    rmbArrivalStatus = ExtractField(s, f, 12, kFieldSize) ? f[0] : 'V';
    ++rmbCount;
    return 1;
}

// The ddmmyy date is read in two-digit parts, with the year placed in 2000–2099: "230394" gives
// day 23, month 3, year 2094. The date keeps its old value when the field is empty.
int CNMEAParser::ParseRMC(const char* s) {
    char f[kFieldSize];
    if (ExtractField(s, f, 0, kFieldSize)) {
        rmcHour = static_cast<uint8_t>(twoDigits(f, 0));
        rmcMinute = static_cast<uint8_t>(twoDigits(f, 2));
        rmcSecond = static_cast<uint8_t>(twoDigits(f, 4));
    }
    rmcStatus = ExtractField(s, f, 1, kFieldSize) ? f[0] : 'V';
    if (ExtractField(s, f, 2, kFieldSize)) {
        rmcLatitude = toDegrees(f, 2);
        if (ExtractField(s, f, 3, kFieldSize) && f[0] == 'S') rmcLatitude = -rmcLatitude;
    }
    if (ExtractField(s, f, 4, kFieldSize)) {
        rmcLongitude = toDegrees(f, 3);
        if (ExtractField(s, f, 5, kFieldSize) && f[0] == 'W') rmcLongitude = -rmcLongitude;
    }
    rmcSpeedOverGround = ExtractField(s, f, 6, kFieldSize) ? toDouble(f) : 0.0;
    rmcTrack = ExtractField(s, f, 7, kFieldSize) ? toDouble(f) : 0.0;
    if (ExtractField(s, f, 8, kFieldSize)) {
        rmcDay = static_cast<uint8_t>(twoDigits(f, 0));
        rmcMonth = static_cast<uint8_t>(twoDigits(f, 2));
        rmcYear = static_cast<uint16_t>(2000 + twoDigits(f, 4));
    }
    rmcMagneticVariation = ExtractField(s, f, 9, kFieldSize) ? toDouble(f) : 0.0;
    // A west variation is stored as negative, the same sign rule as longitude.
    if (ExtractField(s, f, 10, kFieldSize) && f[0] == 'W') rmcMagneticVariation = -rmcMagneticVariation;
    ++rmcCount;
    return 1;
}

// Day, month and year come in separate fields here; a missing year is stored as 1.
int CNMEAParser::ParseZDA(const char* s) {
    char f[kFieldSize];
    if (ExtractField(s, f, 0, kFieldSize)) {
        zdaHour = static_cast<uint8_t>(twoDigits(f, 0));
        zdaMinute = static_cast<uint8_t>(twoDigits(f, 2));
        zdaSecond = static_cast<uint8_t>(twoDigits(f, 4));
    }
    zdaDay = ExtractField(s, f, 1, kFieldSize) ? static_cast<uint8_t>(toLong(f)) : 1;
    zdaMonth = ExtractField(s, f, 2, kFieldSize) ? static_cast<uint8_t>(toLong(f)) : 1;
    zdaYear = ExtractField(s, f, 3, kFieldSize) ? static_cast<uint16_t>(toLong(f)) : 1;
    // Local zone hours are signed and may be negative; the minutes are stored unsigned.
    zdaLocalZoneHours = ExtractField(s, f, 4, kFieldSize) ? static_cast<int8_t>(toLong(f)) : 0;
    zdaLocalZoneMinutes = ExtractField(s, f, 5, kFieldSize) ? static_cast<uint8_t>(toLong(f)) : 0;
    ++zdaCount;
    return 1;
}

// The class's virtual-function table, which the library hands out as data.
extern const void* const g_nmeaParserVtable[] __asm__("_ZTV11CNMEAParser");

namespace prismel {

// Besides constructors and members, the table exposes the class's virtual table as a data entry,
// cast to the entry type.
OrdinalSpan NmeaParserOrdinals() {
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(906, "CNMEAParser::CNMEAParser()", (Construct<CNMEAParser>)),
        PRISMEL_PLAIN(905, "CNMEAParser::CNMEAParser(const CNMEAParser&)", CopyConstruct<CNMEAParser>),
        PRISMEL_PLAIN(910, "CNMEAParser::operator=", Assign<CNMEAParser>),
        PRISMEL_PLAIN(908, "CNMEAParser::~CNMEAParser", Destroy<CNMEAParser>),
        {912, "CNMEAParser::vftable", reinterpret_cast<PrismelEntry>(const_cast<void**>(g_nmeaParserVtable))},
        PRISMEL_MEMBER(927, "CNMEAParser::ParseByte", &CNMEAParser::ParseByte),
        PRISMEL_MEMBER(919, "CNMEAParser::ParseBytes", &CNMEAParser::ParseBytes),
        PRISMEL_MEMBER(920, "CNMEAParser::DispatchSentence", &CNMEAParser::DispatchSentence),
        PRISMEL_MEMBER(921, "CNMEAParser::ParseGGA", &CNMEAParser::ParseGGA),
        PRISMEL_MEMBER(922, "CNMEAParser::ParseGSA", &CNMEAParser::ParseGSA),
        PRISMEL_MEMBER(923, "CNMEAParser::ParseGSV", &CNMEAParser::ParseGSV),
        PRISMEL_MEMBER(924, "CNMEAParser::ParseRMB", &CNMEAParser::ParseRMB),
        PRISMEL_MEMBER(925, "CNMEAParser::ParseRMC", &CNMEAParser::ParseRMC),
        PRISMEL_MEMBER(926, "CNMEAParser::ParseZDA", &CNMEAParser::ParseZDA),
        PRISMEL_MEMBER(914, "CNMEAParser::ExtractField", &CNMEAParser::ExtractField),
        PRISMEL_MEMBER(917, "CNMEAParser::IsSatelliteUsed", &CNMEAParser::IsSatelliteUsed),
        PRISMEL_MEMBER(929, "CNMEAParser::ClearData", &CNMEAParser::ClearData),
    };
    return entries;
}

}  // namespace prismel
