#pragma once
// The main panel's refresh: derives the enabled, dimmed and label states of
// the main panel from the program state. So far it applies the goniometer's
// rules: the connect button's label and the axis boxes and buttons that follow
// the indexer's on-line state and the disabled axes.

// full: 1 full refresh (also the per-axis rules), 0 partial.
void RefreshMainPanel(int full);
