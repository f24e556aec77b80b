/*
 * Tests CNMEAParser, a byte-by-byte receiver for NMEA 0183 sentences. It frames each "$...*hh"
 * sentence, checks its XOR checksum, and stores the fields of GGA, GSA, GSV, RMB, RMC and ZDA
 * sentences in public members with a count per type. Input may arrive split anywhere, as blocks
 * through ParseBytes or single bytes through ParseByte, and the framing state carries over between
 * calls. sentenceCount counts each accepted sentence, known or not; droppedSentenceCount counts
 * those cut short or failing the checks, and uncheckedSentenceCount those taken without a
 * checksum.
 */
#include "prismel/nmea_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "$" + body + "*" + checksum + CR LF, the checksum being the XOR of the body.
std::string Sentence(const std::string& body) {
    // XOR of every byte between $ and *, printed as two upper-case hex digits.
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return "$" + body + tail;
}

void Feed(CNMEAParser& p, const std::string& s) {
    p.ParseBytes(reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()));
}

// A sample GGA sentence; the first test asserts that its checksum 47 is the XOR of its body.
const std::string kGGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const std::string kGSV = "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n";

TEST(NmeaParser, GgaSampleParsesToItsValues) {
    ASSERT_EQ(Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kGGA);
    CNMEAParser p;
    Feed(p, kGGA);
    EXPECT_EQ(p.ggaHour, 12);
    EXPECT_EQ(p.ggaMinute, 35);
    EXPECT_EQ(p.ggaSecond, 19);
    // Time hhmmss splits into 12, 35 and 19. Positions are degrees and minutes: 4807.038 is 48 +
    // 7.038/60 = 48.1173 degrees, and 01131.000 is 11 + 31/60 = 11.5167.
    EXPECT_NEAR(p.ggaLatitude, 48.1173, 1e-4);
    EXPECT_NEAR(p.ggaLongitude, 11.5167, 1e-4);
    EXPECT_EQ(p.ggaQuality, 1);
    EXPECT_EQ(p.ggaSatellitesInUse, 8);
    EXPECT_DOUBLE_EQ(p.ggaHDOP, 0.9);
    EXPECT_DOUBLE_EQ(p.ggaAltitude, 545.4);
    EXPECT_EQ(p.ggaCount, 1u);
    EXPECT_EQ(p.sentenceCount, 1u);
    EXPECT_TRUE(p.lastSentenceChecked);
    EXPECT_EQ(p.uncheckedSentenceCount, 0u);
    // State 0 here is where a finished sentence leaves the parser, waiting for the next $.
    EXPECT_EQ(p.state, 0);
}

TEST(NmeaParser, FramingDropsWhatIsMalformed) {
    std::string badSum = kGGA;
    // Changing the last checksum digit from 7 to 8 makes the sum wrong, so the sentence is
    // dropped.
    badSum[badSum.size() - 3] = '8';  // *48
    // GPGGAXYZ is an 8-character address, too long to be taken.
    const std::string longAddress = Sentence("GPGGAXYZ,123519");
    // 255 data characters are accepted, and 256 is one too many.
    const std::string data255 = Sentence("GPXYZ," + std::string(255, 'A'));
    const std::string data256 = Sentence("GPXYZ," + std::string(256, 'A'));
    ASSERT_EQ(Sentence("GPXYZ,1,2"), "$GPXYZ,1,2*4F\r\n");
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t sentences;
        uint32_t dropped;
    };
    // Checksum digits must be upper-case hex. Noise before the $ and bytes after the line end are
    // ignored. An unknown or lower-case address is counted as a sentence but fills no sentence
    // type.
    const Case cases[] = {
        {"checksum altered", badSum, 0, 1},
        {"address of 8 characters", longAddress, 0, 1},
        {"data of 255 characters", data255, 1, 0},
        {"data of 256 characters", data256, 0, 1},
        {"checksum digits not hexadecimal", "$GPXYZ,1*G1\r\n", 0, 1},
        {"lower-case checksum digits", "$GPXYZ,1,2*4f\r\n", 0, 1},
        {"noise around a sentence", "\x01garbage\r\n" + kGGA + "tail", 1, 0},
        {"unknown address is counted only", Sentence("GPXYZ,1,2,3"), 1, 0},
        {"lower-case address is another sentence", Sentence("gpgga,123519,4807.038,N"), 1, 0},
    };
    for (const auto& c : cases) {
        CNMEAParser p;
        Feed(p, c.bytes);
        EXPECT_EQ(p.sentenceCount, c.sentences) << c.name;
        EXPECT_EQ(p.droppedSentenceCount, c.dropped) << c.name;
        // Only the noise case carries a real GGA, so ggaCount is 1 there and 0 in every other
        // case.
        EXPECT_EQ(p.ggaCount, 0u + (std::strcmp(c.name, "noise around a sentence") == 0)) << c.name;
        EXPECT_EQ(p.gsaCount + p.gsvCount + p.rmbCount + p.rmcCount + p.zdaCount, 0u) << c.name;
    }
}

// Whatever comes before it, a "$" starts a sentence; the one it cuts short is
// dropped and counted.
TEST(NmeaParser, DollarRestartsTheSentenceAndLineFeedEndsOne) {
    const std::string ggaUnchecked = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4";
    // In the $$ case each leading $ opens a sentence that the next $ cuts short, giving 3 drops
    // around 3 good sentences. A truncated GSV, a $ inside binary noise and sentences cut among
    // their checksum digits are each dropped in the same way when the next $ arrives.
    const struct {
        const char* name;
        std::string bytes;
        uint32_t gga, gsv, dropped, unchecked;
    } cases[] = {
        {"a receiver that writes $$ before each sentence", "$" + kGGA + "$" + kGSV + "$" + kGGA, 2, 1, 3, 0},
        {"a truncated sentence", "$GPGSV,3,1,1" + kGGA, 1, 0, 1, 0},
        {"binary noise holding a $", "\x01\xff$\x80\x02" + kGGA, 1, 0, 1, 0},
        {"a $ among the checksum digits", "$GPGSV,3*7" + kGGA + "$GPGSV,3*" + kGSV, 1, 1, 2, 0},
        {"a sentence without checksum ended by LF alone", ggaUnchecked + "\n" + kGSV, 1, 1, 0, 1},
        {"CR LF after a sentence without checksum counts once", ggaUnchecked + "\r\n" + kGSV, 1, 1, 0, 1},
    };
    // Lines ended without a checksum are accepted but counted as unchecked, and the LF after a CR
    // does not count a second sentence.
    for (const auto& c : cases) {
        CNMEAParser p;
        Feed(p, c.bytes);
        EXPECT_EQ(p.ggaCount, c.gga) << c.name;
        EXPECT_EQ(p.gsvCount, c.gsv) << c.name;
        EXPECT_EQ(p.sentenceCount, c.gga + c.gsv) << c.name;
        EXPECT_EQ(p.droppedSentenceCount, c.dropped) << c.name;
        EXPECT_EQ(p.uncheckedSentenceCount, c.unchecked) << c.name;
        // Each case ends with a GGA whose altitude is 545.4, checked or not.
        EXPECT_DOUBLE_EQ(p.ggaAltitude, 545.4) << c.name;
        EXPECT_EQ(p.state, 0) << c.name;
    }
}

TEST(NmeaParser, SentenceEndedByCarriageReturnIsTakenUncheckedAndSaysSo) {
    CNMEAParser p;
    Feed(p, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4\r\n");
    EXPECT_EQ(p.ggaCount, 1u);
    EXPECT_DOUBLE_EQ(p.ggaAltitude, 545.4);
    // lastSentenceChecked describes only the latest sentence, while uncheckedSentenceCount
    // accumulates and is not reset by the checked sentence that follows.
    EXPECT_FALSE(p.lastSentenceChecked);
    EXPECT_EQ(p.uncheckedSentenceCount, 1u);
    Feed(p, kGGA);
    EXPECT_TRUE(p.lastSentenceChecked);
    EXPECT_EQ(p.uncheckedSentenceCount, 1u);
    EXPECT_EQ(p.sentenceCount, 2u);
}

TEST(NmeaParser, SentencesSplitAcrossBlocksAndBytes) {
    CNMEAParser p;
    const std::string two = kGGA + kGSV;
    // Blocks of 7 bytes cut both sentences at arbitrary places, yet both are parsed as if fed
    // whole.
    for (size_t i = 0; i < two.size(); i += 7) Feed(p, two.substr(i, 7));
    EXPECT_EQ(p.ggaCount, 1u);
    EXPECT_EQ(p.gsvCount, 1u);
    CNMEAParser q;
    for (char c : two) q.ParseByte(c);
    EXPECT_EQ(q.sentenceCount, 2u);
    // A null buffer with a nonzero length returns 0; with length 0 it returns 1, as there is
    // nothing to read.
    EXPECT_EQ(q.ParseBytes(nullptr, 3), 0);
    EXPECT_EQ(q.ParseBytes(nullptr, 0), 1);
}

TEST(NmeaParser, GsvFillsItsGroupAndRefusesBadNumbers) {
    CNMEAParser p;
    // The GSA lists satellites 4 and 13 as in the fix, so the GSV that follows marks those entries
    // used.
    Feed(p, Sentence("GPGSA,A,3,04,13,,,,,,,,,,,2.5,1.3,2.1"));
    Feed(p, kGSV);
    EXPECT_EQ(p.gsvSatellitesInView, 11);
    const uint16_t numbers[] = {3, 4, 6, 13};
    // The GSV is message 1 of 3 and fills entries 0 to 3 in the order listed; 11 is the number in
    // view.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.gsvSatellites[i].number, numbers[i]) << i;
    EXPECT_EQ(p.gsvSatellites[0].elevation, 3);
    EXPECT_EQ(p.gsvSatellites[0].azimuth, 111);
    EXPECT_EQ(p.gsvSatellites[1].elevation, 15);
    EXPECT_EQ(p.gsvSatellites[1].azimuth, 270);
    EXPECT_EQ(p.gsvSatellites[3].azimuth, 292);
    EXPECT_EQ(p.gsvSatellites[0].used, 0);
    EXPECT_EQ(p.gsvSatellites[1].used, 1) << "satellite 4 is in the fix";
    EXPECT_EQ(p.gsvSatellites[3].used, 1);
    EXPECT_EQ(p.gsvCount, 1u);

    // Message 9 fills the last four entries.
    Feed(p, Sentence("GPGSV,8,9,30,31,10,20,40"));
    // Message k fills entries 4(k-1) to 4k-1, so message 9 starts at 32. Only one satellite is
    // given, so entry 33 stays empty. Message 9 is taken even though this sentence gives 8 as the
    // total.
    EXPECT_EQ(p.gsvSatellites[32].number, 31);
    EXPECT_EQ(p.gsvSatellites[32].snr, 40);
    EXPECT_EQ(p.gsvSatellites[33].number, 0);

    // Refused are message numbers 0, 10 or empty and totals of 0, 9 or empty. Such a sentence is
    // still counted, but none of its values is stored.
    const char* refused[] = {"GPGSV,3,0,12,05,01,001,01", "GPGSV,3,10,12,05", "GPGSV,0,1,12,05",
                             "GPGSV,9,1,12,05",           "GPGSV,,1,12,05",   "GPGSV,3,,12,05"};
    for (const char* body : refused) {
        CNMEAParser q;
        Feed(q, Sentence(body));
        EXPECT_EQ(q.gsvCount, 0u) << body;
        EXPECT_EQ(q.gsvSatellitesInView, 0) << body;
        EXPECT_EQ(q.gsvSatellites[0].number, 0) << body;
        EXPECT_EQ(q.sentenceCount, 1u) << body;
    }
}

// Receivers number satellites of other constellations from 100 up.
TEST(NmeaParser, SatelliteNumbersKeepAllTheirDigits) {
    CNMEAParser p;
    Feed(p, Sentence("GPGSA,A,3,12,123,301,,,,,,,,,,2.5,1.3,2.1"));
    // 65535 is the largest number a uint16_t entry can hold. The entry for 70000 keeps number 0
    // but still gets its SNR of 30.
    Feed(p, Sentence("GPGSV,2,1,08,12,40,083,46,123,17,308,41,65535,07,344,39,70000,07,044,30"));
    const uint16_t inFix[] = {12, 123, 301, 0};
    // 70000 does not fit the record: it is left unstored (no satellite) and counted, not cut.
    const struct {
        uint16_t number;
        int32_t used;
        uint16_t snr;
    } inView[] = {{12, 1, 46}, {123, 1, 41}, {65535, 0, 39}, {0, 0, 30}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.gsaSatellites[i], inFix[i]) << i;
        EXPECT_EQ(p.gsvSatellites[i].number, inView[i].number) << i;
        EXPECT_EQ(p.gsvSatellites[i].used, inView[i].used) << i;
        EXPECT_EQ(p.gsvSatellites[i].snr, inView[i].snr) << i;
    }
    // The GSA list here is 12, 123 and 301, so 13 is not used.
    EXPECT_EQ(p.IsSatelliteUsed(13), 0);
    EXPECT_EQ(p.unstoredSatelliteCount, 1u);
    // A 20-digit number does not fit either, so the slot is 0 and the unstored count rises to 2.
    Feed(p, Sentence("GPGSA,A,3,99999999999999999999,,,,,,,,,,,,2.5,1.3,2.1"));
    EXPECT_EQ(p.gsaSatellites[0], 0);
    EXPECT_EQ(p.unstoredSatelliteCount, 2u);
    // ClearData also resets unstoredSatelliteCount.
    p.ClearData();
    EXPECT_EQ(p.unstoredSatelliteCount, 0u);
}

TEST(NmeaParser, RmcDatesHemispheresAndDefaults) {
    CNMEAParser p;
    // S and W make latitude, longitude and magnetic variation negative. The date 230394 gives day
    // 23, month 3 and year 2000 + 94.
    Feed(p, Sentence("GPRMC,225446,A,4807.038,S,01131.000,W,000.5,054.7,230394,003.1,W"));
    EXPECT_EQ(p.rmcHour, 22);
    EXPECT_EQ(p.rmcMinute, 54);
    EXPECT_EQ(p.rmcSecond, 46);
    EXPECT_EQ(p.rmcStatus, 'A');
    EXPECT_NEAR(p.rmcLatitude, -48.1173, 1e-4);
    EXPECT_NEAR(p.rmcLongitude, -11.5167, 1e-4);
    EXPECT_DOUBLE_EQ(p.rmcSpeedOverGround, 0.5);
    EXPECT_DOUBLE_EQ(p.rmcTrack, 54.7);
    EXPECT_EQ(p.rmcDay, 23);
    EXPECT_EQ(p.rmcMonth, 3);
    EXPECT_EQ(p.rmcYear, 2094);
    EXPECT_DOUBLE_EQ(p.rmcMagneticVariation, -3.1);
    // Absent fields: position kept, the others back to their defaults.
    Feed(p, Sentence("GPRMC,,,,,,,,,,"));
    // The date is kept as well as the position, while status falls back to 'V'.
    EXPECT_EQ(p.rmcStatus, 'V');
    EXPECT_NEAR(p.rmcLatitude, -48.1173, 1e-4);
    EXPECT_EQ(p.rmcDay, 23);
    EXPECT_DOUBLE_EQ(p.rmcSpeedOverGround, 0.0);
    EXPECT_DOUBLE_EQ(p.rmcMagneticVariation, 0.0);
    EXPECT_EQ(p.rmcCount, 2u);
}

TEST(NmeaParser, GgaVerticalSpeedWithinTheHour) {
    CNMEAParser p;
    // Vertical speed is in metres per minute, from the time within the hour (minutes·60 +
    // seconds). 100000 gives 0 and 100030 gives 30, so 10 m over 30 s is 10 / 30 · 60 = 20.
    Feed(p, Sentence("GPGGA,100000,4807.038,N,01131.000,E,1,08,0.9,100.0,M"));
    Feed(p, Sentence("GPGGA,100030,4807.038,N,01131.000,E,1,08,0.9,110.0,M"));
    EXPECT_DOUBLE_EQ(p.ggaVerticalSpeed, 20.0) << "10 m in 30 s";
    EXPECT_EQ(p.ggaPreviousTime, 30);
    // An earlier minute and second (the next hour) leaves the speed as it was.
    Feed(p, Sentence("GPGGA,110010,4807.038,N,01131.000,E,1,08,0.9,50.0,M"));
    EXPECT_DOUBLE_EQ(p.ggaVerticalSpeed, 20.0);
    EXPECT_EQ(p.ggaPreviousTime, 10);
    EXPECT_DOUBLE_EQ(p.ggaPreviousAltitude, 50.0);
    EXPECT_EQ(p.ggaCount, 3u);
}

TEST(NmeaParser, GsaRmbAndZda) {
    CNMEAParser p;
    // Empty satellite fields keep their place among the twelve slots as 0. PDOP is the first of
    // the three trailing numbers and VDOP the last.
    Feed(p, Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
    EXPECT_EQ(p.gsaMode, 'A');
    EXPECT_EQ(p.gsaFixType, 3);
    const uint16_t sats[12] = {4, 5, 0, 9, 12, 0, 0, 24, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p.gsaSatellites[i], sats[i]) << i;
    EXPECT_DOUBLE_EQ(p.gsaPDOP, 2.5);
    EXPECT_DOUBLE_EQ(p.gsaVDOP, 2.1);
    EXPECT_EQ(p.IsSatelliteUsed(24), 1);
    EXPECT_EQ(p.IsSatelliteUsed(0), 0) << "empty slots hold 0, which is no satellite";
    EXPECT_EQ(p.IsSatelliteUsed(7), 0);

    // RMB positions use the same degrees-and-minutes form: 4917.24 N is 49 + 17.24/60 = 49.2873,
    // and 12309.57 W is -(123 + 9.57/60) = -123.1595. The 28-character waypoint name is cut to fit
    // its field.
    Feed(p, Sentence("GPRMB,A,0.66,L,003,THISISAVERYLONGWAYPOINTNAMEXX,4917.24,N,12309.57,W,001.3,052.5,000.5,V"));
    EXPECT_EQ(p.rmbDataStatus, 'A');
    EXPECT_DOUBLE_EQ(p.rmbCrossTrackError, 0.66);
    EXPECT_EQ(p.rmbDirectionToSteer, 'L');
    EXPECT_STREQ(p.rmbOriginWaypoint, "003");
    EXPECT_STREQ(p.rmbDestinationWaypoint, "THISISAVERYLONGWAYPOINTN") << "24 characters kept";
    EXPECT_NEAR(p.rmbDestinationLatitude, 49.2873, 1e-4);
    EXPECT_NEAR(p.rmbDestinationLongitude, -123.1595, 1e-4);
    EXPECT_DOUBLE_EQ(p.rmbBearingToDestination, 52.5);
    EXPECT_EQ(p.rmbArrivalStatus, 'V');
    // An RMB with no fields resets the steering direction to '?' and the waypoint names to empty.
    Feed(p, Sentence("GPRMB"));
    EXPECT_EQ(p.rmbDirectionToSteer, '?');
    EXPECT_STREQ(p.rmbOriginWaypoint, "");
    EXPECT_EQ(p.rmbCount, 2u);

    // After ZDA's time 201530.00 (20:15) come the day, month and four-digit year, then the local
    // zone's hours and minutes.
    Feed(p, Sentence("GPZDA,201530.00,04,07,2002,-05,30"));
    EXPECT_EQ(p.zdaHour, 20);
    EXPECT_EQ(p.zdaMinute, 15);
    EXPECT_EQ(p.zdaDay, 4);
    EXPECT_EQ(p.zdaMonth, 7);
    EXPECT_EQ(p.zdaYear, 2002);
    EXPECT_EQ(p.zdaLocalZoneHours, -5);
    EXPECT_EQ(p.zdaLocalZoneMinutes, 30);
    // With the date and zone fields missing, day and year fall back to 1 and the zone hours to 0.
    Feed(p, Sentence("GPZDA,201530.00"));
    EXPECT_EQ(p.zdaDay, 1);
    EXPECT_EQ(p.zdaYear, 1);
    EXPECT_EQ(p.zdaLocalZoneHours, 0);
}

TEST(NmeaParser, ExtractFieldBoundsAndAbsence) {
    CNMEAParser p;
    struct Case {
        const char* data;
        int index;
        int capacity;
        int result;
        const char* out;
    };
    // ExtractField returns 1 with the index-th comma-separated field, and 0 when that field is
    // empty or absent; a field also ends at '*'. The capacity counts the terminator, so "abcdef"
    // with 4 gives "abc", and a capacity of 1 gives only the terminator.
    const Case cases[] = {
        {"a,bb,ccc", 0, 25, 1, "a"},      {"a,bb,ccc", 2, 25, 1, "ccc"}, {"a,bb,ccc", 3, 25, 0, ""},
        {"a,,ccc", 1, 25, 0, ""},         {"a,*7", 1, 25, 0, ""},        {"abcdef,x", 0, 4, 1, "abc"},
        {"abc", 0, 1, 1, ""},             {"a,", 1, 25, 0, ""},          {"", 0, 25, 0, ""},
        {"a,b", -1, 25, 0, ""},
    };
    for (const auto& c : cases) {
        char out[32];
        // Filling out with 'Z' shows the empty string written on failure and that out[capacity] is
        // left untouched.
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(p.ExtractField(c.data, out, c.index, c.capacity), c.result) << c.data << " " << c.index;
        EXPECT_STREQ(out, c.out) << c.data << " " << c.index;
        EXPECT_EQ(out[c.capacity], 'Z') << "nothing written past the capacity";
    }
    char out[4] = "xy";
    // A null input, a null output or a capacity of 0 gives 0.
    EXPECT_EQ(p.ExtractField(nullptr, out, 0, 4), 0);
    EXPECT_EQ(p.ExtractField("a", nullptr, 0, 4), 0);
    EXPECT_EQ(p.ExtractField("a", out, 0, 0), 0);
}

TEST(NmeaParser, ClearDataKeepsFramingAndCopiesCarryEverything) {
    CNMEAParser p;
    Feed(p, kGGA);
    // $GPGG leaves the parser in the middle of an address.
    Feed(p, "$GPGG");  // half a sentence
    CNMEAParser copy(p);
    CNMEAParser assigned;
    assigned = p;
    // ClearData zeroes the parsed values and type counts and restores defaults such as gsaMode 'M'
    // and rmcYear 2000. It leaves sentenceCount and the framing state alone.
    p.ClearData();
    EXPECT_EQ(p.ggaCount, 0u);
    EXPECT_DOUBLE_EQ(p.ggaAltitude, 0.0);
    EXPECT_EQ(p.gsaMode, 'M');
    EXPECT_EQ(p.rmcYear, 2000);
    EXPECT_EQ(p.sentenceCount, 1u);
    EXPECT_EQ(p.state, 1) << "the receiver is still inside the address";
    // The copy-constructed and the assigned parser each hold their own values, counts and framing
    // state from before ClearData.
    for (const CNMEAParser* q : {&copy, &assigned}) {
        EXPECT_EQ(q->ggaCount, 1u);
        EXPECT_DOUBLE_EQ(q->ggaAltitude, 545.4);
        EXPECT_EQ(q->state, 1);
        EXPECT_EQ(q->sentenceCount, 1u);
    }
    // The rest of the sentence completes in every copy independently.
    Feed(copy, "A,1*");
    EXPECT_EQ(copy.state, 3);
}

}  // namespace
