// The Ethernet box device against the simulated box, each case on a loopback
// address of its own at the box's default port: opening through the exports
// with the type 7 creator, acquisitions in the box's three data formats with
// and without the record stream, status words, retries, I2C transfers in a
// streaming work mode, digital outputs, the configuration the box receives,
// demo acquisitions and a close during an acquisition.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <cstring>

#include "error_box.h"
#include "error_codes.h"
#include "interface_table.h"
#include "last_error.h"
#include "linqo/linqo.h"
#include "linqo_box/linqo_box_sim.h"
#include "linqo_device.h"
#include "platform/win/events.h"
#include "platform/win/message_box.h"
#include "platform/win/registry.h"
#include "platform/win/time.h"
#include "platform/win/time_source.h"
#include "quorrel/quorrel_acquisition.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"
#include "raw_data.h"
#include "record_fixture.h"
#include "recorded_error.h"
#include "sim/peer_process.h"

using namespace quorrel;

namespace {

// Every case uses this one port; the per-case loopback addresses keep them apart.
constexpr uint16_t kBoxPort = 9668;
constexpr int kBoxId = 7;  // the interface id the simulated box reports

// Reads a little-endian 16-bit word: bytes 0x34 and 0x12 at at and at + 1 give 0x1234. Both bytes
// must exist, as nothing checks the size.
uint16_t get16(const linqo_box::Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A loopback address of this process and case: 127.x.y.z, never 127.0.0.1.
uint32_t nextAddress() {
    static std::atomic<uint32_t> serial{0};
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    // Example: pid 0x12345 keeps 0x2345, plus 1 is 0x2346, placed in the middle bytes; the first
    // serial gives low byte 2, so 0x7F234602, 127.35.70.2. The middle bytes range over 1 to 0x4000
    // and the low byte over 2 to 201, so neither is ever zero.
    return 0x7F000000u | ((pid & 0x3FFF) + 1) << 8 | (serial++ % 200 + 2);
}

class BoxSim : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The error boxes are reset both in SetUp and TearDown, so no case sees another's state.
        ResetErrorBoxesForTesting();
    }
    void TearDown() override {
        // The table is reset before the simulated box stops, while the box can still answer.
        InterfaceTable().ResetForTesting();
        box.Stop();
        ResetErrorBoxesForTesting();
        RecordTest::TearDown();
    }
    void StartBox(bool recordStream = false) {
        // The record-stream settings must be in place before Start, which begins serving with
        // them.
        if (recordStream) {
            box.Settings().modelNumber = 2;
            box.Settings().capabilities = 0x1F;
            box.Settings().floatRecords = true;
        }
        // Up to twenty attempts, each on a new address, in case a start fails; once started_ is
        // true a later call starts nothing.
        for (int attempt = 0; attempt < 20 && !started_; ++attempt) {
            address = nextAddress();
            started_ = box.Start(kBoxPort, address);
        }
        ASSERT_TRUE(started_);
    }
    int32_t OpenBox(int id = kBoxId, int modeValue = 0) {
        // The loopback address is passed, cast to a signed 32-bit value, in the argument after the
        // id.
        return Quorrel_OpenOperationElectronicsDeviceEx(1, kTypeBox, id, static_cast<int32_t>(address), modeValue);
    }
    void Initialised(bool recordStream = false) {
        StartBox(recordStream);
        ASSERT_EQ(OpenBox(), 0) << lastRecorded();
        ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, kBoxId), 0) << lastRecorded();
    }
    // The interface's device, for the steps the exports do not reach yet.
    CLinqo& Device() { return *static_cast<CLinqo*>(InterfaceTable().DeviceAt(kBoxId)); }
    std::string Error() {
        // Formats the device's record as level/code/info, as in "3/303/0".
        const DeviceErrorRecord& e = *Device().GetErrorRecord();
        return std::to_string(e.level) + "/" + std::to_string(e.code) + "/" + std::to_string(e.info);
    }
    bool Acquire(int light = 1) {
        // The slot lock covers start, wait and read; the && chain stops at the first step that
        // fails.
        auto slot = InterfaceTable().LockSlot(kBoxId);
        CLinqo& d = Device();
        return d.StartAcquisition(light) && d.WaitForAcquisition() && d.ReadSpectra(light);
    }
    QuorrelRawData* Mapped(int channel = 1) {
        QuorrelRawData* record = NewRecord();
        auto slot = InterfaceTable().LockSlot(kBoxId);
        EXPECT_TRUE(Device().ParaSetMapping(channel, record));
        return record;
    }
    // The sensor families of the configure requests the box received, in order.
    std::vector<uint16_t> ConfiguredFamilies() {
        std::vector<uint16_t> families;
        // A request counts as a configure request when its word at byte 4 is 0x0020; its family is
        // the word at byte 24.
        for (const linqo_box::Bytes& r : box.Requests())
            if (get16(r, 4) == 0x0020) families.push_back(get16(r, 24));
        return families;
    }

    linqo_box::LinqoBoxSim box;
    uint32_t address = 0;
    win::RecordingMessageSink sink;

private:
    bool started_ = false;
};

// An open with id 3 fails with -1, records 312 with the reported id 7 and the requested 3, and
// leaves the box type unused.
TEST_F(BoxSim, TheBoxOpensOnlyOnTheInterfaceIdItReports) {
    StartBox();
    EXPECT_EQ(OpenBox(3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{3, 312, kBoxId, 3}));
    EXPECT_EQ(InterfaceTable().TypeUseCount(kTypeBox), 0);

    ASSERT_EQ(OpenBox(), 0) << lastRecorded();
    EXPECT_EQ(InterfaceTable().TypeUseCount(kTypeBox), 1);
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, kBoxId), 0) << lastRecorded();
    EXPECT_EQ(Quorrel_DeInitializeOperationElectronics(kBoxId), 0) << lastRecorded();
    EXPECT_EQ(Quorrel_CloseOperationElectronics(kBoxId), 0) << lastRecorded();
    EXPECT_EQ(InterfaceTable().TypeUseCount(kTypeBox), 0);
}

TEST_F(BoxSim, ABoxThatRefusesTheConnectionTakesTheModeCommand) {
    // With helloType 5 the box refuses the connection; an open with mode 0 fails with
    // LinqoErrRefused5, while mode 0x1234 succeeds and a 0x0015 request carries 0x1234
    // little-endian at bytes 20 and 21.
    box.Settings().helloType = 5;
    StartBox();
    EXPECT_EQ(OpenBox(kBoxId, 0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{3, 515, LinqoErrRefused5, kBoxId}));

    ASSERT_EQ(OpenBox(kBoxId, 0x1234), 0) << lastRecorded();
    bool sent = false;
    // Only the last 0x0015 request decides sent.
    for (const linqo_box::Bytes& r : box.Requests())
        if (get16(r, 4) == 0x0015) sent = r[20] == 0x34 && r[21] == 0x12;
    EXPECT_TRUE(sent);
}

struct FormatCase {
    const char* name;
    bool recordStream;
    int averages;
    double first;  // the value of pixel 0; pixel j adds j % 50
};

class BoxFormats : public BoxSim, public ::testing::WithParamInterface<FormatCase> {};

// Four cases; each case's name becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Box, BoxFormats,
                         ::testing::Values(FormatCase{"int16", false, 1, 100}, FormatCase{"summed", false, 3, 101},
                                           FormatCase{"floats", true, 1, 100},
                                           FormatCase{"averaged_floats", true, 3, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// The summed int16 case with three averages starts at 101, while the averaged float case with
// three averages stays at 100.
TEST_P(BoxFormats, AnAcquisitionFillsTheRecordWithTheBoxsValuesAndStamps) {
    Initialised(GetParam().recordStream);
    int32_t averages = GetParam().averages;
    ASSERT_EQ(Quorrel_ParaSetAverageNumber(&averages, kBoxId), 0) << lastRecorded();
    QuorrelRawData* record = Mapped();
    ASSERT_TRUE(Acquire()) << Error();
    ASSERT_EQ(record->rawData.count, 256);
    // Pixel 49 holds first + 49, pixel 50 wraps to first and pixel 255 holds first + 5.
    for (int j : {0, 7, 49, 50, 255}) EXPECT_DOUBLE_EQ(record->rawData.data[j], GetParam().first + j % 50) << j;
    EXPECT_EQ(record->pixelCount, 256);
    ASSERT_EQ(record->scanEntryCount, 1);
    win::SYSTEMTIME utc{};
    win::GetSystemTime(&utc);
    // The scan entry's stamp must carry the current UTC year, and the time base must be set.
    EXPECT_EQ(record->scanEntries[0].stamp.year, utc.wYear);
    EXPECT_NE(record->timeBase, 0u);
    {
        auto slot = InterfaceTable().LockSlot(kBoxId);
        // The scan buffer is active only in the record-stream cases.
        EXPECT_EQ(Device().IsScanBufferActive(), GetParam().recordStream);
    }
    // The next one reads again.
    ASSERT_TRUE(Acquire()) << Error();
}

TEST_F(BoxSim, StatusWordsOfTheBoxBecomeWarningsAsTheyAreEnabled) {
    Initialised();
    QuorrelRawData* record = Mapped();
    struct Case {
        uint16_t status;
        int warnings;
        int32_t level;
    };
    // Status 195 gives level 51 only with warnings 4, not 0; status 197 gives 51 with 0 and with
    // 7. Whenever the level is set, the code equals the status.
    for (const Case c : {Case{195, 0, 0}, Case{195, 4, 51}, Case{197, 0, 51}, Case{197, 7, 51}}) {
        box.SetReplyDetails(0x0040, 0, c.status, 0);
        // The lock is taken inside the loop, so it is released at the end of each round.
        auto slot = InterfaceTable().LockSlot(kBoxId);
        CLinqo& d = Device();
        ASSERT_TRUE(d.EnableWarnings(c.warnings)) << Error();
        ASSERT_TRUE(d.StartAcquisition(1));
        // A warning is no failed acquisition.
        EXPECT_TRUE(d.WaitForAcquisition()) << c.status;
        EXPECT_EQ(d.GetErrorRecord()->level, c.level) << c.status << " " << c.warnings;
        EXPECT_EQ(d.GetErrorRecord()->code, c.level ? c.status : 0);
        EXPECT_TRUE(d.ReadSpectra(1));
    }
    EXPECT_EQ(record->rawData.count, 256);
}

// In work mode 6 up to four missing replies still give an acquisition; a fifth miss fails it with
// 3/303/0.
TEST_F(BoxSim, ABoxWithoutSpectraYetIsAskedAgainUpToFiveTimes) {
    Initialised();
    ASSERT_EQ(Quorrel_ParaSetSensorWorkMode(0, 6, kBoxId), 0) << lastRecorded();
    Mapped();
    for (int misses = 0; misses <= 4; ++misses) {
        box.SetNoSpectra(misses);
        EXPECT_TRUE(Acquire()) << misses << ": " << Error();
    }
    box.SetNoSpectra(5);
    EXPECT_FALSE(Acquire());
    EXPECT_EQ(Error(), "3/303/0");

    // In work mode 0xFF20 the box's missing spectra are an error of their own.
    ASSERT_EQ(Quorrel_ParaSetSensorWorkMode(0, 0xFF20, kBoxId), 0) << lastRecorded();
    box.SetNoSpectra(1);
    EXPECT_FALSE(Acquire());
    // In work mode 0xFF20 one miss is enough to fail, with 1/159/0.
    EXPECT_EQ(Error(), "1/159/0");
}

// In work mode 7 an EEPROM read must configure the box to family 3 and then back to 7.
TEST_F(BoxSim, I2CInAStreamingWorkModeSwitchesTheBoxToModeThreeAndBack) {
    Initialised();
    ASSERT_EQ(Quorrel_ParaSetSensorWorkMode(0, 7, kBoxId), 0) << lastRecorded();
    auto slot = InterfaceTable().LockSlot(kBoxId);
    uint8_t image[256] = {};
    const size_t before = ConfiguredFamilies().size();
    ASSERT_TRUE(Device().I2C_Read(0xA0, kEepromReadMode, 0, 256, image)) << Error();
    EXPECT_EQ(image[4], 2);  // the front end's image kind
    std::vector<uint16_t> families = ConfiguredFamilies();
    EXPECT_EQ(std::vector<uint16_t>(families.begin() + before, families.end()), (std::vector<uint16_t>{3, 7}));

    // The injected status 0x0099 on request 0x0011 fails the read with info 153, its decimal
    // value, yet the last two configure requests are still 3 and 7.
    box.SetFault(0x0011, linqo_box::Fault::Status, 0x0099);
    EXPECT_FALSE(Device().I2C_Read(0xA0, kEepromReadMode, 0, 256, image));
    EXPECT_EQ(Error(), "3/515/153");
    families = ConfiguredFamilies();
    EXPECT_EQ(std::vector<uint16_t>(families.end() - 2, families.end()), (std::vector<uint16_t>{3, 7}));
}

TEST_F(BoxSim, OutputsGoToTheBoxMaskedAndABurstNumberWhole) {
    Initialised();
    auto slot = InterfaceTable().LockSlot(kBoxId);
    CLinqo& d = Device();
    // Outputs 0 and 1 of the box both read 5 afterwards.
    ASSERT_TRUE(d.IOSetDigOutputs(7, 5)) << Error();
    EXPECT_EQ(box.Outputs(0), 5);
    EXPECT_EQ(box.Outputs(1), 5);

    // Parameter 16 set to 300 must appear as the word at byte 32 of the configuration block the
    // box receives.
    ASSERT_TRUE(d.SetParameterInt(15, 2, 0)) << Error();
    ASSERT_TRUE(d.SetParameterInt(16, 300, 0)) << Error();
    ASSERT_TRUE(d.WriteParameters(false)) << Error();
    const linqo_box::Bytes block = box.Configuration();
    ASSERT_GE(block.size(), 48u);
    EXPECT_EQ(get16(block, 32), 300);
}

TEST_F(BoxSim, DemoAcquisitionsCarryUtcStamps) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, "Software\\Norvik\\Quorrel\\Parameters", 0,
                                  win::KEY_ALL_ACCESS, &key, nullptr),
              win::ERROR_SUCCESS);
    // Bit id - 1 marks the box as in demo mode: 1 << 6 for id 7.
    const uint32_t demoOnBox = 1u << (kBoxId - 1);
    ASSERT_EQ(win::RegSetValueEx(key, "Sensor-Demo-Mode", win::REG_DWORD, reinterpret_cast<const uint8_t*>(&demoOnBox), 4),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    Initialised();
    QuorrelRawData* record = Mapped();
    const size_t requests = box.Requests().size();
    ASSERT_TRUE(Acquire()) << Error();
    // A demo acquisition sends the box no request at all.
    EXPECT_EQ(box.Requests().size(), requests);
    ASSERT_EQ(record->scanEntryCount, 1);
    win::SYSTEMTIME utc{};
    win::GetSystemTime(&utc);
    const QuorrelTimeStamp& s = record->scanEntries[0].stamp;
    const int seconds = s.hour * 3600 + s.minute * 60 + s.second;
    const int now = utc.wHour * 3600 + utc.wMinute * 60 + utc.wSecond;
    // The modulo handles midnight: a stamp of 23:59:30 (86370) with now 00:00:10 (10) gives (10 -
    // 86370 + 86400) % 86400 = 40 seconds.
    EXPECT_LE((now - seconds + 86400) % 86400, 120) << s.hour << ":" << s.minute;
}

TEST_F(BoxSim, ACloseDuringAnAcquisitionEndsTheWorkerBeforeTheBoxDeviceGoes) {
    StartBox();
    // This case builds its own communication manager and device rather than going through the
    // table.
    CLinqoCommManager* manager = Linqo_CreateCommManager();
    ASSERT_TRUE(manager && manager->Open());
    // The subclass only exposes the protected acquisition-done event.
    struct Box : CLinqo {
        using CLinqo::acquisitionDoneEvent;
    };
    {
        Box d;
        d.SetCommManager(manager);
        ASSERT_TRUE(d.Open(kBoxId, kTypeBox, 0, static_cast<int>(address), 0, ""));
        ASSERT_TRUE(d.InitializeOperationElectronics(0));
        QuorrelRawData* record = NewRecord();
        ASSERT_TRUE(d.ParaSetMapping(1, record));
        // Real time here, so that the close's wait for the worker outlasts the late reply.
        win::FastTimeSource realTime(1);
        // The 200 ms reply delay on request 0x0040 keeps the worker waiting at the box while Close
        // runs.
        box.SetReplyDelay(0x0040, 200);
        const size_t before = box.Requests().size();
        ASSERT_TRUE(d.StartAcquisition(1));
        // The worker has its read out at the box.
        ASSERT_GT(box.WaitForRequests(before + 1, 5000), before);
        ASSERT_TRUE(d.Close());
        EXPECT_FALSE(d.HasThread());
        // The worker finished its read, on a box device still there, before the close went on.
        EXPECT_EQ(win::WaitForSingleObject(d.acquisitionDoneEvent, 0), win::WAIT_OBJECT_0);
    }
    // The manager is deleted only after the device's scope has ended.
    Linqo_DeleteCommManager(manager);
}

}  // namespace

namespace {

// The box program with the record stream, as the demo starts it, measured
// through the exports.
TEST(BoxProgram, MeasuresTheBoxProgramsRecordStreamThroughTheExports) {
    ResetErrorBoxesForTesting();
    Quorrel_ErrorMessages(0);
    // The test needs LINQO_BOX_PROGRAM to name the box program; without it the case fails.
    const char* program = std::getenv("LINQO_BOX_PROGRAM");
    ASSERT_NE(program, nullptr);
    uint32_t address = 0;
    std::unique_ptr<sim::PeerProcess> box;
    // Up to twenty attempts, each on a fresh address; a start counts only once the program's first
    // output line begins with "linqo_box listening on".
    for (int attempt = 0; attempt < 20; ++attempt) {
        address = nextAddress();
        char text[INET_ADDRSTRLEN] = {};
        // inet_ntop takes the address in network order, hence htonl.
        const in_addr a{htonl(address)};
        ::inet_ntop(AF_INET, &a, text, sizeof text);
        box = std::make_unique<sim::PeerProcess>(
            program, std::vector<std::string>{std::to_string(kBoxPort), "--address", text, "--record-stream"},
            sim::PeerProcess::KeepOutput{});
        if (box->Line().starts_with("linqo_box listening on")) break;
        box.reset();
    }
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDeviceEx(1, kTypeBox, kBoxId, static_cast<int32_t>(address), 0), 0)
        << lastRecorded();
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, kBoxId), 0) << lastRecorded();
    QuorrelRawDataHandle record = nullptr;
    ASSERT_EQ(Quorrel_AllocRawData(&record), 0);
    ASSERT_EQ(Quorrel_ParaSetMapping(&record, 1, kBoxId), 0) << lastRecorded();
    ASSERT_EQ(Quorrel_GetSpectra(kBoxId), 0) << lastRecorded();
    // Prefilled with -1 so that a value left unwritten cannot pass.
    std::vector<double> values(256, -1.0);
    ASSERT_EQ(Quorrel_GetStoredRawData(&record, values.data()), 0);
    // The box's values: 100 plus the pixel modulo 50.
    for (int j : {0, 7, 49, 50, 255}) EXPECT_DOUBLE_EQ(values[j], 100.0 + j % 50) << j;
    EXPECT_EQ(Quorrel_FreeRawData(&record), 0);
    EXPECT_EQ(Quorrel_CloseOperationElectronics(kBoxId), 0);
    // The table is reset before the program is stopped, and the program must exit with 0.
    InterfaceTable().ResetForTesting();
    EXPECT_EQ(box->Stop(), 0);
    ResetErrorBoxesForTesting();
}

}  // namespace
