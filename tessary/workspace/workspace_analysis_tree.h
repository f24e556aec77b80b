#pragma once
// The analysis tree of a workspace window: description, value and unit of
// every result of the current file's analysis, rebuilt from scratch at each
// refresh of the window's graph, and the tree's own context-menu items.
#include "scan_analysis.h"

// Inserts an item into the current window's tree after the existing items of
// its level, a sibling (relation 0) or a child (1) of the item at `relative`;
// its item value and the result are the item counter, then counted.
int WorkspaceAnalysisAddItem(int relative, int relation, const char* label);
// Writes the value and unit cells of an item: `text` as it stands when it is
// not empty, else the value formatted with `precision` decimals (0..6).
void WorkspaceAnalysisInsertNumberUnits(int item, float value, int precision, const char* units, const char* text);
// The value text of WorkspaceAnalysisInsertNumberUnits: above 1,000,000 or
// below the precision's threshold in exponent form, else fixed; "" for a
// precision outside 0..6.
void WorkspaceAnalysisFormatNumber(float value, int precision, char* out, int size);
// Rebuilds the current window's tree from an analysis and the file's
// instrument values; a null analysis leaves the tree as it is.
void WorkspaceAnalysis(const ScanAnalysis* analysis, float integrationTimeMs, double opticalReference,
                       int referenceValid, int temperatureValid, float temperatureC, int pulseWidthValid,
                       float pulseWidthMs, int powerValid, float currentA, float voltageV, float powerW, int thdValid,
                       float currentThd, float voltageThd, float powerThd, int powerFactorValid, float powerFactor);
// The items the last rebuild added.
int WorkspaceAnalysisItemCount();

// The tree control's callback: handles no event.
int AnalysisTree(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// "Show All" and "Hide Item" (control-menu callbacks).
void WorkspaceTreeListShowAll(int panel, int control, int menuItem, void* callbackData);
void WorkspaceTreeListHideItem(int panel, int control, int menuItem, void* callbackData);

// Nothing in the program calls these three. A top-level item with the given
// value, counted; a last child with the given value, counted; a last child
// with value 0 whose index is kept per parent (parents beyond the table are
// not recorded), counted as a child.
int WorkspaceAnalysisAddParent(int itemValue, const char* label);
int WorkspaceAnalysisAddChild(int parent, int itemValue, const char* label);
void WorkspaceAnalysisAddGrandChild(int ignored, int parent, const char* label);
inline constexpr int kWorkspaceAnalysisParents = 100;
extern int g_WorkspaceAnalysisParentCount;
extern int g_WorkspaceAnalysisChildCount;
extern int g_WorkspaceAnalysisLastGrandChild[kWorkspaceAnalysisParents];
