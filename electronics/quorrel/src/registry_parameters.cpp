// The common part of opening an interface: the library's registry values.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "error_codes.h"
#include "norvik_device.h"
#include "platform/win/registry.h"

using namespace quorrel;

namespace {

const char* const kParametersKey = "Software\\Norvik\\Quorrel\\Parameters";
const char* const kSensorFileValue = "Ext Sensor Desc file name";
constexpr win::DWORD kValueBufferSize = 256;

// Only a REG_DWORD of exactly 4 bytes is accepted; a longer value does not fit the buffer and
// fails.
bool queryDword(win::HKEY key, const char* name, uint32_t* out) {
    uint8_t buffer[kValueBufferSize];
    win::DWORD type = 0, size = sizeof buffer;
    if (win::RegQueryValueEx(key, name, &type, buffer, &size) != win::ERROR_SUCCESS || type != win::REG_DWORD ||
        size != 4)
        return false;
    std::memcpy(out, buffer, 4);
    return true;
}

// A string value into out (kValueBufferSize bytes), cut to fit and always terminated.
bool queryText(win::HKEY key, const char* name, char* out) {
    // The first query learns the size, and the second reads into a buffer of that size.
    win::DWORD type = 0, size = 0;
    if (win::RegQueryValueEx(key, name, &type, nullptr, &size) != win::ERROR_SUCCESS || type != win::REG_SZ)
        return false;
    std::vector<uint8_t> value(size);
    if (size && win::RegQueryValueEx(key, name, &type, value.data(), &size) != win::ERROR_SUCCESS) return false;
    // Text runs to the first NUL within the data, capped at 255 bytes, so a 300-character value
    // keeps its first 255.
    const size_t length = std::min<size_t>(strnlen(reinterpret_cast<const char*>(value.data()), size),
                                           kValueBufferSize - 1);
    std::memcpy(out, value.data(), length);
    out[length] = '\0';
    return true;
}

}  // namespace

bool CNorvikDevice::Open(int id, int, int, int, int, const char*) {
    // Stored before the registry is read, since the file name and the per-interface bits depend on
    // it. The other arguments are ignored.
    interfaceId = id;
    ReadRegistryParameters();
    return true;
}

void CNorvikDevice::ReadRegistryParameters() {
    // Defaults are set first, so a missing key or value leaves them in place.
    ulvarDelay = 200;
    ulvarControlMode = 0;
    sensorDescriptionFile[0] = '\0';
    serialMuxDelay = 25;
    demoMode = 0;
    serialMuxComMode = 1;

    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kParametersKey, 0, win::KEY_QUERY_VALUE, &key) !=
        win::ERROR_SUCCESS) {
        SetError(kLevelDefaultValue, kCodeRegistry, 0);
        return;
    }
    auto missing = [this] { SetError(kLevelIgnored, kCodeRegistry, 0); };
    // The bit of this interface in the values that hold one bit per interface.
    const uint32_t interfaceBit = interfaceId >= 1 && interfaceId <= 32 ? 1u << (interfaceId - 1) : 0;

    uint32_t value = 0;
    if (queryDword(key, "MUX-Ulvar Delay time", &value)) ulvarDelay = value;
    else missing();
    if (queryDword(key, "MUX-Ulvar Ctrl Mode", &value)) ulvarControlMode = value & 3;
    else missing();

    char name[64];
    // Interface 3 reads "Ext Sensor Desc file name OE3"; only interface 1 falls back to the name
    // without a suffix.
    std::snprintf(name, sizeof name, "%s OE%ld", kSensorFileValue, static_cast<long>(interfaceId));
    if (!queryText(key, name, sensorDescriptionFile) &&
        !(interfaceId == 1 && queryText(key, kSensorFileValue, sensorDescriptionFile))) {
        sensorDescriptionFile[0] = '\0';
        missing();
    }

    // Read as signed, so 0 or 0xFFFFFFFF (-1) gives a delay of 1.
    if (queryDword(key, "MUX-Quelto Delay time", &value))
        serialMuxDelay = static_cast<int32_t>(value) <= 0 ? 1 : static_cast<int32_t>(value);
    else missing();
    // Interface 3 tests bit 0x4. Ids outside 1 to 32 test no bit, so demo mode stays off.
    if (queryDword(key, "Sensor-Demo-Mode", &value)) demoMode = (value & interfaceBit) != 0;
    else missing();
    // Inverted: com mode is 1 when the interface's bit is clear, and always 1 for ids outside 1 to
    // 32.
    if (queryDword(key, "MUX-Quelto Com Mode", &value)) serialMuxComMode = (value & interfaceBit) == 0;
    else missing();
    win::RegCloseKey(key);
}
