#pragma once
// The TCP side of the client: outbound connections to boxes, keep-alive, the
// framer per connection, and connection events handed to the client pool.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "framer.h"

namespace linqo {

class LinqoBoxDevice;
class CLinqoClientThreadPool;
class CLinqoSocketServer;

using Bytes = std::vector<uint8_t>;

// Per-connection data of the client pool: ordering of connection events and the
// hello the box owes after connecting.
struct ClientConnectionData {
    std::mutex sequencerLock;
    uint32_t nextEvent = 1;
    std::map<uint32_t, std::function<void()>> early;
    std::atomic<bool> awaitingHello{true};
};

class LinqoConnection : public std::enable_shared_from_this<LinqoConnection>, private FrameSink {
public:
    LinqoConnection(CLinqoSocketServer& server, boost::asio::ip::tcp::socket socket);
    ~LinqoConnection() override;

    // The device this connection belongs to. Readers hold deviceSlotLock shared
    // for as long as they use the pointer; clearing it takes it exclusively, so a
    // device is never destroyed under a running handler.
    std::shared_mutex deviceSlotLock;
    LinqoBoxDevice* device = nullptr;

    ClientConnectionData clientData;

    bool ReadShut() const { return readShut_.load(); }
    bool WriteShut() const { return writeShut_.load(); }
    // True once this side shut its sending side down (not when the box closed first).
    bool ShutLocally() const { return shutLocally_.load(); }
    // Queues whole buffers for sending in order; false when the sending side is shut.
    bool Write(std::vector<std::shared_ptr<Bytes>> buffers);
    void ShutdownSend();
    void ShutdownBoth();
    // Closes the socket; abortive closes use linger 0, so that the box sees a reset.
    void Close(bool abortive);
    void StartReading();
    uint32_t NextEventNumber() { return nextEvent_.fetch_add(1); }

private:
    void ReadSome();
    void OnRead(const boost::system::error_code& ec, size_t n);
    void WriteNext();
    void EndOfReading(bool lost);
    void OnFrame(FramePtr frame) override;
    void OnInvalidFrame(FramePtr frame) override;
    void OnFramingError(uint32_t error) override;

    CLinqoSocketServer& server_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    Framer framer_;
    std::array<uint8_t, 8192> readBuffer_;
    std::atomic<bool> readShut_{false};
    std::atomic<bool> writeShut_{false};
    std::atomic<bool> shutLocally_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> ended_{false};
    std::atomic<uint32_t> nextEvent_{1};
    std::mutex writeLock_;
    std::deque<std::shared_ptr<Bytes>> writeQueue_;
    bool writing_ = false;
};

class CLinqoSocketServer {
public:
    CLinqoSocketServer(CLinqoClientThreadPool& pool, int ioThreads);
    ~CLinqoSocketServer();

    void Start();
    // Blocking connect; attaches the device and starts reading. Null on failure.
    std::shared_ptr<LinqoConnection> Connect(LinqoBoxDevice* device, uint32_t ipv4HostOrder, uint16_t port);
    // Closes every connection abortively and ends the I/O threads.
    void Shutdown();

    CLinqoClientThreadPool& Pool() { return pool_; }
    FrameAllocator& Frames() { return frames_; }
    boost::asio::io_context& Io() { return io_; }
    void Forget(const std::shared_ptr<LinqoConnection>& connection);

private:
    CLinqoClientThreadPool& pool_;
    int ioThreads_;
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
    FrameAllocator frames_{16384, 25};
    std::mutex lock_;
    std::set<std::shared_ptr<LinqoConnection>> connections_;
};

}  // namespace linqo
