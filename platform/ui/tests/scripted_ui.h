// Tests of the user interface and of the programs on it: the view on Qt's
// offscreen platform, popups answered by a script, and a popup the test did
// not expect failing it.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"

// Popups answered by the script only, without the view: for tests of the
// panel model alone.
inline void StartScriptedPopups() {
  ui::InstallPopupScript({});
  ui::SetUnansweredPopupHandler([](const ui::PopupRecord &p) {
    ADD_FAILURE() << "popup nobody answered: \"" << p.title << "\": " << p.text;
  });
}

inline void StopScriptedPopups() {
  ui::RemovePopupScript();
  ui::SetUnansweredPopupHandler(nullptr);
}

inline void StartScriptedUserInterface() {
  ASSERT_EQ(ui::InitUserInterface(0, nullptr), 0);
  StartScriptedPopups();
}

inline void StopScriptedUserInterface() { StopScriptedPopups(); }
