/*
 * Opens blocking outbound TCP connections to boxes and then serves them asynchronously on a pool
 * of threads running one io_context. Each connection runs its handlers on its own strand. Reads go
 * into a fixed buffer and are fed to a framer, whose callbacks become pool events numbered in
 * order per connection. Writes are queued under a mutex and drained by one async_write chain at a
 * time. The server keeps each live connection in a set until its reading ends or Shutdown closes
 * it abortively.
 */
#include "socket_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "client_pool.h"
#include "device.h"
#include "protocol.h"

namespace linqo {

namespace {
using tcp = boost::asio::ip::tcp;

// Option errors are ignored. The first probe comes after 60 seconds idle and further probes follow
// every second; the probe count is left at the system default. no_delay sends small frames at
// once.
void SetKeepAlive(tcp::socket& s) {
    boost::system::error_code ec;
    s.set_option(boost::asio::socket_base::keep_alive(true), ec);
    const int fd = s.native_handle();
    const int idleSeconds = 60;  // 60,000 ms before the first probe
    const int intervalSeconds = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    s.set_option(tcp::no_delay(true), ec);
}
}  // namespace

// The strand serialises this connection's handlers even with several I/O threads.
LinqoConnection::LinqoConnection(CLinqoSocketServer& server, tcp::socket socket)
    : server_(server),
      socket_(std::move(socket)),
      strand_(boost::asio::make_strand(server.Io())),
      framer_(server.Frames(), kMaxFrameBytes) {}

LinqoConnection::~LinqoConnection() = default;

void LinqoConnection::StartReading() {
    // shared_from_this requires the connection to be owned by a shared_ptr already, as Connect
    // arranges before calling this. Each pending handler keeps the connection alive.
    boost::asio::post(strand_, [self = shared_from_this()] { self->ReadSome(); });
}

void LinqoConnection::ReadSome() {
    if (closed_ || readShut_) return;
    // One read at a time per connection: reads are framed in the order they arrive.
    socket_.async_read_some(boost::asio::buffer(readBuffer_),
                            boost::asio::bind_executor(strand_, [self = shared_from_this()](
                                                                    const boost::system::error_code& ec, size_t n) {
                                self->OnRead(ec, n);
                            }));
}

void LinqoConnection::OnRead(const boost::system::error_code& ec, size_t n) {
    if (!ec && n > 0) {
        bool keepReading = false;
        try {
            // A false result or an exception from the framer both end the connection.
            keepReading = framer_.Feed(readBuffer_.data(), n, *this);
        } catch (...) {
            keepReading = false;
        }
        if (keepReading) return ReadSome();
        // Too many framing errors in a row: the connection goes.
        ShutdownBoth();
        return EndOfReading(false);
    }
    // The send side is shut only if this is still the device's current connection. Locks are taken
    // slot first, then the device lock.
    if (ec == boost::asio::error::eof) {
        readShut_ = true;
        // The box closed its sending side: close ours too.
        {
            std::shared_lock<std::shared_mutex> slot(deviceSlotLock);
            if (device) {
                std::lock_guard<std::recursive_mutex> guard(device->lock);
                if (device->connection.get() == this) {
                    writeShut_ = true;
                    boost::system::error_code ignored;
                    socket_.shutdown(tcp::socket::shutdown_send, ignored);
                }
            }
        }
        return EndOfReading(false);
    }
    // Reset, abort or our own close.
    return EndOfReading(!closed_);
}

// ended_ lets only the first caller go on. The closing event takes the next number, so the pool
// orders it after frames already dispatched. Forget drops the server's reference; the one held by
// the running handler keeps the object alive until it returns.
void LinqoConnection::EndOfReading(bool lost) {
    readShut_ = true;
    if (ended_.exchange(true)) return;
    if (lost) {
        std::shared_lock<std::shared_mutex> slot(deviceSlotLock);
        if (device) device->OnConnectionLost();
    }
    server_.Pool().DispatchOrdered(shared_from_this(), PoolEvent::ConnectionClosing, nullptr, 0, NextEventNumber());
    server_.Forget(shared_from_this());
}

void LinqoConnection::OnFrame(FramePtr frame) {
    server_.Pool().DispatchOrdered(shared_from_this(), PoolEvent::FrameReceived, std::move(frame), 0,
                                   NextEventNumber());
}

void LinqoConnection::OnInvalidFrame(FramePtr frame) {
    server_.Pool().DispatchOrdered(shared_from_this(), PoolEvent::InvalidFrame, std::move(frame), 0,
                                   NextEventNumber());
}

void LinqoConnection::OnFramingError(uint32_t error) {
    server_.Pool().DispatchOrdered(shared_from_this(), PoolEvent::FramingError, nullptr, error, NextEventNumber());
}

// Only the caller that finds no write chain running posts WriteNext, so at most one async_write is
// in flight. A true result means the data was queued, not sent.
bool LinqoConnection::Write(std::vector<std::shared_ptr<Bytes>> buffers) {
    if (writeShut_ || closed_) return false;
    {
        std::lock_guard<std::mutex> guard(writeLock_);
        for (auto& b : buffers) writeQueue_.push_back(std::move(b));
        if (writing_) return true;
        writing_ = true;
    }
    boost::asio::post(strand_, [self = shared_from_this()] { self->WriteNext(); });
    return true;
}

void LinqoConnection::WriteNext() {
    std::shared_ptr<Bytes> next;
    {
        std::lock_guard<std::mutex> guard(writeLock_);
        // Once the connection is closed or its send side is shut, queued data is dropped.
        if (writeQueue_.empty() || closed_ || writeShut_) {
            writeQueue_.clear();
            writing_ = false;
            return;
        }
        next = writeQueue_.front();
        writeQueue_.pop_front();
    }
    boost::asio::async_write(socket_, boost::asio::buffer(*next),
                             boost::asio::bind_executor(strand_, [self = shared_from_this(), next](
                                                                     const boost::system::error_code& ec, size_t) {
                                 // A failed write shuts both directions down and drops the rest of
                                 // the queue; the pending read then ends the connection.
                                 if (ec) {
                                     self->ShutdownBoth();
                                     std::lock_guard<std::mutex> guard(self->writeLock_);
                                     self->writeQueue_.clear();
                                     self->writing_ = false;
                                     return;
                                 }
                                 self->WriteNext();
                             }));
}

void LinqoConnection::ShutdownSend() {
    shutLocally_ = true;
    // The exchange posts the shutdown once, though shutLocally_ is already set above.
    if (writeShut_.exchange(true)) return;
    boost::asio::post(strand_, [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
    });
}

void LinqoConnection::ShutdownBoth() {
    shutLocally_ = true;
    writeShut_ = true;
    readShut_ = true;
    boost::asio::post(strand_, [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
    });
}

void LinqoConnection::Close(bool abortive) {
    // With linger 0, close sends a reset instead of a normal shutdown.
    if (closed_.exchange(true)) return;
    shutLocally_ = true;
    writeShut_ = true;
    readShut_ = true;
    boost::asio::post(strand_, [self = shared_from_this(), abortive] {
        boost::system::error_code ignored;
        if (abortive) self->socket_.set_option(boost::asio::socket_base::linger(true, 0), ignored);
        else self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
        self->socket_.close(ignored);
    });
}

CLinqoSocketServer::CLinqoSocketServer(CLinqoClientThreadPool& pool, int ioThreads)
    : pool_(pool), ioThreads_(ioThreads > 0 ? ioThreads : 2) {}

CLinqoSocketServer::~CLinqoSocketServer() { Shutdown(); }

// The work guard keeps run() from returning while idle. restart allows the server to start again
// after an earlier stop. Each thread calls run() again after a handler throws.
void CLinqoSocketServer::Start() {
    if (!threads_.empty()) return;
    io_.restart();
    work_.emplace(boost::asio::make_work_guard(io_));
    for (int i = 0; i < ioThreads_; ++i)
        threads_.emplace_back([this] {
            for (;;) {
                try {
                    io_.run();
                    return;
                } catch (...) {
                    // A handler that throws costs its connection, not the I/O thread.
                }
            }
        });
}

// The address is an IPv4 address in host order, and the connect blocks the caller. The device slot
// is set before the device attaches and reading starts, so the first handler already sees the
// device.
std::shared_ptr<LinqoConnection> CLinqoSocketServer::Connect(LinqoBoxDevice* device, uint32_t address,
                                                             uint16_t port) {
    try {
        tcp::socket socket(io_);
        const tcp::endpoint endpoint(boost::asio::ip::address_v4(address), port);
        boost::system::error_code ec;
        socket.connect(endpoint, ec);
        if (ec) return nullptr;
        SetKeepAlive(socket);
        auto c = std::make_shared<LinqoConnection>(*this, std::move(socket));
        {
            std::unique_lock<std::shared_mutex> slot(c->deviceSlotLock);
            c->device = device;
        }
        c->clientData.awaitingHello = true;
        device->AttachConnection(c);
        {
            std::lock_guard<std::mutex> guard(lock_);
            connections_.insert(c);
        }
        c->StartReading();
        return c;
    } catch (...) {
        return nullptr;
    }
}

void CLinqoSocketServer::Forget(const std::shared_ptr<LinqoConnection>& c) {
    std::lock_guard<std::mutex> guard(lock_);
    connections_.erase(c);
}

// The set is swapped out under the lock, and the connections are closed outside it. Releasing the
// work guard lets each run() return once pending handlers finish; the threads are then joined.
void CLinqoSocketServer::Shutdown() {
    std::set<std::shared_ptr<LinqoConnection>> all;
    {
        std::lock_guard<std::mutex> guard(lock_);
        all.swap(connections_);
    }
    for (const auto& c : all) c->Close(true);
    work_.reset();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    io_.stop();
}

}  // namespace linqo
