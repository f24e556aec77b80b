#pragma once
// Emulated PCI, PCI Express and USB boards of the spectrometer electronics,
// answering behind the user-space device port as the electronics' driver
// would. A BoardHost owns a run-time folder and serves its boards on threads
// of its own; a Board is one device: its identity words, its EEPROM images
// and sensors on the I2C bus, its digital lines, the counts it acquires, the
// faults it can be told to show, and a record of everything it was asked.
//
// As the electronics do, a board acquires with the parameters of its last
// parameter write (the acquisition request's own block before the first
// one): integrationCounter x clockDivider / 8 MHz per scan, times the scans
// of work modes 1 and 2, times the host's time scale, waited on platform/win's
// time source. The counts come from the light model of sim/board/light.h:
// a dark level, the source through the sensor's responsivity for the
// integration time and a little noise; only the dark level while the shutter
// is closed (by default while digital output 2 is high).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/board/cooled_controller.h"
#include "sim/board/eeprom.h"
#include "sim/board/light.h"
#include "sim/board/light_sources.h"

namespace kdriver {
struct Frame;
}

namespace sim::board {

// Driver control codes the board answers.
namespace code {
constexpr uint32_t kDeinitialize = 0x90002000;
constexpr uint32_t kWriteParameters = 0x90002004;
constexpr uint32_t kAcquire = 0x90002008;
constexpr uint32_t kSetOutputs = 0x9000200C;
constexpr uint32_t kGetInputs = 0x90002010;
constexpr uint32_t kI2cTransfer = 0x90002020;
constexpr uint32_t kSetLatchMode = 0x90002024;
constexpr uint32_t kOpenRequest = 0x90002040;
constexpr uint32_t kReadTemperatures = 0x90002044;
constexpr uint32_t kReadHumidity = 0x90002048;
constexpr uint32_t kChannelRequest = 0x900023E0;
constexpr uint32_t kI2cProbe = 0x900023E4;
constexpr uint32_t kDeviceIdBlock = 0x900023E8;
constexpr uint32_t kIdentify = 0x900023F0;
}  // namespace code

// Driver error codes the board itself reports in the block.
constexpr uint16_t kDriverErrorBadStruct = 153;     // request fields that do not fit
constexpr uint16_t kDriverErrorBurstBuffer = 154;   // burst scans larger than the tail
constexpr uint16_t kDriverErrorStopped = 155;       // acquisition after de-initialisation
constexpr uint16_t kDriverErrorNoAcknowledge = 165; // nobody answers the I2C address
constexpr uint16_t kDriverErrorNotSupported = 156;  // the firmware lacks the request

// The block fields the library writes, as the board decoded them.
struct BlockFields {
    int16_t sensorWorkMode = 0;
    int16_t workMode = 0;
    uint16_t clockDivider = 0;
    uint16_t integrationCounter = 0;
    uint16_t deletingCounter = 0;
    uint16_t readoutPixels = 0;
    uint16_t scanCount = 0;
    uint8_t flashMode = 0;
    uint8_t flashFlags = 0;
    int16_t muxModeWord = 0;
    int16_t muxChannelWord = 0;
    int16_t reserved22 = 0;
    int16_t reserved24 = 0;
    uint32_t triggerTimeout = 0;
    uint32_t outputWord = 0;
    uint16_t inputSelect = 0;
    uint32_t flags = 0;
    uint16_t triggerDelay = 0;
    int32_t totalPixels = 0;
    uint16_t channelPixels = 0;
    uint16_t inputSource = 0;
    uint8_t i2cAddress = 0;
    uint8_t i2cMode = 0;
    uint8_t i2cOffset = 0;
    uint8_t i2cCount = 0;
    uint8_t i2cData[8] = {};
    uint8_t muxValue = 0;
    uint16_t specBuffer = 0;
    int32_t spectrumPixels = 0;
    uint16_t configuredPixels = 0;
    uint16_t technologyWord = 0;
    uint8_t frontEndType = 0;
    uint8_t sensorCode = 0;
    uint16_t offset16 = 0;
    uint16_t count16 = 0;
    uint16_t burstRepeat = 0;
    uint16_t interfaceImageWord = 0;
    uint32_t tailWords = 0;
};

// One request as the board saw it.
struct RequestRecord {
    uint32_t code = 0;
    uint32_t length = 0;        // input bytes
    uint32_t outputLength = 0;  // room the port gave for the answer
    bool decoded = false;       // fields hold a decoded block (a block request of 33 600 bytes or more)
    BlockFields fields;
    bool cancelled = false;     // the port cancelled it before it was answered
    bool abandoned = false;     // unanswered when the handle closed or the board went
    uint64_t serial = 0;        // the request's place among all the board was sent
};

// One transfer on the board's I2C bus.
struct BusTransfer {
    uint8_t address = 0;
    uint8_t mode = 0;           // the I2C mode; 0 for a probe request
    uint16_t offset = 0;
    uint16_t count = 0;
    bool write = false;
    uint16_t driverError = 0;   // 0 when the transfer went through
    std::vector<uint8_t> data;  // the bytes moved
};

struct TemperatureSensor {
    uint8_t address = 0;
    int16_t hundredths = 2500;  // degrees Celsius x 100
};

struct SpectrumSettings {
    double darkLevel = 1000.0;  // counts
    double noise = 4.0;         // counts, uniform either way
    // The source spectrum S; null: CIE illuminant A (DefaultSource).
    std::shared_ptr<const SourceSpectrum> source;
    double sourceScale = 1.0;  // k; 0 gives no light
};

// The shutter the board's light passes: closed while the named output has
// the given level; output 0 means no shutter.
struct ShutterLine {
    int output = 2;
    bool closedWhenHigh = true;
};

// The log filter: while the named output is high the light is multiplied by
// the transmittance; output 0 means no filter.
struct LogFilterLine {
    int output = 0;
    double transmittance = 1.0;
};

struct BoardConfig {
    int classCode = 6;           // 4 PCI, 6, 9, 12 USB models, 11 PCI Express
    std::string instance = "1";  // the socket's name in the class folder
    uint8_t interfaceId = 1;     // the id stored in the electronics (identify request)
    uint16_t firmwareVersion = 3110;
    uint16_t pldVersion = 210;
    uint16_t versionWord3 = 100;
    uint16_t hardwareWord = 0x2001;  // bits 0-11 revision, bits 12-15 model
    // The EEPROMs on the bus by address; see DefaultImages.
    std::map<uint8_t, Image> eeproms;
    std::vector<TemperatureSensor> temperatureSensors = {{0x90, 2500}};
    // Lamp and laser modules on the bus; none unless told.
    LightSourceModules lightSources;
    // Which of the newer requests the board answers; the others end with the
    // driver error kDriverErrorNotSupported (see DeriveUsbAnswers).
    bool answersProbe = true;         // the I2C probe request
    bool answersDeviceIdBlock = true; // the device-id block
    bool humiditySensor = true;
    int16_t humidityTemperature = 2500;  // hundredths of a degree
    int16_t humidity = 4500;             // hundredths of a percent
    ShutterLine shutter;
    LogFilterLine logFilter;
    SpectrumSettings spectrum;
    // The cooled front end's controller at 0x74, when the board has one.
    std::shared_ptr<CooledController> cooledController;
};

// The images a board of this class carries unless told otherwise: its
// interface image (format 0, no serial multiplexer, 8 MHz integration base)
// and front end 3 with one sensor 16 at 2048 pixels; no multiplexer board.
std::map<uint8_t, Image> DefaultImages(int classCode);
// A board of the class with its class's identity words and the default images.
BoardConfig DefaultBoard(int classCode, const std::string& instance, uint8_t interfaceId = 1);
// A board with the cooled front end: front end 11 with a 1000 kHz pixel clock
// and an area sensor 29 of 1044 pixels, 4 configured rows and 64 physical
// rows, and its controller (version 0x38) on the bus.
BoardConfig CooledBoard(int classCode, const std::string& instance, uint8_t interfaceId = 1);
// The model number of the hardware word (bits 12-15).
inline int ModelOf(const BoardConfig& config) { return config.hardwareWord >> 12; }
// Sets the model number and what a USB board of its class and model answers:
// the probe request from model 2 on (the second and third USB classes on
// every model), the device-id block from model 2 on, the humidity sensor on
// the second and third classes from model 4 on.
void SetUsbModel(BoardConfig& config, int model);
// Replaces the images of the files interface.bin, front_end.bin and
// multiplexer.bin that the folder holds; false with a message on a bad file.
bool LoadImages(const std::string& folder, std::map<uint8_t, Image>* images, std::string* error);

// Answers the board can be told to break.
enum class BrokenAnswer {
    WrongMagic,  // the DONE frame's magic is wrong
    LongDone,    // a DONE longer than the request's output
    UnknownId,   // a DONE for an id the port never sent
    CutFrame,    // a DONE frame cut off by the connection's end
};

class BoardHost;
class BoardModel;
struct Connection;

class Board {
public:
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    int ClassCode() const;
    const std::string& Instance() const;
    // The socket's path, the device path the port hands out.
    std::string Path() const;

    // --- Observation -------------------------------------------------------
    // The logs keep the last kMostLogged entries, so a board that runs for
    // days keeps its memory.
    static constexpr size_t kMostLogged = 100000;
    std::vector<RequestRecord> Requests() const;
    // Requests of one code in the log.
    std::vector<RequestRecord> Requests(uint32_t code) const;
    void ClearRequests();
    // Waits (in real time, at most `limit`) until the log holds `count`
    // requests of the code; true when it does. Cancelled ones count too.
    bool WaitForRequests(uint32_t code, size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until `count` requests of the code were cancelled.
    bool WaitForCancels(uint32_t code, size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // The parameters of the last parameter write (nullopt before the first).
    std::optional<BlockFields> Parameters() const;
    // Output levels, bit n-1 for output n.
    uint16_t Outputs() const;
    // The latch enables kept by the last latch-mode request (inputSelect bits 8-10).
    uint8_t Latch() const;
    // False after a de-initialisation until the next parameter write.
    bool Running() const;
    std::optional<Image> Eeprom(uint8_t address) const;
    std::vector<BusTransfer> BusLog() const;
    void ClearBusLog();
    Image DeviceIdBlock() const;
    // A handle holds the board (an OPEN was accepted and the connection lives).
    bool IsOpen() const;
    bool IsPlugged() const;

    // --- Lines, bus and spectrum -------------------------------------------
    // The inputs' levels from now on (bit n-1 for input n); nullopt: they follow the outputs.
    void SetInputs(std::optional<uint16_t> levels);
    void SetShutter(ShutterLine shutter);
    void SetLogFilter(LogFilterLine filter);
    void SetSpectrum(const SpectrumSettings& spectrum);
    void SetEeprom(uint8_t address, const Image& image);
    void RemoveEeprom(uint8_t address);
    void SetTemperatureSensors(std::vector<TemperatureSensor> sensors);
    void SetInterfaceId(uint8_t id);
    // The light-source modules as they stand, and a change to them made under
    // the board's lock (between two transfers).
    LightSourceModules LightSources() const;
    void EditLightSources(const std::function<void(LightSourceModules&)>& edit);
    // Completes every pending channel request with the two status words.
    void ChannelEvent(uint32_t word1, uint32_t word2);
    // Completes the pending channel request of one channel (0-based): a
    // request takes the lowest channel that no pending request holds when it
    // comes. False when no request holds it.
    bool ChannelEvent(int channel, uint32_t word1, uint32_t word2);
    // The channels the pending channel requests hold, ascending.
    std::vector<int> PendingChannelRequests() const;

    // --- Faults (each wait on platform/win's time source) -------------------
    // Every answer (code nullopt) or the answers to one code wait ms first.
    void SetSlow(uint32_t ms, std::optional<uint32_t> code = std::nullopt);
    // The next request of the code gets no answer until ReleaseStalled, a
    // cancel, the handle's close or the board's removal.
    void StallNext(uint32_t code);
    // Answers the stalled requests as if they had just come.
    void ReleaseStalled();
    // Requests of a code that completes at once are answered PENDING first.
    void PendOutOfTurn(uint32_t code, bool on = true);
    // While the next request of the code runs, the socket vanishes and the
    // connection closes; with replugAfterMs the board comes back after that time.
    void RemoveDuringNext(uint32_t code, std::optional<uint32_t> replugAfterMs = std::nullopt);
    // The image at the address carries the fault from now on.
    void SpoilEeprom(uint8_t address, ImageFault fault);
    // The next `count` requests of the code end with this driver error and info.
    void SetDriverError(uint32_t code, uint16_t error, uint16_t info, int count = 1);
    // The next `count` acquisitions end with this status word (count < 0: all).
    void SetAcquisitionStatus(uint16_t status, int count = 1);
    // The answer to the next request of the code is broken this way.
    void BreakNextAnswer(uint32_t code, BrokenAnswer how);

    // Removes the socket; an open handle is told REMOVED and its connection closes.
    void Unplug();
    // Publishes the socket again.
    bool Plug();

private:
    friend class BoardHost;
    friend struct Connection;
    struct Faults;
    Board(BoardHost* host, const BoardConfig& config);

    bool Publish(std::string* error);
    // The connection's side: false ends the connection.
    bool OnFrame(const std::shared_ptr<Connection>& c, kdriver::Frame&& frame);
    void StartRequest(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Connection>& c, uint32_t id,
                      bool onOwnThread);
    void Finish(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Connection>& c, uint32_t id,
                uint64_t waitNs);
    void OnClosed(const std::shared_ptr<Connection>& c);
    void MarkLogged(uint64_t serial, bool cancelled);

    BoardHost* host_;
    std::unique_ptr<BoardModel> model_;
    std::unique_ptr<Faults> faults_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<RequestRecord> log_;
    uint64_t serial_ = 0;
    int listenFd_ = -1;
    bool plugged_ = false;
    uint64_t generation_ = 0;  // counts the plugs; a connection keeps the one it came in
    std::shared_ptr<Connection> opener_;
};

class BoardHost {
public:
    // Serves boards in the folder; an empty folder takes the run-time folder
    // of the device port (STATION_KDRIVER_DIR, else $XDG_RUNTIME_DIR/station/kdriver,
    // else /tmp/station-<uid>/kdriver). Check Error() before adding boards.
    explicit BoardHost(std::string folder = {});
    ~BoardHost();
    BoardHost(const BoardHost&) = delete;
    BoardHost& operator=(const BoardHost&) = delete;

    // Empty when the folder can be served, else why not.
    const std::string& Error() const { return error_; }
    const std::string& Folder() const { return folder_; }

    // Acquisition times are multiplied by the scale; 0 answers at once.
    void SetTimeScale(double scale);
    double TimeScale() const;

    // Publishes a board; null with a message when it cannot.
    Board* Add(const BoardConfig& config, std::string* error = nullptr);
    Board* Find(int classCode, const std::string& instance) const;
    std::vector<Board*> Boards() const;

private:
    friend class Board;
    friend struct Connection;
    struct Impl;
    void ListenersChanged();
    void RetireListener(int fd);
    void ShutdownConnectionsOf(Board* board, uint64_t upToGeneration);
    void ReplugAfter(Board* board, uint32_t ms);

    std::string folder_;
    std::string error_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim::board
