#pragma once
// Client of the Ethernet interface box: the comm manager and the box devices it
// creates. The acquisition library reaches everything through these virtual
// operations (slot order is fixed) and the two exports below.
#include <cstdint>

#include "linqo/linqo_types.h"
#include "platform/win/time.h"

// Windows file time: 100 ns units since 1601-01-01 (UTC).
struct LinqoFileTime {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

// A device runs one command request at a time. The box's replies name only their
// command, nothing that ties them to a request: after a request times out, the
// next reply of its command is taken for its late reply and dropped, so a later
// request of that command gets its own reply or times out, never the earlier
// request's data. A connection whose hello fails is closed.
class CLinqoDevice {
public:
    virtual int32_t GetLastError() = 0;                      // 0
    virtual uint16_t GetErrorDetail1() = 0;                  // 1
    virtual uint16_t GetErrorDetail2() = 0;                  // 2
    virtual uint32_t GetErrorDetail3() = 0;                  // 3
    virtual bool Reserved4() = 0;                            // 4
    virtual bool IsConnected() = 0;                          // 5
    virtual bool WaitForCompletion() = 0;                    // 6
    virtual bool IsBusy() = 0;                               // 7
    virtual bool IsCompleted() = 0;                          // 8
    virtual bool IsAborted() = 0;                            // 9
    virtual bool RequestDeviceInfo() = 0;                    // 10
    virtual bool RequestI2CTransfer(LinqoI2CRequest* request) = 0;          // 11
    virtual bool SendConfiguration(LinqoScanConfiguration* config) = 0;     // 12
    virtual bool StopDevice() = 0;                           // 13
    virtual bool ReadScanDefault() = 0;                      // 14
    virtual bool SetInputMode(LinqoInputModeRecord* mode) = 0;              // 15
    virtual bool SetDigitalOutputs(uint16_t first, uint16_t second) = 0;   // 16
    virtual bool RequestDigitalInputs(uint16_t mask) = 0;    // 17
    virtual bool GetHelloStatus(LinqoHelloStatus* status) = 0;             // 18
    virtual bool GetDeviceInfo(LinqoDeviceInfo* info) = 0;  // 19
    virtual bool GetI2CData(LinqoI2CRequest* request, bool withHeader) = 0;  // 20
    virtual bool GetScanBufferInfo(LinqoScanBufferInfo* info) = 0;         // 21
    virtual LinqoScanInfo* GetScanInfoArray() = 0;           // 22
    virtual void* GetPixelData() = 0;                        // 23
    virtual bool LockScanBuffer(bool lock) = 0;              // 24
    virtual bool GetDigitalInputs(uint16_t* word2, uint16_t* word1) = 0;  // 25
    virtual bool WaitForData(uint32_t milliseconds) = 0;     // 26
    virtual bool SendModeCommand(uint16_t mode, uint32_t value) = 0;       // 27
    virtual bool GetClockSetTime(win::SYSTEMTIME* utc, LinqoFileTime* fileTime) = 0;  // 28
    virtual bool BeginBlockTransfer(LinqoBlockBegin* begin) = 0;           // 29
    virtual bool EndBlockTransfer() = 0;                     // 30
    virtual bool CancelBlockTransfer() = 0;                  // 31
    virtual bool SendBlock(LinqoBlock* block) = 0;           // 32
    virtual bool ReadScan(bool streamed) = 0;                // 33
    virtual bool SetProcessingFlag(int32_t kind, bool on) = 0;             // 34
    virtual bool SendCoefficientSetup(LinqoCoefficientSetup* setup) = 0;   // 35
    virtual bool SendChannelSetup(LinqoChannelSetup* setup) = 0;           // 36
    virtual bool SendChannelBlocks(int16_t mask) = 0;        // 37
    virtual bool RequestChannelData4(int16_t mask) = 0;      // 38
    virtual bool RequestChannelData3(int16_t mask) = 0;      // 39
    virtual bool SupportsRecordStream() = 0;                 // 40
    virtual bool SetUnitTriggerPositions(LinqoUnitTriggerPositions* positions) = 0;  // 41
    virtual bool RequestUnitStatus() = 0;                    // 42
    virtual bool GetUnitStatus(LinqoUnitStatus* status) = 0;  // 43

protected:
    CLinqoDevice() = default;
    ~CLinqoDevice() = default;  // devices are destroyed by CLinqoCommManager::ReleaseDevice
};

class CLinqoCommManager {
public:
    virtual uint32_t GetVersion() = 0;
    virtual int GetLastError() = 0;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual CLinqoDevice* CreateDevice(uint32_t ipv4HostOrder, uint16_t port) = 0;
    virtual bool ReleaseDevice(CLinqoDevice* device) = 0;
    virtual void SetDefaultTimeout(uint32_t milliseconds) = 0;
    virtual ~CLinqoCommManager() = default;
};

extern "C" {
// Ordinal 1: a closed manager (default time-out 5000 ms), or null without memory.
LINQO_API CLinqoCommManager* Linqo_CreateCommManager();
// Ordinal 2: closes the manager when open and frees it; null is ignored.
LINQO_API void Linqo_DeleteCommManager(CLinqoCommManager* manager);

// The export ordinals, by name, since the shared library has none.
struct LinqoOrdinalEntry {
    uint32_t ordinal;
    const char* name;
    void* entry;
};
LINQO_API extern const LinqoOrdinalEntry Linqo_OrdinalTable[];
LINQO_API extern const uint32_t Linqo_OrdinalCount;
}
