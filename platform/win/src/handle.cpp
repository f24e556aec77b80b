/*
 * Keeps a process-wide table from handle values to shared kernel objects, plus a per-thread
 * last-error code. Lookups return a shared copy, so an object outlives a concurrent CloseHandle
 * until every copy is dropped; closing removes the entry and then runs OnClose. ErrorFromErrno
 * maps errno values onto the matching error codes.
 */
#include "platform/win/handle.h"

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace win {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Handle values step by 4 like the system's, so a stray small integer or -1 is never valid.
    uintptr_t next = 0x100;
};

HandleTable& table() {
    static HandleTable t;
    return t;
}

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

// Values are never reused until the counter wraps: 0x100, 0x104, 0x108 and so on. A null object is
// not recorded.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
    if (!object) return INVALID_HANDLE_VALUE;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    const uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// An unknown or closed handle gives null without setting the last error.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    const auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;
    {
        auto& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        const auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        // A second close of the same handle fails here.
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        object = std::move(it->second);
        t.objects.erase(it);
    }
    // The close hook and the object's destructor (closing a descriptor, say) run
    // outside the table's lock.
    object->OnClose();
    // The destructor runs here only if no lookup still holds the object, as a pending wait may.
    object.reset();
    return 1;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY:
        case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
        case EEXIST: return ERROR_FILE_EXISTS;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENAMETOOLONG: return ERROR_BAD_PATHNAME;
        case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
        case ENOTTY:
        case ENOSYS:
        case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
        // Any errno not listed, such as ENOSPC, becomes ERROR_GEN_FAILURE.
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace win
