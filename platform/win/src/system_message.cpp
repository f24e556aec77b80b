/*
 * Maps a fixed set of error codes to English sentences. FormatSystemMessage copies the matching
 * sentence into the caller's buffer, cutting it to fit, and returns its full length, so a result
 * at least equal to size shows that the copy was cut. Unknown codes, a null buffer or size 0 give
 * 0 and leave the buffer untouched.
 */
#include "platform/win/system_message.h"

#include <cstring>

#include "platform/win/registry.h"

namespace win {
namespace {

struct SystemMessage {
    DWORD code;
    const char* text;
};

// Searched in order and the first equal code wins, so each code should appear once.
const SystemMessage kMessages[] = {
    {ERROR_SUCCESS, "The operation succeeded."},
    {ERROR_INVALID_FUNCTION, "The function is not valid."},
    {ERROR_FILE_NOT_FOUND, "The file was not found."},
    {ERROR_PATH_NOT_FOUND, "The path was not found."},
    {ERROR_ACCESS_DENIED, "Access was denied."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory for the operation."},
    {ERROR_OUTOFMEMORY, "Memory ran out before the operation could finish."},
    {ERROR_WRITE_FAULT, "The device could not be written."},
    {ERROR_READ_FAULT, "The device could not be read."},
    {ERROR_GEN_FAILURE, "A device attached to the system does not work."},
    {ERROR_SHARING_VIOLATION, "The file is in use by another process."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists already."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_SEM_TIMEOUT, "The time-out ran out."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
    {ERROR_BAD_PATHNAME, "The path name is not valid."},
    {ERROR_MORE_DATA, "More data is available than the buffer holds."},
    {ERROR_NO_MORE_ITEMS, "There are no more items."},
    {ERROR_OPERATION_ABORTED, "The operation was aborted."},
    {ERROR_IO_INCOMPLETE, "The overlapped operation has not finished yet."},
    {ERROR_IO_PENDING, "The overlapped operation is in progress."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_NOT_FOUND, "The element was not found."},
    {ERROR_INVALID_WINDOW_HANDLE, "The window handle is not valid."},
    {ERROR_INVALID_THREAD_ID, "The thread has no message queue."},
};

}  // namespace

// The return value is the full text length, not the number of bytes copied. For example, "Access
// was denied." has 18 characters: with size 10, the buffer receives its first 9 characters and a
// terminator, and 18 is returned.
size_t FormatSystemMessage(DWORD code, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    for (const SystemMessage& message : kMessages) {
        if (message.code != code) continue;
        const size_t length = std::strlen(message.text);
        const size_t copied = length < size ? length : size - 1;
        std::memcpy(buffer, message.text, copied);
        buffer[copied] = '\0';
        return length;
    }
    return 0;
}

}  // namespace win
