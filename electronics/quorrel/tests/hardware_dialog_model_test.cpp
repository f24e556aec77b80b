// The hardware configuration dialog's model over devices installed in the
// interface table: the tree's items with their texts, images, data and
// expansion, and the right-hand side's lines and fields for a selection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "error_box.h"
#include "hardware_dialog_model.h"
#include "hardware_icons.h"
#include "interface_table.h"
#include "light_source_bus.h"
#include "ticking_time_source.h"
#include "platform/win/message_box.h"
#include "prismel/hardware_text.h"
#include "simulator_fixture.h"

using namespace quorrel;

namespace {

// Stores value little-endian, low byte first: 0x1234 at offset 8 puts 0x34 at 8 and 0x12 at 9.
void put16(uint8_t* image, size_t at, uint16_t value) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}
// Copies the float's bytes as they lie in memory, which avoids casting the byte buffer to float*.
void putFloat(uint8_t* image, size_t at, float value) { std::memcpy(image + at, &value, sizeof value); }

// A device whose configuration, flags, images and hardware words the case sets.
template <class Base>
class DialogDevice : public Base {
public:
    QuorrelConfiguration record{};
    int flags = 0;
    // One image per kind, with kind 1 at index 0, as GetConfigurationImage indexes them.
    uint8_t images[3][kImageBytes];
    uint16_t info[kHardwareInfoWords] = {};
    bool scanBuffer = false;
    bool revisionPixels = false;
    bool revisionEnabled = false;

    DialogDevice() {
        // Every unset byte is 0xFF, so an image length that is never written reads as 0xFFFF, the
        // value the imagesNeverRead case uses.
        std::memset(images, 0xFF, sizeof images);
        record.interfaceType = 6;
        record.frontEndType = 3;
        record.channelCount = 1;
        record.sensorCode[0] = 16;
        record.pixelCount[0] = 2048;
        record.rows[0] = 1;
        record.sensorWord4[0] = 1;
    }
    // Interface and front-end images that were read, channel 1 as channel 0.
    void ReadImages() {
        // Replaces flags outright, so a case that needs other bits sets or ORs them after this
        // call.
        flags = QUORREL_CONFIG_INTERFACE_READ | QUORREL_CONFIG_FRONT_END_READ | 0x20 | 0x100;
        uint8_t* interface = images[0];
        // Offset 0 holds the image length; 20 here and 42 in FrontEnd are the lengths the
        // ImageRules cases keep for boards shown in order.
        put16(interface, 0, 20);
        put16(interface, 4, 1);
        put16(interface, 6, static_cast<uint16_t>(record.interfaceType));
        put16(interface, 8, 0x1234);  // assembly 0x234, image version 1
        // 25 shows as "Version: 2.5", and the 4711 on the next line shows as the serial number in
        // TheInterfaceLinesAndTheDriverVersion.
        put16(interface, 10, 25);
        put16(interface, 12, 4711);
        // 105 shows as "PLD Version (E): 1.05" only when hardware word 1 is zero; otherwise that
        // word supplies the PLD version.
        put16(interface, 14, 105);
        put16(interface, 16, 4096);
        // Shown as "Integrationtime base: 8.00 MHz".
        putFloat(interface, 20, 8000000.0f);
        FrontEnd(3, 0);
    }
    // Writes the front-end image and keeps record.frontEndType equal to its type, so the
    // configuration and the image agree.
    void FrontEnd(uint16_t type, uint16_t kHz, uint16_t rows = 1, uint16_t pixels = 2048) {
        uint8_t* frontEnd = images[1];
        put16(frontEnd, 0, 42);
        put16(frontEnd, 4, 2);
        put16(frontEnd, 6, type);
        // 0x2005 shows as "Assembly: 5, Image Version: 2", 12 as "Version: 1.2" and 230 as "PLD
        // Version (E): 2.30".
        put16(frontEnd, 8, 0x2005);
        put16(frontEnd, 10, 12);
        put16(frontEnd, 12, 815);
        put16(frontEnd, 14, 230);
        put16(frontEnd, 16, 16);
        // Pixels and rows give the sensor size: 2 rows of 1044 show as "2 x 1044", and 1 row as
        // "1044".
        put16(frontEnd, 18, pixels);
        put16(frontEnd, 20, rows);
        put16(frontEnd, 22, 1);
        // These floats come back as the coefficient strings checked in
        // SensorFieldsWithRowsAndTheCoefficients.
        putFloat(frontEnd, 24, 300.0f);
        putFloat(frontEnd, 28, 0.5f);
        putFloat(frontEnd, 32, -1.52587890625e-05f);
        putFloat(frontEnd, 36, 0.0f);
        putFloat(frontEnd, 40, 0.0f);
        // The clock in kHz. Values below 1000 print as kHz, and from 1000 on as MHz with two
        // decimals; 2500, for example, prints as "2.50 MHz".
        put16(frontEnd, 44, kHz);
        record.frontEndType = type;
    }

    // Both bool arguments are ignored, and out may be null, in which case only success is
    // reported.
    bool ReadConfiguration(QuorrelConfiguration* out, bool, bool) override {
        if (out) *out = record;
        return true;
    }
    bool GetConfigurationFlags(int* out) override {
        *out = flags;
        return true;
    }
    bool GetConfigurationImage(int kind, bool, uint8_t* out) override {
        // Kinds outside 1 to 3 fail; out may be null, which reports success without copying.
        if (kind < 1 || kind > 3) return false;
        if (out) std::memcpy(out, images[kind - 1], kImageBytes);
        return true;
    }
    // Copies all kHardwareInfoWords words, so the caller's buffer must hold that many.
    bool GetHardwareInfo(uint16_t* words) override {
        std::memcpy(words, info, sizeof info);
        return true;
    }
    bool IsScanBufferActive() override { return scanBuffer; }
    bool HasRevisionPixels(int) override { return revisionPixels; }
    bool IsRevisionPixelEnabled() override { return revisionEnabled; }
    // Only the prefix: the model adds the state, giving "Revision pixels: enabled" in the
    // afterTheRevisionPixels case.
    std::string* GetRevisionPixelText(std::string* out) override {
        *out = "Revision pixels: ";
        return out;
    }
};

class OpenFake : public FakeTransport {
public:
    // Every Device is marked open when it is constructed, before the table receives it.
    OpenFake() { MarkOpen(true, false); }
};
using Device = DialogDevice<OpenFake>;

// The parts of a tree item the tests compare; selectedImage is left out because itemsOf checks it
// separately.
struct Item {
    int parent;
    std::string text;
    int image;
    int32_t data;
    bool expanded;
    friend bool operator==(const Item&, const Item&) = default;
};
// Prints data in hex, then switches the stream back to decimal so later output is unaffected.
std::ostream& operator<<(std::ostream& out, const Item& i) {
    return out << "{" << i.parent << ", \"" << i.text << "\", " << i.image << ", 0x" << std::hex << i.data << std::dec
               << ", " << i.expanded << "}";
}

std::vector<Item> itemsOf(const HardwareDialogModel& model) {
    std::vector<Item> items;
    // Every item must use kImageSelected as its selected image; a mismatch adds a failure, but the
    // item is still collected.
    for (const DialogTreeItem& i : model.Items()) {
        EXPECT_EQ(i.selectedImage, kImageSelected);
        items.push_back({i.parent, i.text, i.image, i.data, i.expanded});
    }
    return items;
}

std::string interfaceText(int type) { return std::string("Interface: ") + CHardwareText::GetInterfaceName(type); }
std::string frontEndText(int type) { return std::string("Front End Electronics: ") + CHardwareText::GetFrontEndName(type); }
std::string sensorText(int code) { return std::string("Sensor Type: ") + CHardwareText::SensorTypeName(code); }
std::string multiplexerText(int type) { return std::string("Multiplexer Type: ") + CHardwareText::GetMultiplexerName(type); }

class DialogModel : public QuorrelTest {
protected:
    // Error-box state is reset on both sides of a test, so a box setting from one test cannot
    // carry into the next.
    void SetUp() override {
        QuorrelTest::SetUp();
        ResetErrorBoxesForTesting();
    }
    void TearDown() override {
        ResetErrorBoxesForTesting();
        QuorrelTest::TearDown();
    }
    template <class D = Device>
    D& Install(int id, int type = 6) {
        auto* device = new D;
        device->record.interfaceType = type;
        EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(id, type, device));
        return *device;
    }
    // The model built, then the item with this data selected.
    const DialogFields& Selected(int32_t data) {
        // Rebuilds the tree each time, so device changes made before the call are seen.
        model.Build();
        model.Select(data);
        return model.Fields();
    }

    HardwareDialogModel model;
    win::RecordingMessageSink sink;
};

TEST_F(DialogModel, NoInterfaceInUseLeavesTheTreeAndEveryFieldEmpty) {
    model.Build();
    EXPECT_TRUE(model.Items().empty());
    EXPECT_EQ(model.Selected(), -1);
    const DialogFields& f = model.Fields();
    EXPECT_TRUE(f.lines.empty());
    for (const std::string* text : {&f.channel, &f.sensorType, &f.sensorSize, &f.versionValue, &f.libraryVersion})
        EXPECT_EQ(*text, "");
    for (const std::string& c : f.coefficients) EXPECT_EQ(c, "");
}

TEST_F(DialogModel, InterfacesOneAndThreeMakeTwoBranchesTheSecondMarked) {
    Device& first = Install(1);
    first.ReadImages();
    first.info[4] = 0x2002;
    Device& third = Install(3, 4);
    third.ReadImages();
    third.flags = QUORREL_CONFIG_INTERFACE_READ | QUORREL_CONFIG_FRONT_END_READ;  // channel arrays not filled
    third.FrontEnd(5, 0);
    // The active scan buffer adds the "(DP: real time data processing)" suffix to the interface
    // text.
    third.scanBuffer = true;
    model.Build();
    // In these expected values the low bits hold the interface number, 0x20, 0x40 and 0x80 mark
    // front end, multiplexer and channel items, and the channel or module number sits in the next
    // byte; 0x183, for example, is channel 1 of interface 3.
    const std::vector<Item> expected = {
        {-1, " 1. " + interfaceText(6) + "V2", kImageInOrder, 0x01, true},
        {0, frontEndText(3), kImageInOrder, 0x21, true},
        {1, sensorText(16), kImageInOrder, 0x181, false},
        // Cut to 60 characters.
        {-1, (">>> 3.<<< " + interfaceText(4) + " (DP: real time data processing)").substr(0, 60), kImageWarning,
         0x03, true},
        {3, frontEndText(5), kImageError, 0x23, true},
        {4, sensorText(16), kImageUnknown, 0x183, false},
    };
    EXPECT_EQ(itemsOf(model), expected);
    // The last interface built stays selected.
    EXPECT_EQ(model.Selected(), 3);
    EXPECT_EQ(model.Fields().channel, "1");
}

struct ImageCase {
    const char* name;
    int flags;
    uint16_t interfaceLength, frontEndLength, multiplexerLength;
    int multiplexerType;
    std::vector<int> images;  // interface, front end, multiplexer when there is one
};

class ImageRules : public DialogModel, public ::testing::WithParamInterface<ImageCase> {};

INSTANTIATE_TEST_SUITE_P(
    Boards, ImageRules,
    ::testing::Values(ImageCase{"unreadImagesWithTheBadLengthMark", 0, 0xFFFE, 0xFFFE, 0xFFFE, 0, {2, 2, 2}},
                      ImageCase{"imagesNeverRead", 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, {7, 7}},
                      ImageCase{"multiplexerTypeWithoutItsImage", 0x5, 20, 42, 0xFFFF, 5, {0, 0, 7}},
                      ImageCase{"multiplexerBoardInOrder", 0xD, 20, 42, 236, 5, {0, 0, 0}},
                      ImageCase{"serialMultiplexerOfAnErrorType", 0xD, 20, 42, 0xFFFF, 8, {0, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ImageRules, TheBoardsShowTheirImagesByFlagsTypesAndLengths) {
    const ImageCase& c = GetParam();
    Device& d = Install(1);
    d.ReadImages();
    d.flags = c.flags;
    // No channels, so the tree holds only the boards, and the image list has two or three entries.
    d.record.channelCount = 0;
    d.record.multiplexerType = c.multiplexerType;
    // The lengths are written after ReadImages so they override the good lengths it set.
    put16(d.images[0], 0, c.interfaceLength);
    put16(d.images[1], 0, c.frontEndLength);
    put16(d.images[2], 0, c.multiplexerLength);
    model.Build();
    std::vector<int> images;
    for (const DialogTreeItem& i : model.Items()) images.push_back(i.image);
    EXPECT_EQ(images, c.images);
}

TEST_F(DialogModel, ChannelsGoUnderTheMultiplexerWithTheirNumbers) {
    Device& d = Install(2);
    d.ReadImages();
    d.flags |= QUORREL_CONFIG_MULTIPLEXER | 0x200;  // channel 2 matches channel 1, channel 3 does not
    d.record.multiplexerType = 9;
    // Three channels give three numbered sensor items, all children of the multiplexer item at
    // index 2.
    d.record.channelCount = 3;
    model.Build();
    const std::vector<Item> expected = {
        // Interface 1 is not in use.
        {-1, ">>> 2.<<< " + interfaceText(6) + "V1", kImageWarning, 0x02, true},
        {0, frontEndText(3), kImageInOrder, 0x22, true},
        {1, multiplexerText(9), kImageInOrder, 0x42, true},
        {2, " 1. " + sensorText(16), kImageInOrder, 0x182, false},
        {2, " 2. " + sensorText(16), kImageInOrder, 0x282, false},
        {2, " 3. " + sensorText(16), kImageWarning, 0x382, false},
    };
    EXPECT_EQ(itemsOf(model), expected);
}

TEST_F(DialogModel, TheInterfaceLinesAndTheDriverVersion) {
    Device& d = Install(1);
    d.ReadImages();
    d.info[0] = 1234;
    d.info[3] = 310;
    d.info[1] = 210;
    const DialogFields& f = Selected(0x01);
    // 0x1234 at offset 8 gives assembly 0x234, shown as 564, and hardware word 3 = 310 shows as
    // 3.10. The micro sign has its own literal because C is a hex digit and "\xB5C" would be read
    // as one escape.
    EXPECT_EQ(f.lines, (std::vector<std::string>{"Assembly: 564, Image Version: 1",
                                                 "Version: 2.5, \xB5" "C Firmware Version: 3.10", "Serial Number: 4711",
                                                 "PLD Version: 2.10", "FIFO Size: 4096",
                                                 "Integrationtime base: 8.00 MHz"}));
    EXPECT_EQ(f.versionLabel, "Driver version");
    // Word 0 divided by 1000 to three decimals: 1234 gives 1.234, and 7 gives 0.007.
    EXPECT_EQ(f.versionValue, "1.234");
    EXPECT_EQ(f.libraryVersion, "1.0.0.0");

    // Select alone re-reads the device, so the changed words show without a rebuild.
    d.info[1] = 0;
    d.info[0] = 7;
    model.Select(0x01);
    EXPECT_EQ(model.Fields().lines[3], "PLD Version (E): 1.05");
    EXPECT_EQ(model.Fields().versionValue, "0.007");
}

struct ClockCase {
    const char* name;
    uint16_t kHz;
    bool revisionPixels;
    std::vector<std::string> tail;  // the lines after the four board lines
};

class FrontEndLines : public DialogModel, public ::testing::WithParamInterface<ClockCase> {};

INSTANTIATE_TEST_SUITE_P(
    Clocks, FrontEndLines,
    ::testing::Values(ClockCase{"kHzBelow1000", 999, false, {"DZA Master Clock: 999 kHz"}},
                      ClockCase{"MHzFrom1000", 1000, false, {"DZA Master Clock: 1.00 MHz"}},
                      ClockCase{"afterTheRevisionPixels", 2500, true,
                                {"Revision pixels: enabled", "DZA Master Clock: 2.50 MHz"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FrontEndLines, ACooledFrontEndShowsItsClock) {
    const ClockCase& c = GetParam();
    Device& d = Install(1);
    d.ReadImages();
    // Front-end type 11 adds a clock line after the four board lines, with the revision-pixel line
    // before it when both revision flags are set.
    d.FrontEnd(11, c.kHz);
    d.revisionPixels = d.revisionEnabled = c.revisionPixels;
    std::vector<std::string> expected = {"Assembly: 5, Image Version: 2", "Version: 1.2", "Serial Number: 815",
                                         "PLD Version (E): 2.30"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Selected(0x21).lines, expected);
}

// portAndModel is byte 19 of the interface image. In these cases the low four bits give the port
// (3 is COM3, 1 is COM1) and the high four bits the assembly, with 2 as 1x4, 5 as 2x2 and 6 as ?.
struct SerialCase {
    uint8_t portAndModel;
    const char* port;
    const char* assembly;
};

class SerialMultiplexer : public DialogModel, public ::testing::WithParamInterface<SerialCase> {};

INSTANTIATE_TEST_SUITE_P(Bytes, SerialMultiplexer,
                         ::testing::Values(SerialCase{0x23, "Port: COM3", "Assembly: 1x4"},
                                           SerialCase{0x63, "Port: COM3", "Assembly: ?"},
                                           SerialCase{0x51, "Port: COM1", "Assembly: 2x2"}));

TEST_P(SerialMultiplexer, PortAndAssemblyComeFromTheInterfaceImage) {
    Device& d = Install(1);
    d.ReadImages();
    d.flags |= QUORREL_CONFIG_MULTIPLEXER;
    d.record.multiplexerType = 7;
    d.images[0][19] = GetParam().portAndModel;
    // The baud rate and framing lines are the same in every case.
    EXPECT_EQ(Selected(0x41).lines,
              (std::vector<std::string>{GetParam().port, GetParam().assembly, "Baudrate: 115200 baud",
                                        "No parity, 8 data bits, 1 stop bit, No handshake"}));
}

TEST_F(DialogModel, ABoxShowsItsCommunicationModuleVersionByteByByte) {
    Device& d = Install(1, 7);
    d.ReadImages();
    // Word 0 is set, but for interface type 7 the version field shows the communication module
    // version instead.
    d.info[0] = 1234;
    // Printed one byte per field from the highest byte down: 0x01020304 gives 1.2.3.4.
    InterfaceTable().SetLinqoVersionForTesting(0x01020304);
    const DialogFields& f = Selected(0x01);
    EXPECT_EQ(f.versionLabel, "Communication module version");
    EXPECT_EQ(f.versionValue, "1.2.3.4");
}

TEST_F(DialogModel, AChannelWithoutSensorParametersShowsItsNumberAndNotAvailable) {
    Device& d = Install(1);
    d.ReadImages();
    d.flags = 0;  // nothing was read: the parameters cannot be had
    // The channel field still shows the number taken from the selected item's data, even though no
    // parameters could be read.
    const DialogFields& f = Selected(ItemData(1, kItemChannel, 2));
    EXPECT_EQ(f.channel, "2");
    for (const std::string* text : {&f.sensorType, &f.sensorSize}) EXPECT_EQ(*text, "NOT AVAILABLE");
    for (const std::string& c : f.coefficients) EXPECT_EQ(c, "NOT AVAILABLE");
}

TEST_F(DialogModel, SensorFieldsWithRowsAndTheCoefficients) {
    Device& d = Install(1);
    d.ReadImages();
    d.FrontEnd(3, 0, 2, 1044);
    const DialogFields& f = Selected(ItemData(1, kItemChannel, 1));
    EXPECT_EQ(f.sensorType, CHardwareText::SensorTypeName(16));
    EXPECT_EQ(f.sensorSize, "2 x 1044");
    // The expected strings pin the formats: fixed point for 300, 0.5 and 0, and exponent form for
    // the small coefficient.
    EXPECT_EQ(f.coefficients[0], "300.0000000");
    EXPECT_EQ(f.coefficients[1], "0.5000000000");
    EXPECT_EQ(f.coefficients[2], "-1.525878906E-05");
    EXPECT_EQ(f.coefficients[3], "0.000000000");

    // Back to one row: the size loses its rows prefix, and Select alone picks up the rewritten
    // image.
    d.FrontEnd(3, 0, 1, 1044);
    model.Select(ItemData(1, kItemChannel, 1));
    EXPECT_EQ(model.Fields().sensorSize, "1044");
}

TEST_F(DialogModel, BoxesStayOffWhileTheTreeIsBuiltAndComeBackAfterwards) {
    Device& d = Install(1);
    d.flags = 0;  // the sensor queries fail with level 6
    SetErrorBoxesOn(kBoxesOn);
    // Build must raise no box for these failures and must leave the setting at kBoxesOn.
    model.Build();
    EXPECT_TRUE(sink.Boxes().empty());
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);
}

// Light-source modules on the bus of a device whose images the case sets.
using LightSourceDevice = DialogDevice<LightSourceBus>;

class LightSourceLines : public DialogModel {
protected:
    void SetUp() override {
        DialogModel::SetUp();
        // The modules answer on the bus of the interface the transport was opened as.
        bus = &Install<LightSourceDevice>(kId);
        bus->ReadImages();
        // Module 1 is the lamp and module 2 the laser, as the later Laser(2) lookups and the item
        // texts expect.
        bus->LampWith(0, 0, 0);
        bus->Laser(2);
        // The bus scan must succeed before LS_Initialize runs for modules 1 and 2.
        ASSERT_TRUE(core::ScanI2CComponents(kId));
        // As a client does before it reads them.
        for (int index : {1, 2}) {
            int kind = 0;
            ASSERT_TRUE(core::LS_Initialize(kId, index, 0, &kind));
        }
    }
    // The interface number the light-source device is installed as; module items carry it in their
    // data, for example 0x122 for module 1.
    static constexpr int kId = 2;
    TickingTimeSource ticking;
    LightSourceDevice* bus = nullptr;
};

TEST_F(LightSourceLines, ModulesHangUnderTheInterface) {
    model.Build();
    const std::vector<Item> items = itemsOf(model);
    // Five items: the interface, its front end and sensor, and then the two modules as children of
    // the interface item.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3], (Item{0, std::string(" 1. ") + CHardwareText::LightSourceTypeName(0), kImageInOrder, 0x122, false}));
    EXPECT_EQ(items[4], (Item{0, std::string(" 2. ") + CHardwareText::LightSourceTypeName(16), kImageInOrder, 0x222, false}));
}

TEST_F(LightSourceLines, ALampModuleShowsItsTemperaturesInDegrees) {
    const std::vector<std::string>& lines = Selected(ItemData(kId, kItemFrontEnd, 1)).lines;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("Type: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Assembly: ", 0), 0u);
    // \xB0 is the Latin-1 degree sign, kept in its own literal so the C is not read as a further
    // hex digit.
    EXPECT_EQ(lines[2], "Temperature: 23 \xB0" "C");
    EXPECT_EQ(lines[3].rfind("T os: ", 0), 0u);
    EXPECT_EQ(lines[3].substr(lines[3].size() - 3), " \xB0" "C");
    EXPECT_EQ(lines[4].rfind("T hyst: ", 0), 0u);
}

TEST_F(LightSourceLines, ALaserModuleShowsItsHoursAndInterlock) {
    FakeLaser& laser = bus->Laser(2);
    laser.seconds257 = 50400;  // 14 h, above the 12.5 h warning level
    const std::vector<std::string>& lines = Selected(ItemData(kId, kItemFrontEnd, 2)).lines;
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2].rfind("Firmware: V", 0), 0u);
    EXPECT_EQ(lines[3], "Serial number: 7, Center wave length: 650.000 nm");
    EXPECT_EQ(lines[4], "Operation hours: 14.0 h, Warning level: 12 h: EXCEEDED");
    // Bits 11 and 12 of the status flags set: the interlock of the first clear one is open.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5].rfind(">>> Interlock ", 0), 0u) << lines[5];
    // The last 16 characters are exactly " interrupted <<<", so only the interlock name between
    // the markers may vary.
    EXPECT_EQ(lines[5].substr(lines[5].size() - 16), " interrupted <<<");
    // 3600 s gives 1.0 h, below the warning level, so the same line ends in OK.
    laser.seconds257 = 3600;
    model.Select(ItemData(kId, kItemFrontEnd, 2));
    EXPECT_EQ(model.Fields().lines[4], "Operation hours: 1.0 h, Warning level: 12 h: OK");
}

TEST_F(LightSourceLines, ALaserWhoseStatusCannotBeReadSaysSo) {
    // With the laser leaving requests unanswered, the last line reports the status failure.
    bus->Laser(2).unanswered = 1000;
    const std::vector<std::string>& lines = Selected(ItemData(kId, kItemFrontEnd, 2)).lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), ">>> Unable to retrieve status! <<<");
}

using SimulatedElectronics = SimulatorExportTest;

TEST_F(SimulatedElectronics, TheSimulatorsBranchHasItsMultiplexerAndNumberedChannels) {
    OpenSimulator(1);
    HardwareDialogModel model;
    model.Build();
    const std::vector<DialogTreeItem>& items = model.Items();
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0].text, " 1. " + interfaceText(10));
    EXPECT_EQ(items[1].parent, 0);
    EXPECT_EQ(items[2].parent, 1);
    EXPECT_EQ(items[2].data, 0x41);
    int channels = 0;
    for (size_t i = 3; i < items.size(); ++i) {
        if (items[i].parent != 2) continue;
        ++channels;
        // Numbers below 10 get a leading space so every prefix is four characters long: " 1. " and
        // "10. ".
        EXPECT_EQ(items[i].text.substr(0, 4), (channels < 10 ? " " : "") + std::to_string(channels) + ". ");
        EXPECT_EQ(items[i].data, ItemData(1, kItemChannel, channels));
    }
    EXPECT_GE(channels, 1);
    // With a single interface, its item at index 0 is the one left selected.
    EXPECT_EQ(model.Selected(), 0);
    EXPECT_EQ(model.Fields().channel, "1");
    EXPECT_EQ(model.Fields().versionLabel, "Driver version");
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST(HardwareIcons, EightDiscsOfSixteenBySixteenWithTheirColours) {
    // The centre colour of each icon, checked at row 8, column 2, which lies inside the disc.
    const int centres[kIconCount] = {0x00A000, 0x000000, 0xD00000, 0x0040D0, 0xF0D000, 0x00C0C0, 0x8000A0, 0xFFFFFF};
    for (int image = 0; image < kIconCount; ++image) {
        const std::vector<int> pixels = HardwareIconPixels(image);
        ASSERT_EQ(pixels.size(), 256u);
        // 0x1000000 lies outside the 24-bit colour range and marks a transparent pixel.
        EXPECT_EQ(pixels[0], 0x1000000) << "the corners are transparent";
        // Left of the sign, inside the disc.
        EXPECT_EQ(pixels[8 * 16 + 2], centres[image]) << image;
    }
    // An index past the last icon yields no pixels.
    EXPECT_TRUE(HardwareIconPixels(8).empty());
}

}  // namespace
