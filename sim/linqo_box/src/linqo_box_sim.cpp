/*
 * Simulates the box: a thread accepts connections on a loopback address and starts one thread per
 * connection. Each connection thread sends a hello frame, then reads length-prefixed frames,
 * records each one and answers it through Handle. Handle first applies any fault set for the
 * command, then carries out the command against state shared under lock_. That state is the I2C
 * memories, the outputs, the last configuration block, the stream and the counters. Scan replies
 * and stream events both build their records from the last configuration block through
 * ScanRecords. Every write goes through writeLock_, so replies and injected frames on one socket
 * never interleave.
 */
#include "linqo_box/linqo_box_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "sim/board/eeprom.h"

namespace linqo_box {

namespace {

// The first two bytes of every frame, little-endian. Serve drops a connection whose request lacks
// them, and the GarbledHeader fault replies with 0x1AB4 instead.
constexpr uint16_t kMagic = 0x1AB5;

// All multi-byte fields are little-endian; for example, Get16 of the bytes B5 1A gives 0x1AB5.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Loops because recv may return a frame in several parts. It returns false on end of stream (0) or
// on error, and Serve then leaves its loop.
bool ReadExact(int fd, uint8_t* p, size_t n) {
    while (n) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// I2C modes whose reply carries data: 0x20..0x22, 0x24..0x26 and 0x80. Handle answers any other
// non-probe, non-write mode with an empty payload.
bool IsDataIn(uint8_t mode) {
    return (mode >= 0x20 && mode <= 0x22) || (mode >= 0x24 && mode <= 0x26) || mode == 0x80;
}

// Probe modes only test whether an address answers; they read and write nothing.
bool IsProbe(uint8_t mode) { return mode == 0x41 || mode == 0x42; }

// The boards of an interface box: interface type 7, front end 3, and the
// eight-channel multiplexer board, each channel sensor 16 with 256 pixels.
std::map<uint8_t, std::vector<uint8_t>> BoxImages() {
    using namespace sim::board;
    SensorBlock sensor;
    sensor.code = 16;
    sensor.pixels = 256;
    InterfaceImageSpec interfaceSpec;
    interfaceSpec.type = 7;
    FrontEndImageSpec frontEnd;
    frontEnd.sensor = sensor;
    MultiplexerImageSpec multiplexer;
    for (SensorBlock& s : multiplexer.sensors) s = sensor;
    std::map<uint8_t, std::vector<uint8_t>> images;
    const auto put = [&](uint8_t address, const Image& image) {
        std::vector<uint8_t>& mem = images[address];
        // Each memory holds 65536 + 256 bytes of 0xFF, so unwritten bytes read as erased. It
        // leaves room for a 16-bit offset followed by 256 more bytes.
        mem.assign(65536 + 256, 0xFF);
        std::memcpy(mem.data(), image.data(), image.size());
    };
    put(kInterfaceAddress, BuildInterfaceImage(interfaceSpec));
    put(kFrontEndAddress, BuildFrontEndImage(frontEnd));
    put(kMultiplexerAddress, BuildMultiplexerImage(multiplexer));
    return images;
}

}  // namespace

// The default scan values are 100 + record + index % 50; for example, record 2, index 53 gives
// 105.
LinqoBoxSim::LinqoBoxSim() : i2c_(BoxImages()) {
    values_ = [](int record, int index) { return 100 + record + index % 50; };
}

LinqoBoxSim::~LinqoBoxSim() { Stop(); }

bool LinqoBoxSim::Start(uint16_t port, uint32_t address) {
    // The simulated box never listens beyond this machine.
    if ((address >> 24) != 127) return false;
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) return false;
    const int one = 1;
    // Lets a restarted box bind the same port while earlier connections are still closing.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 8) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    // With port 0 the system picks the port, so it is read back here for Port().
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The acceptor starts only after port_ is set and the socket is listening.
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void LinqoBoxSim::Stop() {
    // The exchange lets only the first call do the work, so the destructor's call after an
    // explicit Stop does nothing.
    if (stopping_.exchange(true)) return;
    // Shutting down the listening socket wakes the accept blocked in AcceptLoop. It is closed only
    // after the join, so accept never uses a closed descriptor.
    if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Shutting down each connection makes its pending read fail, so every Serve returns and
        // the joins below finish.
        for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    }
    // servers_ is grown only by the acceptor thread, which has been joined above, so nothing adds
    // to the list while it is walked.
    for (std::thread& t : servers_) t.join();
    servers_.clear();
}

void LinqoBoxSim::AcceptLoop() {
    while (!stopping_) {
        const int fd = accept(listenFd_, nullptr, nullptr);
        // accept fails once Stop has shut the listening socket down, and that ends the loop.
        if (fd < 0) return;
        const int one = 1;
        // Turns off Nagle's delay, so each small write, including every split piece, goes out at
        // once.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard<std::mutex> guard(lock_);
            fds_.insert(fd);
            // The newest connection is the one SendRaw and EmitStreamEvents write to.
            newestFd_ = fd;
        }
        servers_.emplace_back([this, fd] { Serve(fd); });
    }
}

int LinqoBoxSim::Connections() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(fds_.size());
}

// The header holds the magic at bytes 0..1, 0x01 at 2, the kind at 3, the command at 4..5, the
// status at 6..7 and the total length at 8..11. With extension, 16 zero bytes follow the header,
// then the payload.
Bytes LinqoBoxSim::Frame(uint16_t command, uint8_t kind, uint16_t status, const Bytes& payload, bool extension) {
    Bytes f(16 + (extension ? 16 : 0), 0);
    Put16(f.data(), kMagic);
    f[2] = 0x01;
    f[3] = kind;
    Put16(f.data() + 4, command);
    Put16(f.data() + 6, status);
    f.insert(f.end(), payload.begin(), payload.end());
    // The length is written last so that it counts header, extension and payload; with the
    // extension and a 4-byte payload it is 36.
    Put32(f.data() + 8, static_cast<uint32_t>(f.size()));
    return f;
}

bool LinqoBoxSim::Write(int fd, const Bytes& bytes, bool split) {
    // Handle's thread and a test thread calling EmitStreamEvents or SendRaw can write the same
    // socket, and this lock keeps their frames whole.
    std::lock_guard<std::mutex> guard(writeLock_);
    // Pieces apply only when split is asked for and splitReplies is set. For example, a 36-byte
    // reply with splitReplies 10 goes out as 10, 10, 10 and 6 bytes, with 2 ms after each piece.
    const size_t piece = split && settings_.splitReplies ? settings_.splitReplies : bytes.size();
    for (size_t pos = 0; pos < bytes.size(); pos += piece) {
        const size_t n = std::min(piece, bytes.size() - pos);
        // A short send counts as failure. MSG_NOSIGNAL keeps a send to a closed peer from raising
        // SIGPIPE.
        if (send(fd, bytes.data() + pos, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return false;
        if (piece < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void LinqoBoxSim::Serve(int fd) {
    if (settings_.sendHello) {
        // The hello is at least one 16-byte header: kind 0x02, command 0xF000, the status from the
        // settings and its own length at 8.
        Bytes hello(settings_.helloLength < 16 ? 16 : settings_.helloLength, 0);
        Put16(hello.data(), kMagic);
        hello[2] = 1;
        hello[3] = 0x02;
        Put16(hello.data() + 4, 0xF000);
        Put16(hello.data() + 6, settings_.helloStatus);
        Put32(hello.data() + 8, static_cast<uint32_t>(hello.size()));
        // The interface id (bytes 40..41) and type (byte 42) are written only when the hello is at
        // least 43 bytes long; the default length is 48.
        if (hello.size() >= 43) {
            Put16(hello.data() + 40, settings_.interfaceId);
            hello[42] = settings_.helloType;
        }
        Write(fd, hello, true);
    }
    for (;;) {
        uint8_t head[16];
        if (!ReadExact(fd, head, 16)) break;
        const uint32_t total = Get32(head + 8);
        // A bad magic or a length below 16 or above 1 MiB ends the connection before any payload
        // is read or allocated.
        if (Get16(head) != kMagic || total < 16 || total > (1u << 20)) break;
        Bytes request(head, head + 16);
        request.resize(total);
        if (!ReadExact(fd, request.data() + 16, total - 16)) break;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Every request is stored before Handle runs, including requests whose fault leaves
            // them unanswered, so tests see them all.
            requests_.push_back(request);
        }
        // Wakes WaitForRequests.
        received_.notify_all();
        if (!Handle(fd, request)) break;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Removal happens under lock_, so Connections, SendRaw and EmitStreamEvents stop picking this
    // descriptor; newestFd_ stays -1 until the next connection arrives.
    fds_.erase(fd);
    if (newestFd_ == fd) newestFd_ = -1;
    close(fd);
}

void LinqoBoxSim::SetFault(uint16_t command, Fault fault, uint16_t status) {
    std::lock_guard<std::mutex> guard(lock_);
    // A later call replaces the fault; Fault::None brings back normal replies.
    faults_[command] = {fault, status};
}

void LinqoBoxSim::SetScanValues(std::function<int32_t(int, int)> values) {
    std::lock_guard<std::mutex> guard(lock_);
    values_ = std::move(values);
}

void LinqoBoxSim::SetNoSpectra(int n) {
    std::lock_guard<std::mutex> guard(lock_);
    // Each scan read (0x0040) answered with the status uses up one of the n.
    noSpectra_ = n;
}

void LinqoBoxSim::SetReplyDetails(uint16_t command, uint16_t detail1, uint16_t detail2, uint32_t detail3) {
    std::lock_guard<std::mutex> guard(lock_);
    // The details stay on every later reply to the command.
    details_[command] = {detail1, detail2, detail3};
}

void LinqoBoxSim::SetReplyDelay(uint16_t command, int milliseconds) {
    std::lock_guard<std::mutex> guard(lock_);
    delays_[command] = milliseconds;
}

void LinqoBoxSim::SetRecordCounter(uint16_t counter) {
    std::lock_guard<std::mutex> guard(lock_);
    // The counter rises by one per record built and wraps from 65535 to 0.
    counter_ = counter;
}

void LinqoBoxSim::SetI2CImage(uint8_t address, const Bytes& image) {
    std::lock_guard<std::mutex> guard(lock_);
    // Any earlier memory at the address is replaced. Bytes beyond the image read 0xFF, and an
    // image longer than the memory is cut short.
    std::vector<uint8_t>& mem = i2c_[address];
    mem.assign(65536 + 256, 0xFF);
    std::memcpy(mem.data(), image.data(), std::min<size_t>(image.size(), mem.size()));
}

void LinqoBoxSim::RemoveI2CImage(uint8_t address) {
    std::lock_guard<std::mutex> guard(lock_);
    // After removal a probe gets kStatusNoAcknowledge and I2CByte returns 0xFF. A later read or
    // write through command 0x0011 recreates a blank memory at the address.
    i2c_.erase(address);
}

Bytes LinqoBoxSim::Configuration() {
    std::lock_guard<std::mutex> guard(lock_);
    // Empty until the first configure request (0x0020).
    return config_;
}

Bytes LinqoBoxSim::ScanRecords(bool event, uint16_t* countOut, uint32_t* sizeOut, uint8_t* formatOut) {
    // Called with lock_ held.
    Bytes records;
    // Without a configuration block there are no records, and count, size and format are all 0.
    if (config_.size() < 48) {
        *countOut = 0;
        *sizeOut = 0;
        *formatOut = 0;
        return records;
    }
    // The block fields read here are flags (4), pixels (8), values (12), scan count (32),
    // multiplexer mode (37) and channels (39; 0 counts as 1). The long form adds four 16-bit pixel
    // bounds at 48.
    const uint8_t* c = config_.data();
    const bool longForm = config_.size() == 64;
    const uint32_t flags = Get32(c + 4);
    const uint32_t sensorPixels = Get32(c + 8);
    const uint32_t values = Get32(c + 12);
    const uint16_t scanCount = Get16(c + 32);
    const uint8_t muxMode = c[37];
    const uint8_t channels = c[39] ? c[39] : 1;
    const bool boxAverages = flags & 0x04;
    // In the long form, flag 0x04 (the box averages) gives a single record; otherwise there is one
    // record per configured scan.
    const uint16_t count = longForm && boxAverages ? 1 : scanCount;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    uint32_t m;
    uint32_t size;
    if (!longForm) {
        // Short form: for example, 256 values in multiplexer mode 2 with 8 channels give m = 2048
        // and size = 24 + 4096 + 4 = 4124.
        m = values * (muxMode == 2 && channels > 1 ? channels : 1);
        size = 24 + 2 * m + 4;
    } else {
        int64_t b[4];
        const int64_t last = static_cast<int64_t>(sensorPixels) - 1;
        for (int k = 0; k < 4; ++k) {
            b[k] = Get16(c + 48 + 2 * k);
            // A bound of 4095 or more means the last pixel.
            if (b[k] >= 4095) b[k] = last;
        }
        int64_t perChannel;
        // Bounds 0, 4095, 4095, 4095 on 256 pixels mean the whole sensor, so 256 values per
        // channel. Bounds 10, 19, 4095, 4095 become 10, 19, 255, 255, which gives 10 values per
        // channel: the second range counts only when its end exceeds its start.
        if (b[0] == 0 && b[1] == last && b[2] == last && b[3] == last) perChannel = sensorPixels;
        else perChannel = std::max<int64_t>(1, (b[1] >= b[0] ? b[1] - b[0] + 1 : 0) + (b[3] > b[2] ? b[3] - b[2] + 1 : 0));
        m = static_cast<uint32_t>(channels * perChannel);
        // With 10 values per channel and 8 channels, m = 80 and size = 52 + 320 + 4 = 376.
        size = 52 + 4 * m + 4;
    }
    // The records are zero-filled, so unwritten fields stay 0.
    records.resize(static_cast<size_t>(count) * size, 0);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* r = records.data() + static_cast<size_t>(i) * size;
        Put32(r, 0x7FFF0000);
        Put32(r + 4, 0x01020304u + i);
        // This field and the word at 18 carry the same counter, because the increment happens at
        // 18.
        Put32(r + 8, 0xCAFE0000u + counter_);
        // The time fields are in UTC; month is tm_mon + 1 (1..12) and year is tm_year - 100, the
        // years since 2000.
        r[12] = static_cast<uint8_t>(utc.tm_hour);
        r[13] = static_cast<uint8_t>(utc.tm_min);
        r[14] = static_cast<uint8_t>(utc.tm_sec);
        r[15] = static_cast<uint8_t>(utc.tm_mday);
        r[16] = static_cast<uint8_t>(utc.tm_mon + 1);
        r[17] = static_cast<uint8_t>(utc.tm_year - 100);
        Put16(r + 18, counter_++);
        if (!longForm) {
            Put32(r + 20, 0xA0A00A0A);
            // Short-form values keep only their low 16 bits.
            for (uint32_t j = 0; j < m; ++j) Put16(r + 24 + 2 * j, static_cast<uint16_t>(values_(i, static_cast<int>(j))));
        } else {
            uint16_t recordFlags = boxAverages ? 0x01 : 0;
            // Flag 0x10 is set only on stream events, and only when the stream was started with
            // flag 0x08.
            if (event && (streamFlags_ & 0x08)) recordFlags |= 0x10;
            Put16(r + 20, recordFlags);
            r[22] = static_cast<uint8_t>(scanCount);
            // The bounds are echoed as the block gives them, before the 4095 clamping.
            for (int k = 0; k < 4; ++k) Put16(r + 24 + 2 * k, Get16(c + 48 + 2 * k));
            Put32(r + 48, 0xA0A00A0A);
            for (uint32_t j = 0; j < m; ++j) {
                const int32_t v = values_(i, static_cast<int>(j));
                uint32_t bits = static_cast<uint32_t>(v);
                if (settings_.floatRecords) {
                    // With floatRecords the integer is sent as a float's bits; for example, 105
                    // becomes 0x42D20000.
                    const float f = static_cast<float>(v);
                    std::memcpy(&bits, &f, sizeof bits);
                }
                Put32(r + 52 + 4 * j, bits);
            }
        }
        // A 0x7FFF word ends every record.
        Put32(r + size - 4, 0x7FFF);
    }
    *countOut = count;
    *sizeOut = size;
    *formatOut = longForm ? 1 : 0;
    return records;
}

bool LinqoBoxSim::Handle(int fd, const Bytes& q) {
    // The fault is checked before any command takes effect, so a faulted configure or stream start
    // changes nothing.
    const uint16_t cmd = Get16(q.data() + 4);
    std::pair<Fault, uint16_t> fault{Fault::None, 0};
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = faults_.find(cmd);
        if (it != faults_.end()) fault = it->second;
    }
    switch (fault.first) {
    case Fault::Ignore:
        return true;
    case Fault::Close:
        return false;  // Serve closes the socket: the client reads the end of the stream
    case Fault::Reset: {
        // Closing with linger 0 sends a reset.
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        return false;
    }
    case Fault::GarbledHeader: {
        // Like a normal empty reply, except that the magic is one less.
        Bytes f = Frame(cmd, 0, 0, {}, true);
        Put16(f.data(), 0x1AB4);
        Write(fd, f, true);
        return true;
    }
    case Fault::Status:
        // A fault with status 0 still replies, with an empty payload.
        Write(fd, Frame(cmd, 0, fault.second, {}, true), true);
        return true;
    case Fault::None:
        break;
    }

    const uint8_t* p = q.data();
    Bytes payload;
    uint16_t status = 0;
    // A unique_lock so that it can be released before the delay and the write.
    std::unique_lock<std::mutex> guard(lock_);
    switch (cmd) {
    case 0x0010: {
        payload.assign(36, 0);
        // d is placed so that d + n names frame byte n, because the payload starts at byte 32,
        // after the header and the extension; d + 40 is payload byte 8.
        uint8_t* d = payload.data() - 32;
        Put32(d + 32, 0x11223344);
        Put16(d + 36, 0x5566);
        Put16(d + 40, settings_.modelNumber);
        d[42] = 9;
        Put16(d + 44, settings_.firmwareVersion);
        Put16(d + 46, settings_.pldVersion);
        Put16(d + 48, 0x0708);
        Put16(d + 50, 0x0102);
        Put32(d + 52, settings_.capabilities);
        d[58] = 0x3A;
        d[59] = 0x3B;
        Put16(d + 60, 0x3D3C);
        Put16(d + 62, settings_.infoValid);
        break;
    }
    case 0x0011: {
        // Request layout: mode 16, address 17, flags 18 (0x80 marks a write), length 20..21,
        // offset 22..23, data from 24.
        const uint8_t mode = p[16];
        const uint8_t address = p[17];
        const uint16_t length = Get16(p + 20);
        const uint16_t offset = Get16(p + 22);
        if (IsProbe(mode)) {
            // Only an address where something sits acknowledges.
            if (!i2c_.count(address)) status = kStatusNoAcknowledge;
            break;
        }
        std::vector<uint8_t>& mem = i2c_[address];
        // Any non-probe access creates a blank memory, so later probes at that address
        // acknowledge.
        if (mem.empty()) mem.assign(65536 + 256, 0xFF);
        if (p[18] & 0x80) {
            // A write whose data is shorter than its length gets status 0x0011 and changes
            // nothing.
            if (q.size() < 24u + length) status = 0x0011;
            else std::memcpy(mem.data() + offset, p + 24, length);
        } else if (IsDataIn(mode)) {
            // The read reply is the length, two zero bytes, then the memory bytes from the offset.
            payload.assign(4 + length, 0);
            Put16(payload.data(), length);
            std::memcpy(payload.data() + 4, mem.data() + offset, length);
        }
        break;
    }
    case 0x0020: {
        const uint16_t size = Get16(p + 16);
        // The block is clipped to the bytes actually sent: a size of 64 in a 60-byte request keeps
        // 36 bytes.
        config_.assign(p + 24, p + 24 + std::min<size_t>(size, q.size() - 24));
        payload.assign(4, 0);
        // Without a readout mode in the settings, a 64-byte block reports 5 and any other block 1.
        payload[0] = settings_.readoutMode ? settings_.readoutMode : (config_.size() == 64 ? 5 : 1);
        break;
    }
    case 0x0021:
    case 0x0042:
        // Both commands stop the record stream; EmitStreamEvents then sends nothing.
        streaming_ = false;
        break;
    case 0x0031:
        outputs_[0] = Get16(p + 16);
        outputs_[1] = Get16(p + 18);
        break;
    case 0x0032: {
        payload.assign(4, 0);
        // The first word is the inputs masked by the request word (0x0005 & 0x0004 = 0x0004); the
        // second is all inputs.
        Put16(payload.data(), static_cast<uint16_t>(settings_.digitalInputs & Get16(p + 16)));
        Put16(payload.data() + 2, settings_.digitalInputs);
        break;
    }
    case 0x0040: {
        // The countdown comes before any record is built, so the record counter does not move.
        if (noSpectra_ > 0) {
            --noSpectra_;
            status = kStatusNoSpectra;
            break;
        }
        uint16_t count;
        uint32_t size;
        uint8_t format;
        const Bytes records = ScanRecords(false, &count, &size, &format);
        payload.assign(16, 0);
        const uint8_t mode = settings_.readoutMode ? settings_.readoutMode : (config_.size() == 64 ? 5 : 1);
        // Mode in the low nibble, format in the high one: the long form with mode 5 gives 0x15,
        // the short form 0x01.
        payload[0] = static_cast<uint8_t>(mode | format << 4);
        Put16(payload.data() + 2, count);
        Put32(payload.data() + 8, size);
        payload.insert(payload.end(), records.begin(), records.end());
        break;
    }
    case 0x0041:
        streaming_ = true;
        // Byte 17 holds the stream flags; 0x08 marks each event's records with 0x10.
        streamFlags_ = p[17];
        break;
    case 0xA001:
        payload.assign(4, 0);
        // Session numbers start at 1 and wrap to 0 after 255.
        payload[0] = ++session_;
        break;
    case 0xB002: {
        payload.assign(16, 0);
        const float value = settings_.unitStatusValue;
        // The float's native bytes fill 0..3, the five words 4..13, and bytes 14..15 stay 0.
        std::memcpy(payload.data(), &value, 4);
        for (int i = 0; i < 5; ++i) Put16(payload.data() + 4 + 2 * i, settings_.unitStatusWords[i]);
        break;
    }
    // These commands are accepted with an empty payload and status 0.
    case 0x0001: case 0x0014: case 0x0015: case 0x0016: case 0x0030: case 0xA002: case 0xA003: case 0xA004:
    case 0xB001:
        break;
    default:
        status = 0x0100;  // the box does not know the command
    }
    Bytes reply = Frame(cmd, 0, status, payload, true);
    if (auto d = details_.find(cmd); d != details_.end()) {
        // Bit 0 of the extension's first byte marks details; detail 1 goes at 20, the status word
        // at 22 and detail 3 at 24.
        reply[16] |= 0x01;
        Put16(reply.data() + 20, d->second.detail1);
        Put16(reply.data() + 22, d->second.detail2);
        Put32(reply.data() + 24, d->second.detail3);
    }
    int delay = 0;
    if (auto d = delays_.find(cmd); d != delays_.end()) delay = d->second;
    // The lock is released before the delay so that tests and other connections are not held up.
    guard.unlock();
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    Write(fd, reply, true);
    return true;
}

// Writes unsplit to the newest connection only; returns false when there is none.
bool LinqoBoxSim::SendRaw(const Bytes& bytes) {
    int fd;
    {
        std::lock_guard<std::mutex> guard(lock_);
        fd = newestFd_;
    }
    return fd >= 0 && Write(fd, bytes, false);
}

void LinqoBoxSim::CloseSending() {
    std::lock_guard<std::mutex> guard(lock_);
    // SHUT_WR ends only the box's sending, so the client reads the end of the stream while its
    // requests can still arrive.
    for (int fd : fds_) shutdown(fd, SHUT_WR);
}

// Returns how many events went out. It stops early once streaming ends, no connection remains or a
// write fails.
int LinqoBoxSim::EmitStreamEvents(int n) {
    int sent = 0;
    for (int i = 0; i < n; ++i) {
        Bytes event;
        int fd;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!streaming_ || newestFd_ < 0) break;
            fd = newestFd_;
            uint16_t count;
            uint32_t size;
            uint8_t format;
            const Bytes records = ScanRecords(true, &count, &size, &format);
            Bytes head(16, 0);
            const uint8_t mode = settings_.readoutMode ? settings_.readoutMode : (config_.size() == 64 ? 5 : 1);
            head[0] = static_cast<uint8_t>(mode | format << 4);
            // The event is an unsolicited frame: command 0x0043, kind 0x02, with 0x04 in byte 1 of
            // its data header.
            head[1] = 0x04;
            Put16(head.data() + 2, count);
            Put32(head.data() + 8, size);
            head.insert(head.end(), records.begin(), records.end());
            event = Frame(0x0043, 0x02, 0, head, true);
        }
        if (!Write(fd, event, false)) break;
        ++sent;
    }
    return sent;
}

std::vector<Bytes> LinqoBoxSim::Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::vector<uint16_t> LinqoBoxSim::RequestCommands() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint16_t> out;
    for (const Bytes& r : requests_) out.push_back(Get16(r.data() + 4));
    return out;
}

size_t LinqoBoxSim::WaitForRequests(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    // The count is returned even on timeout; callers compare it with what they asked for.
    received_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
    return requests_.size();
}

uint8_t LinqoBoxSim::I2CByte(uint8_t address, uint16_t offset) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = i2c_.find(address);
    // A missing address reads 0xFF, like an erased memory.
    return it == i2c_.end() ? 0xFF : it->second[offset];
}

uint16_t LinqoBoxSim::Outputs(int i) {
    std::lock_guard<std::mutex> guard(lock_);
    // Only the lowest bit of i counts, so Outputs(3) returns the second word.
    return outputs_[i & 1];
}

}  // namespace linqo_box
