/*
 * Tells the operator, in one popup, that a named action is not available; control callbacks
 * trigger it only on commit.
 */
#include "not_available.h"

#include <string>

#include "platform/ui/ui.h"

int NotAvailableControl(int event, const char* what) {
    if (event == ui::event::Commit) NotAvailableMenu(what);
    return 0;
}

void NotAvailableMenu(const char* what) {
    const std::string text = std::string(what ? what : "This command") + " is not part of this build yet.";
    ui::MessagePopup("Not Available", text.c_str());
}
