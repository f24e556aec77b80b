#pragma once
// A small device for the port's tests: one socket in a run-time folder that
// speaks the endpoint protocol and answers each control code as a test sets
// it. It is not an emulated board: it knows nothing of the driver block.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kdriver/frame_codec.h"

namespace kdtest {

enum class Reply {
    kDone,         // DONE at once, the output being each input byte plus one
    kPending,      // PENDING at once, DONE on Release
    kStall,        // no answer at all until Release
    kPendOutOfTurn,  // PENDING, then DONE right behind it
    kUnplug,       // the device goes while the request runs (REMOVED)
    kDie,          // the connection closes without a word; the socket stays behind
    kWrongMagic,   // an answer with a wrong magic
    kDoneTooLong,  // a DONE one byte longer than the request's output
    kUnknownId,    // a DONE for an id the port never sent
    kCutFrame,     // the first bytes of a DONE, then the connection closes
    kHalfHeader,   // half of a DONE's header, then nothing while the connection stays
};

struct Behaviour {
    Reply reply = Reply::kDone;
    uint32_t status = 0;  // of the DONE
};

class TestDevice {
public:
    // Publishes <folder>/<class>/<instance>.sock (the folders made as a board makes them).
    TestDevice(const std::string& folder, uint32_t classCode, const std::string& instance);
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    const std::string& Path() const { return path_; }
    void On(uint32_t code, Behaviour behaviour);
    // Answers the held requests (pending or stalled) with DONE.
    void Release();
    // The device goes: the socket is removed, open connections get REMOVED and close.
    void Unplug();

    // Bounded waits (in real time) for what the port sends, so a fault fails the
    // case instead of hanging it.
    bool AwaitRequests(size_t count);
    bool AwaitCancels(size_t count);
    bool AwaitClosedConnections(size_t count);

    std::vector<kdriver::Frame> Requests();
    std::vector<uint32_t> Cancels();
    int Opens();

private:
    struct Connection {
        int fd = -1;
        kdriver::FrameDecoder decoder{kdriver::Direction::kToDevice};
        bool opened = false;
    };
    struct Held {
        int fd;
        kdriver::Frame request;
    };

    void Loop();
    void Send(int fd, const kdriver::Frame& frame);
    void Serve(Connection& c, const kdriver::Frame& frame);
    void CloseConnection(int fd);
    void UnplugLocked();
    template <typename Predicate>
    bool Await(Predicate done);

    std::string path_;
    uint32_t classCode_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::map<int, Connection> connections_;
    std::map<uint32_t, Behaviour> behaviours_;
    std::vector<Held> held_;
    std::vector<kdriver::Frame> requests_;
    std::vector<uint32_t> cancels_;
    size_t closed_ = 0;
    int opens_ = 0;
};

}  // namespace kdtest
