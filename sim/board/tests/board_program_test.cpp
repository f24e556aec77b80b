// The program board as a process of its own: the lines it prints, its
// devices, the replug by SIGUSR1 and the clean end by SIGTERM.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "block_bytes.h"
#include "raw_client.h"
#include "sim/board/board.h"
#include "sim/peer_process.h"

namespace sim::board {
namespace {

using kdriver::FrameKind;
using testing::BlockBytes;
using testing::RawClient;

// The program board with the arguments, its output kept.
class BoardProcess : public sim::PeerProcess {
public:
    // The program path comes from the BOARD_PROGRAM environment variable, or an empty string when
    // it is unset; KeepOutput lets the tests read the child's printed lines through Line().
    explicit BoardProcess(std::vector<std::string> args)
        : PeerProcess(std::getenv("BOARD_PROGRAM") ? std::getenv("BOARD_PROGRAM") : "", std::move(args), KeepOutput{}) {}
    // The lines up to "ready" (not included).
    std::vector<std::string> UntilReady() {
        std::vector<std::string> lines;
        // An empty line also ends the loop, so a program that stops printing before "ready" hands
        // back only the lines it did print.
        for (std::string l = Line(); !l.empty() && l != "ready"; l = Line()) lines.push_back(l);
        return lines;
    }
};

class BoardProgramTest : public ::testing::Test {
protected:
    BoardProgramTest() {
        // mkdtemp gives each test a fresh folder with mode 0700; the destructor removes it
        // together with anything the board left inside.
        char name[] = "/tmp/board-prog-XXXXXX";
        folder = ::mkdtemp(name);
    }
    ~BoardProgramTest() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

bool IsSocket(const std::string& path) {
    struct stat st;
    // lstat does not follow a symbolic link, so only a path that is itself a socket counts.
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

TEST_F(BoardProgramTest, PrintsItsDevicesThenReadyAndRemovesThemOnSigterm) {
    // The device paths come out in the order of the options, USB before PCIe; the tests expect a
    // --usb6 board under "usb" and a --usb9 board under "usb9".
    BoardProcess board({"--dir", folder, "--time-scale", "0", "--usb6", "1", "--pcie", "slot-1"});
    const std::vector<std::string> paths = board.UntilReady();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder + "/usb/1.sock");
    EXPECT_EQ(paths[1], folder + "/pcie/slot-1.sock");
    for (const auto& p : paths) EXPECT_TRUE(IsSocket(p)) << p;

    // RawClient connects to the device socket; Open() returning 0 means the open succeeded.
    RawClient c(paths[0]);
    ASSERT_EQ(c.Open(), 0u);
    c.SendIoctl(1, code::kIdentify, BlockBytes());
    auto done = c.Next();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->kind, FrameKind::kDone);
    // The identify answer carries the device number given to --usb6, 1 here.
    EXPECT_EQ(done->data.at(layout::kDeviceId), 1);
    // An acquisition is first answered with a pending frame and then completed with a done frame.
    c.SendIoctl(2, code::kAcquire, BlockBytes().Acquisition(60000, 64000, 2048));
    EXPECT_EQ(c.Next()->kind, FrameKind::kPending);
    EXPECT_EQ(c.Next()->kind, FrameKind::kDone) << "time scale 0 answers at once";

    // On SIGTERM the board sends each open client a removed frame, deletes every socket it printed
    // and exits with status 0.
    EXPECT_EQ(board.Stop(SIGTERM), 0);
    auto removed = c.Next();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->kind, FrameKind::kRemoved);
    for (const auto& p : paths) EXPECT_FALSE(std::filesystem::exists(p)) << p;
}

TEST_F(BoardProgramTest, AUsbBoardTakesItsVersionsAndModelFromItsOption) {
    // After the device number, --usb9 takes comma-separated key=value pairs; fw, pld and model are
    // checked below through the identify answer.
    BoardProcess board({"--dir", folder, "--time-scale", "0", "--usb9", "3,fw=3021,pld=203,model=1"});
    const std::vector<std::string> paths = board.UntilReady();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], folder + "/usb9/3.sock");
    RawClient c(paths[0]);
    ASSERT_EQ(c.Open(), 0u);
    c.SendIoctl(1, code::kIdentify, BlockBytes());
    auto done = c.Next();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->data.at(layout::kDeviceId), 3);
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kFirmwareVersion), 3021);
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kPldVersion), 203);
    // The model sits in the top four bits of the 16-bit hardware word, hence the shift by 12.
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kHardwareWord) >> 12, 1);
    // A model 1 has no device-id block.
    BlockBytes read(16);
    // Reads 16 bytes of the device-id block, which a model 1 board answers with the not-supported
    // driver error instead of data.
    read.U8(layout::kI2cMode, 132).U16(layout::kCount16, 16);
    c.SendIoctl(2, code::kDeviceIdBlock, read);
    done = c.Next();
    ASSERT_TRUE(done);
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kDriverError), kDriverErrorNotSupported);
    EXPECT_EQ(board.Stop(SIGTERM), 0);
}

TEST_F(BoardProgramTest, BadUsbOptionsAreRefused) {
    // Each value breaks one rule: a firmware number beyond 16 bits, a model beyond the four bits
    // of the hardware word, an unknown key, a key with no value, and a device number over 255.
    for (const char* bad : {"3,fw=70000", "3,model=16", "3,colour=2", "3,fw", "300"}) {
        SCOPED_TRACE(bad);
        BoardProcess board({"--dir", folder, "--usb6", bad});
        // Status 2 is the refusal of a malformed command line; arguments that parse but cannot be
        // carried out end with 1 in the last test.
        EXPECT_EQ(board.Wait(), 2);
    }
}

TEST_F(BoardProgramTest, Sigusr1UnplugsAndPlugsBack) {
    BoardProcess board({"--dir", folder, "--usb9", "3", "--shutter", "1"});
    const auto paths = board.UntilReady();
    ASSERT_EQ(paths.size(), 1u);
    RawClient c(paths[0]);
    ASSERT_EQ(c.Open(), 0u);
    // The opened device reports class 9, matching the --usb9 option.
    EXPECT_EQ(c.OpenedClass(), 9u);
    // SIGUSR1 unplugs the device: the client gets a removed frame and then the end of its
    // connection.
    board.Signal(SIGUSR1);
    auto removed = c.Next();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->kind, FrameKind::kRemoved);
    EXPECT_TRUE(c.WaitForEnd());
    bool back = false;
    // Tries up to 5000 times, 1 ms apart, to connect and open the same path, so the replugged
    // device must come back under the same socket name.
    for (int i = 0; i < 5000 && !back; ++i) {
        RawClient again(paths[0]);
        back = again.Connected() && again.Open() == 0;
        if (!back) ::usleep(1000);
    }
    EXPECT_TRUE(back);
    // SIGINT also ends the program with status 0 and takes the socket away.
    EXPECT_EQ(board.Stop(SIGINT), 0);
    EXPECT_FALSE(std::filesystem::exists(paths[0]));
}

TEST_F(BoardProgramTest, AStallAndTheImagesFromAFolder) {
    const std::string images = folder + "/images";
    // An interface image with serial 4242, written as interface.bin, takes the place of the
    // default interface image.
    std::filesystem::create_directory(images);
    InterfaceImageSpec spec;
    spec.type = 6;
    spec.serialNumber = 4242;
    const Image image = BuildInterfaceImage(spec);
    FILE* f = std::fopen((images + "/interface.bin").c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    const std::string dir = folder + "/kdriver";
    // The --dir folder does not exist yet, so the program has to create it before printing its
    // device.
    BoardProcess board({"--dir", dir, "--images", images, "--stall", "0x90002008", "--usb6", "2"});
    const auto paths = board.UntilReady();
    ASSERT_EQ(paths.size(), 1u);
    RawClient c(paths[0]);
    ASSERT_EQ(c.Open(), 0u);
    c.SendIoctl(1, code::kAcquire, BlockBytes());
    c.SendIoctl(2, code::kI2cTransfer, BlockBytes(256).I2c(kInterfaceAddress, 128, 0, 0));
    auto done = c.Next();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->id, 2u) << "the stalled acquisition sent nothing";
    // The serial number is read back at 12 bytes past the start of the tail in the I2C answer.
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kTailStart + 12), 4242);
    // Stop() with no signal named also ends with status 0.
    EXPECT_EQ(board.Stop(), 0);
}

TEST_F(BoardProgramTest, CooledBoardsCarryFrontEnd11AndItsControllerAt0x74) {
    // --cooled gives the front end type 11 and adds a controller at kCooledControllerAddress.
    BoardProcess board({"--dir", folder, "--time-scale", "0", "--cooled", "--usb6", "1"});
    const auto paths = board.UntilReady();
    ASSERT_EQ(paths.size(), 1u);
    RawClient c(paths[0]);
    ASSERT_EQ(c.Open(), 0u);
    c.SendIoctl(1, code::kI2cTransfer, BlockBytes(256).I2c(kFrontEndAddress, 128, 0, 0));
    auto done = c.Next();
    ASSERT_TRUE(done);
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kTailStart + 6), 11) << "front-end type";
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kTailStart + 44), 1000) << "pixel clock in kHz";
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kTailStart + 22), 64) << "physical rows";
    // The version's high nibble: select 0xEF, then one byte.
    BlockBytes select(256);
    select.I2c(kCooledControllerAddress, 16, 0, 1).U8(layout::kI2cData, 0xEF);
    c.SendIoctl(2, code::kI2cTransfer, select);
    done = c.Next();
    ASSERT_TRUE(done);
    EXPECT_EQ(layout::Get16(done->data.data(), layout::kDriverError), 0);
    // Reads one byte back from the controller after the select write.
    c.SendIoctl(3, code::kI2cTransfer, BlockBytes(256).I2c(kCooledControllerAddress, 32, 0, 1));
    done = c.Next();
    ASSERT_TRUE(done);
    // The test expects 3 in the low four bits of the byte read back.
    EXPECT_EQ(done->data.at(layout::kI2cData) & 0x0F, 0x3);
    EXPECT_EQ(board.Stop(SIGTERM), 0);
}

TEST_F(BoardProgramTest, LampAndLaserModulesFromTheOptionsSitOnTheBus) {
    // Each module answers at its base address plus twice its position: lamp 1 at 0x40 + 2 = 0x42,
    // laser 4 at 0x60 + 8 = 0x68, so only those two of the four probed addresses answer.
    BoardProcess board({"--dir", folder, "--lamp", "1:2:1", "--laser", "4", "--usb6", "1"});
    const auto paths = board.UntilReady();
    ASSERT_EQ(paths.size(), 1u);
    RawClient c(paths[0]);
    ASSERT_EQ(c.Open(), 0u);
    // Sends one request and expects a done frame; when none comes it returns a zero-filled block
    // of kBlockSize so the .at() calls below stay in range.
    const auto answer = [&](uint32_t id, uint32_t requestCode, const BlockBytes& block) {
        c.SendIoctl(id, requestCode, block);
        auto done = c.Next();
        EXPECT_TRUE(done && done->kind == FrameKind::kDone);
        return done ? done->data : std::vector<uint8_t>(layout::kBlockSize, 0);
    };
    BlockBytes probe;
    for (uint8_t address : {0x40, 0x42, 0x60, 0x68}) {
        probe.U8(layout::kI2cAddress, address);
        EXPECT_EQ(answer(address, code::kI2cProbe, probe).at(layout::kI2cData), address == 0x42 || address == 0x68)
            << int(address);
    }
    // The port gives type 2, variant 1; the laser its identification.
    auto port = answer(1, code::kI2cTransfer, BlockBytes().I2c(0x42, 32, 0, 2));
    // The lamp option 1:2:1 means position 1, type 2 and variant 1; the low five bits hold the
    // type in bits 0-2 and the variant from bit 3, so 2 | 8 = 10.
    EXPECT_EQ(port.at(layout::kI2cData) & 0x1F, 2 | 1 << 3);
    auto id = answer(2, code::kI2cTransfer, BlockBytes().I2c(0x68, 33, 0, 2));
    EXPECT_EQ(layout::Get16(id.data(), layout::kDriverError), 0);
    EXPECT_EQ(id.at(layout::kI2cData + 1) & 0x0F, 0);
    EXPECT_EQ(board.Stop(SIGTERM), 0);

    // Each lamp value is refused with status 2: position 6 past the last position, type 8 beyond
    // three bits, variant 4 beyond two bits, too few or too many fields, and a field that is not a
    // number.
    for (const char* bad : {"6:0:0", "1:8:0", "1:0:4", "1:0", "1:0:0:0", "x:0:0"}) {
        SCOPED_TRACE(bad);
        BoardProcess refused({"--dir", folder, "--lamp", bad, "--usb6", "1"});
        EXPECT_EQ(refused.Wait(), 2);
    }
    // Laser position 6 is refused the same way.
    BoardProcess refused({"--dir", folder, "--laser", "6", "--usb6", "1"});
    EXPECT_EQ(refused.Wait(), 2);
}

TEST_F(BoardProgramTest, RefusesBadArgumentsAndAFolderOpenToOthers) {
    // Status 2 marks a malformed command line; status 1 marks one that parses but fails when
    // carried out, such as a repeated device, an invalid --pci name or a missing images folder.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"--usb6"}, 2},
        {{"--usb6", "256"}, 2},
        {{"--usb6", "1", "--time-scale", "-1"}, 2},
        {{"--usb6", "1", "--bogus", "1"}, 2},
        {{"--usb6", "1", "--usb6", "1"}, 1},
        {{"--pci", ".x"}, 1},
        {{"--usb6", "1", "--images", "/nonexistent/images"}, 1},
    };
    for (const Case& k : cases) {
        // Every case uses the same subfolder "k", which is not created beforehand.
        std::vector<std::string> args = {"--dir", folder + "/k"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        BoardProcess board(args);
        EXPECT_EQ(board.Wait(), k.status) << (k.args.empty() ? "" : k.args.back());
    }
    ::chmod(folder.c_str(), 0777);
    // The folder has just been made writable by everyone, so the board prints one message and
    // refuses to start.
    BoardProcess open({"--dir", folder, "--usb6", "1"});
    EXPECT_FALSE(open.Line().empty()) << "a message";
    // Exit status 1 follows; afterwards the folder goes back to the 0700 mode mkdtemp gave it.
    EXPECT_EQ(open.Wait(), 1);
    ::chmod(folder.c_str(), 0700);
}

}  // namespace
}  // namespace sim::board
