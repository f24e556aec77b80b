#pragma once
// The comm manager: owns the engine (socket server, I/O threads, client pool,
// time-out manager and pool) and the devices it created.
#include <list>
#include <memory>
#include <mutex>

#include "linqo/linqo.h"

namespace linqo {

class CLinqoClientThreadPool;
class CLinqoSocketServer;
class CLinqoTimeoutManager;
class LinqoBoxDevice;

// Version word of the library: major, minor, build, revision, one byte each.
uint32_t PackVersion(unsigned major, unsigned minor, unsigned build, unsigned revision);

class LinqoCommManager final : public CLinqoCommManager {
public:
    LinqoCommManager();
    ~LinqoCommManager() override;

    uint32_t GetVersion() override;
    int GetLastError() override { return lastError_; }
    bool Open() override;
    bool Close() override;
    CLinqoDevice* CreateDevice(uint32_t ipv4HostOrder, uint16_t port) override;
    bool ReleaseDevice(CLinqoDevice* device) override;
    void SetDefaultTimeout(uint32_t milliseconds) override { defaultTimeoutMs_ = milliseconds; }

    CLinqoClientThreadPool* ClientPool() { return clientPool_.get(); }
    bool IsOpen() const { return open_; }
    size_t DeviceCount();

private:
    bool StartEngine();
    void StopEngine();
    void ReleaseAll();

    int lastError_ = 0;
    uint32_t defaultTimeoutMs_ = 5000;
    std::unique_ptr<CLinqoClientThreadPool> clientPool_;
    std::unique_ptr<CLinqoSocketServer> server_;
    std::unique_ptr<CLinqoTimeoutManager> timeouts_;
    bool open_ = false;
    std::mutex listLock_;
    std::list<LinqoBoxDevice*> devices_;
};

}  // namespace linqo
