#pragma once
// Receiver for NMEA 0183 sentences from a GPS receiver: fed a serial stream
// byte by byte or in blocks, it frames each sentence between "$" and its
// checksum (or a line end) and keeps the latest values of the GGA, GSA, GSV,
// RMB, RMC and ZDA sentences of the "GP" talker, with a count per type.
#include <cstdint>

#include "prismel/prismel_api.h"

class PRISMEL_API CNMEAParser {
public:
    CNMEAParser();
    CNMEAParser(const CNMEAParser& other);
    CNMEAParser& operator=(const CNMEAParser& other);
    virtual ~CNMEAParser();

    void ParseByte(char c);
    // 0 only for a null block with a non-zero count.
    int ParseBytes(const unsigned char* bytes, unsigned count);
    // Hands the data to the parser named by the address; counts every sentence.
    int DispatchSentence(const char* address, const char* data);
    // Each stores the fields of one sentence and counts it; 1, or 0 when the
    // sentence was refused (a GSV with a bad message count or number).
    int ParseGGA(const char* data);
    int ParseGSA(const char* data);
    int ParseGSV(const char* data);
    int ParseRMB(const char* data);
    int ParseRMC(const char* data);
    int ParseZDA(const char* data);
    // Copies field `index` (0: before the first comma) into out, at most
    // capacity - 1 characters; 1 when the field is there and not empty, else 0
    // with out empty.
    int ExtractField(const char* data, char* out, int index, int capacity);
    int IsSatelliteUsed(uint16_t satellite);
    // Every sentence value back to 0 or its default, every count but the
    // sentence count to 0; the receiver's state stays.
    void ClearData();

    struct SatelliteInView {
        uint16_t number;
        uint16_t snr;
        int32_t used;
        uint16_t azimuth;
        uint16_t elevation;
    };

    // Framing.
    int state;
    uint8_t calculatedChecksum;
    uint8_t receivedChecksum;
    uint16_t length;
    char address[8];
    char data[256];
    uint32_t sentenceCount;

    // GGA: fix data (UTC; degrees, negative south and west).
    uint8_t ggaHour, ggaMinute, ggaSecond;
    double ggaLatitude;
    double ggaLongitude;
    uint8_t ggaQuality;
    uint8_t ggaSatellitesInUse;
    double ggaHDOP;
    double ggaAltitude;
    uint32_t ggaCount;
    int32_t ggaPreviousTime;  // minute * 60 + second of the previous GGA
    double ggaPreviousAltitude;
    double ggaVerticalSpeed;  // altitude change per minute

    // GSA: satellites in the fix.
    char gsaMode;
    uint8_t gsaFixType;
    uint16_t gsaSatellites[36];  // the first 12 are used
    double gsaPDOP, gsaHDOP, gsaVDOP;
    uint32_t gsaCount;

    // GSV: satellites in view; message m of a group fills entries 4(m-1) .. 4(m-1)+3.
    int16_t gsvSatellitesInView;
    SatelliteInView gsvSatellites[36];
    uint32_t gsvCount;

    // RMB: navigation to a waypoint.
    char rmbDataStatus;
    double rmbCrossTrackError;
    char rmbDirectionToSteer;
    char rmbOriginWaypoint[32];
    char rmbDestinationWaypoint[32];
    double rmbDestinationLatitude, rmbDestinationLongitude;
    double rmbRangeToDestination, rmbBearingToDestination, rmbClosingVelocity;
    char rmbArrivalStatus;
    uint32_t rmbCount;

    // RMC: recommended minimum data.
    uint8_t rmcHour, rmcMinute, rmcSecond;
    char rmcStatus;
    double rmcLatitude, rmcLongitude;
    double rmcSpeedOverGround, rmcTrack;
    uint8_t rmcDay, rmcMonth;
    uint16_t rmcYear;
    double rmcMagneticVariation;  // negative west
    uint32_t rmcCount;

    // ZDA: time and date.
    uint8_t zdaHour, zdaMinute, zdaSecond;
    uint8_t zdaDay, zdaMonth;
    uint16_t zdaYear;
    int8_t zdaLocalZoneHours;
    uint8_t zdaLocalZoneMinutes;
    uint32_t zdaCount;

    // A sentence ended by a carriage return without "*" carries no checksum and
    // is taken unchecked: these say whether the last dispatched sentence was
    // checked, and how many were not.
    bool lastSentenceChecked;
    uint32_t uncheckedSentenceCount;
    // Sentences dropped: cut short by the next "$", too long, or with a checksum
    // that does not match.
    uint32_t droppedSentenceCount;
    // Satellite numbers too large for their 16-bit field (GSA, GSV): each is kept
    // as 0, no satellite, rather than stored wrong. ClearData resets the count.
    uint32_t unstoredSatelliteCount;

private:
    void DropSentence();
    // The satellite number of a data field, 0 when absent or when it does not fit.
    uint16_t SatelliteField(const char* data, int index);
};
