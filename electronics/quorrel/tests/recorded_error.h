#pragma once
// Level, code, info and interface id of the last-error record, for comparisons.
#include <ostream>

#include "last_error.h"

struct Recorded {
    int32_t level, code, info, interfaceId;
    friend bool operator==(const Recorded&, const Recorded&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const Recorded& r) {
    return out << "{" << r.level << ", " << r.code << ", " << r.info << ", id " << r.interfaceId << "}";
}
inline Recorded lastRecorded() {
    const QuorrelErrorRecord r = quorrel::CopyLastError();
    return {r.level, r.code, r.info, r.interfaceId};
}
