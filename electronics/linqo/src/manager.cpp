/*
 * Implements the comm manager behind the C interface. Open starts the engine: a client thread
 * pool, a socket server with I/O threads and a time-out manager. CreateDevice builds, initialises,
 * connects and records a box device, and ReleaseDevice detaches and deletes one. Close releases
 * every device before stopping the engine. The device list is guarded by listLock_, and failures
 * leave -1 in lastError_, or -2 when device initialisation fails.
 */
#include "manager.h"

#include <algorithm>
#include <new>
#include <thread>

#include "client_pool.h"
#include "device.h"
#include "platform/win/time.h"
#include "protocol.h"
#include "socket_server.h"
#include "timeout_manager.h"

namespace linqo {

uint32_t PackVersion(unsigned major, unsigned minor, unsigned build, unsigned revision) {
    // Each part is masked to one byte, e.g. 2, 5, 17, 3 packs to 0x02051103.
    return (major & 0xFFu) << 24 | (minor & 0xFFu) << 16 | (build & 0xFFu) << 8 | (revision & 0xFFu);
}

LinqoCommManager::LinqoCommManager() = default;

LinqoCommManager::~LinqoCommManager() {
    // A manager still open is closed here, so its devices are released and its engine stopped.
    if (open_ && !Close()) lastError_ = -1;
}

uint32_t LinqoCommManager::GetVersion() {
    // The library's own version, compiled in.
    return PackVersion(LINQO_VERSION_MAJOR, LINQO_VERSION_MINOR, LINQO_VERSION_PATCH, LINQO_VERSION_TWEAK);
}

bool LinqoCommManager::StartEngine() {
    // If building or starting any part throws, StopEngine tears down what exists. It checks each
    // pointer, so a partly built engine is handled.
    try {
        clientPool_ = std::make_unique<CLinqoClientThreadPool>();
        // Twice as many I/O threads as processors.
        const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        server_ = std::make_unique<CLinqoSocketServer>(*clientPool_, 2 * processors);
        timeouts_ = std::make_unique<CLinqoTimeoutManager>();
        clientPool_->Start();
        server_->Start();
        timeouts_->Start();
    } catch (...) {
        StopEngine();
        return false;
    }
    win::Sleep(10);
    return true;
}

void LinqoCommManager::StopEngine() {
    // Every thread ends by itself: the pools finish the job in hand, the I/O
    // threads run out of work once the connections are closed.
    if (clientPool_) clientPool_->Stop();
    if (server_) server_->Shutdown();
    if (timeouts_) timeouts_->Stop();
    // These are destroyed only after all parts are stopped. The client pool goes last because the
    // server was built with a reference to it.
    server_.reset();
    timeouts_.reset();
    clientPool_.reset();
}

bool LinqoCommManager::Open() {
    // Opening twice is refused with -1.
    if (open_) {
        lastError_ = -1;
        return false;
    }
    if (!StartEngine()) {
        lastError_ = -1;
        return false;
    }
    open_ = true;
    return true;
}

void LinqoCommManager::ReleaseAll() {
    // The front device is read under the lock but released outside it, because ReleaseDevice takes
    // listLock_ itself. The loop ends when the list is empty.
    for (;;) {
        LinqoBoxDevice* first;
        {
            std::lock_guard<std::mutex> guard(listLock_);
            if (devices_.empty()) return;
            first = devices_.front();
        }
        ReleaseDevice(first);
    }
}

bool LinqoCommManager::Close() {
    if (!open_) {
        lastError_ = -1;
        return false;
    }
    ReleaseAll();
    StopEngine();
    open_ = false;
    return true;
}

size_t LinqoCommManager::DeviceCount() {
    std::lock_guard<std::mutex> guard(listLock_);
    return devices_.size();
}

CLinqoDevice* LinqoCommManager::CreateDevice(uint32_t address, uint16_t port) {
    // Address 0 is refused, and port 0 selects kDefaultPort below.
    if (!open_ || address == 0) {
        lastError_ = -1;
        return nullptr;
    }
    auto* device = new (std::nothrow) LinqoBoxDevice(this, timeouts_.get(), defaultTimeoutMs_);
    if (!device) {
        lastError_ = -1;
        return nullptr;
    }
    if (!device->Initialise()) {
        delete device;
        lastError_ = -2;
        return nullptr;
    }
    if (!server_->Connect(device, address, port ? port : kDefaultPort)) {
        delete device;
        lastError_ = -1;
        return nullptr;
    }
    // The device is listed only after a successful connect; each earlier failure deletes it and
    // returns null.
    std::lock_guard<std::mutex> guard(listLock_);
    devices_.push_back(device);
    return device;
}

bool LinqoCommManager::ReleaseDevice(CLinqoDevice* handle) {
    auto* device = static_cast<LinqoBoxDevice*>(handle);
    {
        // Only devices of this manager are released.
        std::lock_guard<std::mutex> guard(listLock_);
        // The pointer is cast and used only once it is found in devices_, so foreign or already
        // released handles fail with -1.
        if (!handle || std::find(devices_.begin(), devices_.end(), device) == devices_.end()) {
            lastError_ = -1;
            return false;
        }
    }
    // Any request in progress is finished first and the send side shut. Then the connection's link
    // to the device is cut under the exclusive slot lock, before the device itself is torn down.
    device->PrepareRelease();
    if (device->IsBusy()) device->WaitForCompletion();
    std::shared_ptr<LinqoConnection> c = device->Connection();
    if (c && !c->WriteShut()) c->ShutdownSend();
    if (c) {
        // From here on no handler of the connection reaches the device.
        std::unique_lock<std::shared_mutex> slot(c->deviceSlotLock);
        c->device = nullptr;
    }
    {
        // Both channels are reset and the connection reference dropped under the device's own
        // lock.
        std::lock_guard<std::recursive_mutex> guard(device->lock);
        device->ResetChannel(false);
        device->ResetChannel(true);
        device->connection.reset();
    }
    if (c) c->Close(false);
    {
        std::lock_guard<std::mutex> guard(listLock_);
        // The device leaves the list only just before deletion, so ReleaseAll keeps finding it
        // until then.
        devices_.remove(device);
    }
    win::Sleep(10);
    delete device;
    return true;
}

}  // namespace linqo

extern "C" {

// With nothrow new, a failed allocation returns null to the C caller instead of throwing.
CLinqoCommManager* Linqo_CreateCommManager() { return new (std::nothrow) linqo::LinqoCommManager(); }

void Linqo_DeleteCommManager(CLinqoCommManager* manager) { delete manager; }

// Each entry pairs an ordinal with an exported function name and address. Linqo_OrdinalCount must
// match the number of entries.
const LinqoOrdinalEntry Linqo_OrdinalTable[] = {
    {1, "Linqo_CreateCommManager", reinterpret_cast<void*>(&Linqo_CreateCommManager)},
    {2, "Linqo_DeleteCommManager", reinterpret_cast<void*>(&Linqo_DeleteCommManager)},
};
const uint32_t Linqo_OrdinalCount = 2;
}
