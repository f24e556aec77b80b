/*
 * Emulates the process heap on malloc: each block carries a header holding the requested size so
 * HeapSize can answer, and callers get the memory just past it. The only accepted heap is the
 * address GetProcessHeap returns; any other handle fails with ERROR_INVALID_HANDLE.
 */
#include "platform/win/heap.h"

#include <cstdlib>
#include <cstring>

namespace win {
namespace {

// Each block is preceded by its size, padded to keep the caller's part aligned.
constexpr size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(size_t));

// Only its address matters: it serves as the process heap handle.
int g_processHeap;

bool isProcessHeap(HANDLE heap) {
    if (heap == &g_processHeap) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

unsigned char* base(const void* block) { return static_cast<unsigned char*>(const_cast<void*>(block)) - kHeader; }

size_t& sizeOf(unsigned char* raw) { return *reinterpret_cast<size_t*>(raw); }

void* outOfMemory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

}  // namespace

HANDLE GetProcessHeap() { return &g_processHeap; }

void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes) {
    if (!isProcessHeap(heap)) return nullptr;
    // Keeps the header addition from wrapping.
    if (bytes > SIZE_MAX - kHeader) return outOfMemory();
    auto* raw = static_cast<unsigned char*>(
        (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, kHeader + bytes) : std::malloc(kHeader + bytes));
    if (!raw) return outOfMemory();
    sizeOf(raw) = bytes;
    return raw + kHeader;
}

void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, size_t bytes) {
    if (!isProcessHeap(heap)) return nullptr;
    if (!block) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bytes > SIZE_MAX - kHeader) return outOfMemory();
    const size_t old = sizeOf(base(block));
    auto* raw = static_cast<unsigned char*>(std::realloc(base(block), kHeader + bytes));
    // On failure realloc leaves the old block intact and still valid.
    if (!raw) return outOfMemory();
    sizeOf(raw) = bytes;
    // Only the grown tail is zeroed: growing 10 bytes to 30 clears bytes 10 to 29.
    if ((flags & HEAP_ZERO_MEMORY) && bytes > old) std::memset(raw + kHeader + old, 0, bytes - old);
    return raw + kHeader;
}

size_t HeapSize(HANDLE heap, DWORD, const void* block) {
    if (!isProcessHeap(heap)) return static_cast<size_t>(-1);
    if (!block) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<size_t>(-1);
    }
    return sizeOf(base(block));
}

BOOL HeapFree(HANDLE heap, DWORD, void* block) {
    if (!isProcessHeap(heap)) return 0;
    // Freeing null succeeds and does nothing.
    if (block) std::free(base(block));
    return 1;
}

}  // namespace win
