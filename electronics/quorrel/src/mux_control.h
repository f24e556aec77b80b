#pragma once
// Multiplexers: the abstract driver of a serial multiplexer on a COM port, and
// the control record every device keeps, which derives from the multiplexer's
// kind, mode and channel settings which channels an acquisition delivers and
// where their values lie in the transferred data.
#include <cstdint>

// Driver of a serial multiplexer. The device creates at most one, opens it
// when it takes a configuration over and deletes it with itself.
class CMUX_FS {
public:
    // A driver closes its port here unless another driver shares it.
    virtual ~CMUX_FS() = default;
    // 0, or the system error of the port.
    virtual int Open(int port, int ownerInterfaceId) = 0;
    virtual bool IsOpen() = 0;
    virtual bool SetModel(int model) = 0;
    // Settling delay and read time-out in milliseconds.
    virtual bool SetDelay(int ms) = 0;
    // true: read the multiplexer's reply after each command; false: wait the delay.
    virtual bool SetWaitForReply(bool wait) = 0;
    virtual int GetChannelCount() = 0;
    // 0 switched or nothing to do; -1 the multiplexer answered with an error;
    // -2 no valid answer in time; a positive value is a system error of the port.
    virtual int SelectChannel(int channel) = 0;
    virtual bool Close() = 0;
};

// Multiplexer kinds: 0 none; 4 and 5 multi-channel boards whose channels come
// in one transfer; 6 the two-way switch on digital output 2; 7 and 9 one
// serial driver, 10 the other.
struct QuorrelMuxControl {
    CMUX_FS* driver;
    uint8_t configured;
    int32_t kind;
    int32_t model;
    int32_t mode;          // 1: one channel per acquisition; 2: several
    int32_t channelCount;  // channels of the kind
    int32_t channelsUsed;
    int32_t activeChannel;  // mode 1: the channel to read; mode 2: how many are read
    int32_t readoutsPerScan;
    int32_t endChannel;  // one past the last channel index read
    int32_t firstChannel;
    int32_t channelStride;  // values of other channels between two of one channel
    uint8_t edgeChannelsOnly;
    int32_t scanBlockChannels;
    int32_t selectedChannel;  // 1-based, for the coming acquisition
    uint8_t ulvarDriver;      // this interface drives the shared two-way switch

    QuorrelMuxControl() { Reset(); }

    void Reset();
    // Kinds 0 and -1 (taken as 0) have one channel, 4 four, 5 eight, 6 two;
    // 7, 9 and 10 as many as the driver reports (none without a driver).
    bool Configure(int kind, int model);
    // -1 when not configured; grouped puts the kinds 6, 7, 9 and 10 together as 7.
    int GetKind(bool grouped) const;
    void Recompute();
    bool SetSelectedChannel(int channel);
    // Acquisitions, one per channel, that one spectrum request needs.
    int GetSequenceCount() const;

private:
    bool IsSwitchedKind() const;
};
