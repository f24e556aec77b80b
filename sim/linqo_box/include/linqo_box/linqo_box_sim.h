#pragma once
// A simulated Ethernet interface box: a TCP server on 127.0.0.1 that speaks the
// box protocol (hello, device information, clock, I2C memory, digital lines,
// configuration, classic and record scans, the record stream, block sessions,
// unit trigger positions and unit status) and can be told to misbehave. Its I2C
// bus carries the three boards' EEPROM images of an interface box with front
// end 3 and an eight-channel multiplexer board of sensor 16 with 256 pixels.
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
    // The long form's records carry 32-bit floats (the box's data format 5)
    // instead of 32-bit integers.
    bool floatRecords = false;
    // The unit status the box reports.
    float unitStatusValue = 21.5f;
    uint16_t unitStatusWords[5] = {1, 2, 3, 4, 5};
};

// What the box answers an I2C probe of an address where nothing answers.
constexpr uint16_t kStatusNoAcknowledge = 0x0012;
// What the box answers a scan read while it has no spectra.
constexpr uint16_t kStatusNoSpectra = 0x0302;
constexpr uint32_t kLoopbackAddress = 0x7F000001;

class LinqoBoxSim {
public:
    LinqoBoxSim();
    ~LinqoBoxSim();

    // Listens at the given port (0: an ephemeral one) on a loopback address
    // (host byte order, 127.0.0.0/8 only), so that tests can each run a box of
    // their own on the default port.
    bool Start(uint16_t port = 0, uint32_t address = kLoopbackAddress);
    void Stop();
    uint16_t Port() const { return port_; }

    BoxSettings& Settings() { return settings_; }  // change before the client connects
    void SetFault(uint16_t command, Fault fault, uint16_t status = 0);
    // Values of the scan records: (record index within the reply, value index).
    void SetScanValues(std::function<int32_t(int, int)> values);
    // The next n scan reads answer "no spectra" (status 0x0302).
    void SetNoSpectra(int n);
    // Replies to the command carry these details (detail 1, status word, detail 3).
    void SetReplyDetails(uint16_t command, uint16_t detail1, uint16_t detail2, uint32_t detail3);
    // Replies to the command go out this many milliseconds late.
    void SetReplyDelay(uint16_t command, int milliseconds);
    // The scan counter the next record carries.
    void SetRecordCounter(uint16_t counter);
    // An EEPROM image at the address (256 bytes), or none.
    void SetI2CImage(uint8_t address, const Bytes& image);
    void RemoveI2CImage(uint8_t address);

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
    // The configuration block of the last configure request (48 or 64 bytes).
    Bytes Configuration();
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
    struct Details {
        uint16_t detail1, detail2;
        uint32_t detail3;
    };
    std::map<uint16_t, Details> details_;
    std::map<uint16_t, int> delays_;
    int noSpectra_ = 0;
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
