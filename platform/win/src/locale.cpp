/*
 * Reports the thread's decimal point, and NumericLocaleGuard switches the calling thread to C
 * numeric rules while alive when that point is not '.'.
 */
#include "platform/win/locale.h"

#include <langinfo.h>

namespace win {

char DecimalPoint() {
    // nl_langinfo follows the calling thread's locale set by uselocale.
    const char* radix = nl_langinfo(RADIXCHAR);
    return radix && radix[0] ? radix[0] : '.';
}

NumericLocaleGuard::NumericLocaleGuard() {
    if (DecimalPoint() == '.') return;
    locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
    if (!base) return;
    // On success newlocale takes over base, so only the failure path frees it.
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!numeric) {
        freelocale(base);
        return;
    }
    numeric_ = numeric;
    previous_ = uselocale(numeric_);
}

NumericLocaleGuard::~NumericLocaleGuard() {
    if (!numeric_) return;
    uselocale(previous_);
    freelocale(numeric_);
}

}  // namespace win
