// The box's scan-buffer description is outside input: whatever records,
// channels, values, format and pixel ranges it announces, and whatever
// multiplexer settings and pixel count the device has, the reader takes no
// value outside the pixel data the description covers and ends in true or
// false with the scan buffer unlocked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raw_data.h"
#include "scripted_box.h"

using namespace quorrel;

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
};

struct Rig {
    ScriptedBox box;
    ScriptedManager manager{&box};
    TestBox device;
    QuorrelRawData* records[8] = {};
    bool ready = false;

    ~Rig() {
        device.Close();
        for (QuorrelRawData* record : records) {
            uint32_t error = 0;
            if (record) ReleaseRawRecord(record, &error);
        }
    }
    Rig() {
        device.SetCommManager(&manager);
        ready = device.Open(1, 7, 0, 0x7F000001, 0, "") && device.InitializeOperationElectronics(0);
        for (QuorrelRawData*& r : records) {
            r = NewRawRecord();
            if (!r || !CreateRecordLinearization(r)) ready = false;
        }
    }
};

// Destroyed before the platform's own statics, which it built first: the
// worker thread ends before the events it waits on go.
Rig& rig() {
    static Rig r;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig& r = rig();
    if (!r.ready) std::abort();
    Bytes in{data, size};
    const uint8_t control = in.u8();
    TestBox& d = r.device;
    d.recordStream = control & 1;
    d.boxDarkFlag = control & 2;
    const int light = (control >> 2) & 1;
    d.SetParameterInt(17, 1 + ((control >> 3) & 1), 0);
    d.SetParameterInt(18, 1 + in.u8() % 8, 0);
    d.SetParameterInt(19, 1 + in.u8() % 8, 0);
    d.transferPixels = in.u16() % 600;

    const uint8_t mapped = in.u8();
    for (int k = 0; k < 8; ++k) {
        if (mapped & (1 << k)) {
            d.ParaSetMapping(k + 1, r.records[k]);
            r.records[k]->darkCorrectionMode = (control >> 4) & 1;
        } else {
            d.RemoveMapping(k + 1, r.records[k]);
        }
    }

    LinqoScanBufferInfo& info = r.box.description;
    info = LinqoScanBufferInfo{};
    const uint8_t formats[] = {1, 3, 5, 0, 2};
    info.dataFormat = formats[in.u8() % 5];
    info.channelCount = in.u8() % 10;
    info.recordCount = in.u8() % 9;
    info.valuesPerChannel = in.u16() % 1200;
    info.valuesPerScan = in.u16();
    info.rangesPresent = in.u8() & 1;
    info.range1First = in.u16();
    info.range1Last = in.u16();
    info.range2First = in.u16();
    info.range2Last = in.u16();

    // The data hold exactly what the description covers.
    const size_t width = info.dataFormat == 1 ? 2 : 4;
    const size_t values = size_t{info.recordCount} * info.channelCount * info.valuesPerChannel;
    r.box.pixels.assign(values * width, 0);
    for (size_t i = 0; i < r.box.pixels.size() && in.at < in.size; ++i) r.box.pixels[i] = in.u8();
    r.box.entries.assign(info.recordCount, LinqoScanInfo{});
    for (LinqoScanInfo& e : r.box.entries) {
        e.stamp1 = in.u16();
        e.stamp2 = in.u16();
    }
    // A copy holds exactly the data: the sanitizers see any read past them.
    std::vector<uint8_t> exact(r.box.pixels);
    r.box.pixels.swap(exact);

    d.ReadSpectra(light);
    if (r.box.lockCount != 0 || r.box.lockHeld) std::abort();
    return 0;
}
