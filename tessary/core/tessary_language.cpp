/*
 * Loads panels, translated through a .lwl language file when the current language is not English,
 * and falls back to the untranslated panel when that load does not give a handle. Helpers copy
 * text from one control to another, cutting each text to 200 characters. g_Language is set through
 * SetLanguage and read on every load.
 */
#include "tessary_language.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/ui.h"
#include "tessary_common.h"

namespace {

// 0 means English; any nonzero value selects the "Chinese" file name in LanguageFilePath.
int g_Language = 0;

// Character set applied to panels only when the language is exactly 1.
constexpr int kCharsetGB2312 = 134;
constexpr size_t kTranslationMax = 200;
constexpr const char *kLanguageNames[] = {"English", "Chinese"};

// For example, a 250-character text keeps its first 200 characters.
std::string Cut(std::string text) {
  if (text.size() > kTranslationMax) text.resize(kTranslationMax);
  return text;
}

}  // namespace

void SetLanguage(int language) { g_Language = language; }
int GetLanguage() { return g_Language; }

std::string LanguageFilePath(const char *uirFile, int language) {
  std::string name = uirFile ? uirFile : "";
  const size_t uir = name.find(".uir");
  // Cuts at the first ".uir"; for example, "Tessary UserInterface.uir" with language 1 gives
  // "<project dir>/Tessary UserInterface Chinese.lwl".
  if (uir != std::string::npos) name.resize(uir);
  return std::string(__GetProjectDir_()) + "/" + name + " " + kLanguageNames[language == 0 ? 0 : 1] + ".lwl";
}

int Language_LoadUserInterface(int parent, const char *uirFile, int panelId, int *handle) {
  const std::string languageFile = LanguageFilePath(uirFile, g_Language);
  *handle = 0;
  // In English the translated load is skipped, so the handle stays 0 and the plain load below
  // runs.
  if (g_Language != 0) {
    *handle = ui::LoadPanelTranslated(parent, uirFile, panelId, languageFile.c_str());
    char text[1024];
    if (*handle == ui::kErrNoLanguageFile) {
      std::snprintf(text, sizeof text,
                    "Error loading panel.  Cannot find the \nlanguage file \"%s\". Untranslated version will be used.",
                    languageFile.c_str());
      ui::MessagePopup("Error", text);
    } else if (*handle == ui::kErrBadLanguageFile) {
      std::snprintf(text, sizeof text,
                    "Error loading panel.  Corrupt language file\nlanguage file \"%s\".  Untranslated or partially "
                    "translated version will be used.",
                    languageFile.c_str());
      ui::MessagePopup("Error", text);
    }
  }
  // Any result that is not a handle, reported or not, falls back to the plain load.
  if (*handle <= 0) *handle = ui::LoadPanel(parent, uirFile, panelId);
  if (*handle > 0) {
    if (g_Language == 1) ui::SetPanelAttribute(*handle, ui::Attr::CharacterSet, kCharsetGB2312);
    return 1;
  }
  char text[1024];
  std::snprintf(text, sizeof text, "Error loading panel, Error occurred attempting to load panel %s.",
                uirFile ? uirFile : "");
  ui::MessagePopup("Panel Load Error", text);
  return -1;
}

int LanguageTransferTranslationBetweenTextButton(int dstPanel, int dstControl, int srcPanel, int srcControl) {
  std::string text;
  // The source control's value becomes the destination's label, cut to 200 characters.
  ui::GetCtrlVal(srcPanel, srcControl, &text);
  ui::SetCtrlAttribute(dstPanel, dstControl, ui::Attr::LabelText, Cut(text).c_str());
  return 1;
}

int LanguageTransferTranslationBetweenTextBoxes(int dstPanel, int dstControl, int srcPanel, int srcControl) {
  int lines = 0;
  ui::GetNumTextBoxLines(srcPanel, srcControl, &lines);
  // The destination is cleared first, so it ends with exactly the source's lines, each one cut.
  ui::ResetTextBox(dstPanel, dstControl, "");
  for (int i = 0; i < lines; ++i) {
    std::string line;
    ui::GetTextBoxLine(srcPanel, srcControl, i, &line);
    ui::InsertTextBoxLine(dstPanel, dstControl, i, Cut(line).c_str());
  }
  return 1;
}

int LanguageMessageBoxOK(int panel, int, int event, void *, int, int) {
  // Discards the panel the event came from.
  if (event == ui::event::Commit) ui::DiscardPanel(panel);
  return 0;
}

// Both callbacks do nothing and return 0 for every event.
int ConfirmNo(int, int, int, void *, int, int) { return 0; }
int ConfirmYes(int, int, int, void *, int, int) { return 0; }
