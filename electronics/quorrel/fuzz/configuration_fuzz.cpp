// Boards' EEPROM images are outside input: whatever three images a device is
// served, building, taking over and patching its configuration must end in
// true or false, never outside the images.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "eeprom_fakes.h"

using namespace quorrel;

namespace {

enum Control : uint8_t {
    kSealInterface = 1,
    kSealFrontEnd = 2,
    kSealMultiplexer = 4,
    kMultiplexerBoard = 8,
    kSerialDriver = 16,
    kFromImages = 32,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t control = size ? data[0] : 0xFF;
    // The fuzz bytes change well-formed images, so that short inputs get past the checksums.
    ImageBuilder images[] = {
        ImageBuilder::Interface(6, 7, 0x21),
        ImageBuilder::FrontEnd(10, 2, {16, 2048, 1, 1}, 2000).Revision(true, {3, 40}),
        ImageBuilder::Multiplexer(5, 2, {{16, 2048, 1, 1}, {1, 256, 1, 1}}),
    };
    for (size_t i = 1; i < size && i <= 3 * kImageSize; ++i) images[(i - 1) / kImageSize].bytes[(i - 1) % kImageSize] ^= data[i];
    const uint8_t seal[] = {kSealInterface, kSealFrontEnd, kSealMultiplexer};
    for (int i = 0; i < 3; ++i)
        if (control & seal[i]) QuorrelEEPROMImage(images[i].bytes.data()).ComputeChecksum(true);

    FakeEepromTransport device;
    device.Serve(kInterfaceEepromAddress, images[0]);
    device.Serve(kFrontEndEepromAddress, images[1]);
    if (control & kMultiplexerBoard) device.Serve(kMultiplexerEepromAddress, images[2]);
    std::vector<std::string> calls;
    if (control & kSerialDriver) device.muxControl.driver = new FakeMuxDriver(&calls);
    device.transferPixels = 2048;

    QuorrelConfiguration config;
    if (device.ReadConfiguration(&config, false, false)) {
        if (control & kFromImages) config.sensorCode[0] = config.pixelCount[0] = -2;
        device.ApplyConfiguration(&config);
        int flags = 0;
        device.GetConfigurationFlags(&flags);
        std::string text;
        device.GetRevisionPixelText(&text);
        const int pixel = size > 1 ? data[1] : 7;
        device.HWConfig_SetRevisionPixel(1, pixel);
        device.HWConfig_SetRevisionPixel(2, pixel);
        device.HWConfig_EnableRevisionPixel(0, control & 1);
        device.HWConfig_ChangeSensorParamsTemp(kFrontEndEepromAddress, 256, images[1].bytes.data());
    }
    int type = 0, port = 0, model = 0;
    device.HWConfig_GetMUXParams(&type, &port, &model);
    device.HWConfig_ChangeMUXParams(10, 3, 2);
    return 0;
}
