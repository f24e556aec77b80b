#pragma once
// A simulated Ethernet interface box: a TCP server on 127.0.0.1 that speaks the
// box protocol (hello, device information, clock, I2C memory, digital lines,
// configuration, classic and record scans, the record stream, block sessions,
// unit status) and can be told to misbehave.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace linqo_box {

using Bytes = std::vector<uint8_t>;

enum class Fault {
    None,
    Ignore,        // no reply
    Close,         // close the connection instead of replying
    Reset,         // reset the connection instead of replying
    GarbledHeader, // reply with a wrong magic
    Status,        // reply with the status word in faultStatus
};

struct BoxSettings {
    bool sendHello = true;
    uint16_t helloStatus = 0x8000;
    uint8_t helloType = 0;
    uint16_t interfaceId = 7;
    size_t helloLength = 48;
    uint16_t modelNumber = 1;
    uint16_t firmwareVersion = 200;
    uint16_t pldVersion = 3;
    uint32_t capabilities = 0;
    uint16_t infoValid = 1;
    // Replies are written in pieces of this many bytes (0: whole), each piece sent
    // on its own so the client sees the frame split over many reads.
    size_t splitReplies = 0;
    // Readout mode reported by the configuration reply (0: 5 for the long block, else 1).
    uint8_t readoutMode = 0;
    uint16_t digitalInputs = 0x0005;
};

class LinqoBoxSim {
public:
    LinqoBoxSim();
    ~LinqoBoxSim();

    // Listens on 127.0.0.1 at the given port (0: an ephemeral one).
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }

    BoxSettings& Settings() { return settings_; }  // change before the client connects
    void SetFault(uint16_t command, Fault fault, uint16_t status = 0);
    // Values of the scan records: (record index within the reply, value index).
    void SetScanValues(std::function<int32_t(int, int)> values);

    // Sends bytes as they are on the newest connection (several frames at once, a
    // stray frame, garbage).
    bool SendRaw(const Bytes& bytes);
    // Closes the box's sending side of every connection (the client reads the end).
    void CloseSending();
    // Sends n scan-data events of the running record stream.
    int EmitStreamEvents(int n);
    // Builds frames the way the box does.
    static Bytes Frame(uint16_t command, uint8_t kind, uint16_t status, const Bytes& payload, bool extension);

    // What the box received and holds.
    std::vector<Bytes> Requests();
    std::vector<uint16_t> RequestCommands();
    size_t WaitForRequests(size_t count, int timeoutMs);
    uint8_t I2CByte(uint8_t address, uint16_t offset);
    uint16_t Outputs(int i);
    bool Streaming() { return streaming_; }
    int Connections();

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Handle(int fd, const Bytes& request);  // false: close the connection
    bool Write(int fd, const Bytes& bytes, bool split);
    Bytes ScanRecords(bool event, uint16_t* countOut, uint32_t* sizeOut, uint8_t* formatOut);

    BoxSettings settings_;
    std::mutex lock_;
    std::condition_variable received_;
    std::map<uint16_t, std::pair<Fault, uint16_t>> faults_;
    std::function<int32_t(int, int)> values_;
    std::vector<Bytes> requests_;
    std::map<uint8_t, std::vector<uint8_t>> i2c_;
    uint16_t outputs_[2] = {};
    Bytes config_;
    std::atomic<bool> streaming_{false};
    uint8_t streamFlags_ = 0;
    uint16_t counter_ = 0;
    uint8_t session_ = 0;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> servers_;
    std::set<int> fds_;
    int newestFd_ = -1;
    std::mutex writeLock_;
};

}  // namespace linqo_box
