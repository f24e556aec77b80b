#pragma once
// What the goniometer's modules share on the user-interface side: the wait
// cursor over a blocking driver call, and message popups with formatted text.
#include <cstdarg>
#include <cstdio>

#include "platform/ui/ui.h"

class WaitCursor {
public:
    WaitCursor() { ui::SetWaitCursor(1); }
    ~WaitCursor() { ui::SetWaitCursor(0); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

__attribute__((format(printf, 2, 3))) inline void MessagePopupf(const char* title, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ui::MessagePopup(title, text);
}
