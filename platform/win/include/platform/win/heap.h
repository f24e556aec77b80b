#pragma once
// The process heap: blocks that know their own size.
#include <cstddef>
#include <cstdint>

#include "platform/win/export.h"
#include "platform/win/handle.h"

namespace win {

// The block is zero-filled (for HeapReAlloc: the bytes it adds).
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// Never null.
STATION_WIN_API HANDLE GetProcessHeap();
// Null (last error ERROR_NOT_ENOUGH_MEMORY, or ERROR_INVALID_HANDLE for another heap)
// when no block can be had.
STATION_WIN_API void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
// Moves the block when it must; on failure null, and the old block stays valid.
STATION_WIN_API void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, size_t bytes);
// The size the block was asked with; (size_t)-1 for a null block or another heap.
STATION_WIN_API size_t HeapSize(HANDLE heap, DWORD flags, const void* block);
// A null block is freed without complaint.
STATION_WIN_API BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

}  // namespace win
