// The shared library as the sensor interface uses it: loaded by name, its 39
// exports bound by ordinal alone through the exported ordinal table, and the
// interface's whole sequence run on the simulated electronics. The ordinal
// table's rows are checked against the library's own symbols.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "quorrel/quorrel_i2c.h"
#include "quorrel/quorrel_ordinals.h"
#include "quorrel/quorrel_sensor_params.h"
#include "quorrel/quorrel_types.h"
#include "simulator_fixture.h"

namespace {

// The ordinals the sensor interface binds.
const uint32_t kSensorInterfaceOrdinals[] = {1,  2,  3,  4,   5,   6,   7,   8,   10,  13,  16,  17,  22,
                                             23, 24, 25, 26,  27,  30,  31,  32,  33,  34,  35,  44,  75,
                                             76, 82, 87, 107, 118, 123, 133, 136, 155, 158, 159, 174, 177};

// The acquisition, digital-line and warning exports, built apart from the rest.
const std::set<uint32_t> kAcquisitionOrdinals = {16, 17, 18, 22,  23,  24,  25,  26,  28, 29,
                                                 50, 51, 87, 118, 134, 176, 177, 178, 179};

// libQuorrel.so loaded on its own, with a state of its own, as a client loads it.
class LoadedLibrary : public SimulatorExportTest {
  protected:
    // The base fixture's SetUp runs first. The library path comes only from the QUORREL_SO
    // environment variable, and the test stops if it is unset. RTLD_NOW resolves every symbol at
    // load time, so an unresolved import fails here at dlopen rather than at the first call.
    // RTLD_LOCAL keeps the loaded copy's symbols out of the global namespace, so its state is not
    // merged with anything linked into the test binary.
    void SetUp() override {
        SimulatorExportTest::SetUp();
        const char* path = std::getenv("QUORREL_SO");
        ASSERT_NE(path, nullptr);
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // Both are data symbols, so dlsym returns their addresses: table points at the first row
        // and count at the number of rows. Both point into the library's memory and are only valid
        // until dlclose.
        table = static_cast<const QuorrelOrdinalEntry*>(dlsym(library, "Quorrel_OrdinalTable"));
        count = static_cast<const uint32_t*>(dlsym(library, "Quorrel_OrdinalCount"));
        // A fatal failure in SetUp stops the fixture here, and gtest then skips the test body. No
        // test therefore runs with a null table or count.
        ASSERT_NE(table, nullptr);
        ASSERT_NE(count, nullptr);
    }
    // The library is null when dlopen failed, hence the guard. It is closed before the base
    // TearDown runs.
    void TearDown() override {
        if (library) dlclose(library);
        SimulatorExportTest::TearDown();
    }
    // A linear search over the exported table in which the first row with the ordinal wins. It
    // gives null both for an ordinal with no row and for a row whose entry is null, so callers
    // treat the two cases alike.
    void* Entry(uint32_t ordinal) const {
        for (uint32_t i = 0; i < *count; ++i)
            if (table[i].ordinal == ordinal) return table[i].entry;
        return nullptr;
    }
    template <typename Function>
    Function* Bind(uint32_t ordinal) const {
        // The function type comes from the caller as written; nothing compares it with the export.
        // A missing ordinal yields a null function pointer.
        return reinterpret_cast<Function*>(Entry(ordinal));
    }

    // Owned by the fixture and closed in TearDown; table and count are borrowed from it.
    void* library = nullptr;
    const QuorrelOrdinalEntry* table = nullptr;
    const uint32_t* count = nullptr;
};

// Each row must carry an entry equal to what dlsym finds for the row's own name. A row with a null
// entry is tolerated only when its ordinal is in kAcquisitionOrdinals; such rows are gathered and
// reported as one skip at the end.
TEST_F(LoadedLibrary, EveryRowHoldsTheExportOfItsName) {
    std::vector<std::string> toCome;
    for (uint32_t i = 0; i < *count; ++i) {
        const QuorrelOrdinalEntry& row = table[i];
        // Both conditions are needed: a null entry outside the acquisition set falls through and
        // fails the EXPECT_NE below.
        if (!row.entry && kAcquisitionOrdinals.count(row.ordinal)) {
            toCome.push_back(row.name);
            continue;
        }
        EXPECT_NE(row.entry, nullptr) << row.name;
        // Comparing addresses ties each ordinal to the symbol of that exact name, not merely to
        // some non-null function.
        EXPECT_EQ(row.entry, dlsym(library, row.name)) << row.name;
    }
    // The skip comes after the loop, so every other row has still been checked by then.
    if (!toCome.empty())
        GTEST_SKIP() << toCome.size() << " acquisition exports are not in this build, first " << toCome[0];
}

// Every one of the ordinals is looked up before any call is made, so a build without one of them
// skips the whole sequence instead of failing partway through.
TEST_F(LoadedLibrary, TheSensorInterfacesSequenceOnTheSimulatedElectronics) {
    for (uint32_t ordinal : kSensorInterfaceOrdinals) {
        if (!Entry(ordinal)) GTEST_SKIP() << "ordinal " << ordinal << " is not in this build";
    }
    using Handle = QuorrelRawDataHandle;
    const auto open = Bind<int32_t(int32_t, int32_t, int32_t)>(1);
    const auto initialise = Bind<int32_t(int32_t, int32_t)>(2);
    const auto deInitialise = Bind<int32_t(int32_t)>(3);
    const auto close = Bind<int32_t(int32_t)>(4);
    const auto errorMessages = Bind<int32_t(int32_t)>(5);
    const auto sensorWorkMode = Bind<int32_t(int32_t, int32_t, int32_t)>(6);
    const auto integrationTime = Bind<int32_t(double*, int32_t)>(7);
    const auto averageNumber = Bind<int32_t(int32_t*, int32_t)>(8);
    const auto triggerTimeout = Bind<int32_t(int32_t*, int32_t)>(10);
    const auto darkCorrection = Bind<int32_t(Handle*, int32_t)>(13);
    const auto getSpectra = Bind<int32_t(int32_t)>(16);
    const auto getDarkCurrent = Bind<int32_t(int32_t)>(17);
    const auto setOutput1 = Bind<int32_t(int32_t, int32_t)>(22);
    const auto setOutput2 = Bind<int32_t(int32_t, int32_t)>(23);
    const auto setOutput3 = Bind<int32_t(int32_t, int32_t)>(24);
    const auto getInput1 = Bind<int32_t(int32_t*, int32_t)>(25);
    const auto getInput2 = Bind<int32_t(int32_t*, int32_t)>(26);
    const auto getErrorCode = Bind<int32_t(QuorrelErrorRecord*)>(27);
    const auto setMapping = Bind<int32_t(Handle*, int32_t, int32_t)>(30);
    const auto allocRawData = Bind<int32_t(Handle*)>(31);
    const auto freeRawData = Bind<int32_t(Handle*)>(32);
    const auto storedRawData = Bind<int32_t(Handle*, double*)>(33);
    const auto storedPixels = Bind<int32_t(Handle*, double*)>(34);
    const auto storedDark = Bind<int32_t(Handle*, double*)>(35);
    const auto deleteDark = Bind<int32_t(Handle*)>(44);
    const auto timeLimits = Bind<int32_t(double*, double*, int32_t)>(75);
    const auto intensityLimits = Bind<int32_t(int32_t*, int32_t*, int32_t)>(76);
    const auto inputSource = Bind<int32_t(int32_t, int32_t)>(82);
    const auto getInput3 = Bind<int32_t(int32_t*, int32_t)>(87);
    const auto flashPolarity = Bind<int32_t(int32_t, int32_t)>(107);
    const auto warnings = Bind<int32_t(int32_t, int32_t, int32_t)>(118);
    const auto configuration = Bind<int32_t(int32_t, void*, int32_t)>(123);
    const auto integrationTime2 = Bind<int32_t(int32_t*, int32_t)>(133);
    const auto flashMode = Bind<int32_t(int32_t, int32_t, int32_t)>(136);
    const auto integrationTime3 = Bind<int32_t(int32_t*, int32_t)>(155);
    const auto changeSensor = Bind<int32_t(int32_t, QuorrelSensorParamsEx2*, int32_t, int32_t)>(158);
    const auto getSensor = Bind<int32_t(int32_t, QuorrelSensorParamsEx2*, int32_t, int32_t)>(159);
    const auto timeStamp = Bind<int32_t(Handle*, int32_t, int32_t*, QuorrelTimeStamp*, uint32_t*)>(174);
    const auto getSpectraEx = Bind<int32_t(int32_t, int32_t)>(177);

    // A single error record is reused by every call of the lambda below.
    QuorrelErrorRecord error{};
    // Reads the library's last error through ordinal 27, which must itself return 0. It is used in
    // two ways: streamed after a failed ASSERT to show the cause, and compared whole against an
    // expected Recorded after each refusal.
    const auto recorded = [&] {
        EXPECT_EQ(getErrorCode(&error), 0);
        return Recorded{error.level, error.code, error.info, error.interfaceId};
    };
    // The interface id passed to nearly every call. kPixels must equal the simulator's
    // first-channel pixel count, which is checked below.
    constexpr int32_t id = 3;
    constexpr int kPixels = 256;

    // On line.
    EXPECT_EQ(errorMessages(-2), 1);
    // ASSERT rather than EXPECT so that nothing later runs on an interface that did not open.
    ASSERT_EQ(open(0, kTypeSimulator, id), 0) << recorded();
    ASSERT_EQ(initialise(0, id), 0) << recorded();
    QuorrelActualConfiguration actual{};
    // Unlike the other calls, configuration signals success with a positive return, not 0.
    ASSERT_GT(configuration(0, &actual, id), 0) << recorded();
    EXPECT_EQ(actual.interfaceType, kTypeSimulator);
    EXPECT_EQ(actual.channelCount, 8);
    EXPECT_EQ(actual.pixelCount[0], kPixels);
    QuorrelSensorParamsEx2 sensor{};
    // The struct carries its own size and is zero-initialised, so everything but the size starts
    // at zero.
    sensor.size = sizeof sensor;
    ASSERT_EQ(getSensor(0, &sensor, 1, id), 0) << recorded();
    EXPECT_EQ(sensor.sensorLength, kPixels);
    Handle record = nullptr;
    // allocRawData fills the handle. setMapping then ties it to channel 1 of this interface, and
    // the stored-data calls below read through it.
    ASSERT_EQ(allocRawData(&record), 0);
    ASSERT_EQ(setMapping(&record, 1, id), 0) << recorded();
    ASSERT_EQ(darkCorrection(&record, 0), 0);

    // Acquisition parameters.
    ASSERT_EQ(sensorWorkMode(0, 1, id), 0) << recorded();
    // A minimum under 10 ms is what lets the 10 ms request below be accepted and read back
    // unchanged.
    double minMs = 0, maxMs = 0;
    ASSERT_EQ(timeLimits(&minMs, &maxMs, id), 0);
    EXPECT_LT(minMs, 10.0);
    double ms = 10.0;
    ASSERT_EQ(integrationTime(&ms, id), 0) << recorded();
    EXPECT_DOUBLE_EQ(ms, 10.0);
    // The simulated electronics have no long time bases.
    int32_t wholeMs = 20;
    // The value is passed by pointer, which is why it is set back to 20 before the second call.
    // Both calls must fail with -1 and leave the same error triple.
    EXPECT_EQ(integrationTime2(&wholeMs, id), -1);
    EXPECT_EQ(recorded(), (Recorded{5, 310, 819, id}));
    wholeMs = 20;
    EXPECT_EQ(integrationTime3(&wholeMs, id), -1);
    EXPECT_EQ(recorded(), (Recorded{5, 310, 819, id}));
    // The average count of 2 must come back unchanged; it is then set back to 1 for the
    // acquisitions that follow.
    int32_t averages = 2;
    ASSERT_EQ(averageNumber(&averages, id), 0) << recorded();
    EXPECT_EQ(averages, 2);
    averages = 1;
    ASSERT_EQ(averageNumber(&averages, id), 0);
    int32_t min = 0, max = 0;
    ASSERT_EQ(intensityLimits(&min, &max, id), 0);
    // The limits are the full signed 16-bit range, -32768 to 32767.
    EXPECT_EQ(min, -32768);
    EXPECT_EQ(max, 32767);
    // The simulated electronics check no FIFO overflow (bit 4); the sequence goes on.
    EXPECT_EQ(warnings(6, 1, id), -1);
    // EXPECT, not ASSERT, so this refusal does not end the sequence. It is one of the three boxes
    // counted at the end.
    EXPECT_EQ(recorded(), (Recorded{5, 310, 819, id}));
    ASSERT_EQ(flashPolarity(1, id), 0) << recorded();
    ASSERT_EQ(flashMode(0, 0, id), 0) << recorded();
    ASSERT_EQ(inputSource(0, id), 0) << recorded();
    int32_t timeout = 1000;
    ASSERT_EQ(triggerTimeout(&timeout, id), 0) << recorded();
    EXPECT_EQ(timeout, 1000);

    // Outputs read back as inputs.
    ASSERT_EQ(setOutput1(1, id), 0) << recorded();
    ASSERT_EQ(setOutput2(0, id), 0) << recorded();
    ASSERT_EQ(setOutput3(5, id), 0) << recorded();
    // Preset to -1 so that a read which writes nothing shows up in the comparison.
    int32_t levels[3] = {-1, -1, -1};
    ASSERT_EQ(getInput1(&levels[0], id), 0) << recorded();
    ASSERT_EQ(getInput2(&levels[1], id), 0) << recorded();
    ASSERT_EQ(getInput3(&levels[2], id), 0) << recorded();
    // Output 3 was written as 5 but reads back as 1, so any non-zero level reads back as 1.
    EXPECT_EQ(std::vector<int32_t>(levels, levels + 3), (std::vector<int32_t>{1, 0, 1}));
    // The outputs are driven low again before the acquisitions.
    ASSERT_EQ(setOutput1(0, id), 0);
    ASSERT_EQ(setOutput3(0, id), 0);

    // Spectra and dark spectra with their stored data and time stamp.
    ASSERT_EQ(getSpectra(0), 0) << recorded();
    // dark starts at -1 so that a stored dark spectrum that was never written fails the comparison
    // at 208.
    std::vector<double> values(kPixels), pixels(kPixels), dark(kPixels, -1.0);
    ASSERT_EQ(storedRawData(&record, values.data()), 0);
    ASSERT_EQ(storedPixels(&record, pixels.data()), 0);
    for (int j = 0; j < kPixels; ++j) {
        // Pixel numbers are 1-based: index 0 holds pixel 1.
        EXPECT_EQ(pixels[j], j + 1.0) << j;
        // The bound is 2.5 per pixel plus 10, since 10 × 32000 / 500 / 256 = 2.5. Pixel 0 must
        // read at least 10, and pixel 255 at least 647.5.
        ASSERT_GE(values[j], 10.0 * 32000 / 500 / kPixels * j + 10.0) << j;
    }
    ASSERT_EQ(getDarkCurrent(id), 0) << recorded();
    ASSERT_EQ(storedDark(&record, dark.data()), 0);
    // The dark spectrum must rise from the first pixel to the last. It is deleted afterwards so
    // the next acquisition stores none.
    EXPECT_GT(dark[kPixels - 1], dark[0]);
    ASSERT_EQ(deleteDark(&record), 0);
    ASSERT_EQ(getSpectraEx(0, 0), 0) << recorded();
    QuorrelTimeStamp stamp{};
    int32_t scanCounter = -1;
    uint32_t microseconds[2] = {};
    // Only plausibility is checked: a year from 2000 onward and a month of at least 1.
    ASSERT_EQ(timeStamp(&record, 1, &scanCounter, &stamp, microseconds), 0) << recorded();
    EXPECT_GE(stamp.year, 2000);
    EXPECT_GE(stamp.month, 1);

    // A new wavelength polynomial, written and read back (in the boards' single precision).
    QuorrelSensorParamsEx2 changed = sensor;
    // 350, 2.5 and 0.001953125 (that is, 2^-9) are all exact in single precision. That is why the
    // read-back can be compared with EXPECT_EQ rather than with a tolerance.
    changed.wavelengthCoefficients = {{350.0, 2.5, 0.001953125, 0.0, 0.0}};
    ASSERT_EQ(changeSensor(0, &changed, 1, id), 0) << recorded();
    QuorrelSensorParamsEx2 readBack{};
    readBack.size = sizeof readBack;
    ASSERT_EQ(getSensor(0, &readBack, 1, id), 0) << recorded();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(readBack.wavelengthCoefficients.c[k], changed.wavelengthCoefficients.c[k]) << k;
    EXPECT_EQ(readBack.sensorLength, kPixels);

    // Off line.
    ASSERT_EQ(freeRawData(&record), 0);
    // Freeing must also set the caller's handle to null.
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(deInitialise(id), 0) << recorded();
    ASSERT_EQ(close(id), 0) << recorded();
    // The only boxes were those of the three refusals above.
    EXPECT_EQ(sink.Boxes().size(), 3u);
}

}  // namespace
