#pragma once
// The one stand-in for operator actions whose module has not joined the
// program yet: a commit or a menu choice tells the operator so and changes
// nothing; other events, panel callbacks and timer ticks do nothing at all.
// Popup "Not Available" / "<what> is not part of this build yet.".

// Control callbacks: acts on the commit event only; returns 0.
int NotAvailableControl(int event, const char* what);
// Menu callbacks.
void NotAvailableMenu(const char* what);
