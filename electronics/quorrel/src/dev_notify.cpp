// Client subscriptions to the USB interfaces' arrivals and removals, and the
// notification thread with its hidden window.
#include "dev_notify.h"

#include <cstddef>
#include <mutex>

#include "interface_table.h"
#include "platform/win/events.h"
#include "platform/win/messages.h"

namespace {

const char kWindowTitle[] = "Quorrel DevNotifyWnd";

}  // namespace

// --- Subscriptions ----------------------------------------------------------

int32_t CNotifyRegistry::Subscribe(uint8_t kind, uint32_t target, uint16_t filter) {
    // The same lock guards counter_, so each accepted subscription gets a distinct number until
    // the 16-bit counter wraps after 65535.
    std::lock_guard<win::CriticalSection> g(lock_);
    // With exactly 16 subscriptions this still accepts a 17th. Only the 18th attempt is refused.
    if (subscriptions_.size() > kMostBeforeRefusal) return kTooMany;
    // Clients decode the numbers: a refused kind still uses one up.
    const uint16_t number = ++counter_;
    if (kind > 1) return kBadKind;
    subscriptions_.push_back({1, kind, number, filter, target});
    // For number 5 the handle is 0x0C340005. That value is positive, so it never collides with
    // kTooMany or kBadKind.
    return static_cast<int32_t>(kHandleMark << 16 | number);
}

bool CNotifyRegistry::Unsubscribe(uint32_t handle) {
    // Handles without the mark are rejected before the lock is taken. Only the first subscription
    // with the matching number is erased.
    if (handle >> 16 != kHandleMark) return false;
    std::lock_guard<win::CriticalSection> g(lock_);
    const uint16_t number = static_cast<uint16_t>(handle);
    for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
        if (it->number != number) continue;
        subscriptions_.erase(it);
        return true;
    }
    return false;
}

bool CNotifyRegistry::RemoveAll() {
    std::lock_guard<win::CriticalSection> g(lock_);
    subscriptions_.clear();
    return true;
}

bool CNotifyRegistry::Notify(uint16_t event, int interfaceId, bool flag) {
    std::lock_guard<win::CriticalSection> g(lock_);
    if (subscriptions_.empty()) return false;
    // Only the low 8 bits of the id reach subscribers. For id 3 with the flag set, lParam is
    // 0x103.
    const win::LPARAM lParam = (interfaceId & 0xFF) | (flag ? 0x100 : 0);
    for (const Subscription& s : subscriptions_) {
        // The filter is compared with the full interfaceId, not the 8 bits put in lParam.
        if (!(s.flags & 1) || (s.filter != 0 && s.filter != interfaceId)) continue;
        // Posted, never sent: a subscriber's thread cannot hold this one up,
        // and one that is gone simply misses the message.
        if (s.kind == 0)
            win::PostMessageA(reinterpret_cast<win::HWND>(static_cast<uintptr_t>(s.target)), kDeviceNotifyMessage,
                              event, lParam);
        else
            win::PostThreadMessageA(s.target, kDeviceNotifyMessage, event, lParam);
    }
    return true;
}

size_t CNotifyRegistry::Count() {
    std::lock_guard<win::CriticalSection> g(lock_);
    return subscriptions_.size();
}

// --- The hidden window ------------------------------------------------------

CDevNotifyWnd::~CDevNotifyWnd() { Destroy(); }

bool CDevNotifyWnd::CreateHidden() {
    if (!owner_) return false;
    // The owner is handed over as a LONG_PTR. Procedure reads it back from GWLP_USERDATA and
    // returns 0 when it finds none.
    handle_ = win::CreateMessageWindowA(kWindowTitle, Procedure, reinterpret_cast<win::LONG_PTR>(owner_));
    return handle_ != nullptr;
}

void CDevNotifyWnd::Destroy() {
    if (handle_) win::DestroyWindow(handle_);
    handle_ = nullptr;
}

win::LRESULT CDevNotifyWnd::Procedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // Every other message gets 0 here, with no default handling.
    if (message != win::WM_DEVICECHANGE) return 0;
    auto* owner = reinterpret_cast<CDevNotifyThread*>(win::GetWindowLongPtrA(window, win::GWLP_USERDATA));
    return owner ? owner->OnDeviceChange(wParam, reinterpret_cast<const void*>(lParam)) : 0;
}

// --- The notification thread ------------------------------------------------

CDevNotifyThread::CDevNotifyThread() { mode = kModeMessageLoop; }

CDevNotifyThread::~CDevNotifyThread() {
    StopThread();
    // After the join, ExitInstance has normally taken window_ and cleared it. The delete then
    // covers a window left behind when ExitInstance did not run.
    JoinThread(win::INFINITE);
    delete window_;
}

bool CDevNotifyThread::InitInstance() {
    SetState(kStateStarting);
    // The window is made on the notification thread itself, so its device-change messages arrive
    // through this thread's message loop.
    auto* window = new CDevNotifyWnd(this);
    const bool created = window->CreateHidden();
    {
        std::lock_guard<win::CriticalSection> g(stateLock);
        // The window is stored even when creation failed, so ExitInstance still frees it.
        window_ = window;
    }
    // Start-up fails when no class was set through SetInterfaceClass beforehand or when the class
    // registration is refused.
    if (created && interfaceClass_ && RegisterInterfaceClass(true, interfaceClass_)) return true;
    // The exit state then tells the starter that the thread never came up.
    startedFlag = 1;
    return false;
}

int CDevNotifyThread::ExitInstance() {
    SetState(kStateExiting);
    CDevNotifyWnd* window = nullptr;
    {
        std::lock_guard<win::CriticalSection> g(stateLock);
        if (window_ && window_->Handle()) {
            // The class registration is kept when unregistering fails. Handle registrations are
            // dropped regardless.
            if (classNotification_ && RegisterInterfaceClass(false, nullptr)) classNotification_ = nullptr;
            UnwatchAllHandles();
        }
        window = window_;
        window_ = nullptr;
    }
    // The window is deleted outside the lock, and its destructor destroys the window handle.
    delete window;
    return CThreadBase::ExitInstance();
}

bool CDevNotifyThread::RegisterInterfaceClass(bool watch, const win::GUID* interfaceClass) {
    std::lock_guard<win::CriticalSection> g(stateLock);
    if (!watch) {
        // On failure classNotification_ keeps its value, so a later call can try again.
        if (!win::UnregisterDeviceNotification(classNotification_)) return false;
        classNotification_ = nullptr;
        return true;
    }
    if (!interfaceClass || !window_) return false;
    win::DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = win::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = *interfaceClass;
    // The notices go to the hidden window, so they come back to OnDeviceChange through Procedure.
    classNotification_ = win::RegisterDeviceNotificationA(window_->Handle(), &filter, win::DEVICE_NOTIFY_WINDOW_HANDLE);
    return classNotification_ != nullptr;
}

bool CDevNotifyThread::WatchDeviceHandle(bool watch, win::HANDLE device) {
    // The invalid handle is rejected before the lock is taken.
    if (device == win::INVALID_HANDLE_VALUE) return false;
    std::lock_guard<win::CriticalSection> g(stateLock);
    if (!watch) {
        const auto it = handleNotifications_.find(device);
        // When unregistering fails, the entry stays in the map.
        if (it == handleNotifications_.end() || !win::UnregisterDeviceNotification(it->second)) return false;
        handleNotifications_.erase(it);
        return true;
    }
    if (!window_ || !window_->Handle()) return false;
    win::DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = win::DBT_DEVTYP_HANDLE;
    filter.dbch_handle = device;
    const win::HDEVNOTIFY note =
        win::RegisterDeviceNotificationA(window_->Handle(), &filter, win::DEVICE_NOTIFY_WINDOW_HANDLE);
    // A refused registration leaves any earlier registration for this handle in place.
    if (!note) return false;
    // A handle registered again keeps one registration.
    if (const auto old = handleNotifications_.find(device); old != handleNotifications_.end())
        win::UnregisterDeviceNotification(old->second);
    handleNotifications_[device] = note;
    return true;
}

bool CDevNotifyThread::UnwatchAllHandles() {
    std::lock_guard<win::CriticalSection> g(stateLock);
    for (const auto& [device, note] : handleNotifications_) win::UnregisterDeviceNotification(note);
    handleNotifications_.clear();
    return true;
}

size_t CDevNotifyThread::WatchedHandleCount() {
    std::lock_guard<win::CriticalSection> g(stateLock);
    return handleNotifications_.size();
}

win::LRESULT CDevNotifyThread::OnDeviceChange(win::WPARAM event, const void* header) {
    // The state lock is not held across the core's handlers, which take slot locks.
    SetState(kStateStartRequest);
    // A message without a broadcast header is ignored but still answered with 1.
    if (!header) return 1;
    const auto* h = static_cast<const win::DEV_BROADCAST_HDR*>(header);
    // Only arrivals of device interfaces and completed removals of handles reach the table. Other
    // events and device types are ignored.
    if (event == win::DBT_DEVICEARRIVAL && h->dbch_devicetype == win::DBT_DEVTYP_DEVICEINTERFACE) {
        const auto* arrived = static_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(header);
        InterfaceTable().OnDeviceArrival(&arrived->dbcc_classguid, arrived->dbcc_name);
    } else if (event == win::DBT_DEVICEREMOVECOMPLETE && h->dbch_devicetype == win::DBT_DEVTYP_HANDLE) {
        InterfaceTable().OnDeviceRemoval(static_cast<const win::DEV_BROADCAST_HANDLE*>(header)->dbch_handle);
    }
    return 1;
}
