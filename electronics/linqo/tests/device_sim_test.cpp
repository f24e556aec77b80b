// Box device operations against the simulated box: I2C, digital lines, block
// sessions, configuration, classic and record scans, and the record stream.
#include <cstring>

#include "box_fixture.h"

using namespace linqo_test;
using linqo_box::Fault;

namespace {

// Builds a kind-1, 52-byte configuration with one channel, in which channel length, sensor pixels
// and values per scan all equal values; channelLength keeps only the low 16 bits.
LinqoScanConfiguration ShortConfig(uint16_t workMode, uint8_t acquisition, uint16_t scans, uint32_t values) {
    LinqoScanConfiguration c{};
    c.kind = 1;
    c.size = 52;
    c.sensorWorkMode = workMode;
    c.acquisitionMode = acquisition;
    c.scanCount = scans;
    c.channelLength = static_cast<uint16_t>(values);
    c.sensorPixels = values;
    c.valuesPerScan = values;
    c.integrationTime0 = 1000;
    c.channelCount = 1;
    return c;
}

// Turns a short configuration into the 64-byte kind-2 form with acquisition mode 0. Tests narrow
// pixelBounds to pick pixel ranges: 10..20 gives 11 values per channel.
LinqoScanConfiguration LongConfig(uint16_t workMode, uint16_t scans, uint32_t pixels) {
    LinqoScanConfiguration c = ShortConfig(workMode, 0, scans, pixels);
    c.kind = 2;
    c.size = 64;
    c.pixelBounds[0] = 0;
    c.pixelBounds[1] = c.pixelBounds[2] = c.pixelBounds[3] = 0xFFFF;
    return c;
}

// Each test sets d from Connected before it uses Do.
class DeviceTest : public BoxTest {
protected:
    // The record-stream tests call this before Connected; with these settings SupportsRecordStream
    // is expected to report true.
    void RecordStreamBox() {
        box.Settings().modelNumber = 2;
        box.Settings().capabilities = 0x1F;
    }
    // Starts a request and returns its outcome (or the refusal).
    int32_t Do(bool started) { return Run(d, started); }
    CLinqoDevice* d = nullptr;
};

}  // namespace

TEST_F(DeviceTest, I2CWriteAndReadBack256Bytes) {
    d = Connected();
    ASSERT_NE(d, nullptr);
    uint8_t data[256];
    // i ^ 0x5A maps 0..255 onto 256 different bytes, so a shifted or reordered copy would fail the
    // compare.
    for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i ^ 0x5A);
    LinqoI2CRequest w{};
    w.size = 16;
    // Mode 0x10 is the write form, the one that needs data (see the ArgumentChecks case). The 0x20
    // request below is followed by GetI2CData to fetch the bytes.
    w.transferMode = 0x10;
    w.deviceAddress = 0xA2;
    w.offset = 0x100;
    w.length = 256;
    w.capacity = 256;
    w.data = data;
    ASSERT_EQ(Do(d->RequestI2CTransfer(&w)), 0);
    // The last byte lands at 0x100 + 255 = 0x1FF in the box's store.
    EXPECT_EQ(box.I2CByte(0xA2, 0x100 + 255), data[255]);
    const linqo_box::Bytes sent = box.Requests().back();
    // The request is 280 bytes, 24 more than the 256-byte payload, and the 32-bit field at offset
    // 8 holds that whole length.
    EXPECT_EQ(sent.size(), 280u);
    EXPECT_EQ(linqo::Get32(sent.data() + 8), 280u);

    uint8_t back[256] = {};
    LinqoI2CRequest r{};
    r.size = 16;
    r.transferMode = 0x20;
    r.deviceAddress = 0xA2;
    r.offset = 0x100;
    r.length = 256;
    r.capacity = 256;
    r.data = back;
    ASSERT_EQ(Do(d->RequestI2CTransfer(&r)), 0);
    LinqoI2CRequest got{};
    got.size = 16;
    got.capacity = 256;
    got.data = back;
    // GetI2CData copies the stored reply into the caller's record: length, device address and the
    // data bytes, which must fit in capacity.
    ASSERT_TRUE(d->GetI2CData(&got, true));
    EXPECT_EQ(got.length, 256);
    EXPECT_EQ(got.deviceAddress, 0xA2);
    EXPECT_EQ(0, std::memcmp(back, data, 256));

    // A result buffer too small: refused, the header still copied.
    r.length = 16;
    // A 16-byte read leaves a reply that an 8-byte buffer cannot hold.
    ASSERT_EQ(Do(d->RequestI2CTransfer(&r)), 0);
    uint8_t small[8];
    LinqoI2CRequest tiny{};
    tiny.size = 16;
    tiny.capacity = 8;
    tiny.data = small;
    EXPECT_FALSE(d->GetI2CData(&tiny, true));
    EXPECT_EQ(d->GetLastError(), LinqoErrI2CBuffer);
    EXPECT_EQ(tiny.length, 16);
}

TEST_F(DeviceTest, DigitalLinesAndInputMode) {
    d = Connected();
    ASSERT_NE(d, nullptr);
    // Each argument is expected in its own output of the box: 0x3 in Outputs(0) and 0x1 in
    // Outputs(1).
    ASSERT_EQ(Do(d->SetDigitalOutputs(0x3, 0x1)), 0);
    EXPECT_EQ(box.Outputs(0), 0x3);
    EXPECT_EQ(box.Outputs(1), 0x1);
    uint16_t w1 = 0, w2 = 0;
    ASSERT_TRUE(d->RequestDigitalInputs(0x4));
    // Before the reply: the requested mask and 0.
    d->GetDigitalInputs(&w2, &w1);
    // Do(true) only waits, since the request was already started above; after the reply the test
    // expects w1 = 0x4 and w2 = 0x5.
    ASSERT_EQ(Do(true), 0);
    ASSERT_TRUE(d->GetDigitalInputs(&w2, &w1));
    EXPECT_EQ(w1, 0x4);
    EXPECT_EQ(w2, 0x5);
    // The first field is the record size: 6 is accepted, while 5 is refused in ArgumentChecks.
    LinqoInputModeRecord m{6, 0x13, 0x1, 0x0007};
    ASSERT_EQ(Do(d->SetInputMode(&m)), 0);
    const linqo_box::Bytes q = box.Requests().back();
    // The mode byte 0x13 goes to offset 16 of the request and the last field, 0x0007, goes to
    // offset 18.
    EXPECT_EQ(q[16], 0x13);
    EXPECT_EQ(linqo::Get16(q.data() + 18), 0x0007);
}

TEST_F(DeviceTest, BlockSession) {
    d = Connected();
    ASSERT_NE(d, nullptr);
    // There are ten item bytes; the last two, 0xAB and 0xCD, let the test find the payload's end
    // on the wire.
    const uint8_t items[] = {1, 2, 0, 0, 9, 0, 0, 0, 0xAB, 0xCD};
    LinqoBlock block{};
    block.header[2] = 1;
    block.header[4] = 1;
    block.length = sizeof items;
    block.data = items;
    // Without an open session SendBlock is refused at once.
    EXPECT_FALSE(d->SendBlock(&block));
    EXPECT_EQ(d->GetLastError(), LinqoErrNoBlockSession);
    LinqoBlockBegin begin{0, 4, 5, 0x0607};
    ASSERT_EQ(Do(d->BeginBlockTransfer(&begin)), 0);
    // A second begin while the session is open is refused too.
    EXPECT_FALSE(d->BeginBlockTransfer(&begin));
    EXPECT_EQ(d->GetLastError(), LinqoErrBlockSessionOpen);
    ASSERT_EQ(Do(d->SendBlock(&block)), 0);
    const linqo_box::Bytes q = box.Requests().back();
    // 30 bytes: 20 before the items and 10 items, so the last item, 0xCD, sits at offset 20 + 9 =
    // 29.
    EXPECT_EQ(q.size(), 20u + sizeof items);
    EXPECT_EQ(q[16], 1);
    EXPECT_EQ(linqo::Get16(q.data() + 18), 1);
    EXPECT_EQ(q[29], 0xCD);
    block.header[2] = 2;
    // With header[2] set to 2 the request ends with 256, and the session stays open, as
    // EndBlockTransfer then succeeds.
    EXPECT_EQ(Do(d->SendBlock(&block)), 256);  // a block of the wrong kind is not sent
    ASSERT_EQ(Do(d->EndBlockTransfer()), 0);
    // After the end there is no session to cancel.
    EXPECT_FALSE(d->CancelBlockTransfer());
    EXPECT_EQ(d->GetLastError(), LinqoErrNoBlockSession);
}

TEST_F(DeviceTest, ClassicScanWithAveraging) {
    d = Connected();
    ASSERT_NE(d, nullptr);
    // A read before any configuration is refused.
    EXPECT_FALSE(d->ReadScan(false));
    EXPECT_EQ(d->GetLastError(), LinqoErrScanNotConfigured);

    // Value j of record r is 100 + 10r + j, so every record and position can be told apart.
    box.SetScanValues([](int record, int j) { return 100 + 10 * record + j; });
    // Acquisition mode 1 with 3 scans of 32 values is expected as one averaged record of 32-bit
    // values, format 3.
    LinqoScanConfiguration c = ShortConfig(1, 1, 3, 32);
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    ASSERT_EQ(Do(d->ReadScan(false)), 0);
    LinqoScanBufferInfo info{};
    info.size = 24;
    ASSERT_TRUE(d->GetScanBufferInfo(&info));
    EXPECT_EQ(info.dataFormat, 3);
    EXPECT_EQ(info.recordCount, 1);
    EXPECT_EQ(info.valuesPerChannel, 32u);
    // The buffer is locked before GetPixelData and GetScanInfoArray are read and unlocked after.
    ASSERT_TRUE(d->LockScanBuffer(true));
    const auto* px = static_cast<const int32_t*>(d->GetPixelData());
    ASSERT_NE(px, nullptr);
    // (100 + 110 + 120 + 3j) x 100 / 3
    EXPECT_EQ(px[0], 11000);
    // For j = 7: 107 + 117 + 127 = 351, and 351 x 100 / 3 = 11700.
    EXPECT_EQ(px[7], (330 + 21) * 100 / 3);
    const LinqoScanInfo* si = d->GetScanInfoArray();
    ASSERT_NE(si, nullptr);
    EXPECT_GE(si[0].year, 2026);
    d->LockScanBuffer(false);
    d->LockScanBuffer(false);  // an unlock too many is ignored

    // Single scans of 16-bit values, two per request.
    c = ShortConfig(1, 2, 2, 16);
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    ASSERT_EQ(Do(d->ReadScan(false)), 0);
    ASSERT_TRUE(d->GetScanBufferInfo(&info));
    EXPECT_EQ(info.dataFormat, 1);
    EXPECT_EQ(info.recordCount, 2);
    const auto* v = static_cast<const int16_t*>(d->GetPixelData());
    // Record 1 starts at index 16; its value 5 is 100 + 10 + 5 = 115.
    EXPECT_EQ(v[16 + 5], 115);

    // The same configuration again completes at once; flag 0x10 forces a send.
    const size_t before = box.Requests().size();
    ASSERT_TRUE(d->SendConfiguration(&c));
    EXPECT_TRUE(d->IsCompleted());
    // No request went to the box.
    EXPECT_EQ(box.Requests().size(), before);
    c.flags = 0x10;
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    // 0x0020 is the command sent for a configuration, the same one seen between stop and start in
    // the restart test.
    EXPECT_EQ(box.RequestCommands().back(), 0x0020);

    // A readout mode the device does not know.
    box.Settings().readoutMode = 3;
    c.flags = 0x10;
    // With readout mode 3 set in the box, the forced send ends with LinqoErrScanMode.
    EXPECT_EQ(Do(d->SendConfiguration(&c)), LinqoErrScanMode);
    ASSERT_EQ(Do(d->StopDevice()), 0);
    // After StopDevice the scan buffer has no known format, so its info is refused.
    EXPECT_FALSE(d->GetScanBufferInfo(&info));
    EXPECT_EQ(d->GetLastError(), LinqoErrScanFormat);
}

TEST_F(DeviceTest, RecordScanWithPixelRanges) {
    RecordStreamBox();
    d = Connected();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->SupportsRecordStream());
    LinqoScanConfiguration c = LongConfig(1, 1, 2048);
    c.pixelBounds[0] = 10;
    c.pixelBounds[1] = 20;
    c.pixelBounds[2] = 30;
    c.pixelBounds[3] = 30;
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    // 88 bytes: the 64-byte configuration plus 24, the same surplus as the I2C write (256 + 24 =
    // 280).
    ASSERT_EQ(box.Requests().back().size(), 88u);
    ASSERT_EQ(Do(d->ReadScan(false)), 0);
    LinqoScanBufferInfo info{};
    info.size = 36;
    ASSERT_TRUE(d->GetScanBufferInfo(&info));
    EXPECT_EQ(info.dataFormat, 5);
    // 11 values come from the first range, 10 to 20 inclusive: 20 - 10 + 1.
    EXPECT_EQ(info.valuesPerChannel, 11u);
    EXPECT_EQ(info.rangesPresent, 1);
    EXPECT_EQ(info.range1First, 10);
    EXPECT_EQ(info.range1Last, 20);
    EXPECT_EQ(static_cast<const int32_t*>(d->GetPixelData())[10], 100 + 10);
    EXPECT_EQ(d->GetScanInfoArray()[0].recordFlags, 0);

    LinqoScanConfiguration shortForm = ShortConfig(1, 0, 1, 16);
    // On a record-stream box the short 52-byte form is refused with LinqoErrBadArgument.
    EXPECT_FALSE(d->SendConfiguration(&shortForm));
    EXPECT_EQ(d->GetLastError(), LinqoErrBadArgument);
}

TEST_F(DeviceTest, StreamFillsFifoAndOverflowRestarts) {
    RecordStreamBox();
    d = Connected();
    ASSERT_NE(d, nullptr);
    // Work mode 7 with a FIFO of 4 records: the configuration ends by starting the stream with
    // command 0x0041.
    LinqoScanConfiguration c = LongConfig(7, 1, 64);
    c.fifoCapacity = 4;
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    EXPECT_EQ(box.RequestCommands().back(), 0x0041);
    ASSERT_TRUE(box.Streaming());

    // Nothing streamed yet.
    ASSERT_TRUE(d->ReadScan(false));
    EXPECT_TRUE(d->IsCompleted());
    EXPECT_EQ(d->GetLastError(), LinqoErrNoSpectraType6);

    // Value j is 7j, so index 9 reads 63 in every record.
    box.SetScanValues([](int, int j) { return 7 * j; });
    ASSERT_EQ(box.EmitStreamEvents(3), 3);
    EXPECT_TRUE(d->WaitForData(500));
    auto* dev = static_cast<linqo::LinqoBoxDevice*>(d);
    // Reads the FIFO's unread count under the FIFO's own mutex, which is a different object from
    // the device lock.
    auto unread = [dev] {
        boost::mutex::scoped_lock guard(dev->fifo.mutex);
        return dev->fifo.unread;
    };
    ASSERT_TRUE(WaitUntil([&] { return unread() == 3; }));
    LinqoScanBufferInfo info{};
    info.size = 24;
    uint16_t first = 0;
    // Each read is retried until it succeeds, because records arrive on another thread. Counters
    // must rise by one per read, and only the first read sees all 3 unread.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitUntil([&] {
            d->ReadScan(false);
            return d->GetLastError() == 0;
        }));
        ASSERT_TRUE(d->GetScanBufferInfo(&info));
        const uint16_t counter = d->GetScanInfoArray()[0].counter;
        if (i == 0) {
            first = counter;
            EXPECT_EQ(info.unreadBefore, 3);
        }
        EXPECT_EQ(counter, first + i);  // oldest first
        EXPECT_EQ(static_cast<const int32_t*>(d->GetPixelData())[9], 63);
    }

    // Four fill the FIFO, 26 more are dropped: the device stops the stream.
    ASSERT_EQ(box.EmitStreamEvents(30), 30);
    // The device sends the stream stop itself once the FIFO has overflowed.
    ASSERT_TRUE(WaitUntil([&] { return !box.Streaming(); }));
    ASSERT_TRUE(WaitUntil([&] { return unread() == 4; }));
    ASSERT_TRUE(WaitUntil([&] {
        d->ReadScan(false);
        return d->GetLastError() == 0;
    }));
    ASSERT_TRUE(d->GetScanBufferInfo(&info));
    // The test expects the overflow on the next read as lostRecords -1, with 196 as the second
    // error detail.
    EXPECT_EQ(info.lostRecords, -1);
    EXPECT_EQ(d->GetErrorDetail2(), 196);
    EXPECT_EQ(info.unreadBefore, 4);
    // The read queued a start, sent with its completion.
    EXPECT_TRUE(WaitUntil([&] { return box.Streaming(); }));
}

TEST_F(DeviceTest, StreamStopTimeoutIsReportedOnce) {
    // 100 ms, so the ignored stream stop times out quickly.
    manager->SetDefaultTimeout(100);
    RecordStreamBox();
    d = Connected();
    ASSERT_NE(d, nullptr);
    LinqoScanConfiguration c = LongConfig(7, 1, 16);
    c.fifoCapacity = 1;
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    // The box takes no notice of 0x0042, the stream stop, so that request gets no reply.
    box.SetFault(0x0042, Fault::Ignore);
    ASSERT_EQ(box.EmitStreamEvents(27), 27);  // 1 kept, 26 dropped
    // Waits until the overflow has made the device send that stop.
    ASSERT_TRUE(WaitUntil([&] { return box.RequestCommands().back() == 0x0042; }));
    // The command channel still completes while the stop hangs.
    ASSERT_EQ(Do(d->SetDigitalOutputs(1, 0)), 0);
    // The stream stop's time-out arrives while the command channel is fine.
    ASSERT_TRUE(WaitUntil([&] { return d->GetLastError() == LinqoErrStreamRequestTimeout; }, 3000));
    // Reading the error once cleared it, so the second read returns 0.
    EXPECT_EQ(d->GetLastError(), 0);
}

TEST_F(DeviceTest, ArgumentChecks) {
    d = Connected();
    ASSERT_NE(d, nullptr);
    LinqoI2CRequest i2c{};
    i2c.size = 16;
    i2c.length = 4;
    LinqoInputModeRecord mode{5, 0, 0, 0};
    LinqoCoefficientSetup coef{};
    coef.size = sizeof coef;
    LinqoCoefficientSetup nine = coef;
    nine.entryCount = 9;
    LinqoChannelSetup channels{};
    channels.size = 100;
    LinqoChannelSetup badValues{};
    badValues.size = sizeof badValues;
    // Elsewhere 3 values go with 12 bytes and 5 values with 20; 2 values in 4 bytes do not match,
    // and the set-up is refused with LinqoErrPixelOrder.
    badValues.entries[0].valueCount = 2;
    badValues.entries[0].byteLength = 4;
    LinqoUnitTriggerPositions trigger{8, {1, 2, 3}};
    LinqoUnitStatus status{};
    status.size = 20;
    LinqoScanBufferInfo sbi{};
    // 23 is one byte short of the 24 that the classic scan test passes.
    sbi.size = 23;
    LinqoScanConfiguration six = ShortConfig(6, 0, 2, 16);
    LinqoScanConfiguration badSize = ShortConfig(1, 0, 1, 16);
    // A kind-1 configuration that claims 64 bytes is refused with -2.
    badSize.size = 64;
    LinqoScanConfiguration unknownMode = ShortConfig(99, 0, 1, 16);
    // Each case must fail at once with its code. The cases share d and run in order, so one case
    // can change state for a later one: the I2C cases set transferMode in turn.
    struct Case {
        const char* what;
        std::function<bool()> op;
        int32_t code;
    } cases[] = {
        {"I2C null", [&] { return d->RequestI2CTransfer(nullptr); }, LinqoErrBadArgument},
        {"I2C unknown mode", [&] { i2c.transferMode = 0x13; return d->RequestI2CTransfer(&i2c); }, LinqoErrI2CMode},
        {"I2C write without data", [&] { i2c.transferMode = 0x10; return d->RequestI2CTransfer(&i2c); }, LinqoErrI2CBuffer},
        {"configuration null", [&] { return d->SendConfiguration(nullptr); }, LinqoErrBadArgument},
        {"configuration size", [&] { return d->SendConfiguration(&badSize); }, -2},
        {"work mode 6 averaging", [&] { return d->SendConfiguration(&six); }, LinqoErrConfigUnsuitable},
        {"unknown work mode", [&] { return d->SendConfiguration(&unknownMode); }, LinqoErrConfigUnsuitable},
        {"stop unconfigured", [&] { return d->StopDevice(); }, LinqoErrScanNotConfigured},
        {"input mode size", [&] { return d->SetInputMode(&mode); }, LinqoErrBadArgument},
        {"hello null", [&] { return d->GetHelloStatus(nullptr); }, LinqoErrBadArgument},
        {"scan info size", [&] { return d->GetScanBufferInfo(&sbi); }, LinqoErrBadArgument},
        {"digital inputs null", [&] { return d->GetDigitalInputs(nullptr, nullptr); }, LinqoErrBadArgument},
        {"block begin null", [&] { return d->BeginBlockTransfer(nullptr); }, LinqoErrBadArgument},
        {"streamed read without record stream",
         [&] {
             // Configures first, so the refusal comes from the streamed read itself and not from a
             // missing configuration.
             LinqoScanConfiguration c = ShortConfig(1, 0, 1, 8);
             Do(d->SendConfiguration(&c));
             return d->ReadScan(true);
         },
         LinqoErrNotSupported},
        {"processing flag without record stream", [&] { return d->SetProcessingFlag(1, true); }, LinqoErrNotSupported},
        {"coefficients count 0", [&] { return d->SendCoefficientSetup(&coef); }, LinqoErrBadArgument},
        {"coefficients count 9", [&] { return d->SendCoefficientSetup(&nine); }, LinqoErrBadArgument},
        {"channel set-up size", [&] { return d->SendChannelSetup(&channels); }, LinqoErrBadArgument},
        {"channel values length", [&] { return d->SendChannelSetup(&badValues); }, LinqoErrPixelOrder},
        {"channel mask 0", [&] { return d->SendChannelBlocks(0); }, LinqoErrBadArgument},
        {"channel mask 256", [&] { return d->RequestChannelData3(256); }, LinqoErrBadArgument},
        {"channel mask -2", [&] { return d->RequestChannelData4(-2); }, LinqoErrBadArgument},
        {"unit trigger without capability", [&] { return d->SetUnitTriggerPositions(&trigger); }, LinqoErrNotSupported},
        {"unit status without capability", [&] { return d->RequestUnitStatus(); }, LinqoErrNotSupported},
        {"unit status not stored", [&] { return d->GetUnitStatus(&status); }, LinqoErrBadArgument},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.op()) << c.what;
        EXPECT_EQ(d->GetLastError(), c.code) << c.what;
        // A refusal starts no request.
        EXPECT_FALSE(d->IsBusy()) << c.what;
    }
    // Mask -1 is accepted, unlike 0, 256 and -2 above.
    EXPECT_EQ(Do(d->SendChannelBlocks(-1)), 0);
    const linqo_box::Bytes q = box.Requests().back();
    EXPECT_EQ(linqo::Get16(q.data() + 16), 1);  // one sub-block, channel 0
    EXPECT_EQ(q[28], 0);
}

TEST_F(DeviceTest, SetParameterRequestsOnTheWire) {
    // Capability 0x10 lets RequestUnitStatus run; with the default box, ArgumentChecks sees it
    // refused.
    box.Settings().capabilities = 0x10;
    d = Connected();
    ASSERT_NE(d, nullptr);
    LinqoCoefficientSetup coef{};
    coef.size = sizeof coef;
    coef.entryCount = 3;
    for (int i = 0; i < 3; ++i) coef.entries[i].channel = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(Do(d->SendCoefficientSetup(&coef)), 0);
    EXPECT_EQ(box.Requests().back().size(), 108u);

    const uint32_t three[] = {1, 2, 3}, five[] = {4, 5, 6, 7, 8};
    LinqoChannelSetup setup{};
    setup.size = sizeof setup;
    setup.count = 2;
    // Only entries 0 and 3 are filled and count is 2; the wire offsets below show entry 3's values
    // being sent.
    setup.entries[0] = {0x2, 0, 3, 12, three};
    setup.entries[3] = {0x1, 0, 5, 20, five};
    ASSERT_EQ(Do(d->SendChannelSetup(&setup)), 0);
    linqo_box::Bytes q = box.Requests().back();
    // Entries go out back to back, 8 bytes and then their values: 24 + (8 + 12) + (8 + 20) = 72.
    // That puts the second entry's last value, 8, at 24 + 20 + 8 + 16 = 68.
    ASSERT_EQ(q.size(), 72u);
    EXPECT_EQ(q[24 + 4], 0x21);
    EXPECT_EQ(q[24 + 20 + 4], 0x14);
    EXPECT_EQ(linqo::Get32(q.data() + 24 + 20 + 8 + 16), 8u);

    ASSERT_EQ(Do(d->RequestChannelData4(0x04)), 0);
    q = box.Requests().back();
    EXPECT_EQ(linqo::Get16(q.data() + 16), 4);
    EXPECT_EQ(linqo::Get16(q.data() + 18), 3);

    ASSERT_EQ(Do(d->RequestUnitStatus()), 0);
    LinqoUnitStatus st{};
    st.size = 20;
    ASSERT_TRUE(d->GetUnitStatus(&st));
    // 21.5 and words[4] = 5 come from the simulated box's unit status.
    EXPECT_FLOAT_EQ(st.value, 21.5f);
    EXPECT_EQ(st.words[4], 5);

    ASSERT_EQ(Do(d->SendModeCommand(0, 9)), 0);
    const std::vector<uint16_t> cmds = box.RequestCommands();
    // SendModeCommand(0, 9) is expected to send three commands, in this order: 0x0015, 0x0010,
    // 0x0014.
    EXPECT_EQ(std::vector<uint16_t>(cmds.end() - 3, cmds.end()), (std::vector<uint16_t>{0x0015, 0x0010, 0x0014}));
}

TEST_F(DeviceTest, StreamRestartsAroundConfigurationAndProcessingFlags) {
    RecordStreamBox();
    d = Connected();
    ASSERT_NE(d, nullptr);
    LinqoScanConfiguration c = LongConfig(7, 1, 16);
    c.fifoCapacity = 2;
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    ASSERT_TRUE(box.Streaming());
    // Counts the requests so that only the ones caused by this configuration are compared.
    size_t before = box.Requests().size();
    // While the stream runs a new configuration goes out as stop, configure, start.
    c.flags = 0x10;
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    std::vector<uint16_t> cmds = box.RequestCommands();
    EXPECT_EQ(std::vector<uint16_t>(cmds.begin() + before, cmds.end()),
              (std::vector<uint16_t>{0x0042, 0x0020, 0x0041}));
    // A processing flag restarts the stream with the new request flags.
    before = cmds.size();
    ASSERT_EQ(Do(d->SetProcessingFlag(1, true)), 0);
    cmds = box.RequestCommands();
    EXPECT_EQ(std::vector<uint16_t>(cmds.begin() + before, cmds.end()), (std::vector<uint16_t>{0x0042, 0x0041}));
    // Processing flag 1 shows as bit 0x02 of byte 17 in the new start request.
    EXPECT_EQ(box.Requests().back()[17] & 0x02, 0x02);
    EXPECT_TRUE(d->SetProcessingFlag(1, true));  // unchanged: nothing to do
    // Flag 3 is out of range.
    EXPECT_FALSE(d->SetProcessingFlag(3, true));
    EXPECT_EQ(d->GetLastError(), LinqoErrBadArgument);
}

// Faults of the channel bookkeeping, driven through the device's own entry points.
TEST_F(DeviceTest, StaleExpiriesAndLateStreamCompletionsLeaveTheCommandAlone) {
    RecordStreamBox();
    d = Connected();
    ASSERT_NE(d, nullptr);
    auto* dev = static_cast<linqo::LinqoBoxDevice*>(d);
    // The box ignores 0x0031, so the SetDigitalOutputs request below gets no reply and stays busy.
    box.SetFault(0x0031, Fault::Ignore);
    ASSERT_TRUE(d->SetDigitalOutputs(1, 1));
    uint32_t current;
    {
        // The arm sequence is read under the device lock, as ExpireCommand in the fixture does.
        std::lock_guard<std::recursive_mutex> guard(dev->lock);
        current = dev->command.armSequence;
    }
    // An expiry armed for an earlier request fires late: ignored.
    linqo::LinqoBoxDevice::OnTimerExpired(&dev->contexts[0], current - 1, 0);
    EXPECT_TRUE(d->IsBusy());
    {
        // A stream stop whose time-out ended it, and whose reply is handled late.
        std::lock_guard<std::recursive_mutex> guard(dev->lock);
        // The lock is recursive, so the expiry and completion calls below may take it again on
        // this thread.
        dev->stream.currentOp = linqo::kOpStreamStop;
        dev->stream.state = linqo::LinqoRequestState::Sent;
        dev->stream.done.Reset();
        // contexts[1] goes with the stream channel; this expiry carries the stream's current arm
        // sequence, so it counts.
        linqo::LinqoBoxDevice::OnTimerExpired(&dev->contexts[1], dev->stream.armSequence, 0);
        dev->CompleteRequest(linqo::kOpStreamStop, 0x0055);
    }
    // The stream time-out is recorded without touching the command, which is still busy.
    EXPECT_TRUE(d->IsBusy());
    EXPECT_EQ(d->GetLastError(), LinqoErrStreamRequestTimeout);
    // The command's own current expiry aborts it with LinqoErrTimeout.
    linqo::LinqoBoxDevice::OnTimerExpired(&dev->contexts[0], current, 0);
    EXPECT_TRUE(d->IsAborted());
    EXPECT_EQ(d->GetLastError(), LinqoErrTimeout);
}

TEST_F(DeviceTest, FailedStreamEventsStopTheStream) {
    RecordStreamBox();
    d = Connected();
    ASSERT_NE(d, nullptr);
    LinqoScanConfiguration c = LongConfig(7, 1, 16);
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    auto* dev = static_cast<linqo::LinqoBoxDevice*>(d);
    const uint8_t garbage[64] = {};
    // Each of eleven all-zero events is rejected with LinqoErrRecordStart.
    for (uint32_t i = 1; i <= 11; ++i)
        EXPECT_EQ(dev->OnStreamScanData(1000 + i, garbage, 5, 1, sizeof garbage, 1, nullptr, nullptr),
                  LinqoErrRecordStart);
    {
        std::lock_guard<std::recursive_mutex> guard(dev->lock);
        EXPECT_TRUE(dev->streamStopPending);
        // Exactly one stop is queued, not one per failure.
        ASSERT_EQ(dev->stream.queue.size(), 1u);
        EXPECT_EQ(dev->stream.queue.front(), linqo::kOpStreamStop);
    }
    // The failure is kept and returned by the next streamed read.
    ASSERT_TRUE(d->ReadScan(false));
    EXPECT_EQ(d->GetLastError(), LinqoErrRecordStart);
}

TEST_F(DeviceTest, UnchangedConfigurationWithNothingToRestartCompletes) {
    RecordStreamBox();
    d = Connected();
    ASSERT_NE(d, nullptr);
    LinqoScanConfiguration c = LongConfig(7, 1, 16);
    ASSERT_EQ(Do(d->SendConfiguration(&c)), 0);
    auto* dev = static_cast<linqo::LinqoBoxDevice*>(d);
    {
        // The stream is stopped and its start already on its way.
        std::lock_guard<std::recursive_mutex> guard(dev->lock);
        // Sets the state by hand: the stream is stopped and its start is already pending, so a
        // restart has nothing to do.
        dev->streamRunning = false;
        dev->streamStartPending = true;
    }
    const size_t before = box.Requests().size();
    c.flags = 0x20;  // restart requested, nothing else changed
    EXPECT_TRUE(d->SendConfiguration(&c));
    EXPECT_TRUE(d->IsCompleted());
    EXPECT_EQ(d->GetLastError(), 0);
    // Nothing went to the box.
    EXPECT_EQ(box.Requests().size(), before);
}
