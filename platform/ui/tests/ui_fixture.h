// Shared set-up of the user-interface tests: the view on Qt's offscreen
// platform and a log of the calls of the callbacks the test panel file names.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "scripted_ui.h"
#include "ui_test.h"

struct CallRecord {
  std::string who;
  int panel, control, event, d1, d2;
};

inline std::vector<CallRecord> &Calls() {
  static std::vector<CallRecord> calls;
  return calls;
}

// Set by a test: DoneCb discards its own panel when true.
inline bool &DiscardOnDone() {
  static bool on = false;
  return on;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callbacks the test panel file names are bound through its generated table.
    StartScriptedUserInterface();
    if (HasFatalFailure()) return;
    Calls().clear();
    DiscardOnDone() = false;
    panel_ = ui::LoadPanel(0, "UiTest.uir", MAIN);
    ASSERT_GT(panel_, 0) << ui::LastErrorText();
  }
  void TearDown() override {
    ui::DiscardPanel(panel_);
    StopScriptedUserInterface();
  }

  static std::string ArtifactPath(const std::string &name) {
    const char *dir = std::getenv("STATION_UI_ARTIFACTS");
    // CTest runs the tests in their build folder: the pictures stay beside them.
    std::filesystem::path p = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "artifacts";
    std::filesystem::create_directories(p);
    return (p / name).string();
  }

  int panel_ = 0;
};
