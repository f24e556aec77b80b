/*
 * Request is the common path of the queued operations. It appends the operation's name to calls
 * and then succeeds, or, when refuseNext is set, clears that flag and stores refusalCode in
 * refusal_. GetLastError reports refusal_ ahead of the current outcome's result. WaitForCompletion
 * clears refusal_ and moves the next outcome into current, so a case pairs each request with the
 * outcome its wait takes. Reads of results, such as the hello status, device info, I2C data and
 * scan buffer description, bypass Request and cannot be refused.
 */
#pragma once
// A box device of the Linqo client whose answers a case scripts: every request
// is queued at once (unless the case refuses it) and each wait takes the next
// scripted outcome, by default a completion with result 0. Its I2C bus serves
// the simulated electronics' three board images, its scan buffer whatever
// description, per-scan information and pixel data the case puts there. A
// manager hands it out, so that a box device opens on it as on a real box.
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "eeprom_image.h"
#include "linqo/linqo.h"
#include "linqo_device.h"
#include "simulator_device.h"

class ScriptedBox : public CLinqoDevice {
public:
    // After the wait that took this outcome, GetLastError and GetErrorDetail1..3 return its result
    // and details, IsCompleted reports completed, and WaitForCompletion returns waited.
    struct Outcome {
        int32_t result = 0;
        uint16_t detail1 = 0, detail2 = 0;
        uint32_t detail3 = 0;
        bool completed = true;
        bool waited = true;
    };

    // images.Build runs here, so the bus can serve the board images from the first I2C read on.
    ScriptedBox() {
        info.size = sizeof info;
        info.infoValid = 1;
        info.modelNumber = 1;
        info.firmwareVersion = 200;
        info.pldVersion = 3;
        hello = {6, 1, 0};
        images.Build();
    }
    ~ScriptedBox() = default;

    // --- what the case sets ---
    std::deque<Outcome> outcomes;  // taken one per wait
    // The outcome of the most recent wait; before any wait it is the default, with result 0 and
    // completed.
    Outcome current;
    bool refuseNext = false;       // the next request is not queued
    // Stored in refusal_ and reported by GetLastError until the next wait or successful request
    // clears it.
    int32_t refusalCode = LinqoErrBusy;
    bool recordStream = false;
    bool waitForDataResult = true;
    LinqoHelloStatus hello{};
    LinqoDeviceInfo info{};
    LinqoScanBufferInfo description{};
    std::vector<uint8_t> pixels;
    std::vector<LinqoScanInfo> entries;
    LinqoFileTime clockSet{0x11112222u, 0x01D00000u};

    // --- what the case reads ---
    std::vector<std::string> calls;
    std::vector<LinqoScanConfiguration> sentConfigurations;
    std::vector<uint16_t> outputWrites;  // first, second
    std::vector<uint16_t> sentSensorModes;
    std::vector<uint32_t> waitForDataTimes;
    bool lockHeld = false;
    // The net balance of locks, +1 per lock and -1 per unlock, so it is back at 0 once every lock
    // has been released.
    int lockCount = 0;

    // Counts exact matches only: "processing 3 on" and "processing 3 off" are different names.
    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& c : calls) n += c == name;
        return n;
    }

    // --- the operations ---
    int32_t GetLastError() override { return refusal_ ? refusal_ : current.result; }
    uint16_t GetErrorDetail1() override { return current.detail1; }
    uint16_t GetErrorDetail2() override { return current.detail2; }
    uint32_t GetErrorDetail3() override { return current.detail3; }
    bool Reserved4() override { return false; }
    bool IsConnected() override { return true; }
    bool WaitForCompletion() override {
        // Clearing refusal_ first stops a refusal from an earlier request from hiding the outcome
        // this wait takes.
        refusal_ = 0;
        if (!outcomes.empty()) {
            current = outcomes.front();
            outcomes.pop_front();
        } else {
            // An empty queue gives the default outcome, so an unscripted wait completes with
            // result 0.
            current = Outcome{};
        }
        return current.waited;
    }
    bool IsBusy() override { return false; }
    bool IsCompleted() override { return current.completed; }
    bool IsAborted() override { return false; }
    bool RequestDeviceInfo() override { return Request("info"); }
    bool RequestI2CTransfer(LinqoI2CRequest* r) override {
        if (!Request("i2c")) return false;
        // The first eight bytes of the request are kept as the header that GetI2CData later reads
        // address and length from; a refused request leaves the previous header in place.
        std::memcpy(i2cHeader_, r, 8);
        // Only transferMode 0x81 with a data buffer copies length bytes into written.
        if (r->transferMode == 0x81 && r->data) written.assign(r->data, r->data + r->length);
        return true;
    }
    bool SendConfiguration(LinqoScanConfiguration* c) override {
        if (!Request("configure")) return false;
        LinqoScanConfiguration copy{};
        // Copies 64 bytes for kind 2 and 52 for any other kind; the bytes past that stay zero in
        // the stored copy.
        std::memcpy(&copy, c, c->kind == 2 ? 64 : 52);
        sentConfigurations.push_back(copy);
        sentSensorModes.push_back(c->sensorWorkMode);
        return true;
    }
    bool StopDevice() override { return Request("stop"); }
    bool ReadScanDefault() override { return Request("scan"); }
    bool SetInputMode(LinqoInputModeRecord* m) override {
        // The record is stored before Request, so it is kept even when the request is refused.
        // SendCoefficientSetup, SetUnitTriggerPositions and SendModeCommand do the same, while
        // SetDigitalOutputs and SendConfiguration store only after success.
        inputMode = *m;
        return Request("input mode");
    }
    bool SetDigitalOutputs(uint16_t first, uint16_t second) override {
        if (!Request("outputs")) return false;
        outputWrites.push_back(first);
        outputWrites.push_back(second);
        return true;
    }
    bool RequestDigitalInputs(uint16_t) override { return Request("inputs"); }
    bool GetHelloStatus(LinqoHelloStatus* out) override {
        // Only the first six bytes of hello are copied.
        std::memcpy(out, &hello, 6);
        return true;
    }
    bool GetDeviceInfo(LinqoDeviceInfo* out) override {
        *out = info;
        return true;
    }
    bool GetI2CData(LinqoI2CRequest* r, bool) override {
        const uint8_t address = i2cHeader_[3];
        // The length is little-endian in header bytes 6 and 7, so bytes 0x00 and 0x01 give 256.
        const uint16_t length = static_cast<uint16_t>(i2cHeader_[6] | i2cHeader_[7] << 8);
        // Fails before reading any image when there is no buffer or the buffer is smaller than the
        // requested length.
        if (!r->data || r->capacity < length) return false;
        uint8_t image[quorrel::kImageSize];
        // A length beyond one image, or an address images.Read cannot serve, also fails; otherwise
        // the image's first length bytes go to the caller.
        if (length > sizeof image || !images.Read(address, image)) return false;
        std::memcpy(r->data, image, length);
        return true;
    }
    bool GetScanBufferInfo(LinqoScanBufferInfo* out) override {
        // Logged directly rather than through Request, so it counts in calls but refuseNext does
        // not touch it.
        calls.push_back("description");
        const uint16_t room = out->size;
        // The caller's size field chooses the copy: 36 bytes when it offers at least 36, else 24.
        // Afterwards size is set back to the caller's value rather than the description's.
        std::memcpy(out, &description, room >= 36 ? 36 : 24);
        out->size = room;
        return true;
    }
    // Both buffers answer null while the case has put nothing in them.
    LinqoScanInfo* GetScanInfoArray() override { return entries.empty() ? nullptr : entries.data(); }
    void* GetPixelData() override { return pixels.empty() ? nullptr : pixels.data(); }
    bool LockScanBuffer(bool lock) override {
        lockHeld = lock;
        lockCount += lock ? 1 : -1;
        return true;
    }
    bool GetDigitalInputs(uint16_t* word2, uint16_t* word1) override {
        *word2 = digitalInputs;
        // word2 always receives the value; word1 receives it only when it is given.
        if (word1) *word1 = digitalInputs;
        return true;
    }
    bool WaitForData(uint32_t ms) override {
        // Each call's timeout is recorded, and the answer is waitForDataResult, whatever the
        // outcome queue holds.
        waitForDataTimes.push_back(ms);
        return waitForDataResult;
    }
    bool SendModeCommand(uint16_t, uint32_t value) override {
        modeValues.push_back(value);
        return Request("mode");
    }
    bool GetClockSetTime(win::SYSTEMTIME*, LinqoFileTime* t) override {
        if (t) *t = clockSet;
        return true;
    }
    bool BeginBlockTransfer(LinqoBlockBegin*) override { return Request("block begin"); }
    bool EndBlockTransfer() override { return Request("block end"); }
    bool CancelBlockTransfer() override { return Request("block cancel"); }
    bool SendBlock(LinqoBlock*) override { return Request("block"); }
    // A true argument is named "streamed dark scan" and false "streamed scan".
    bool ReadScan(bool streamed) override { return Request(streamed ? "streamed dark scan" : "streamed scan"); }
    bool SetProcessingFlag(int32_t kind, bool on) override {
        // Kind 3 switched on, for example, is logged as "processing 3 on".
        return Request("processing " + std::to_string(kind) + (on ? " on" : " off"));
    }
    bool SendCoefficientSetup(LinqoCoefficientSetup* s) override {
        coefficients = *s;
        return Request("coefficients");
    }
    bool SendChannelSetup(LinqoChannelSetup*) override { return Request("channel setup"); }
    bool SendChannelBlocks(int16_t mask) override { return Request("channel blocks " + std::to_string(mask)); }
    bool RequestChannelData4(int16_t) override { return Request("channel data 4"); }
    bool RequestChannelData3(int16_t) override { return Request("channel data 3"); }
    bool SupportsRecordStream() override { return recordStream; }
    bool SetUnitTriggerPositions(LinqoUnitTriggerPositions* p) override {
        triggerPositions = *p;
        return Request("trigger positions");
    }
    bool RequestUnitStatus() override { return Request("unit status"); }
    bool GetUnitStatus(LinqoUnitStatus* out) override {
        *out = unitStatus;
        return true;
    }

    // Further inputs and outputs.
    LinqoInputModeRecord inputMode{};
    uint16_t digitalInputs = 5;
    std::vector<uint32_t> modeValues;
    std::vector<uint8_t> written;
    LinqoCoefficientSetup coefficients{};
    LinqoUnitTriggerPositions triggerPositions{};
    LinqoUnitStatus unitStatus{20, 0, 21.5f, {1, 2, 3, 4, 5}, 0};

private:
    // The simulated electronics' images, for the box's bus.
    struct Images : CSimulatorDevice {
        // Read depends on these images being built first, which the ScriptedBox constructor does.
        void Build() { BuildSimulatedImages(); }
        bool Read(uint8_t address, uint8_t* out) {
            // Reads one whole image, from offset 0, in kEepromReadMode.
            return I2C_Read(address, quorrel::kEepromReadMode, 0, quorrel::kImageSize, out);
        }
    } images;

    bool Request(const std::string& name) {
        calls.push_back(name);
        if (refuseNext) {
            refuseNext = false;
            refusal_ = refusalCode;
            return false;
        }
        refusal_ = 0;
        return true;
    }

    // Nonzero after a refused request, until the next wait or successful request clears it.
    int32_t refusal_ = 0;
    uint8_t i2cHeader_[8] = {};
};

class ScriptedManager : public CLinqoCommManager {
public:
    explicit ScriptedManager(ScriptedBox* box) : box_(box) {}
    uint32_t GetVersion() override { return 0x01000000; }
    int GetLastError() override { return 0; }
    bool Open() override { return true; }
    bool Close() override { return true; }
    // Records the address and port of every call; a zero address gives nullptr instead of the box.
    CLinqoDevice* CreateDevice(uint32_t address, uint16_t port) override {
        createdAt = address;
        createdPort = port;
        return address ? box_ : nullptr;
    }
    bool ReleaseDevice(CLinqoDevice* device) override {
        // Counts only releases of the box itself.
        released += device == box_;
        return true;
    }
    void SetDefaultTimeout(uint32_t) override {}

    uint32_t createdAt = 0;
    uint16_t createdPort = 1;
    int released = 0;

private:
    ScriptedBox* box_;
};

// The box device with its inner state open to the cases.
class TestBox : public CLinqo {
public:
    // This body runs before CLinqo's own destructor, so the worker thread is stopped before the
    // base part and its exposed members are destroyed.
    ~TestBox() override { StopWorkerThread(); }
    using CLinqo::acquisitionDoneEvent;
    using CLinqo::averages;
    using CLinqo::boxDarkFlag;
    using CLinqo::config;
    using CLinqo::configuration;
    using CLinqo::darkFirstPixelOn;
    using CLinqo::demoMode;
    using CLinqo::demoScanInfo;
    using CLinqo::interfaceId;
    using CLinqo::isInitialized;
    using CLinqo::muxControl;
    using CLinqo::outputs;
    using CLinqo::recordStream;
    using CLinqo::scanBufferInfo;
    using CLinqo::sensorWorkMode;
    using CLinqo::StopWorkerThread;
    using CLinqo::transferPixels;
    using CLinqo::warningsEnabled;
    using CLinqo::workMode;
};
