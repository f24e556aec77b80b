#pragma once
// Devices whose acquisitions follow a script: what the worker leaves in the
// error record, the pass count, whether the device may acquire beside others,
// a worker that dies at the start, a completion held until the test releases
// it, refused operations and the shutter set-up. The calls the core makes and
// the workers' completions go into one journal that the devices of a case
// share, in the order they happen ("3 start 1", "3 done", "3 read 1", ...).
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "test_devices.h"

class Journal {
  public:
    void Note(std::string entry) {
        {
            std::lock_guard<std::mutex> g(lock_);
            entries_.push_back(std::move(entry));
        }
        noted_.notify_all();
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> g(lock_);
        return entries_;
    }
    // The entries of one device, without its id.
    std::vector<std::string> Of(int id) {
        const std::string prefix = std::to_string(id) + " ";
        std::vector<std::string> of;
        for (const std::string& entry : Entries())
            if (entry.rfind(prefix, 0) == 0) of.push_back(entry.substr(prefix.size()));
        return of;
    }
    // Blocks until the entry has been noted.
    void WaitFor(const std::string& entry) {
        std::unique_lock<std::mutex> g(lock_);
        noted_.wait(g, [&] {
            for (const std::string& e : entries_)
                if (e == entry) return true;
            return false;
        });
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        entries_.clear();
    }

  private:
    std::mutex lock_;
    std::condition_variable noted_;
    std::vector<std::string> entries_;
};

class AcquisitionDevice : public DummyTransport {
  public:
    AcquisitionDevice(int id, Journal& journal) : id_(id), journal_(journal) {
        interfaceId = id;
        interfaceActive = 1;
        MarkOpen(true, true);
    }
    ~AcquisitionDevice() override {
        // The worker runs this class's hook: it ends before the class goes.
        win::SetEvent(release_);
        StopWorkerThread();
        win::CloseHandle(release_);
    }
    bool StartWorker() { return StartWorkerThread(); }

    // The script.
    int passCount = 1;
    bool concurrent = true;
    bool darkOnly = false;
    bool closedAtRest = false;
    bool holdCompletion = false;
    bool dieOnStart = false;
    ErrorTriple left{0, 0, 0};  // the error record the worker leaves
    // When given, what the worker leaves at the first, second, ... start instead.
    std::vector<ErrorTriple> leftByStart;
    int spectra = 0;
    int lost = 0;
    bool fillCounters = true;
    // Operations refused with the error given, by name.
    std::map<std::string, ErrorTriple> refusals;
    // True from a start until the worker is through with the acquisition.
    std::atomic<bool> busy{false};

    // Lets a held completion go.
    void Release() { win::SetEvent(release_); }

    bool GetParameterInt(int id, int* out, int reserved) override {
        if (id != 20) return DummyTransport::GetParameterInt(id, out, reserved);
        *out = passCount;
        return Answer("GetParameterInt", "passes");
    }
    bool SelectMuxChannel(int channel) override { return Answer("SelectMuxChannel", "mux " + std::to_string(channel)); }
    bool StartAcquisition(int light) override {
        if (!Answer("StartAcquisition", "start " + std::to_string(light))) return false;
        DeviceErrorRecord& record = *GetErrorRecord();
        record.level = record.code = record.info = 0;
        busy = true;
        win::ResetEvent(acquisitionDoneEvent);
        win::SetEvent(startEvent);
        return true;
    }
    bool FillTimeStamps(int channel, int sequenceIndex) override {
        return Answer("FillTimeStamps", "stamps " + std::to_string(channel) + " " + std::to_string(sequenceIndex));
    }
    bool ReadSpectra(int light) override { return Answer("ReadSpectra", "read " + std::to_string(light)); }
    bool GetScanCounters(int* a, int* b) override {
        if (fillCounters) {
            *a = spectra;
            *b = lost;
        }
        return Answer("GetScanCounters", "counters");
    }
    bool ResumeBurstMode() override { return Answer("ResumeBurstMode", "resume"); }
    bool SetShutter(bool open, bool settle, bool force, int delayMs) override {
        return Answer("SetShutter", std::string("shutter ") + (open ? "open" : "closed") + (settle ? " settle" : "") +
                                        (force ? " force" : "") + " " + std::to_string(delayMs));
    }
    bool IsShutterDarkOnly() override { return darkOnly; }
    bool IsShutterClosedAtRest() override { return closedAtRest; }
    bool IsConcurrentAcquisitionAllowed() override { return concurrent; }

    bool OnStartAcquisition() override {
        if (dieOnStart) {
            journal_.Note(std::to_string(id_) + " died");
            busy = false;
            win::SetEvent(quitEvent);
            return false;
        }
        if (holdCompletion) {
            const win::HANDLE events[] = {release_, quitEvent};
            win::WaitForMultipleObjects(2, events, false, win::INFINITE);
        }
        const size_t start = starts_++;
        const ErrorTriple result = start < leftByStart.size() ? leftByStart[start] : left;
        SetError(result.level, result.code, result.info);
        journal_.Note(std::to_string(id_) + " done");
        busy = false;
        return win::SetEvent(acquisitionDoneEvent);
    }

  private:
    bool Answer(const std::string& name, const std::string& entry) {
        journal_.Note(std::to_string(id_) + " " + entry);
        const auto refusal = refusals.find(name);
        if (refusal == refusals.end()) return true;
        return SetError(refusal->second.level, refusal->second.code, refusal->second.info);
    }

    const int id_;
    Journal& journal_;
    size_t starts_ = 0;  // counted on the worker thread
    win::HANDLE release_ = win::CreateEvent(false, false);
};

// Cases with such devices on the table.
class AcquisitionTest : public QuorrelTest {
  protected:
    // A device with its worker running, in slot id.
    AcquisitionDevice& Install(int id) {
        auto* device = new AcquisitionDevice(id, journal);
        EXPECT_TRUE(device->StartWorker());
        EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(id, kTypeSimulator, device));
        return *device;
    }

    Journal journal;
};
