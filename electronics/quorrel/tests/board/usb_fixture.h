#pragma once
// The USB interface classes on emulated USB boards: the classes with their
// insides open to the cases, and boards of a chosen model and versions.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "kernel_fixture.h"
#include "usb_device.h"

// Waits (in real time, at most ten seconds) for what another process or
// thread does on its own; true once it holds.
inline bool Eventually(const std::function<bool()>& holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <typename Class>
class OpenUsb : public Class {
public:
    ~OpenUsb() override {
        if (this->IsOpen()) this->Close();
    }
    DeviceErrorRecord& Error() { return *this->GetErrorRecord(); }
    using Class::block;
    using Class::counterClock;
    using Class::counterDivider;
    using Class::devicePath;
    using Class::driverHandle;
    using Class::extraMinimumTime;
    using Class::HandleValid;
    using Class::interfaceId;
    using Class::longTimeOption;
    using Class::removedFlag;
    using Class::savedLatchWord;
    using Class::tailLength;
    using Class::transferBuffer;
};

class UsbBoardTest : public KernelBoardTest {
protected:
    // A USB board of the class with the stored id, model and versions; counts without noise.
    sim::board::Board* AddUsb(int classCode, const std::string& instance, uint8_t id, int model = 2,
                              uint16_t firmware = 3110, uint16_t logic = 210) {
        sim::board::BoardConfig config = sim::board::DefaultBoard(classCode, instance, id);
        sim::board::SetUsbModel(config, model);
        config.firmwareVersion = firmware;
        config.pldVersion = logic;
        return AddQuietBoard(config);
    }
};
