#pragma once
// The goniometer set-up panel GONIOPANEL (COM ports, disabled axes, speed
// classes, the observation-angle positioner's geometry, the fifth axis) and
// the fifth axis's service panel OAP5THAXIS, whose buttons each call one
// driver operation and show the controller's status, last command and reply.
#include <string>

// Sends X0, X1 and R of the set-up panel to the indexer driver, in metres.
void GoniometerUpdateOAPValues();
// Labels and ranges of the three OAP length boxes for the units setting.
void GoniometerUpdatePage();
void RefreshGoniometerSetup();
// Status, last command and reply of the fifth axis on the service panel, when it is loaded.
void OAP5thAxisUpdateDebugInfo(int status);
void UpdateAbsDistanceToMove();

// A length of the set-up panel (m or ft by SETUPPANEL_UNITS) in metres.
float GoniometerLengthInMetres(float value);
// Each character's code as a signed decimal followed by a comma ("79,75," for "OK").
std::string ReplyCharacterCodes(const char* reply);

// Menu callbacks.
void GoniometerSetup(int menuBar, int menuItem, void* callbackData, int panel);
void OAP5thAxis(int menuBar, int menuItem, void* callbackData, int panel);

// Callbacks of GONIOPANEL.
int GonioPanelCallback(int panel, int event, void* callbackData, int eventData1, int eventData2);
int OAPMinHeight(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int OAPMaxHeight(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int OAPDistance(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int OAPSetVirtualHomeOffset(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Bound to the set-up panel's and the service panel's virtual home offset boxes.
int VirtualHomeOffset(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GonioSetupDone(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Bound by no panel.
int SetOAPHome(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Callbacks of OAP5THAXIS.
int OAP5thAxisLoad(int panel, int event, void* callbackData, int eventData1, int eventData2);
