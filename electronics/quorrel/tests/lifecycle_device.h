#pragma once
#include <cstdio>
#include <functional>
#include <vector>

#include "quorrel/quorrel_configuration.h"
#include "recording_device.h"

// A device whose open, configuration and multiplexer answers the test chooses,
// counting the objects alive.
class LifecycleDevice : public RecordingDevice {
public:
    static inline int alive = 0;
    static inline std::vector<LifecycleDevice*> made;
    // Applied to each new device before the core sees it.
    static inline std::function<void(LifecycleDevice&)> setup;
    // Forgets the devices made and enters the class as the creator of the types given.
    static void StartCase(std::initializer_list<int> types) {
        alive = 0;
        made.clear();
        setup = nullptr;
        for (int type : types) InterfaceTable().SetDeviceCreatorForTesting(type, [] () -> CSpectraDevice* { return new LifecycleDevice; });
    }

    LifecycleDevice() {
        MarkOpen(false, false);
        ++alive;
        made.push_back(this);
        if (setup) setup(*this);
    }
    ~LifecycleDevice() override { --alive; }

    int32_t multiplexerType = 0;
    int controlMode = 0;
    bool announceClose = false;

    bool Open(int id, int type, int flags, int a, int b, const char* path) override {
        return Log("Open", id, type, flags, a, b) && DummyTransport::Open(id, type, flags, a, b, path);
    }
    bool Close() override {
        if (announceClose) std::fprintf(stderr, "closed %d\n", interfaceId);
        return Log("Close") && DummyTransport::Close();
    }
    bool InitializeOperationElectronics(int flags) override {
        return Log("InitializeOperationElectronics", flags) && DummyTransport::InitializeOperationElectronics(flags);
    }
    bool DeInitializeOperationElectronics() override {
        isInitialized = 0;
        return Log("DeInitializeOperationElectronics");
    }
    bool ReadConfiguration(QuorrelConfiguration* c, bool, bool) override {
        c->multiplexerType = multiplexerType;
        return Log("ReadConfiguration");
    }
    int GetUlvarControlMode() override { return controlMode; }
    bool SetUlvarDriver(bool drives) override { return Log("SetUlvarDriver", drives); }
};

