// The PCI and PCI Express boards' firmware thresholds: warnings, sensor work
// modes and line features, as tables of cases for both classes, and their
// construction and channel-request buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "error_codes.h"
#include "pci_device.h"
#include "test_devices.h"

using namespace quorrel;

namespace {

// Wraps either board class to expose its protected state and to set the firmware version and input
// source in its block. The same table cases then run unchanged on both classes.
template <typename Base>
class Board : public Base {
public:
    void Firmware(int version) { this->block.firmwareVersion = static_cast<uint16_t>(version); }
    void InputSource(int source) { this->block.inputSource = static_cast<uint16_t>(source); }
    // Reads the device's error record as a level, code, info triple.
    ErrorTriple Error() { return TripleOf(*this->GetErrorRecord()); }
    using Base::block;
    using Base::channelRequestCount;
    using Base::channelRequests;
    using Base::clockDivider;
    using Base::counterDivider;
};

using Pci = Board<CPCIDevice>;
using PciExpress = Board<CPCIEDevice>;

// One sensor work mode with its flags and firmware, and the record each class must leave; kOk
// means accepted.
struct ModeCase {
    int mode, flags, firmware;
    ErrorTriple pci;         // {0, 0, 0}: accepted
    ErrorTriple pciExpress;
};

constexpr ErrorTriple kOk{0, 0, 0};
// kFirmware marks a mode that passes at a higher firmware on the same class, as 0xFF26 does on PCI
// at 1225 but not at 1224.
constexpr ErrorTriple kFirmware{5, 310, 805};
constexpr ErrorTriple kRefused{5, 505, 805};
constexpr ErrorTriple kFlags{5, 310, 841};

class PciTables : public QuorrelTest {};

// Clears the record before each case, so an earlier refusal cannot show. It also checks that
// acceptance and an empty record agree, so a refusal always leaves an error and an acceptance
// none.
template <typename Device>
ErrorTriple modeAnswer(Device& d, const ModeCase& c) {
    d.ClearErrorRecord();
    d.Firmware(c.firmware);
    const bool accepted = d.IsWorkModeSupported(c.mode, c.flags);
    const ErrorTriple e = d.Error();
    EXPECT_EQ(accepted, e == kOk) << c.mode;
    return e;
}

TEST_F(PciTables, SensorWorkModesByClassAndFirmware) {
    // Where the columns differ the classes part ways. Mode 6 at firmware 1099 is refused by PCI
    // for its firmware but accepted by PCI Express, and 0xFF01 is accepted only by PCI.
    const ModeCase cases[] = {
        {3, 0, 1000, kOk, kOk},           {13, 0, 1000, kOk, kOk},         {3, 2, 2000, kFlags, kFlags},
        {3, 4, 2000, kFlags, kFlags},     {6, 0, 1099, kFirmware, kOk},    {7, 0, 1100, kOk, kOk},
        {10, 0, 2000, kRefused, kRefused}, {11, 0, 2000, kRefused, kRefused},
        {0xFF01, 0, 1000, kOk, kRefused}, {0xFF24, 0, 1000, kOk, kRefused},
        {0xFF05, 0, 1234, kFirmware, kOk}, {0xFF06, 0, 1235, kOk, kOk},
        {0xFF20, 0, 1116, kFirmware, kOk}, {0xFF25, 0, 1117, kOk, kOk},
        {0xFF22, 0, 2000, kFirmware, kRefused}, {0xFF23, 0, 2000, kFirmware, kRefused},
        {0xFF26, 0, 1224, kFirmware, kRefused}, {0xFF26, 0, 1225, kOk, kRefused},
        {0xFF27, 0, 1238, kFirmware, kOk}, {0xFF27, 0, 1239, kOk, kOk},
        {0, 0, 2000, kRefused, kRefused}, {14, 0, 2000, kRefused, kRefused},
    };
    // One device of each class serves every case, since modeAnswer resets the record and firmware
    // first.
    Pci pci;
    PciExpress express;
    for (const ModeCase& c : cases) {
        EXPECT_EQ(modeAnswer(pci, c), c.pci) << std::hex << c.mode << std::dec << " fw " << c.firmware;
        EXPECT_EQ(modeAnswer(express, c), c.pciExpress) << std::hex << c.mode << std::dec << " fw " << c.firmware;
    }
}

struct FeatureCase {
    int kind, number, firmware, inputSource;
    ErrorTriple pci, pciExpress;
};

TEST_F(PciTables, LineFeaturesByClassAndFirmware) {
    // The row {3, 7, ...} shows that for kind 3 an unknown number is carried into the info field
    // itself, so -1 and 7 appear as the info.
    const ErrorTriple channel{5, 505, 827}, obsolete{5, 310, 837}, notAvailable{5, 506, 819};
    const ErrorTriple unsupported{5, 310, 819}, interfaceType{5, 506, 804};
    const FeatureCase cases[] = {
        {0, 1, 1000, 0, kOk, kOk},                 {0, 4, 2000, 0, channel, channel},
        {0, 0, 2000, 0, channel, channel},         {1, 2, 1206, 0, obsolete, kOk},
        {1, 2, 1207, 0, kOk, kOk},                 {1, 4, 1207, 0, channel, channel},
        {2, 1, 1000, 0, kOk, kOk},                 {2, 3, 1206, 0, obsolete, kOk},
        {2, 3, 1207, 0, kOk, kOk},                 {2, 3, 2000, 1, notAvailable, notAvailable},
        {3, 2, 1000, 0, kOk, kOk},                 {3, 3, 1000, 0, interfaceType, interfaceType},
        {3, -1, 1000, 0, {5, 505, -1}, {5, 505, -1}}, {3, 7, 1000, 0, {5, 505, 7}, {5, 505, 7}},
        {5, 0, 1202, 0, obsolete, kOk},            {5, 0, 1203, 0, kOk, kOk},
        {4, 0, 2000, 0, unsupported, unsupported}, {6, 0, 2000, 0, unsupported, unsupported},
        {9, 0, 2000, 0, unsupported, unsupported},
    };
    Pci pci;
    PciExpress express;
    // A generic lambda, so the one body works with both Board types.
    const auto answer = [](auto& d, const FeatureCase& c) {
        d.ClearErrorRecord();
        d.Firmware(c.firmware);
        d.InputSource(c.inputSource);
        const bool ok = d.CheckIoFeature(c.kind, c.number);
        // Result and record must agree here too, as in modeAnswer.
        EXPECT_EQ(ok, d.Error() == kOk);
        return d.Error();
    };
    for (const FeatureCase& c : cases) {
        EXPECT_EQ(answer(pci, c), c.pci) << c.kind << "/" << c.number << " fw " << c.firmware;
        EXPECT_EQ(answer(express, c), c.pciExpress) << c.kind << "/" << c.number << " fw " << c.firmware;
    }
}

TEST_F(PciTables, WarningsByClassAndFirmware) {
    struct Case {
        int bit, firmware;
        bool pci, pciExpress;
    };
    // Bit 1 needs firmware 1011 on PCI and bit 2 needs 1100, while PCI Express accepts both at the
    // lower firmware. Bits 3, 4 and 8 are refused by both even at 9999.
    const Case cases[] = {
        {1, 1010, false, true}, {1, 1011, true, true},  {2, 1099, false, true}, {2, 1100, true, true},
        {4, 9999, false, false}, {8, 9999, false, false}, {3, 9999, false, false},
    };
    Pci pci;
    PciExpress express;
    for (const Case& c : cases) {
        pci.Firmware(c.firmware);
        express.Firmware(c.firmware);
        EXPECT_EQ(pci.IsWarningSupported(c.bit), c.pci) << c.bit << " fw " << c.firmware;
        EXPECT_EQ(express.IsWarningSupported(c.bit), c.pciExpress) << c.bit << " fw " << c.firmware;
    }
}

// Both dividers start at 800 and the trigger delay at 1. Each class matches only its own interface
// class: 4 for PCI, 11 for PCI Express.
TEST_F(PciTables, ConstructionAndTheChannelRequestBuffers) {
    Pci pci;
    EXPECT_EQ(pci.clockDivider, 800);
    EXPECT_EQ(pci.counterDivider, 800);
    EXPECT_EQ(pci.block.triggerDelay, 1);
    EXPECT_TRUE(pci.MatchesDeviceGuid(DeviceInterfaceClass(4)));
    EXPECT_FALSE(pci.MatchesDeviceGuid(DeviceInterfaceClass(11)));
    PciExpress express;
    EXPECT_TRUE(express.MatchesDeviceGuid(DeviceInterfaceClass(11)));
    EXPECT_FALSE(express.MatchesDeviceGuid(DeviceInterfaceClass(4)));

    // Slot 49 gets a buffer of at least 80 bytes. Its second 32-bit word is all ones and its other
    // 19 words are zero.
    ASSERT_TRUE(pci.AllocateChannelRequest(49));
    const uint8_t* buffer = pci.channelRequests[49].requestBuffer;
    ASSERT_NE(buffer, nullptr);
    uint32_t words[20];
    std::memcpy(words, buffer, sizeof words);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    for (int i = 2; i < 20; ++i) EXPECT_EQ(words[i], 0u) << i;
    // The index counts in its low byte.
    ASSERT_TRUE(pci.AllocateChannelRequest(0x101));
    EXPECT_NE(pci.channelRequests[1].requestBuffer, nullptr);
    // 50 is past the last slot, so the slots run from 0 to 49.
    EXPECT_FALSE(pci.AllocateChannelRequest(50));
    EXPECT_EQ(pci.Error(), (ErrorTriple{5, 201, 831}));
    // No worker: the count is refused above 50 and a rebuild fails at once.
    EXPECT_FALSE(pci.ConfigureChannelInterrupts(51));
    EXPECT_EQ(pci.Error(), (ErrorTriple{5, 505, 849}));
    // 0x105 + 0x200 is 0x305, above 50, yet the code differs from the refusal of 51. The count
    // kept is 5, its low byte, before the rebuild fails.
    EXPECT_FALSE(pci.ConfigureChannelInterrupts(0x105 + 0x100 * 2));
    EXPECT_EQ(pci.Error(), (ErrorTriple{4, 309, 0}));
    EXPECT_EQ(pci.channelRequestCount, 5);
    // With no worker both the interrupt for slot 5 and the arming of slot 50 fail.
    EXPECT_FALSE(pci.OnChannelInterrupt(5));
    EXPECT_FALSE(pci.ArmChannelInterrupt(50));
}

}  // namespace
