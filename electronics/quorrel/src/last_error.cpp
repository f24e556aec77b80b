/*
 * Keeps one process-wide error record in a heap block guarded by ErrorLock. AllocateLastError
 * installs the block and remembers its heap, and ReleaseLastError frees it there. Every writer and
 * reader takes the lock; while no record exists, writers do nothing and readers get zeros.
 */
#include "last_error.h"

#include <cstring>
#include <mutex>

#include "platform/win/heap.h"

namespace quorrel {
namespace {

// Both pointers change only under the error lock.
QuorrelErrorRecord* g_record = nullptr;
win::HANDLE g_heap = nullptr;

}  // namespace

// strnlen stops at 49, so byte 49 is always zero: a 60-character name keeps 49 characters and one
// zero.
void CopyFunctionName(char (&field)[50], const char* name) {
    const size_t length = name ? strnlen(name, sizeof field - 1) : 0;
    if (length) std::memcpy(field, name, length);
    std::memset(field + length, 0, sizeof field - length);
}

win::CriticalSection& ErrorLock() {
    // A function-local static, built on first call.
    static win::CriticalSection lock;
    return lock;
}

bool AllocateLastError(win::HANDLE heap, void* (*allocate)(win::HANDLE, win::DWORD, size_t)) {
    // Allocation happens outside the lock. The block is zeroed again under the lock, so the record
    // starts zeroed even if allocate ignores the flag.
    void* block = allocate(heap, win::HEAP_ZERO_MEMORY, sizeof(QuorrelErrorRecord));
    if (!block) return false;
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    g_record = static_cast<QuorrelErrorRecord*>(block);
    g_heap = heap;
    std::memset(g_record, 0, sizeof *g_record);
    return true;
}

void ReleaseLastError() {
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    if (g_record) win::HeapFree(g_heap, 0, g_record);
    g_record = nullptr;
    g_heap = nullptr;
}

void ZeroLastError() {
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    if (g_record) std::memset(g_record, 0, sizeof *g_record);
}

void RecordFailure(const char* function, int32_t interfaceId, int32_t level, int32_t code, int32_t info) {
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    if (!g_record) return;
    CopyFunctionName(g_record->function, function);
    g_record->interfaceId = interfaceId;
    g_record->level = level;
    g_record->code = code;
    g_record->info = info;
}

void RecordFunctionName(const char* function) {
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    if (g_record) CopyFunctionName(g_record->function, function);
}

QuorrelErrorRecord CopyLastError() {
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    QuorrelErrorRecord copy{};
    if (g_record) copy = *g_record;
    return copy;
}

void RestoreLastError(const QuorrelErrorRecord& saved) {
    std::lock_guard<win::CriticalSection> g(ErrorLock());
    if (g_record) *g_record = saved;
}

// Returns the raw pointer without taking the lock.
QuorrelErrorRecord* LastErrorForTesting() { return g_record; }

}  // namespace quorrel
