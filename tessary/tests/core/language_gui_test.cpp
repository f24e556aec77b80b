/*
 * Loads a panel from a UIR file through Language_LoadUserInterface with the scripted user
 * interface answering popups. English loads without a popup. Another language reads a per-language
 * .lwl file in the program folder; a missing or malformed file shows an error but still gives the
 * untranslated panel. SetUp starts the scripted interface, and TearDown resets the language to 0
 * before stopping it, so no test's language carries into the next. The text-transfer helpers
 * between text boxes and buttons are checked as well.
 */
#include <gtest/gtest.h>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "scripted_ui.h"
#include "tessary_language.h"
#include "tessary_userinterface.h"
#include "test_folder.h"

namespace {

constexpr const char kFile[] = "Tessary UserInterface.uir";

class Language : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScriptedUserInterface();
  }
  void TearDown() override {
    SetLanguage(0);
    StopScriptedUserInterface();
  }
  TestFolder folder_;
};

TEST_F(Language, EnglishLoadsPlainly) {
  // The path is "<program folder>/<UIR name without .uir> <language name>.lwl", so language 0
  // gives "Tessary UserInterface English.lwl".
  EXPECT_EQ(LanguageFilePath(kFile, 0), folder_.Program() + "/Tessary UserInterface English.lwl");
  int panel = 0;
  // A return of 1 means loaded, with a positive panel handle written out.
  EXPECT_EQ(Language_LoadUserInterface(0, kFile, DATAPNL, &panel), 1);
  EXPECT_GT(panel, 0);
  EXPECT_TRUE(ui::PopupLog().empty());
  ui::DiscardPanel(panel);
}

TEST_F(Language, ChineseWithMissingMalformedAndGoodFiles) {
  SetLanguage(1);
  const std::string path = LanguageFilePath(kFile, 1);
  EXPECT_EQ(path, folder_.Program() + "/Tessary UserInterface Chinese.lwl");
  struct Case {
    const char *file;  // null: no language file
    const char *popup;
    const char *title;
  };
  const std::string missing = "Error loading panel.  Cannot find the \nlanguage file \"" + path +
                              "\". Untranslated version will be used.";
  const std::string corrupt = "Error loading panel.  Corrupt language file\nlanguage file \"" + path +
                              "\".  Untranslated or partially translated version will be used.";
  // No file gives the "cannot find" message and an unquoted title gives the corrupt-file message;
  // both keep the untranslated title. A well-formed file replaces the title and shows no popup.
  const Case cases[] = {
      {nullptr, missing.c_str(), "Tessary Data Dump"},
      {"DATAPNL title unquoted\n", corrupt.c_str(), "Tessary Data Dump"},
      {"DATAPNL title \"\xCA\xFD\xBE\xDD\"\nDATAPNL_DATADUMPDONE label \"OK\"\n", nullptr, "\xCA\xFD\xBE\xDD"},
  };
  for (const auto &c : cases) {
    std::filesystem::remove(path);
    if (c.file) WriteFile(path, c.file);
    ui::ClearPopupLog();
    // An answer is queued only for the cases that show an error popup.
    if (c.popup) ui::AppendPopupAnswer({});
    int panel = 0;
    ASSERT_EQ(Language_LoadUserInterface(0, kFile, DATAPNL, &panel), 1);
    ASSERT_GT(panel, 0);
    if (c.popup) {
      ASSERT_EQ(ui::PopupLog().size(), 1u);
      EXPECT_EQ(ui::PopupLog()[0].title, "Error");
      EXPECT_EQ(ui::PopupLog()[0].text, c.popup);
    } else {
      EXPECT_TRUE(ui::PopupLog().empty());
    }
    std::string title;
    ui::GetPanelAttribute(panel, ui::Attr::Title, &title);
    EXPECT_EQ(title, c.title);
    int charset = 0;
    ui::GetPanelAttribute(panel, ui::Attr::CharacterSet, &charset);
    // The character set is checked in every case, including a missing file.
    EXPECT_EQ(charset, 134);
    ui::DiscardPanel(panel);
  }
}

TEST_F(Language, APanelThatCannotLoad) {
  for (int language : {0, 1}) {
    SetLanguage(language);
    ui::ClearPopupLog();
    // Two empty answers are queued for the popups a failed load may show; only the last one is
    // checked. The load itself returns -1.
    ui::InstallPopupScript({{}, {}});
    int panel = 0;
    EXPECT_EQ(Language_LoadUserInterface(0, "Nothing Here.uir", 1, &panel), -1);
    ASSERT_FALSE(ui::PopupLog().empty());
    EXPECT_EQ(ui::PopupLog().back().title, "Panel Load Error");
    EXPECT_EQ(ui::PopupLog().back().text, "Error loading panel, Error occurred attempting to load panel Nothing Here.uir.");
  }
}

TEST_F(Language, TransferHelpers) {
  const int a = ui::LoadPanel(0, kFile, SETUPPANEL);
  const int b = ui::LoadPanel(0, kFile, SETUPPANEL);
  // After "first" comes a line of 300 characters. Copied into the other box it yields 2 lines, the
  // second cut to 200 characters.
  ui::ResetTextBox(a, SETUPPANEL_DATAPATH, ("first\n" + std::string(300, 's')).c_str());
  EXPECT_EQ(LanguageTransferTranslationBetweenTextBoxes(b, SETUPPANEL_MACROPATH, a, SETUPPANEL_DATAPATH), 1);
  int lines = 0;
  ui::GetNumTextBoxLines(b, SETUPPANEL_MACROPATH, &lines);
  EXPECT_EQ(lines, 2);
  std::string line;
  ui::GetTextBoxLine(b, SETUPPANEL_MACROPATH, 1, &line);
  EXPECT_EQ(line, std::string(200, 's'));
  EXPECT_EQ(LanguageTransferTranslationBetweenTextButton(b, SETUPPANEL_SETUPDONE, a, SETUPPANEL_DATAPATH), 1);
  ui::GetCtrlAttribute(b, SETUPPANEL_SETUPDONE, ui::Attr::LabelText, &line);
  EXPECT_EQ(line.substr(0, 5), "first");
  // Returns 0, and afterwards DisplayPanel(b) fails, so only a is discarded here.
  EXPECT_EQ(LanguageMessageBoxOK(b, SETUPPANEL_SETUPDONE, ui::event::Commit, nullptr, 0, 0), 0);
  EXPECT_LT(ui::DisplayPanel(b), 0);
  ui::DiscardPanel(a);
}

}  // namespace
