#pragma once
// Files of the workspace's disk: loading the paths of a drop.

// Loads the pending drop's paths into the current window: 1, or -1 when the
// window filled up.
int WorkspaceLoadDragDropFiles();
