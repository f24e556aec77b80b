/*
 * Converts a GUID to and from its 38-character braced text form. Data1 to Data3 are written as
 * big-endian hex, and Data4 is written byte by byte in upper case; parsing accepts either case.
 */
#include <cstdio>

#include "platform/kdriver/setupapi.h"

namespace win {

std::string GuidToText(const GUID& g) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool GuidFromText(std::string_view text, GUID* guid) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: hex digits at every place but these.
    if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
    uint8_t bytes[16];
    size_t n = 0;
    int high = -1;
    for (size_t i = 1; i < 37; ++i) {
        const char c = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-') return false;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else return false;
        // Each pair of digits makes one byte, high nibble first, so the 32 digits fill all 16
        // bytes.
        if (high < 0) {
            high = v;
        } else {
            bytes[n++] = static_cast<uint8_t>(high << 4 | v);
            high = -1;
        }
    }
    // guid is checked only after the text passes, so a null guid gives false for any text.
    if (!guid) return false;
    // Data1 to Data3 are read most significant byte first, as the text writes them.
    guid->Data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    guid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
    return true;
}

}  // namespace win
