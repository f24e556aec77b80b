#pragma once
// Starts of the program on Qt's offscreen platform with popups answered by a
// script: the whole start-up, then a scenario inside the event loop, then the
// exit by File > Exit or the Done button. One start per process: CTest runs
// every test in a process of its own, as the operator starts the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "popup_answers.h"
#include "scripted_ui.h"
#include "tessary_main.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "test_folder.h"

namespace program_test {

using popup_test::Answer;
using popup_test::Popup;
using popup_test::Popups;

// How many descriptors this process holds open on the device. A peer in the
// process keeps one of its own, so a test compares with the count before the
// driver opened the port.
inline int DeviceOpenCount(const std::string& device) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == device && !linkError) ++count;
    }
    return count;
}

// A system settings file of these lines ("<value>   ; <key>") in the working folder.
inline void WriteSettings(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text;
    for (const auto& [value, key] : values) text += value + "   ; " + key + "\r\n";
    WriteFile("TessarySettings.txt", text);
}

inline int Int(TessaryPanel panel, int control) {
    int value = -12345;
    ui::GetCtrlVal(GetPanelHandle(panel), control, &value);
    return value;
}

inline std::string Line0(TessaryPanel panel, int control) {
    int lines = 0;
    std::string text;
    if (ui::GetNumTextBoxLines(GetPanelHandle(panel), control, &lines) >= 0 && lines > 0)
        ui::GetTextBoxLine(GetPanelHandle(panel), control, 0, &text);
    return text;
}

inline int Attribute(TessaryPanel panel, int control, ui::Attr attr) {
    int value = -1;
    ui::GetCtrlAttribute(GetPanelHandle(panel), control, attr, &value);
    return value;
}

inline int PanelVisible(TessaryPanel panel) {
    int value = -1;
    ui::GetPanelAttribute(GetPanelHandle(panel), ui::Attr::Visible, &value);
    return value;
}

class ProgramRun : public ::testing::Test {
protected:
    enum class Ending { FileExit, DoneButton };

    void SetUp() override {
        static bool started = false;
        if (started) GTEST_SKIP() << "one start of the program per process: run the tests through CTest";
        started = true;
        StartScriptedPopups();
        current_ = this;
        TessaryMainSetEventLoop(&EventLoop);
    }
    void TearDown() override {
        TessaryMainSetEventLoop(nullptr);
        TessaryMainSetPanelLoader(nullptr);
        StopScriptedPopups();
        current_ = nullptr;
    }

    // The three default folders beside the program and a settings file: a start
    // without the first-start offer and without the settings popup.
    void QuietStart(std::vector<std::pair<std::string, std::string>> settings = {}) {
        for (const char* name : {"Data", "Macros", "Calibration"})
            std::filesystem::create_directories(folder_.Program() + "/" + name);
        WriteSettings(settings.empty() ? std::vector<std::pair<std::string, std::string>>{
                                             {"0", "Tessary Geoniometer Manual Mode"}}
                                       : settings);
    }

    // Runs the program: start-up, then `whileRunning` inside the event loop,
    // then the exit. TessaryMain's result.
    int Start(std::function<void()> whileRunning = {}, Ending ending = Ending::FileExit) {
        whileRunning_ = std::move(whileRunning);
        ending_ = ending;
        return TessaryMain(0, nullptr);
    }

    bool reachedEventLoop_ = false;
    TestFolder folder_;

private:
    static int EventLoop() {
        ProgramRun* t = current_;
        t->reachedEventLoop_ = true;
        if (t->whileRunning_) t->whileRunning_();
        ui::PostDeferredCall([](void*) { current_->End(); }, nullptr);
        return ui::RunUserInterface();
    }
    void End() {
        const int main = GetPanelHandle(TessaryPanel::Main);
        if (ending_ == Ending::FileExit)
            ui::ChooseMenuItem(ui::GetPanelMenuBar(main), MAINMENU_FILE_EXIT);
        else
            ui::SendCtrlEvent(main, PANEL_DONE, ui::event::Commit, 0, 0);
    }

    static inline ProgramRun* current_ = nullptr;
    std::function<void()> whileRunning_;
    Ending ending_ = Ending::FileExit;
};

}  // namespace program_test
