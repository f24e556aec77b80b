#pragma once
// The controller of a cooled front end (front-end type 11) on the interface's
// I2C bus at 0x74, owned by its device. Every transfer is one byte: a register
// is read by writing its select byte and reading one byte back; code bytes
// tell it the sensor geometry and the vertical binning.
//
// The controller goes through its device's own I2C operations, not through
// the exports: it is only called from device operations that already hold the
// slot lock, and a failure must stay in the device's error record (where the
// device reads codes 164 and 165) without touching the client's last-error
// record or raising a box. It has no lock of its own.
#include <cstdint>

class CSpectraDevice;

class CDZAController {
public:
    static constexpr int kAddress = 0x74;

    // Statuses of the last failure.
    enum Status : int32_t {
        kHealthy = 0,
        kErrorBits = 1,         // controller error bits set, or the ready bit clear
        kWriteFailed = 2,
        kReadFailed = 3,
        kJumperEnabled = 4,
        kNotReady = 5,          // not initialised, or no sensor values
        kCoolingFault = 6,      // a cooling fault, or cooling not available
    };

    CDZAController(int interfaceId, CSpectraDevice& device);
    virtual ~CDZAController() = default;

    // Status, version and jumper check; present when all of them are clean.
    bool Initialize();
    bool SetSensorValues(int16_t sensorCode, int16_t rows, int16_t pixelCount, int16_t physicalRows);
    bool SetCooling(bool on);
    // Mode 0: the configured rows; 1: every physical row into one; 2: no binning.
    // The rows it produces are in binningValue, also when it fails.
    bool ApplyBinning(int mode);
    bool ReadStatus();
    // Bit 0 cooling fault, bit 1 B error 2, bit 2 B error 1, bit 3 error byte,
    // bit 4 ready bit clear; 0 when healthy.
    int CheckStatus();

    int32_t interfaceId;
    uint8_t present = 0;
    uint8_t coolingOn = 0;
    uint8_t jumperEnabled = 0;
    uint8_t version = 0;
    uint8_t coolingFault = 0;
    uint8_t errorB2 = 0;
    uint8_t errorB1 = 0;
    uint8_t errorCode = 0;
    uint8_t readyBit = 0;
    uint8_t coolingAvailable = 0;
    int32_t status = kHealthy;
    uint8_t valuesSet = 0;
    int16_t sensorCode = 0;
    int16_t pixelCount = 0;
    int16_t physicalRows = 0;
    int16_t rows = 0;
    uint16_t binningValue = 0;

private:
    bool Write(uint8_t byte);
    bool Read(uint8_t* byte);
    bool ReadRegister(uint8_t select, uint8_t* value);
    // The nibble-wise registers: high four bits first.
    bool ReadNibbles(uint8_t highSelect, uint8_t lowSelect, uint8_t* value);
    // A value without a code fails its step and sends nothing.
    bool SendCode(int code);
    int BinningFactorCode(int factor) const;

    CSpectraDevice& device;
};
