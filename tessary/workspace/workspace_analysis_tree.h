#pragma once
// The analysis tree's own items of the first window's context menu.

// "Show All" and "Hide Item" (control-menu callbacks).
void WorkspaceTreeListShowAll(int panel, int control, int menuItem, void* callbackData);
void WorkspaceTreeListHideItem(int panel, int control, int menuItem, void* callbackData);
