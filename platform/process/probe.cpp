// One probe library (see probe.h); PROBE_NS names it.
#include "probe.h"

#include "platform/serial/rs232.h"
#include "platform/ui/ui.h"
#include "platform/win/crt_rand.h"
#include "platform/win/events.h"
#include "platform/win/message_box.h"
#include "platform/win/registry.h"

#define STATION_PROBE_STR2(x) #x
#define STATION_PROBE_STR(x) STATION_PROBE_STR2(x)

namespace PROBE_NS {

// The two-step stringize expands PROBE_NS before quoting it, so a library built with PROBE_NS
// defined as probe_a returns "probe_a" rather than "PROBE_NS". The box test checks exactly that
// caption.
const char* Name() { return STATION_PROBE_STR(PROBE_NS); }

// The box has no owner window and takes Name() as its caption. The answer comes back unchanged
// from whatever sink the process has installed.
int RaiseBox(const char* text, unsigned type) { return win::MessageBoxA(nullptr, text, Name(), type); }

void Seed(uint32_t seed) { win::srand(seed); }
int NextRand() { return win::rand(); }

// The test shows that this event stays signalled through successive zero-timeout waits.
void* NewEvent() { return win::CreateEvent(true, false); }
bool Signal(void* event) { return win::SetEvent(event); }
uint32_t Wait(void* event, uint32_t milliseconds) { return win::WaitForSingleObject(event, milliseconds); }

bool CloseEvent(void* event) { return win::CloseHandle(event); }

// On an open failure, *key stays null and nullptr is returned. On success, the caller closes *key
// with CloseKey and the returned event with CloseEvent.
void* WatchKey(const char* path, void** key) {
    win::HKEY k = nullptr;
    *key = nullptr;
    if (win::RegCreateKeyEx(win::HKEY_CURRENT_USER, path, 0, win::KEY_ALL_ACCESS, &k, nullptr) != 0) return nullptr;
    *key = k;
    win::HANDLE event = win::CreateEvent(false, false);
    if (win::RegNotifyChangeKeyValue(k, false, win::REG_NOTIFY_CHANGE_LAST_SET, event, true) != 0) return nullptr;
    return event;
}

void CloseKey(void* key) { win::RegCloseKey(static_cast<win::HKEY>(key)); }

// The key is created or opened on each call and closed after the write. The result is the create
// error, if any, or else the write's result, with 0 meaning success.
long SetDword(const char* path, const char* name, uint32_t value) {
    win::HKEY key = nullptr;
    long result = win::RegCreateKeyEx(win::HKEY_CURRENT_USER, path, 0, win::KEY_ALL_ACCESS, &key, nullptr);
    if (result != 0) return result;
    result = win::RegSetValueEx(key, name, win::REG_DWORD, reinterpret_cast<const uint8_t*>(&value), sizeof value);
    win::RegCloseKey(key);
    return result;
}

// Every probe opens with the same literal settings and queue sizes, so only the port number and
// device vary between callers.
int OpenPort(int port, const char* device) { return rs232::OpenComConfig(port, device, 9600, 0, 8, 1, 512, 512); }
int InQueueLength(int port) { return rs232::GetInQLen(port); }
int ClosePort(int port) { return rs232::CloseCom(port); }

void SetPanelFolder(const char* folder) { ui::SetPanelFolder(folder); }
std::string PanelFolder() { return ui::PanelFolder(); }
int LoadPanel(const char* file) { return ui::LoadPanel(0, file, 1); }
std::string LastUiError() { return ui::LastErrorText(); }

}  // namespace PROBE_NS
