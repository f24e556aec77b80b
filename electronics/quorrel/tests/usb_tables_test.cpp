// The USB interfaces' tables of sensor work modes and I/O features, by
// model, firmware and logic version, without a board: the tables read only
// the words the driver returned into the block.
#include <gtest/gtest.h>

#include <string>

#include "test_devices.h"
#include "usb_device.h"

using namespace quorrel;

namespace {

template <typename Class>
class Words : public Class {
public:
    Words(int model, uint16_t firmware, uint16_t logic, uint16_t inputSource = 0) {
        this->block.hardwareWord = static_cast<uint16_t>(model << 12 | 1);
        this->block.firmwareVersion = firmware;
        this->block.pldVersion = logic;
        this->block.inputSource = inputSource;
    }
    ErrorTriple Error() { return TripleOf(*this->GetErrorRecord()); }
    void SetInitialized() { this->isInitialized = 1; }
    using Class::block;
    using Class::muxControl;
    using Class::sensorFlag;
};

constexpr ErrorTriple kOk{0, 0, 0};

struct ModeCase {
    int mode, flags;
    int model;
    uint16_t firmware;
    ErrorTriple usb, second;  // CUSBDevice, CVaskoUSB11
};

const ModeCase kModeCases[] = {
    // Flag value 2: not before model 2 on the first class; the buffering modes refused.
    {3, 2, 1, 3110, {5, 310, 841}, kOk},
    {3, 2, 2, 3110, kOk, kOk},
    {48, 2, 2, 3110, {5, 310, 841}, {5, 310, 841}},
    {0xFF25, 2, 2, 3110, {5, 310, 841}, {5, 310, 841}},
    // Flag value 4: model 2 and firmware 3011 on the first class; only some modes.
    {5, 4, 2, 3011, kOk, kOk},
    {5, 4, 2, 3010, {5, 310, 841}, kOk},
    {5, 4, 1, 3110, {5, 310, 841}, kOk},
    {3, 4, 2, 3110, {5, 310, 841}, {5, 310, 841}},
    {0xFF23, 4, 2, 3110, kOk, kOk},
    // Flag value 16: only older models from firmware 3021, mode 5; not tested by the second class.
    {5, 16, 1, 3021, kOk, kOk},
    {5, 16, 1, 3020, {5, 310, 841}, kOk},
    {5, 16, 2, 3110, {5, 310, 841}, kOk},
    {6, 16, 1, 3110, {5, 310, 841}, kOk},
    // The modes themselves; the flags are tested first.
    {1, 0, 1, 1000, kOk, kOk},
    {9, 0, 1, 1000, kOk, kOk},
    {13, 0, 1, 1000, kOk, kOk},
    {10, 0, 2, 3103, kOk, {5, 505, 805}},
    {11, 0, 2, 3102, {5, 310, 805}, {5, 505, 805}},
    {49, 0, 1, 3110, {5, 310, 805}, {5, 505, 805}},
    {0xFF20, 0, 1, 1009, kOk, kOk},
    {0xFF21, 0, 1, 1008, {5, 310, 805}, kOk},
    {0xFF22, 0, 1, 1000, kOk, kOk},
    {0xFF26, 0, 2, 3110, {5, 310, 805}, {5, 310, 805}},
    {0xFF05, 0, 2, 3110, {5, 310, 805}, {5, 310, 805}},
    {0, 0, 2, 3110, {5, 310, 805}, {5, 505, 805}},
    {14, 0, 2, 3110, {5, 310, 805}, {5, 505, 805}},
    {48, 4, 1, 3110, {5, 310, 841}, {5, 505, 805}},
};

TEST(UsbTables, SensorWorkModesByClassModelAndFirmware) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << c.flags << " model " << c.model
                                        << " firmware " << c.firmware);
        Words<CUSBDevice> usb(c.model, c.firmware, 210);
        EXPECT_EQ(usb.IsWorkModeSupported(c.mode, c.flags), c.usb == kOk);
        EXPECT_EQ(usb.Error(), c.usb);
        Words<CVaskoUSB11> second(c.model, c.firmware, 210);
        EXPECT_EQ(second.IsWorkModeSupported(c.mode, c.flags), c.second == kOk);
        EXPECT_EQ(second.Error(), c.second);
    }
}

struct FeatureCase {
    int kind, number;
    int model;
    uint16_t firmware, logic, inputSource;
    ErrorTriple usb, second;
};

const FeatureCase kFeatureCases[] = {
    {7, 0, 2, 3110, 210, 0, {5, 310, 819}, {5, 310, 819}},
    // Inputs and outputs 1-3; the third needs model 2, or an input source other than 1 and logic 203.
    {0, 0, 2, 3110, 210, 0, {5, 505, 827}, {5, 505, 827}},
    {2, 4, 2, 3110, 210, 0, {5, 505, 827}, {5, 505, 827}},
    {0, 3, 2, 3110, 100, 1, kOk, kOk},
    {0, 3, 1, 3110, 203, 0, kOk, kOk},
    {2, 3, 1, 3110, 203, 1, {5, 506, 819}, kOk},
    {2, 3, 1, 3110, 202, 0, {5, 310, 837}, kOk},
    {2, 2, 1, 3110, 100, 1, kOk, kOk},
    // Latch modes 0-7; the one with value 4 needs model 2 on the first class.
    {1, 8, 2, 3110, 210, 0, {5, 505, 827}, {5, 505, 827}},
    {1, 4, 1, 3110, 210, 0, {5, 505, 848}, kOk},
    {1, 7, 2, 3110, 210, 0, kOk, kOk},
    {1, 3, 1, 3110, 210, 0, kOk, kOk},
    // Input sources 0-3; 3 needs model 2, or logic 203 and firmware above 2004. The second class has none.
    {3, 2, 1, 1000, 100, 0, kOk, {5, 506, 819}},
    {3, 3, 2, 1000, 100, 0, kOk, {5, 506, 819}},
    {3, 3, 1, 2005, 203, 0, kOk, {5, 506, 819}},
    {3, 3, 1, 2005, 202, 0, {5, 310, 837}, {5, 506, 819}},
    {3, 3, 1, 2004, 203, 0, {5, 310, 819}, {5, 506, 819}},
    {3, 4, 1, 3110, 210, 0, {5, 505, 4}, {5, 506, 819}},
    {3, -1, 1, 3110, 210, 0, {5, 505, -1}, {5, 506, 819}},
    // Temperatures from firmware 2507; the flash option always; the longest times by model or versions.
    {4, 0, 1, 2507, 210, 0, kOk, kOk},
    {4, 0, 1, 2506, 210, 0, {5, 310, 837}, kOk},
    {5, 0, 1, 1000, 100, 0, kOk, kOk},
    {6, 0, 2, 1000, 100, 0, kOk, kOk},
    {6, 0, 1, 2011, 204, 0, kOk, kOk},
    {6, 0, 1, 2011, 203, 0, {5, 310, 837}, kOk},
    {6, 0, 1, 2010, 204, 0, {5, 310, 837}, kOk},
};

TEST(UsbTables, IoFeaturesByClassModelAndVersions) {
    for (const FeatureCase& c : kFeatureCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " number " << c.number << " model " << c.model
                                        << " firmware " << c.firmware << " logic " << c.logic);
        Words<CUSBDevice> usb(c.model, c.firmware, c.logic, c.inputSource);
        EXPECT_EQ(usb.CheckIoFeature(c.kind, c.number), c.usb == kOk);
        EXPECT_EQ(usb.Error(), c.usb);
        Words<CVaskoUSB11> second(c.model, c.firmware, c.logic, c.inputSource);
        EXPECT_EQ(second.CheckIoFeature(c.kind, c.number), c.second == kOk);
        EXPECT_EQ(second.Error(), c.second);
    }
}

struct LinesCase {
    int model;
    uint16_t logic, inputSource;
    bool sensorFlag, twoWayDriver;
    uint8_t usbInputs, usbOutputs, secondInputs, secondOutputs;
};

const LinesCase kLinesCases[] = {
    {2, 100, 1, false, false, 7, 7, 7, 7},
    {1, 203, 0, false, false, 7, 7, 7, 7},
    {1, 202, 0, false, false, 3, 3, 7, 7},
    {1, 210, 1, false, false, 3, 3, 7, 7},  // input source 1: no third line on the first class
    {2, 210, 0, true, false, 7, 3, 7, 7},   // the sensor flag takes output 3
    {2, 210, 0, false, true, 7, 5, 7, 5},   // the two-way multiplexer takes output 2
    {1, 202, 0, false, true, 3, 1, 7, 5},
};

TEST(UsbTables, DigitalLinesByModelLogicInputSourceSensorFlagAndMultiplexer) {
    for (const LinesCase& c : kLinesCases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " logic " << c.logic << " source " << c.inputSource
                                        << " flag " << c.sensorFlag << " two-way " << c.twoWayDriver);
        auto prepare = [&](auto& d) {
            d.SetInitialized();
            d.sensorFlag = c.sensorFlag;
            if (c.twoWayDriver) {
                ASSERT_TRUE(d.muxControl.Configure(6, 0));
                d.muxControl.ulvarDriver = 1;
            }
        };
        Words<CUSBDevice> usb(c.model, 3110, c.logic, c.inputSource);
        Words<CVaskoUSB11> second(c.model, 3110, c.logic, c.inputSource);
        prepare(usb);
        prepare(second);
        uint8_t mask = 0;
        ASSERT_TRUE(usb.IsDigInputAvailable(&mask));
        EXPECT_EQ(mask, c.usbInputs);
        ASSERT_TRUE(usb.IsDigOutputAvailable(&mask));
        EXPECT_EQ(mask, c.usbOutputs);
        ASSERT_TRUE(second.IsDigInputAvailable(&mask));
        EXPECT_EQ(mask, c.secondInputs);
        ASSERT_TRUE(second.IsDigOutputAvailable(&mask));
        EXPECT_EQ(mask, c.secondOutputs);
    }
    Words<CUSBDevice> closed(2, 3110, 210);
    uint8_t mask = 0;
    EXPECT_FALSE(closed.IsDigOutputAvailable(&mask));
    EXPECT_EQ(closed.Error(), (ErrorTriple{5, 507, 0}));
}

TEST(UsbTables, TheSensorWorkModeFlagsMarkTheBlock) {
    Words<CUSBDevice> model2(2, 3110, 210);
    ASSERT_TRUE(model2.ApplySensorWorkMode(5, 0));
    EXPECT_NE(model2.block.flags & kFlagSensorModeNot2, 0u);
    ASSERT_TRUE(model2.ApplySensorWorkMode(5, 2));
    EXPECT_EQ(model2.block.flags & kFlagSensorModeNot2, 0u);
    ASSERT_TRUE(model2.ApplySensorWorkMode(5, 4));
    EXPECT_NE(model2.block.flags & kFlagSensorMode4, 0u);
    EXPECT_FALSE(model2.ApplySensorWorkMode(0, 0));
    Words<CUSBDevice> model1(1, 3021, 210);
    ASSERT_TRUE(model1.ApplySensorWorkMode(5, 16));
    EXPECT_NE(model1.block.flags & kFlagSensorMode16, 0u);
    EXPECT_EQ(model1.block.flags & kFlagSensorModeNot2, 0u);  // older models leave bit 6 alone
    ASSERT_TRUE(model1.ApplySensorWorkMode(5, 0));
    EXPECT_EQ(model1.block.flags & kFlagSensorMode16, 0u);
    Words<CVaskoUSB11> second(1, 1000, 100);
    ASSERT_TRUE(second.ApplySensorWorkMode(3, 0));
    EXPECT_NE(second.block.flags & kFlagSensorModeNot2, 0u);
}

TEST(UsbTables, ChannelRequestsAreNotAvailableAndRemovalRefusesAccess) {
    Words<CUSBDevice> usb(2, 3110, 210);
    EXPECT_FALSE(usb.ConfigureChannelInterrupts(2));
    EXPECT_EQ(usb.Error(), (ErrorTriple{5, 506, 819}));
    EXPECT_FALSE(usb.ArmChannelInterrupt(0));
    EXPECT_FALSE(usb.SetParameterInt(23, 2, 0));
    // Not open: not connected, whatever the access.
    EXPECT_FALSE(usb.IsConnected());
    EXPECT_FALSE(usb.CheckConnection(false));
    EXPECT_EQ(usb.Error(), (ErrorTriple{5, 511, 0}));
}

}  // namespace
