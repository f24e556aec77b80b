#pragma once
// The last-error record of the process and its lock, the error lock.
//
// Lock order (all of Quorrel's locks are listed in interface_table.h): the error
// lock comes before any slot lock where both are held, and code that holds a
// slot lock leaves it before it takes the error lock; the pending lock may be
// taken inside the error lock.
#include <cstdint>

#include "platform/win/critical_section.h"
#include "platform/win/handle.h"
#include "quorrel/quorrel_types.h"

namespace quorrel {

// Copies at most 49 characters of name into a 50-byte name field and fills the
// rest of it with zeros; a null name leaves the field empty.
void CopyFunctionName(char (&field)[50], const char* name);

win::CriticalSection& ErrorLock();

// Allocates the zero-filled record on the heap; false when there is no memory.
// Releasing it again lets a later allocation start afresh.
bool AllocateLastError(win::HANDLE heap, void* (*allocate)(win::HANDLE, win::DWORD, size_t));
void ReleaseLastError();
// Zeroes the record, reserved bytes included, as at start-up.
void ZeroLastError();

// Writes a failure into the record: the name cut to 49 characters and a zero,
// then the id and the three numbers; the reserved bytes are left alone.
void RecordFailure(const char* function, int32_t interfaceId, int32_t level, int32_t code, int32_t info);
// Writes only the name, as the exports that name themselves on entry do: the
// numbers of an earlier failure stay.
void RecordFunctionName(const char* function);
// A copy taken under the error lock; all zero while the library has no record.
QuorrelErrorRecord CopyLastError();
// Puts a copy taken before back under the error lock, undoing what was recorded since.
void RestoreLastError(const QuorrelErrorRecord& saved);
// The record itself, for tests that look at bytes no writer may touch.
QuorrelErrorRecord* LastErrorForTesting();

}  // namespace quorrel
