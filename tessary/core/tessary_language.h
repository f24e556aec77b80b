#pragma once
#include <string>
// Panels loaded through a language file of the program's folder. Nothing sets
// a language other than English, so panels load untranslated.

void SetLanguage(int language);  // 0 English, 1 Chinese
int GetLanguage();
// The language file of a panel file: "<program folder>/<name before .uir> <language>.lwl".
std::string LanguageFilePath(const char *uirFile, int language);
// 1 with *handle loaded (translated when the language is not English), or -1
// after the popup "Panel Load Error".
int Language_LoadUserInterface(int parent, const char *uirFile, int panelId, int *handle);
int LanguageTransferTranslationBetweenTextButton(int dstPanel, int dstControl, int srcPanel, int srcControl);
int LanguageTransferTranslationBetweenTextBoxes(int dstPanel, int dstControl, int srcPanel, int srcControl);
int LanguageMessageBoxOK(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ConfirmNo(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ConfirmYes(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
