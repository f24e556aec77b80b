#pragma once
// One interface box: its two request channels (command and stream), time-outs,
// completion, the stored arguments the encoders read and the replies store.
//
// Lock order, kept everywhere: scan buffer mutex -> FIFO mutex -> device lock ->
// time-out manager lock. The ring lock and a receive buffer's mutex (only ever
// try-locked) are taken with nothing but the FIFO mutex above them. Code that
// holds the device lock never waits for the scan buffer or the FIFO; it leaves
// the device lock first.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "linqo/linqo.h"
#include "scan_data.h"

namespace linqo {

class LinqoCommManager;
class LinqoConnection;
class CLinqoTimeoutManager;

enum LinqoOp : uint32_t {
    kOpConnect = 0,
    kOpEmpty = 1,
    kOpDeviceInfo = 2,
    kOpI2C = 3,
    kOpConfigure = 4,
    kOpStop = 5,
    kOpScanData = 6,
    kOpInputMode = 8,
    kOpDigitalOutputs = 9,
    kOpDigitalInputs = 10,
    kOpStreamStart = 11,
    kOpStreamStop = 12,
    kOpClockSet = 13,
    kOpModeCommand = 14,
    kOpCoefficients = 15,
    kOpChannelData3 = 16,
    kOpChannelSelect = 17,
    kOpChannelValues = 18,
    kOpChannelData4 = 19,
    kOpBlockBegin = 20,
    kOpBlockData = 21,
    kOpBlockEnd = 22,
    kOpBlockCancel = 23,
    kOpUnitTrigger = 24,
    kOpUnitStatus = 25,
};

enum class LinqoRequestState : int { Idle = 0, Sent = 1, ReplyHandled = 2, Done = 3, Aborted = 4 };

// A manual-reset event. All events share one process-wide condition, which is
// enough for the few waiters a device has.
class ManualEvent {
public:
    void Set();
    void Reset();
    bool IsSet();
    // Waits until a or b is set.
    static void WaitEither(ManualEvent& a, ManualEvent& b);

private:
    bool set_ = false;
};

// An auto-reset event: one signal serves one wait.
class AutoEvent {
public:
    void Set();
    void Reset();
    // True when signalled within ms (0: only tests); consumes the signal.
    bool Wait(uint32_t ms);

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool set_ = false;
};

// Milliseconds the box gets for its hello and the first reply together, on top of
// the default time-out; and the allowance of a reply handler. Tests shorten them.
struct LinqoTimings {
    static uint32_t connectAllowanceMs;
    static uint32_t replyAllowanceMs;
};

struct LinqoRequestChannel {
    LinqoRequestState state = LinqoRequestState::Idle;
    uint32_t currentOp = 0;
    std::deque<uint32_t> queue;
    ManualEvent done;
    ManualEvent aborted;
    int timerSlot = -1;
    uint32_t armedMs = 0;
    // Raised each time the channel's timer is armed: an expiry carrying an older
    // value belongs to an earlier request and is ignored.
    uint32_t armSequence = 0;
};

struct TimeoutContext {
    int channel;  // 0 command, 1 stream
    class LinqoBoxDevice* device;
};

bool IsStreamingMode(uint16_t workMode);
bool IsExternallyTimedMode(uint16_t workMode);

class LinqoBoxDevice final : public CLinqoDevice {
public:
    LinqoBoxDevice(LinqoCommManager* manager, CLinqoTimeoutManager* timeouts, uint32_t defaultTimeoutMs);
    ~LinqoBoxDevice();

    // --- the 44 operations ---
    int32_t GetLastError() override;
    uint16_t GetErrorDetail1() override;
    uint16_t GetErrorDetail2() override;
    uint32_t GetErrorDetail3() override;
    bool Reserved4() override { return false; }
    bool IsConnected() override;
    bool WaitForCompletion() override;
    bool IsBusy() override;
    bool IsCompleted() override;
    bool IsAborted() override;
    bool RequestDeviceInfo() override;
    bool RequestI2CTransfer(LinqoI2CRequest* request) override;
    bool SendConfiguration(LinqoScanConfiguration* config) override;
    bool StopDevice() override;
    bool ReadScanDefault() override { return ReadScan(false); }
    bool SetInputMode(LinqoInputModeRecord* mode) override;
    bool SetDigitalOutputs(uint16_t first, uint16_t second) override;
    bool RequestDigitalInputs(uint16_t mask) override;
    bool GetHelloStatus(LinqoHelloStatus* status) override;
    bool GetDeviceInfo(LinqoDeviceInfo* info) override;
    bool GetI2CData(LinqoI2CRequest* request, bool withHeader) override;
    bool GetScanBufferInfo(LinqoScanBufferInfo* info) override;
    LinqoScanInfo* GetScanInfoArray() override;
    void* GetPixelData() override;
    bool LockScanBuffer(bool lock) override;
    bool GetDigitalInputs(uint16_t* word2, uint16_t* word1) override;
    bool WaitForData(uint32_t milliseconds) override;
    bool SendModeCommand(uint16_t mode, uint32_t value) override;
    bool GetClockSetTime(win::SYSTEMTIME* utc, LinqoFileTime* fileTime) override;
    bool BeginBlockTransfer(LinqoBlockBegin* begin) override;
    bool EndBlockTransfer() override;
    bool CancelBlockTransfer() override;
    bool SendBlock(LinqoBlock* block) override;
    bool ReadScan(bool streamed) override;
    bool SetProcessingFlag(int32_t kind, bool on) override;
    bool SendCoefficientSetup(LinqoCoefficientSetup* setup) override;
    bool SendChannelSetup(LinqoChannelSetup* setup) override;
    bool SendChannelBlocks(int16_t mask) override;
    bool RequestChannelData4(int16_t mask) override;
    bool RequestChannelData3(int16_t mask) override;
    bool SupportsRecordStream() override;
    bool SetUnitTriggerPositions(LinqoUnitTriggerPositions* positions) override;
    bool RequestUnitStatus() override;
    bool GetUnitStatus(LinqoUnitStatus* status) override;

    // --- used by the manager, the pools and the socket layer ---
    bool Initialise();
    bool BeginReply(uint32_t op);
    void CompleteRequest(uint32_t op, int32_t result);
    void CompleteRequestWithDetails(uint32_t op, int32_t result, uint16_t d1, uint16_t d2, uint32_t d3);
    // Ends the command channel's request as a rejected frame (0x10007).
    void RejectFrame(uint16_t d1, uint16_t d2, uint32_t d3);
    void OnConnectionLost();
    void PrepareRelease();
    static void OnTimerExpired(void* context, uint32_t token, uint32_t unused);
    void AttachConnection(std::shared_ptr<LinqoConnection> connection);
    std::shared_ptr<LinqoConnection> DetachConnection();
    std::shared_ptr<LinqoConnection> Connection();
    bool SendNextOp(bool stream);
    void ResetChannel(bool stream);
    // Replies name their command code and nothing else that ties them to a request.
    // A request that timed out before its reply came leaves one reply of its code
    // owed on the connection; the next reply of that code is taken for the late one
    // and dropped, so a reply never completes a request sent after the one it
    // answers. The later request then gets its own reply or times out. True when the
    // reply is such a late one. A new connection owes nothing.
    bool DiscardLateReply(uint16_t command);

    // Scan data (handlers and operations).
    int32_t ApplyScanSetup(bool enable, uint8_t readoutMode);
    ParseOutcome ParseScanReply(const uint8_t* records, uint8_t readoutMode, uint16_t count,
                                uint32_t recordSize, uint8_t recordFormat);
    int32_t OnStreamScanData(uint32_t sequence, const uint8_t* records, uint8_t readoutMode, uint16_t count,
                             uint32_t recordSize, uint8_t recordFormat, uint16_t* statusOut,
                             uint16_t* detailOut);
    void RecordStreamError(uint32_t sequence, int32_t status, uint16_t detail1, uint16_t detail2);
    bool ReadStreamedScan(bool streamed);
    bool AllocateStreamBuffers();
    void FreeStreamBuffers();
    bool QueueStreamRestart();
    ScanParseSetup ParseSetup();
    uint64_t FrameBytes();
    uint32_t ScanTimeMs();
    uint16_t ExpectedRecords() { return recordsPerReply; }

    // --- state; the pools read and write it under the device lock ---
    std::recursive_mutex lock;
    LinqoRequestChannel command;
    LinqoRequestChannel stream;
    std::mutex ringLock;
    AutoEvent dataEvent;
    uint32_t defaultTimeoutMs;
    int32_t streamResult = 0;
    int32_t commandResult = 0;
    uint16_t detail1 = 0;
    uint16_t detail2 = 0;
    uint32_t detail3 = 0;
    uint32_t lastStreamSequence = 0;
    uint16_t modeCommandMode = 0;
    uint32_t modeCommandValue = 0;
    uint32_t configCheckWord = 0;
    LinqoCommManager* manager;
    CLinqoTimeoutManager* timeouts;
    std::shared_ptr<LinqoConnection> connection;
    std::mutex clockLock;
    win::SYSTEMTIME clockSetTime{};
    LinqoFileTime clockSetFileTime{};
    LinqoHelloStatus hello{};
    LinqoDeviceInfo info{};
    // I2C: the first 8 bytes of the caller's request and the device's data buffer.
    uint8_t i2cHeader[8] = {};
    std::vector<uint8_t> i2cData;
    // Stream and scan flags.
    bool streamRunning = false;
    bool streamStartPending = false;
    bool streamStopPending = false;
    bool restartRequested = false;
    bool scanConfigured = false;
    bool configApplied = false;
    std::unique_ptr<LinqoScanConfiguration> config;
    std::unique_ptr<LinqoScanConfiguration> appliedConfig;
    // Derived scan parameters.
    uint8_t readoutMode = 0;
    uint8_t dataFormat = 0;
    uint8_t sideBySide = 0;
    uint16_t bufferScans = 0;
    uint16_t recordsPerReply = 0;
    uint32_t sensorPixels = 0;
    uint32_t valuesPerScan = 0;
    uint32_t scanTime = 0;
    uint16_t unreadBefore = 0;
    int32_t lostReported = 0;
    uint16_t lastCounter = 0xFFFF;
    uint16_t processingFlags = 0;
    uint32_t scanFlags = 0;
    uint16_t requestFlags = 0;
    uint16_t sensorFamily = 0;
    // Digital I/O and channel operations.
    LinqoInputModeRecord inputMode{};
    uint16_t outputs[2] = {};
    uint16_t inputs[2] = {};
    uint16_t channelMask = 0;
    // Owned request records.
    std::unique_ptr<LinqoCoefficientSetup> coefficients;
    struct ChannelValues {
        uint8_t entryByte = 0;
        std::vector<uint32_t> values;
    };
    bool haveChannelSetup = false;
    uint16_t channelSetupCount = 0;
    ChannelValues channelSetup[8];
    std::unique_ptr<LinqoUnitTriggerPositions> unitTrigger;
    std::unique_ptr<LinqoUnitStatus> unitStatus;
    // Scan buffer, FIFO and receive ring.
    LinqoScanBuffer scanBuffer;
    std::atomic<bool> callerHoldsScanBuffer{false};
    LinqoSpectraFifo fifo;
    std::unique_ptr<LinqoScanBuffer> ring[4];
    uint32_t ringIndex = 0;
    // Block-transfer session.
    bool blockOpen = false;
    uint8_t blockSession = 0;
    LinqoBlockBegin blockBegin{};
    uint8_t blockHeader[8] = {};
    std::vector<uint8_t> blockData;
    TimeoutContext contexts[2];

private:
    // Late replies owed, by command code.
    std::map<uint16_t, uint32_t> lateReplies_;

    LinqoRequestChannel& Channel(bool s) { return s ? stream : command; }
    bool SendOp(uint32_t op, bool stream);
    void ArmTimeout(uint32_t extraMs, bool stream);
    void ExpireChannel(bool stream, uint32_t token);
    void Complete(uint32_t op, int32_t result, bool withDetails, uint16_t d1, uint16_t d2, uint32_t d3);
    void Fail(int32_t code) { commandResult = code; }
    // Busy and connection checks, then the channel reset; false with the code set.
    bool CommonChecks();
    bool Issue(uint32_t op, uint32_t extraMs = 0);
    bool ChannelMaskOp(int16_t mask, uint32_t op);
    bool RecordStreamLocked();
    int32_t ValidateConfiguration(const LinqoScanConfiguration& c);
    void DeriveScanParameters();
    void RebuildStreamRequestFlags();
    int32_t TakeFromFifo(bool streamed, uint16_t* status, uint16_t* detail);
    bool BlockChecks();
};

}  // namespace linqo
