// The platform libraries' state exists once per process: whatever library of
// the project reaches it (the two probe libraries built for this test, KvMath
// and Prismel), it reaches the same message-box sink, rand() sequence, handle
// table, registry notifications, RS-232 port table and user-interface model as
// the program does.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial/rs232.h"
#include "platform/ui/ui.h"
#include "platform/win/crt_rand.h"
#include "platform/win/events.h"
#include "platform/win/handle.h"
#include "platform/win/message_box.h"
#include "probe.h"
#include "sim/pty_peer.h"

#ifdef STATION_WITH_KVMATH_PRISMEL
#include "kvmath/stray_light.h"
#include "prismel/serial_port.h"
#endif

namespace {

namespace fs = std::filesystem;

// The sink the program installs: its own class, answering No to every box.
class ProgramSink : public win::MessageSink {
  public:
    // The constructor installs this sink and remembers the one it replaced. The destructor puts
    // that one back, so nested sinks must be destroyed in reverse order of creation.
    ProgramSink() : previous_(win::SetMessageSink(this)) {}
    ~ProgramSink() override { win::SetMessageSink(previous_); }
    // Each box is recorded and answered with IDNO, which a box can only get from this sink.
    int Show(const win::MessageBoxRequest& box) override {
        boxes.push_back(box);
        return win::IDNO;
    }
    void Beep(unsigned type) override { beeps.push_back(type); }

    std::vector<win::MessageBoxRequest> boxes;
    std::vector<unsigned> beeps;

  private:
    win::MessageSink* previous_;
};

// The original C library's sequence from a seed, computed apart.
std::vector<int> ReferenceRand(uint32_t seed, size_t count) {
    // Unsigned arithmetic wraps modulo 2^32 at each step. Bits 16..30 of the new seed are kept, so
    // every value lies in 0..32767.
    std::vector<int> out;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 214013u + 2531011u;
        out.push_back(static_cast<int>((seed >> 16) & 0x7FFF));
    }
    return out;
}

// How many objects loaded in the process have a file name ending in `name`.
int LoadedCopies(const std::string& name) {
    struct Search {
        std::string name;
        int found = 0;
    } search{"/" + name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // The main program's entry can have a null or empty name. It is treated as "" and
            // never matches.
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.size() >= s->name.size() &&
                path.compare(path.size() - s->name.size(), s->name.size(), s->name) == 0)
                ++s->found;
            // Returning 0 keeps dl_iterate_phdr going over every loaded object, so duplicates are
            // all counted.
            return 0;
        },
        &search);
    return search.found;
}

std::string LibraryOf(const void* address) {
    Dl_info info{};
    // dladdr names the loaded object that contains the address. An address in no object, or an
    // unnamed one, yields "".
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    return fs::path(info.dli_fname).filename().string();
}

TEST(ProcessWideState, EachPlatformLibraryIsLoadedOnceAndHoldsTheState) {
    for (const char* name : {"libstation_win.so", "libstation_serial.so", "libstation_ui.so", "libstation_probe_a.so",
                             "libstation_probe_b.so"})
        EXPECT_EQ(LoadedCopies(name), 1) << name;
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&win::rand)), "libstation_win.so");
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&win::SetMessageSink)), "libstation_win.so");
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&rs232::OpenComConfig)), "libstation_serial.so");
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&ui::PanelFolder)), "libstation_ui.so");
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&probe_a::NextRand)), "libstation_probe_a.so");
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(&probe_b::NextRand)), "libstation_probe_b.so");
}

TEST(ProcessWideState, BoxesRaisedInsideLibrariesReachTheSinkTheProgramInstalled) {
    ProgramSink sink;
    // Yes is the default button: No can only come from the program's sink.
    EXPECT_EQ(probe_a::RaiseBox("raised in a", win::MB_YESNO), win::IDNO);
    EXPECT_EQ(probe_b::RaiseBox("raised in b", win::MB_YESNO | win::MB_ICONQUESTION), win::IDNO);
    EXPECT_EQ(win::MessageBoxA(nullptr, "raised by the program", "program", win::MB_YESNO), win::IDNO);
    ASSERT_EQ(sink.boxes.size(), 3u);
    EXPECT_EQ(sink.boxes[0].text, "raised in a");
    // The caption is Name() of the raising library, so the two probes' boxes can be told apart.
    EXPECT_EQ(sink.boxes[0].caption, "probe_a");
    EXPECT_EQ(sink.boxes[1].text, "raised in b");
    EXPECT_EQ(sink.boxes[1].caption, "probe_b");
    EXPECT_EQ(sink.boxes[1].type, win::MB_YESNO | win::MB_ICONQUESTION);
    EXPECT_EQ(sink.boxes[2].caption, "program");
}

TEST(ProcessWideState, RandIsOneSequenceAcrossTheLibraries) {
    // Interleaved draws from both probes and the program must equal six consecutive reference
    // values. A per-library generator would restart the sequence and repeat earlier values
    // instead.
    win::srand(2024);
    const std::vector<int> expected = ReferenceRand(2024, 6);
    const std::vector<int> drawn = {probe_a::NextRand(), probe_b::NextRand(), win::rand(),
                                    probe_b::NextRand(), probe_a::NextRand(), win::rand()};
    EXPECT_EQ(drawn, expected);
    // A seed set inside one library restarts the sequence for all.
    probe_b::Seed(7);
    const std::vector<int> after = ReferenceRand(7, 2);
    // The program takes the first value after the reseed in probe_b, and probe_a takes the second.
    EXPECT_EQ(win::rand(), after[0]);
    EXPECT_EQ(probe_a::NextRand(), after[1]);
}

TEST(ProcessWideState, HandlesMadeInOneLibraryAreKnownToTheOthers) {
    void* event = probe_a::NewEvent();
    ASSERT_NE(event, nullptr);
    // The new event starts unsignalled. Once probe_b signals it, it stays signalled through both
    // the program's wait and probe_b's wait.
    EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_TIMEOUT);
    EXPECT_TRUE(probe_b::Signal(event));
    EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(probe_b::Wait(event, 0), win::WAIT_OBJECT_0);
    EXPECT_TRUE(win::CloseHandle(event));
    // One close by the program invalidates the handle for probe_a as well.
    EXPECT_FALSE(probe_a::Signal(event)) << "closed for every library at once";
}

TEST(ProcessWideState, ARegistryNotificationArmedInOneLibraryFiresForAChangeFromAnother) {
    char tmpl[] = "/tmp/process_state_XXXXXX";
    // mkdtemp rewrites the XXXXXX part in place. XDG_CONFIG_HOME is pointed at the resulting
    // folder before any key is created, and the folder is removed at the end.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    void* key = nullptr;
    void* event = probe_a::WatchKey("Software\\StationProbe", &key);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(probe_b::SetDword("Software\\StationProbe", "Count", 3), 0);
    // The wait allows up to two seconds for the notification armed in probe_a to fire after
    // probe_b's write.
    EXPECT_EQ(win::WaitForSingleObject(event, 2000), win::WAIT_OBJECT_0);
    probe_a::CloseKey(key);
    EXPECT_TRUE(probe_a::CloseEvent(event));
    fs::remove_all(dir);
}

TEST(ProcessWideState, ARs232PortOpenedInOneLibraryIsOpenForAll) {
    sim::PtyPeer peer;
    // Port 7 is opened by probe_a on the pseudo-terminal's slave side. It is then queried by
    // probe_b and by the program, written by the program and closed by probe_b. After the close,
    // every caller sees kRs232PortNotOpen.
    ASSERT_EQ(probe_a::OpenPort(7, peer.SlavePath().c_str()), 0);
    EXPECT_EQ(probe_b::InQueueLength(7), 0);
    EXPECT_EQ(rs232::GetInQLen(7), 0);
    EXPECT_EQ(rs232::ComWrt(7, "x", 1), 1) << "the program writes to the port the library opened";
    EXPECT_EQ(probe_b::ClosePort(7), 0);
    EXPECT_EQ(probe_a::InQueueLength(7), rs232::kRs232PortNotOpen);
    EXPECT_EQ(rs232::GetInQLen(7), rs232::kRs232PortNotOpen);
}

TEST(ProcessWideState, TheUserInterfaceModelIsOne) {
    // The panel folder persists across tests, so it is saved here and restored at the end.
    const std::string before = ui::PanelFolder();
    probe_a::SetPanelFolder("/tmp/station-probe-panels");
    EXPECT_EQ(probe_b::PanelFolder(), "/tmp/station-probe-panels");
    EXPECT_EQ(ui::PanelFolder(), "/tmp/station-probe-panels");
    // A failed load in probe_b leaves an error naming the file. probe_a and the program read the
    // same text.
    EXPECT_LT(probe_b::LoadPanel("NoSuchProbePanel.uir"), 0);
    EXPECT_NE(probe_a::LastUiError().find("NoSuchProbePanel"), std::string::npos) << probe_a::LastUiError();
    EXPECT_EQ(ui::LastErrorText(), probe_a::LastUiError());
    ui::SetPanelFolder(before);
}

#ifdef STATION_WITH_KVMATH_PRISMEL
// The same with the project's own libraries: KvMath draws from the program's
// rand() sequence and Prismel's serial port announces into the program's sink.
TEST(ProcessWideState, KvMathAndPrismelShareTheProgramsStateToo) {
    for (const char* name : {"libKvMath.so", "libPrismel.so"}) EXPECT_EQ(LoadedCopies(name), 1) << name;

    win::srand(99);
    std::vector<double> lsf(1024);
    // The seed of 99 is set by the program.
    ASSERT_EQ(StrayLightGenerateSyntheticLSF(lsf.data(), 1024, 512, 3.0, 9.0), 1);
    // The synthetic line spread took 1024 values of the sequence.
    EXPECT_EQ(win::rand(), ReferenceRand(99, 1025).back());
    EXPECT_EQ(probe_a::NextRand(), ReferenceRand(99, 1026).back());

    // The process id keeps concurrent runs from sharing the file. It is an ordinary file with one
    // byte, and STATION_COM31 points port 31 at it.
    const fs::path file = fs::temp_directory_path() / ("process-state-not-a-port-" + std::to_string(::getpid()));
    std::ofstream(file) << "x";
    ::setenv("STATION_COM31", file.c_str(), 1);
    ProgramSink sink;
    CSerialPort port;
    // Open still returns 0. The box and beep it raises must arrive in the sink the program
    // installed just before.
    EXPECT_EQ(port.Open(31, 9600, 0, 8, 0, false), 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Could not get comm state");
    EXPECT_EQ(sink.boxes[0].caption, "SIO");
    EXPECT_EQ(sink.beeps, std::vector<unsigned>{win::MB_ICONHAND});
    // A box raised later from probe_b lands in the same sink, which brings the count to two.
    EXPECT_EQ(probe_b::RaiseBox("after prismel", win::MB_YESNO), win::IDNO);
    EXPECT_EQ(sink.boxes.size(), 2u);
    fs::remove(file);
}
#endif

}  // namespace
