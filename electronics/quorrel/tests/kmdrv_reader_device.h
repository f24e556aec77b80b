#pragma once
// A kernel-mode driver device whose boards' EEPROMs are served from memory and
// whose driver block the case fills itself: the configuration and parameter
// steps run as on a board, and the reader takes whatever counts the case puts
// into the block or the tail, as if the driver had returned them.
#include <array>
#include <cstring>
#include <map>

#include "eeprom_fakes.h"
#include "kmdrv_block_device.h"

class ReaderDevice : public BlockDevice {
public:
    // The counter clock of the USB interfaces.
    static constexpr int32_t kCounterClock = 8000000;

    std::map<int, std::array<uint8_t, quorrel::kImageSize>> eeprom;

    void Serve(int address, const ImageBuilder& image) { eeprom[address] = image.bytes; }

    bool I2C_Probe(int address) override { return address == quorrel::kMultiplexerEepromAddress && eeprom.count(address); }
    bool I2C_Read(int address, int, int, int, uint8_t* out) override {
        auto it = eeprom.find(address);
        if (it == eeprom.end()) return SetError(quorrel::kLevelHardware, 164, 0);
        std::memcpy(out, it->second.data(), quorrel::kImageSize);
        return true;
    }
    bool ApplyConfiguration(const QuorrelConfiguration* config) override {
        if (!CKMDrvDevice::ApplyConfiguration(config)) return false;
        counterClock = kCounterClock;
        return true;
    }

    // Reads the served images and takes the configuration over, as an
    // initialisation does; the device then counts as open with a transfer buffer.
    bool Configure(const QuorrelConfiguration* changed = nullptr) {
        isOpen = 1;
        QuorrelConfiguration config;
        if (!ReadConfiguration(&config, true, false)) return false;
        if (!ApplyConfiguration(changed ? changed : &config)) return false;
        double t = 20.0;
        return AllocateTransferBuffer() && ApplyIntegrationTime(&t, 0);
    }
    // The counts as the driver returns them: hundredths of a count in scanData.
    void PutScanData(int index, double counts) { block.scanData[index] = static_cast<int32_t>(counts * 100); }
    template <typename T>
    void PutTail(int index, T value) {
        std::memcpy(transferBuffer + quorrel::kTailOffset + sizeof(T) * index, &value, sizeof value);
    }

    using CKMDrvDevice::averages;
    using CKMDrvDevice::burstCount;
    using CKMDrvDevice::configuration;
    using CKMDrvDevice::counterDivider;
    using CKMDrvDevice::darkFirstPixel;
    using CKMDrvDevice::darkFirstPixelOn;
    using CKMDrvDevice::darkLastPixel;
    using CKMDrvDevice::demoMode;
    using CKMDrvDevice::frontEndType;
    using CKMDrvDevice::integrationTime1;
    using CKMDrvDevice::integrationTime2;
    using CKMDrvDevice::longTimeOption;
    using CKMDrvDevice::muxControl;
    using CKMDrvDevice::readoutPixels;
    using CKMDrvDevice::revisionEnabled;
    using CKMDrvDevice::revisionFromEeprom;
    using CKMDrvDevice::revisionPixels;
    using CKMDrvDevice::savedClockDivider;
    using CKMDrvDevice::sensorDescriptionFile;
    using CKMDrvDevice::sensorReversed;
    using CKMDrvDevice::subScans;
    using CKMDrvDevice::transferPixels;
    using CKMDrvDevice::wholeNumberTime;
    using CKMDrvDevice::workMode;
};
