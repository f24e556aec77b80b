/*
 * Provides a fixed-size array of doubles, a fixed-size array of 32-bit ints and a millisecond
 * countdown timer, and lists their members in a numbered table returned by ArrayOrdinals. Both
 * arrays keep a data pointer and a count that the shared templates below change together, so count
 * is 0 whenever data is null. Indexing never fails: any index outside 0..count-1, including any
 * index into an empty array, yields a reference to one shared fallback per element type. The timer
 * holds one start reading, set by Start and tested by IsElapsed.
 */
#include "prismel/arrays.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ordinal_thunks.h"
#include "prismel/timer.h"
#include "platform/win/file_time.h"

// Pins each array to its pointer at offset 0 followed by the 32-bit count (16 bytes with padding
// on 64-bit builds, 8 on 32-bit) and the timer to its single 8-byte start value.
static_assert(sizeof(void*) == 8 ? sizeof(CDoubleArray) == 16 : sizeof(CDoubleArray) == 8);
static_assert(offsetof(CDoubleArray, data) == 0 && offsetof(CDoubleArray, count) == sizeof(void*));
static_assert(offsetof(CIntArray, data) == 0 && offsetof(CIntArray, count) == sizeof(void*));
static_assert(sizeof(CTimer) == 8);

namespace {

// Every out-of-range operator[] call returns a reference to this value, which starts at -1; a
// write through such a reference lands here, and later out-of-range reads see it.
double g_doubleOutOfRange = -1.0;
int32_t g_intOutOfRange = -1;

template <class T>
bool setSize(T*& data, int32_t& count, int n, bool zero) {
    // A size below 1 is refused and leaves the array as it was.
    if (n < 1) return false;
    // Same size with storage keeps the buffer, and its old values survive unless zero is set: with
    // count 4, SetSize(4, false) changes nothing.
    if (n == count && data) {
        if (zero) std::memset(data, 0, sizeof(T) * static_cast<size_t>(count));
        return true;
    }
    // Any other size frees first and takes a calloc buffer, so new elements are zero whatever zero
    // says; if calloc fails the old values are already gone and the array is left empty.
    std::free(data);
    data = static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
    count = data ? n : 0;
    return data != nullptr;
}

template <class T>
bool freeArray(T*& data, int32_t& count) {
    if (!data) return false;
    std::free(data);
    data = nullptr;
    count = 0;
    return true;
}

template <class T>
void copyInto(T*& data, int32_t& count, const T* src, int32_t srcCount) {
    // The copy is built before the old buffer is freed; a null or empty source, or a failed
    // malloc, leaves the target empty with count 0.
    T* fresh = nullptr;
    if (src && srcCount > 0) {
        fresh = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(srcCount)));
        if (fresh) std::memcpy(fresh, src, sizeof(T) * static_cast<size_t>(srcCount));
    }
    std::free(data);
    data = fresh;
    count = fresh ? srcCount : 0;
}

}  // namespace

CDoubleArray::CDoubleArray() : data(nullptr), count(0) {}
CDoubleArray::CDoubleArray(int n) : data(nullptr), count(0) {
    // Sizes of 0 or below give an empty array rather than failing.
    if (n > 0) SetSize(n, true);
}
CDoubleArray::CDoubleArray(const CDoubleArray& other) : data(nullptr), count(0) {
    copyInto(data, count, other.data, other.count);
}
CDoubleArray& CDoubleArray::operator=(const CDoubleArray& other) {
    if (this != &other) copyInto(data, count, other.data, other.count);
    return *this;
}
CDoubleArray::~CDoubleArray() { std::free(data); }
double& CDoubleArray::operator[](int index) {
    return data && index >= 0 && index < count ? data[index] : g_doubleOutOfRange;
}
bool CDoubleArray::SetSize(int n, bool zero) { return setSize(data, count, n, zero); }
bool CDoubleArray::Free() { return freeArray(data, count); }
void CDoubleArray::Zero() {
    if (data) std::memset(data, 0, sizeof(double) * static_cast<size_t>(count));
}
int CDoubleArray::GetCount() { return count; }

CIntArray::CIntArray() : data(nullptr), count(0) {}
CIntArray::CIntArray(int n) : data(nullptr), count(0) {
    if (n > 0) SetSize(n, true);
}
CIntArray::CIntArray(const CIntArray& other) : data(nullptr), count(0) {
    copyInto(data, count, other.data, other.count);
}
CIntArray& CIntArray::operator=(const CIntArray& other) {
    if (this != &other) copyInto(data, count, other.data, other.count);
    return *this;
}
CIntArray::~CIntArray() { std::free(data); }
int32_t& CIntArray::operator[](int index) {
    return data && index >= 0 && index < count ? data[index] : g_intOutOfRange;
}
bool CIntArray::SetSize(int n, bool zero) { return setSize(data, count, n, zero); }
bool CIntArray::Free() { return freeArray(data, count); }
void CIntArray::Zero() {
    if (data) std::memset(data, 0, sizeof(int32_t) * static_cast<size_t>(count));
}
int CIntArray::GetCount() { return count; }

CTimer::CTimer() : start(0) {}

// Reads the clock in the ticks that IsElapsed divides by 10000 to get milliseconds.
uint64_t CTimer::Now() { return win::FileTimeNow(); }

uint64_t CTimer::Start() {
    start = Now();
    return start;
}

bool CTimer::IsElapsed(uint32_t ms) { return IsElapsed(ms, nullptr); }

bool CTimer::IsElapsed(uint32_t ms, uint32_t* elapsed) {
    // A start of 0 means never started or already expired, so the wait counts as over at once.
    if (start == 0) return true;
    // Unsigned: a clock set back before the start makes the difference huge, so
    // the wait ends rather than hanging.
    const uint64_t difference = Now() - start;
    // Elapsed milliseconds are reported on every call, expired or not: 1,200,000 ticks report 120.
    if (elapsed) *elapsed = static_cast<uint32_t>(difference / 10000u);
    // With ms 250 the limit is 2,500,000 ticks, so 1,200,000 gives false; once reached, start is
    // reset, so later calls return true until Start is called again.
    if (difference >= static_cast<uint64_t>(ms) * 10000u) {
        start = 0;
        return true;
    }
    return false;
}

namespace prismel {

OrdinalSpan ArrayOrdinals() {
    // The table is static, so the returned span outlives the call; each entry pairs a number and a
    // name with what it exposes, and the two IsElapsed overloads are told apart by casts.
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(81, "CDoubleArray::CDoubleArray()", (Construct<CDoubleArray>)),
        PRISMEL_PLAIN(80, "CDoubleArray::CDoubleArray(int)", (Construct<CDoubleArray, int>)),
        PRISMEL_PLAIN(102, "CDoubleArray::~CDoubleArray", Destroy<CDoubleArray>),
        PRISMEL_MEMBER(127, "CDoubleArray::operator[]", &CDoubleArray::operator[]),
        PRISMEL_MEMBER(145, "CDoubleArray::SetSize", &CDoubleArray::SetSize),
        PRISMEL_MEMBER(187, "CDoubleArray::Free", &CDoubleArray::Free),
        PRISMEL_MEMBER(386, "CDoubleArray::Zero", &CDoubleArray::Zero),
        PRISMEL_MEMBER(216, "CDoubleArray::GetCount", &CDoubleArray::GetCount),
        PRISMEL_PLAIN(83, "CIntArray::CIntArray()", (Construct<CIntArray>)),
        PRISMEL_PLAIN(82, "CIntArray::CIntArray(int)", (Construct<CIntArray, int>)),
        PRISMEL_PLAIN(103, "CIntArray::~CIntArray", Destroy<CIntArray>),
        PRISMEL_MEMBER(128, "CIntArray::operator[]", &CIntArray::operator[]),
        PRISMEL_MEMBER(146, "CIntArray::SetSize", &CIntArray::SetSize),
        PRISMEL_MEMBER(188, "CIntArray::Free", &CIntArray::Free),
        PRISMEL_MEMBER(387, "CIntArray::Zero", &CIntArray::Zero),
        PRISMEL_MEMBER(217, "CIntArray::GetCount", &CIntArray::GetCount),
        PRISMEL_PLAIN(76, "CTimer::CTimer", (Construct<CTimer>)),
        PRISMEL_MEMBER(358, "CTimer::Start", &CTimer::Start),
        PRISMEL_MEMBER(284, "CTimer::IsElapsed(unsigned)", static_cast<bool (CTimer::*)(uint32_t)>(&CTimer::IsElapsed)),
        PRISMEL_MEMBER(662, "CTimer::IsElapsed(unsigned, unsigned*)",
                       static_cast<bool (CTimer::*)(uint32_t, uint32_t*)>(&CTimer::IsElapsed)),
        PRISMEL_PLAIN(731, "CTimer::Now", &CTimer::Now),
    };
    return entries;
}

}  // namespace prismel
