#pragma once
// A transport without hardware for the tests, and the fixture every case of the
// library starts from. The dummy answers n/a for every operation a transport
// provides, except the worker hooks, which log what the wait loop asks of them
// and behave as the test sets them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "error_codes.h"
#include "interface_table.h"
#include "norvik_device.h"
#include "platform/win/events.h"
#include "platform/win/time_source.h"

class DummyTransport : public CNorvikDevice {
public:
    enum class StartHook {
        SignalTransfer,     // completes at once: sets the transfer event
        BlockUntilQuit,     // a long pause that a stop ends
        BlockIgnoringQuit,  // hangs until the test releases it
    };
    enum class Connection { Connected, Lost, LostForAccess };

    ~DummyTransport() override {
        EndWorker();
        win::CloseHandle(releaseHook);
        win::CloseHandle(hookEntered);
    }

    // Releases a held hook and joins the worker. A derived test device calls
    // it in its own destructor, so that the worker never runs a hook of an
    // object that is half destroyed.
    void EndWorker() {
        win::SetEvent(releaseHook);
        StopWorkerThread();
    }

    // Set by the test while the worker waits (or before it starts).
    StartHook startHook = StartHook::SignalTransfer;
    bool transferResult = true;
    bool acquisitionOk = true;
    uint8_t requestedChannelEvents = 0;
    Connection connection = Connection::Connected;
    DeviceErrorRecord connectionError{};
    // Set by a blocking start hook once it runs; releases BlockIgnoringQuit.
    win::HANDLE hookEntered = win::CreateEvent(true, false);
    win::HANDLE releaseHook = win::CreateEvent(true, false);

    void MarkOpen(bool open, bool initialized) {
        isOpen = open;
        isInitialized = initialized;
    }
    bool Open(int id, int, int, int, int, const char*) override {
        interfaceId = id;
        isOpen = 1;
        interfaceActive = 1;
        return true;
    }
    bool InitializeOperationElectronics(int) override {
        isInitialized = StartWorkerThread();
        return isInitialized;
    }
    bool Close() override {
        if (!StopWorkerThread()) return false;
        MarkOpen(false, false);
        return true;
    }
    bool CheckConnection(bool forAccess) override {
        if (connection == Connection::Connected || (connection == Connection::LostForAccess && !forAccess))
            return true;
        return SetError(connectionError.level, connectionError.code, connectionError.info);
    }
    bool IsAcquisitionOk() override { return acquisitionOk; }

    // The caller's side of the hand-over.
    void Start() {
        win::ResetEvent(acquisitionDoneEvent);
        win::SetEvent(startEvent);
    }
    bool Reconfigure(uint8_t count) {
        requestedChannelEvents = count;
        win::SetEvent(reconfigureEvent);
        const win::HANDLE answer[] = {reconfigureDoneEvent, ThreadEndedEvent()};
        const bool done = win::WaitForMultipleObjects(2, answer, false, win::INFINITE) == win::WAIT_OBJECT_0;
        win::ResetEvent(reconfigureDoneEvent);
        return done;
    }
    void SignalChannel(int k) { win::SetEvent(channelEvents[k]); }
    // Closes a handle the loop waits on, so that its next wait fails.
    void BreakWait() { win::CloseHandle(reconfigureEvent); }
    using CNorvikDevice::StartWorkerThread;
    using CNorvikDevice::StopWorkerThread;

    uint8_t ChannelEventCount() const { return channelEventCount; }
    uint8_t CreatedChannelEventCount() const { return createdChannelEventCount; }
    win::HANDLE ChannelEventHandle(int k) const { return channelEvents[k]; }
    win::HANDLE WaitHandle(int i) const { return waitHandles[i]; }
    bool lastReconfigureResult = false;

    // What the worker hooks were asked, in order.
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> g(logLock_);
        return log_;
    }
    void ClearLog() {
        std::lock_guard<std::mutex> g(logLock_);
        log_.clear();
    }
    // Blocks until the log holds at least n entries.
    void WaitForLog(size_t n) {
        std::unique_lock<std::mutex> g(logLock_);
        logged_.wait(g, [&] { return log_.size() >= n; });
    }

    // Worker hooks.
    bool OnStartAcquisition() override {
        Note("start");
        switch (startHook) {
            case StartHook::SignalTransfer: return win::SetEvent(transferEvent);
            case StartHook::BlockUntilQuit:
                win::SetEvent(hookEntered);
                return PauseUnlessQuit(3'600'000);
            case StartHook::BlockIgnoringQuit:
                win::SetEvent(hookEntered);
                return win::WaitForSingleObject(releaseHook, win::INFINITE) == win::WAIT_OBJECT_0;
        }
        return false;
    }
    bool OnTransferComplete() override {
        Note("transfer");
        return transferResult;
    }
    bool OnReconfigure() override {
        lastReconfigureResult = CNorvikDevice::OnReconfigure();
        return lastReconfigureResult;
    }
    bool ArmChannelEvent(int channel) override {
        Note("arm " + std::to_string(channel));
        // Arming queues a fresh wait: the event is clear again.
        return win::ResetEvent(channelEvents[channel]);
    }
    bool OnChannelEvent(int channel) override {
        Note("event " + std::to_string(channel));
        return true;
    }
    bool GetChannelEventCount(uint8_t* count) override {
        Note("count");
        *count = requestedChannelEvents;
        return true;
    }
    bool CancelPendingIo() override {
        Note("cancel");
        return true;
    }

    // Everything else a transport provides.
    bool ApplySensorWorkMode(int, int) override { return NotAvailable(); }
    bool IsDataReadEnabled() override { return NotAvailable(); }
    bool DeInitializeOperationElectronics() override { return NotAvailable(); }
    bool EnableWarnings(int) override { return NotAvailable(); }
    bool IsWarningSupported(int) override { return NotAvailable(); }
    bool GetHardwareInfo(uint16_t*) override { return NotAvailable(); }
    bool ResizeTransferBuffer(int, bool) override { return NotAvailable(); }
    bool ApplyWorkMode(int, bool) override { return NotAvailable(); }
    bool ReadSpectra(int) override { return NotAvailable(); }
    bool GetIntegrationCounterMax(int*) override { return NotAvailable(); }
    bool GetIntegrationCounterMin(int*) override { return NotAvailable(); }
    bool IsWorkModeSupported(int, int) override { return NotAvailable(); }
    bool ReservedQuery82() override { return NotAvailable(); }
    bool ReservedQuery83() override { return NotAvailable(); }
    bool HasDeviceTimeStamps() override { return NotAvailable(); }
    bool ParaSetKrestaTriggerPositions(int, int, int) override { return NotAvailable(); }
    bool ParaGetKrestaUnitStatus(void*) override { return NotAvailable(); }
    bool IsDigInputAvailable(uint8_t*) override { return NotAvailable(); }
    bool IsDigOutputAvailable(uint8_t*) override { return NotAvailable(); }
    bool WriteParameters(bool) override { return NotAvailable(); }
    bool Reserved108(int, int, int) override { return NotAvailable(); }
    bool IOSetDigOutputs(int, int) override { return NotAvailable(); }
    bool ParaSetInputLatchMode(int, int) override { return NotAvailable(); }
    bool Reserved112(int) override { return NotAvailable(); }
    bool ParaSetInputSource(int) override { return NotAvailable(); }
    bool ParaGetInputSource(int*) override { return NotAvailable(); }
    bool IOGetDigInputs(int*, int) override { return NotAvailable(); }
    bool IOGetDigInput(int, uint8_t*) override { return NotAvailable(); }
    bool I2C_Probe(int) override { return NotAvailable(); }
    bool I2C_Read(int, int, int, int, uint8_t*) override { return NotAvailable(); }
    bool I2C_Write(int, int, int, int, const uint8_t*) override { return NotAvailable(); }
    bool I2C_GetTemperature(QuorrelI2CTemperatures*, int, int) override { return NotAvailable(); }
    bool I2C_SHT21_GetTH(float*, float*, int) override { return NotAvailable(); }
    bool ReadDeviceIdBlock(uint8_t*, int, int) override { return NotAvailable(); }
    bool WriteDeviceIdBlock(const uint8_t*, int, int) override { return NotAvailable(); }
    bool AcquireDemoScan() override { return NotAvailable(); }
    bool IsScanBufferActive() override { return NotAvailable(); }
    bool ParaGetPLDVersion(int, int*) override { return NotAvailable(); }
    bool ParaGetModelNo(int, int*) override { return NotAvailable(); }
    bool ApplyLinearization(bool) override { return NotAvailable(); }

private:
    void Note(std::string what) {
        {
            std::lock_guard<std::mutex> g(logLock_);
            log_.push_back(std::move(what));
        }
        logged_.notify_all();
    }

    std::mutex logLock_;
    std::condition_variable logged_;
    std::vector<std::string> log_;
};

// Level, code and info of a device error record, for comparisons.
struct ErrorTriple {
    int32_t level, code, info;
    friend bool operator==(const ErrorTriple&, const ErrorTriple&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const ErrorTriple& t) {
    return out << "{" << t.level << ", " << t.code << ", " << t.info << "}";
}
inline ErrorTriple TripleOf(const DeviceErrorRecord& r) { return {r.level, r.code, r.info}; }

// Every case starts from the loaded library on a clock a hundred times faster
// than real time, and leaves it so.
class QuorrelTest : public ::testing::Test {
protected:
    void SetUp() override { InterfaceTable().ResetForTesting(); }
    void TearDown() override { InterfaceTable().ResetForTesting(); }

    win::FastTimeSource clock{100};
};
