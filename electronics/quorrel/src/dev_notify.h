#pragma once
// Arrival and removal of the USB interfaces while the library holds them:
// the clients' subscriptions (CNotifyRegistry), to which the core reports
// each arrival or removal as a posted message, and the notification thread
// (CDevNotifyThread) whose hidden window the device port tells of the watched
// class's arrivals and of the open handles' removals.
//
// Locks: the registry's own lock guards its list. The thread's state lock
// guards its window, the class registration and the handle registrations;
// client threads take it inside a slot lock (WatchDeviceHandle from the USB
// devices), so the thread never holds it across the core's handlers, which
// take slot locks.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/kdriver/device_notify.h"
#include "platform/win/critical_section.h"
#include "platform/win/guid.h"
#include "platform/win/thread_base.h"

// The message subscribers receive: wParam the event, lParam the interface id
// in bits 0-7 and the core's flag in bit 8.
constexpr win::UINT kDeviceNotifyMessage = 0xA001;
constexpr uint16_t kNotifyArrival = 1;  // arrived and taken over again
constexpr uint16_t kNotifyRemoval = 2;

class CNotifyRegistry {
public:
    // The mark of a valid subscription handle, in its high 16 bits.
    static constexpr uint32_t kHandleMark = 0x0C34;
    // A subscription is refused while more than this many exist.
    static constexpr size_t kMostBeforeRefusal = 16;
    static constexpr int32_t kTooMany = -1;
    static constexpr int32_t kBadKind = -2;

    CNotifyRegistry() = default;
    CNotifyRegistry(const CNotifyRegistry&) = delete;
    CNotifyRegistry& operator=(const CNotifyRegistry&) = delete;

    // kind 0 posts to a window, 1 to a thread; filter 0 takes every interface.
    // The handle, kTooMany or kBadKind; the number advances for a refused kind too.
    int32_t Subscribe(uint8_t kind, uint32_t target, uint16_t filter);
    bool Unsubscribe(uint32_t handle);
    bool RemoveAll();
    // Posts the message to every matching subscription, in the order they were
    // made; false when there is none at all. Failed posts are passed over.
    bool Notify(uint16_t event, int interfaceId, bool flag);
    size_t Count();

private:
    struct Subscription {
        uint16_t flags;  // bit 0: active
        uint8_t kind;
        uint16_t number;
        uint16_t filter;
        uint32_t target;  // window handle (kind 0) or thread id (kind 1)
    };

    uint16_t counter_ = 0;
    win::CriticalSection lock_{0};
    std::vector<Subscription> subscriptions_;
};

class CDevNotifyThread;

// The hidden window of the notification thread; never shown.
class CDevNotifyWnd {
public:
    explicit CDevNotifyWnd(CDevNotifyThread* owner) : owner_(owner) {}
    ~CDevNotifyWnd();
    CDevNotifyWnd(const CDevNotifyWnd&) = delete;
    CDevNotifyWnd& operator=(const CDevNotifyWnd&) = delete;

    // A message-only window titled "Quorrel DevNotifyWnd" on the calling thread.
    bool CreateHidden();
    void Destroy();
    win::HWND Handle() const { return handle_; }

private:
    static win::LRESULT Procedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

    CDevNotifyThread* owner_;
    win::HWND handle_ = nullptr;
};

class CDevNotifyThread : public win::CThreadBase {
public:
    CDevNotifyThread();
    ~CDevNotifyThread() override;

    // The class to watch; set before the thread runs.
    void SetInterfaceClass(const win::GUID* interfaceClass) { interfaceClass_ = interfaceClass; }
    // Registers (watch) or unregisters the removal notice of an open device
    // handle; false for the invalid handle, a refused registration, or a
    // handle that is not registered.
    bool WatchDeviceHandle(bool watch, win::HANDLE device);
    // Unregisters every handle notice.
    bool UnwatchAllHandles();
    // The window's device-change message: arrivals of the watched class and
    // removals of watched handles go to the core. Always 1.
    win::LRESULT OnDeviceChange(win::WPARAM event, const void* header);
    size_t WatchedHandleCount();

protected:
    bool InitInstance() override;
    int ExitInstance() override;

private:
    bool RegisterInterfaceClass(bool watch, const win::GUID* interfaceClass);

    CDevNotifyWnd* window_ = nullptr;
    std::map<win::HANDLE, win::HDEVNOTIFY> handleNotifications_;
    win::HDEVNOTIFY classNotification_ = nullptr;
    const win::GUID* interfaceClass_ = nullptr;
};
