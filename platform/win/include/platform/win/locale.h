#pragma once
// Numbers in files use "." whatever the user's locale. The guard switches the
// calling thread alone to the "C" numeric category (uselocale), so parses in
// other threads and libraries keep their own settings.
#include <locale.h>

#include "platform/win/export.h"

namespace win {

// The decimal point of the calling thread's current locale.
STATION_WIN_API char DecimalPoint();

class STATION_WIN_API NumericLocaleGuard {
public:
    // Switches only when the decimal point is not "." already.
    NumericLocaleGuard();
    ~NumericLocaleGuard();
    NumericLocaleGuard(const NumericLocaleGuard&) = delete;
    NumericLocaleGuard& operator=(const NumericLocaleGuard&) = delete;

    bool switched() const { return numeric_ != nullptr; }

private:
    locale_t previous_ = nullptr;
    locale_t numeric_ = nullptr;
};

}  // namespace win
