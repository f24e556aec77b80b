// The hardware configuration dialog on Qt's offscreen platform: the library
// (loaded as the shared library a client loads) shows its panel in the
// program's own view, its boxes reach the program's message sink, a scripted
// OK closes the dialog, and the export that showed it leaves the last-error
// record as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_i2c.h"
#include "quorrel/quorrel_library.h"
#include "quorrel/quorrel_lifecycle.h"

namespace {

// Device type passed to Quorrel_OpenOperationElectronicsDevice in both tests.
constexpr int kSimulator = 10;
// The operator thread takes a panel as the dialog only when its title equals this text exactly.
constexpr char kTitle[] = "Hardware Configuration";

// Written by the operator thread and read by the test only after join, which orders the accesses.
// The -1 and -2 starting values differ from every value the test expects, so a read that never
// happened fails its check; rootImage, for example, must become 0.
struct Shown {
    int panel = 0;
    std::string title;
    bool widgetInView = false;
    int treeItems = -1;
    int rootImage = -2, rootSelectedImage = -2;
    std::vector<int> imageList;
    std::vector<int> ids;
    int cancelVisible = -1;
    std::string libraryVersion;
    bool saved = false;
};

// Uses STATION_UI_ARTIFACTS if it is set, else an artifacts folder under the working directory,
// and creates the folder first; create_directories throws if it cannot.
std::string artifactPath(const std::string& name) {
    const char* dir = std::getenv("STATION_UI_ARTIFACTS");
    std::filesystem::path p = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "artifacts";
    std::filesystem::create_directories(p);
    return (p / name).string();
}

class HardwareDialogView : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char folder[] = "/tmp/quorrel_dialog_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        // The two XDG variables set next point per-user configuration and data into this folder,
        // which TearDown deletes.
        root_ = folder;
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        ASSERT_EQ(ui::InitUserInterface(0, nullptr), 0);
        ui::InstallPopupScript({});
        // Any popup the empty script leaves unanswered becomes a non-fatal test failure naming its
        // title and text.
        ui::SetUnansweredPopupHandler([](const ui::PopupRecord& p) {
            ADD_FAILURE() << "popup nobody answered: \"" << p.title << "\": " << p.text;
        });
    }
    void TearDown() override {
        // Closes the electronics while the popup handler is still installed, so a popup raised on
        // close is still reported.
        Quorrel_CloseOperationElectronics(1);
        ui::RemovePopupScript();
        ui::SetUnansweredPopupHandler(nullptr);
        std::filesystem::remove_all(root_);
    }

    // Waits on another thread for the dialog, records what it shows and
    // presses its OK as an operator would.
    std::thread Operator(Shown* shown) {
        return std::thread([shown] {
            // Gives the dialog 10 seconds to appear; on timeout the thread returns with Shown
            // untouched, and the title check fails.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int panel = 0;
            while (std::chrono::steady_clock::now() < until) {
                panel = ui::GetActivePanel();
                std::string title;
                // A non-zero return from GetPanelAttribute or a different title means this is not
                // the dialog; the loop resets panel to 0 and retries every 5 ms, so a deadline
                // without a match leaves panel at 0.
                if (panel > 0 && ui::GetPanelAttribute(panel, ui::Attr::Title, &title) == 0 && title == kTitle) break;
                panel = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (!panel) return;
            shown->panel = panel;
            ui::GetPanelAttribute(panel, ui::Attr::Title, &shown->title);
            // Qt widgets are looked up on the user interface thread. The dialog's widget is the
            // one named panel:<n>, for example panel:3 for panel 3.
            ui::CallOnUserInterfaceThread(
                [](void* data) {
                    auto* s = static_cast<Shown*>(data);
                    const QString name = QString("panel:%1").arg(s->panel);
                    for (QWidget* w : QApplication::allWidgets())
                        if (w->objectName() == name) s->widgetInView = true;
                },
                shown);
            for (int id : {1, 2, 8000, 8002, 8003, 8004, 8005, 8006, 8007, 8008, 8009, 8011, 8026, 8027, 8028, 8029}) {
                int visible = 0;
                // Only ids whose Visible attribute can be read are kept, in list order, so the
                // test's exact vector comparison catches any missing control. cancelVisible is
                // assigned even when that read fails, which leaves 0; the ids check covers that
                // case.
                if (ui::GetCtrlAttribute(panel, id, ui::Attr::Visible, &visible) == 0) shown->ids.push_back(id);
                if (id == 2) shown->cancelVisible = visible;
            }
            ui::GetNumTreeItems(panel, 8000, &shown->treeItems);
            ui::GetTreeItemAttribute(panel, 8000, 0, ui::Attr::ItemImage, &shown->rootImage);
            ui::GetTreeItemAttribute(panel, 8000, 0, ui::Attr::ItemSelectedImage, &shown->rootSelectedImage);
            ui::GetTreeImageList(panel, 8000, &shown->imageList);
            ui::GetCtrlVal(panel, 8028, &shown->libraryVersion);
            int bitmap = 0;
            // The bitmap is discarded whether or not saving succeeded.
            if (ui::GetPanelDisplayBitmap(panel, &bitmap) == 0) {
                shown->saved =
                    ui::SaveBitmapToFile(bitmap, artifactPath("hardware_configuration_dialog.png").c_str(), ui::kPng) == 0;
                ui::DiscardBitmap(bitmap);
            }
            // Pressing control 1 comes last, so every read above sees the dialog still open.
            ui::OperateCtrl(panel, 1, 0);
        });
    }

    std::string root_;
};

TEST_F(HardwareDialogView, TheLibrarysPanelShowsInTheProgramsViewAndOkClosesIt) {
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kSimulator, 1), 0);
    // A failure the client has not read yet, with its box in the program's sink.
    win::RecordingMessageSink sink;
    // Boxes are switched on so the failing call below puts exactly one box in the sink.
    Quorrel_ErrorMessages(1);
    EXPECT_EQ(Quorrel_ParaSetDZABinningMode(0, 5), -1);
    ASSERT_EQ(sink.Boxes().size(), 1u) << "the library's box reaches the program's message sink";
    // A snapshot of the unread error, compared field by field after the dialog closes.
    QuorrelErrorRecord before{};
    Quorrel_GetErrorCode(&before);

    Shown shown;
    std::thread op = Operator(&shown);
    QuorrelActualConfiguration configuration{};
    // The operator thread is started first because this call shows the dialog; the checks below
    // expect the dialog gone once the call returns.
    EXPECT_GE(Quorrel_GetActualConfigurationEx(1, &configuration, 1), 0);
    op.join();

    EXPECT_EQ(shown.title, kTitle);
    EXPECT_TRUE(shown.widgetInView);
    EXPECT_EQ(shown.ids, (std::vector<int>{1, 2, 8000, 8002, 8003, 8004, 8005, 8006, 8007, 8008, 8009, 8011, 8026,
                                           8027, 8028, 8029}));
    EXPECT_EQ(shown.cancelVisible, 0);
    EXPECT_GE(shown.treeItems, 3);
    EXPECT_EQ(shown.rootImage, 0);
    EXPECT_EQ(shown.rootSelectedImage, 3);
    EXPECT_EQ(shown.imageList.size(), 8u);
    EXPECT_FALSE(shown.libraryVersion.empty());
    EXPECT_TRUE(shown.saved);
    // The dialog is gone and the client's last error is as it was.
    EXPECT_NE(ui::GetActivePanel(), shown.panel);
    QuorrelErrorRecord after{};
    Quorrel_GetErrorCode(&after);
    EXPECT_EQ(after.level, before.level);
    EXPECT_EQ(after.code, before.code);
    EXPECT_EQ(after.info, before.info);
    EXPECT_STREQ(after.function, before.function);
    EXPECT_EQ(sink.Boxes().size(), 1u) << "the dialog raises no box of its own";
}

TEST_F(HardwareDialogView, AShowRequestedFromAnotherThreadRunsOnTheUserInterfaceThread) {
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kSimulator, 1), 0);
    Shown shown;
    std::thread op = Operator(&shown);
    std::atomic<bool> done{false};
    // The export runs on a worker while the main thread, the user interface thread here, pumps
    // events until the worker finishes; the dialog is shown and pressed through that pumping.
    std::thread client([&] {
        QuorrelActualConfiguration configuration{};
        Quorrel_GetActualConfigurationEx(2, &configuration, 1);
        done = true;
    });
    while (!done) ui::ProcessSystemEvents();
    client.join();
    op.join();
    EXPECT_EQ(shown.title, kTitle);
    EXPECT_TRUE(shown.widgetInView);
}

}  // namespace
