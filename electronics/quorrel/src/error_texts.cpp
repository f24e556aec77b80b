/*
 * Turns error codes and infos into text from one table that uses a single number space.
 * GetErrorText looks a code up in the table and falls back to the system message for codes above
 * 0x1000000. Failing both, it writes an unknown-code line in decimal and hex. GetErrorInfoText
 * decides from the code and the info whether the info is read as a table code, a raw number, a
 * device id or a system code. It then copies the text, cut to fit the caller's buffer.
 */
#include "error_texts.h"

#include <cstdio>
#include <cstring>

#include "error_codes.h"
#include "platform/win/system_message.h"

namespace quorrel {
namespace {

// Codes 1-7, 50 and 51 are also the texts of the levels; the Linqo codes are
// those the box client library reports.
const ErrorText kErrorTexts[] = {
    {0, ""},
    {1, "HARDWARE ERROR FROM DRIVER"},
    {2, "MEMORY ERROR"},
    {3, "DEVICE ERROR"},
    {4, "FUNCTION CALL NOT CORRECTLY DONE"},
    {5, "FUNCTION CALL IGNORED"},
    {6, "FUNCTION CALL EXECUTED WITH DEFAULT VALUE"},
    {7, "FUNCTION CALL EXECUTED WITH LIMITED VALUE"},
    {50, "WARNING: DACQ CONTAINS INVALID PIXEL DATA"},
    {51, "WARNING: SPECTRAL DATA LOST"},
    {101, "DACQERROR RAS FIFO EMPTY"},
    {102, "DACQERROR TIMEOUT RWSNODATA"},
    {103, "DACQERROR SYNC WORD1"},
    {104, "DACQERROR SYNC WORD2"},
    {105, "DACQERROR SYNC WORD3XX"},
    {106, "DACQERROR SYNC FIFO NOT EMPTY"},
    {107, "DACQERROR TIMEOUT EOS SCAN"},
    {108, "DACQERROR TIMEOUT EOS_DUMMYSCAN"},
    {109, "DACQERROR ADR CONTROL"},
    {110, "DACQERROR FIFF FULL"},
    {111, "DACQERROR INTERRUPTS NOT SUCCESSFUL"},
    {112, "DACQERROR INTERRUPTS ALLWAYS SET"},
    {113, "DACQERROR TIMEOUT EXT TRIGG"},
    {140, "DRVERROR COMMUNICATION TIMEOUT"},
    {141, "DRVERROR COMMUNICATION DATASTREAM"},
    {142, "DRVERROR DEVICE REMOVED"},
    {143, "DRVERROR SENSOR NOT AVAILABLE"},
    {144, "DRVERROR FEE NOT AVAILABLE"},
    {145, "DRVERROR FIFO OVERFLOW"},
    {146, "DRVERROR COMMUNICATION INCOMPLETE DATA"},
    {147, "DRVERROR FIFOSIZE INSUFFICIENT"},
    {148, "DRVERROR POWER FAILURE"},
    {150, "DRVERROR SENSOR WORKMODE NOT AVAILABLE"},
    {151, "DRVERROR WRONG SENSOR WORK MODE"},
    {152, "DRVERROR IO NOT AVAILABLE"},
    {153, "DRVERROR INVALID DRIVER DATA STRUCT"},
    {154, "DRVERROR BURST BUFFER TO SMALL"},
    {155, "DRVERROR DEVICE IS STOPPED"},
    {156, "DRVERROR FIRMWARE DONT SUPPORT FUNCTION"},
    {157, "DRVERROR MEMORY ALLOCATION"},
    {158, "DRVERROR BUFFER OVERFLOW"},
    {159, "DRVERROR SPECTRA NOTAVAILABLE"},
    {161, "ERR I2C NOCONTROLLER"},
    {162, "ERR I2C CONTROLLER NOT INIT"},
    {163, "ERR I2C CONTROLLER BUSY"},
    {164, "ERR I2C CONTROLLER TRANSMISSION"},
    {165, "ERR I2C CONTROLLER NO_ACKNOW"},
    {166, "ERR I2C PROGRAMMING COMPARE"},
    {171, "ISPERR XFVBUFFER TO SMALL"},
    {172, "ISPERR PROGRAMMING ABORTED"},
    {194, "WARNING FIFO FULL"},
    {195, "WARNING FIFO OVERFLOW"},
    {196, "WARNING SPECBUFFER OVERFLOW"},
    {197, "WARNING_GETSCANSYNCHRON FIFO NOT EMPTY"},
    {198, "ADC UNDERFLOW"},
    {199, "ADC OVERFLOW"},
    {201, "NOT ABLE TO ALLOC MEMORY"},
    {202, "NOT ABLE TO FREE MEMORY"},
    {203, "NOT ABLE TO LOCK MEMORY"},
    {204, "NOT ABLE TO UNLOCK MEMORY"},
    {205, "NOT ABLE TO REALLOC MEMORY"},
    {206, "NOT ABLE TO RELOCK MEMORY"},
    {301, "NOT ABLE TO OPEN DEVICE"},
    {302, "NOT ABLE TO CLOSE DEVICE"},
    {303, "DEVICE IO NOT SUCCESSFUL"},
    {304, "CAN NOT CHANGE COM PORT SETTINGS, DEVICE IS ALLREADY OPEN"},
    {305, "NOT ABLE TO OPEN REGISTRY"},
    {306, "I2C PROTECTED AREA"},
    {307, "I2C ERROR WRITE DATA"},
    {308, "I2C ERROR READ DATA"},
    {309, "ACQ THREAD ERROR"},
    {310, "FIRMWARE OR DRIVER DOES NOT SUPPORT FUNCTION"},
    {311, "LOADING CONFIGURATION FILE FAILED"},
    {312, "DEVICE ID MISMATCH"},
    {313, "REQUEST ACQ EVENTS FAILED"},
    {314, "NONE OF DEVICES ARE ACTIVATED FOR DATA ACQ"},
    {401, "TIMEOUT COMMAND"},
    {402, "NOT ABLE TO CLOSE SHUTTER"},
    {403, "NOT ABLE TO OPEN SHUTTER"},
    {404, "NOT ABLE TO TURN ON_LAMP"},
    {405, "NOT ABLE TO TURN OFF_LAMP"},
    {501, "NO MEMORY ALLOCATED"},
    {502, "INVALID MEMORY HANDLE"},
    {503, "DEVICE ALREADY OPEN"},
    {504, "DEVICE NOT OPEN"},
    {505, "INVALID PARAMETER VALUE"},
    {506, "FUNCTION NOT AVAILABLE"},
    {507, "DEVICE NOT INITIALIZED"},
    {508, "FUNCTION ABORTED"},
    {509, "FAILED TO LOAD LINEARIZATION COEFFICIENTS FILE"},
    {510, "LINEARIZATION FAILED"},
    {511, "DEVICE NOT AVAILABLE"},
    {512, "MUX Quelto COMMUNICATION ERROR"},
    {513, "UNKNOWN EEPROM IMAGE VERSION"},
    {514, "DZA CONFIG ERR"},
    {515, "ERR GENERIC Linqo ERROR"},
    {516, "UNKNOWN LS TYPE FOUND"},
    {517, "LIBRARY NOT INITIALIZED"},
    {801, "INVALID SENSORTYPE"},
    {802, "INVALID SENSORLENGTH"},
    {803, "INVALID FEE TYPE"},
    {804, "INVALID INTERFACE TYPE"},
    {805, "INVALID SENSOR WORK MODE"},
    {806, "INVALID CHANNEL IDENTITY"},
    {807, "INVALID MUX MODE"},
    {808, "INVALID USE OF FUNCTION"},
    {809, "INVALID NOT IN SEQ MODUS"},
    {810, "INVALID MOT IN SIM MODUS"},
    {811, "NOT AVAILABLE BY USING MUX"},
    {812, "NO MUX AVAILABLE"},
    {814, "NOT ABLE TO OPEN COM PORT"},
    {815, "NOT ABLE TO START COMMUNICATION"},
    {816, "INTTIME FOR ACQ ADAPTED"},
    {817, "INTTIME FOR DEL ADAPTED"},
    {818, "INVALID INTERFACE ID"},
    {819, "FUNCTION NOT SUPPORTED"},
    {820, "OS IS NOT WINDOWS NT"},
    {822, "CURRENT OPERATING SYSTEM IS NOT SUPPORTED"},
    {823, "NOT ABLE TO CREATE EVENT"},
    {824, "NO OF IF NOT SUPPORTED"},
    {825, "INVALID CONFIGURATION"},
    {826, "INVALID EEPROM VALUE"},
    {827, "INVALID CHANNEL NUMBER"},
    {828, "READING EEPROM INTERFACE"},
    {829, "READING EEPROM FRONTEND"},
    {830, "READING EEPROM MUX"},
    {831, "INVALID INDEX"},
    {832, "LOCAL ACCESS ONLY"},
    {833, "INVALID SENSOR ROWS"},
    {834, "NOT ABLE TO CREATE HANDLE"},
    {835, "NOT ABLE TO CREATE THREAD"},
    {836, "AVERAGING VALUE ADAPTED"},
    {837, "FIRMWARE IS OBSOLETE"},
    {838, "DEVICE ARRIVAL FAILED"},
    {839, "DEVICE NOTIFY NOT AVAILABLE"},
    {840, "TOO MANY NOTIFY SUBSCRIPTIONS"},
    {841, "INVALID FLAGS"},
    {842, "INVALID HANDLES"},
    {843, "EEPROM IMAGE NOT SUPPORTED"},
    {844, "FILE VERSION NOT SUPPORTED"},
    {845, "READING BOOT E2PROM"},
    {846, "UNKNOWN IMAGE VERSION"},
    {847, "INVALID PARAMETER SIZE"},
    {848, "LATCHMODE NOT SUPPORTED"},
    {850, "NO DEVICE OPENED"},
    {851, "FILE COULD NOT BE FOUND"},
    {852, "FILE ACCESS FAILURE"},
    {853, "INVALID LINEARIZATION COEFFICIENTS FILE"},
    {854, "NO TLC FILE AVAILABLE FOR SENSOR"},
    {855, "LINEARIZATION PIXELNUMBER DOES NOT MATCH SENSORSIZE"},
    {856, "NO CHANNEL IS MAPPED"},
    {857, "DZA ERR JUMPER SETTINGS ENABLED"},
    {858, "DZA ERR STATUS XXX"},
    {859, "DZA ERR I2C WRITE OR READ FAILED"},
    {860, "DZA ERR COOLING"},
    {861, "MUX FS TIMEOUT COMMAND"},
    {862, "LS SECURITY LOCK ENGAGED"},
    {0x10000, "Linqo Timeout"},
    {0x10001, "Linqo Operation Pending"},
    {0x10002, "Linqo Invalid Parameter"},
    {0x10003, "Linqo Memory Allocation"},
    {0x10004, "Linqo Connection Lost"},
    {0x10005, "Linqo Connection Error"},
    {0x10006, "Linqo Connection Closed"},
    {0x10010, "Linqo RequestSend Failed"},
    {0x10011, "Linqo RequestPerform Failed"},
    {0x10015, "Linqo Response Failed"},
    {0x10016, "Linqo Internal Request Error"},
    {0x10017, "Linqo Internal Request Timeout"},
    {0x10020, "Linqo Device Not Ready"},
    {0x10200, "Linqo Scan Not Initialized"},
    {0x10202, "Linqo Adapt Buffer Failed"},
    {0x10210, "Linqo ACQ Incomplete Data"},
    {0x10300, "Linqo ACQ Spectra Not Available"},
    {0x10301, "Linqo ACQ Spectra Not Available - CW"},
};

// The inclusive range of driver codes whose nonzero infos GetErrorInfoText prints only as raw
// numbers.
constexpr int32_t kFirstDriverCode = 101;
constexpr int32_t kLastDriverCode = 199;
// The device-id-mismatch code, whose info is an identity number.
constexpr int32_t kCodeDeviceIdMismatch = 312;

// Printed as the 32-bit value it is: -1 is FFFFFFFF.
void formatNumber(const char* format, int32_t number, char (&buffer)[kErrorTextBytes]) {
    // The same number is passed twice, read signed by %d and unsigned by %X; unknown code 900
    // prints as "UNKNOWN ERROR CODE: \t900 (0x384h)" and a newline.
    std::snprintf(buffer, sizeof buffer, format, number, static_cast<uint32_t>(number));
}

void unknownCode(int32_t code, char (&buffer)[kErrorTextBytes]) {
    formatNumber("UNKNOWN ERROR CODE: \t%d (0x%Xh)\n", code, buffer);
}

void unknownInfo(int32_t info, char (&buffer)[kErrorTextBytes]) {
    formatNumber("UNKNOWN ERROR INFO: \t%d (0x%Xh)\n", info, buffer);
}

// True only when the platform formatter reports more than zero characters written; on false,
// callers write the unknown-number line instead.
bool systemText(int32_t systemCode, char (&buffer)[kErrorTextBytes]) {
    return win::FormatSystemMessage(static_cast<win::DWORD>(systemCode), buffer, sizeof buffer) > 0;
}

}  // namespace

// A span over the static table, valid for the whole run and in table order.
std::span<const ErrorText> ErrorTextTable() { return kErrorTexts; }

// A linear search in table order where the first match wins; it returns 0 when found and -1
// otherwise, and either way the buffer ends up holding a terminated text. Code 0 matches the empty
// entry.
int32_t GetErrorText(int32_t code, char (&buffer)[kErrorTextBytes]) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code != code) continue;
        std::snprintf(buffer, sizeof buffer, "%s", entry.text);
        return 0;
    }
    // Only codes strictly above 0x1000000 carry a system code: 0x1000005 becomes system code 5 and
    // its message, or the unknown line with 5 if there is no message. 0x1000000 itself and
    // negative codes print as unknown with their full value.
    if (code > kInfoSystemError) {
        const int32_t systemCode = code - kInfoSystemError;
        if (!systemText(systemCode, buffer)) unknownCode(systemCode, buffer);
    } else {
        unknownCode(code, buffer);
    }
    return -1;
}

void GetErrorInfoText(int32_t code, int32_t info, char* buffer, int32_t size) {
    // With a null buffer or a size below 1 there is no room even for the terminator, so nothing is
    // written.
    if (!buffer || size < 1) return;
    char text[kErrorTextBytes];
    // The branches are tried in order, so info 0 always gives the code's own text, even for driver
    // codes and for code 312.
    if (info == 0) {
        GetErrorText(code, text);
    } else if (code >= kFirstDriverCode && code <= kLastDriverCode) {
        // For codes 101 to 199, a nonzero info is shown only as a number and never looked up.
        unknownInfo(info, text);
    } else if (code == kCodeDeviceIdMismatch) {
        std::snprintf(text, sizeof text, "ID: \t%d\n", info);
    } else if (info > kInfoSystemError) {
        // An info above 0x1000000 becomes a system code once the offset is subtracted; if there is
        // no message, the unknown line shows the subtracted value, not the info.
        if (!systemText(info - kInfoSystemError, text)) unknownInfo(info - kInfoSystemError, text);
    } else {
        // Any other info is looked up as a code in the same table, so info 805 gives "INVALID
        // SENSOR WORK MODE"; an info not in the table comes out labelled UNKNOWN ERROR CODE, not
        // UNKNOWN ERROR INFO.
        GetErrorText(info, text);
    }
    // strnlen stops at size - 1, so the copy and its terminator always fit: with size 50, the size
    // of a box slot, at most 49 characters arrive.
    const size_t length = strnlen(text, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace quorrel
