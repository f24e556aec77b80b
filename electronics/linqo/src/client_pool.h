#pragma once
// The client worker pool: encodes device operations into box requests, decodes
// replies and events and applies them to the connection's device.
#include <cstdint>
#include <memory>

#include "framer.h"
#include "worker_pool.h"

namespace linqo {

class LinqoConnection;
class LinqoBoxDevice;

enum class PoolEvent : uint32_t {
    ConnectionEstablished = 0,
    ConnectionClosing = 1,
    FrameReceived = 2,
    SendRequest = 3,
    InvalidFrame = 4,
    FramingError = 5,
};

class CLinqoClientThreadPool {
public:
    CLinqoClientThreadPool();
    ~CLinqoClientThreadPool();

    void Start();
    void Stop();

    // Connection events in stream order: number comes from the connection and
    // events are handled strictly in that order per connection.
    void DispatchOrdered(std::shared_ptr<LinqoConnection> connection, PoolEvent type, FramePtr frame,
                         uint32_t framingError, uint32_t number);
    // Sends device operation op on the connection; false when the pool refuses it.
    bool DispatchSend(std::shared_ptr<LinqoConnection> connection, uint32_t op);

    int ThreadCount() { return pool_.ThreadCount(); }

private:
    void Handle(const std::shared_ptr<LinqoConnection>& c, PoolEvent type, const FramePtr& frame,
                uint32_t framingError);

    WorkerPool pool_;
};

// Frame handling and request encoding, callable directly for tests.
void HandleFrame(LinqoConnection* connection, LinqoBoxDevice& device, const uint8_t* frame, size_t length,
                 uint32_t frameNumber);
void EncodeAndSend(LinqoConnection* connection, LinqoBoxDevice& device, uint32_t op);
void HandleFramingError(LinqoConnection* connection, LinqoBoxDevice& device, uint32_t error);
void HandleConnectionClosing(LinqoConnection* connection, LinqoBoxDevice& device);

}  // namespace linqo
