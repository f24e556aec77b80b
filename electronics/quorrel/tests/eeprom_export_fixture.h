#pragma once
// Exports against a device that serves EEPROM images, installed as interface 2,
// with the combination index built and the last-error record cleared.
#include "box_fixture.h"
#include "configuration_index.h"
#include "eeprom_fakes.h"
#include "last_error.h"
#include "platform/win/message_box.h"

class EepromExportTest : public QuorrelBoxTest {
  protected:
    static constexpr int kId = 2;
    static constexpr SensorBlock kSimulatedSensor{16, 2048, 1, 1};

    void SetUp() override {
        QuorrelBoxTest::SetUp();
        quorrel::BuildConfigurationIndex();
        quorrel::ZeroLastError();
        device = new FakeEepromTransport;
        device->MarkOpen(true, true);
        ASSERT_TRUE(InterfaceTable().InstallDeviceForTesting(kId, 10, device));
    }
    // The simulated electronics: interface 10, front end 3 and the eight-channel
    // multiplexer board with the simulated sensor on four channels.
    void ServeSimulated() {
        const SensorBlock s = kSimulatedSensor;
        device->Serve(quorrel::kInterfaceEepromAddress, ImageBuilder::Interface(10).Serial(101).Seal());
        device->Serve(quorrel::kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, s).Serial(102).Seal());
        device->Serve(quorrel::kMultiplexerEepromAddress,
                      ImageBuilder::Multiplexer(5, 2, {s, s, s, s}).Serial(103).Seal());
    }

    win::RecordingMessageSink sink;
    FakeEepromTransport* device = nullptr;
};
