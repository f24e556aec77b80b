// The boards' identities and default images.
#include <sys/stat.h>

#include "sim/board/board.h"

namespace sim::board {

// The interface image's type field is set to the board's class code. The front-end image uses
// every FrontEndImageSpec default.
std::map<uint8_t, Image> DefaultImages(int classCode) {
    InterfaceImageSpec interfaceSpec;
    interfaceSpec.type = static_cast<uint16_t>(classCode);
    return {{kInterfaceAddress, BuildInterfaceImage(interfaceSpec)},
            {kFrontEndAddress, BuildFrontEndImage(FrontEndImageSpec{})}};
}

BoardConfig DefaultBoard(int classCode, const std::string& instance, uint8_t interfaceId) {
    BoardConfig config;
    config.classCode = classCode;
    config.instance = instance;
    config.interfaceId = interfaceId;
    // Class codes 4 and 11 are the PCI boards. Other classes get USB versions and a USB model,
    // while PCI boards keep BoardConfig's own probe and sensor flags.
    const bool pci = classCode == 4 || classCode == 11;
    config.firmwareVersion = pci ? 1300 : 3110;
    config.pldVersion = 210;
    config.versionWord3 = 100;
    config.hardwareWord = pci ? 0x1001 : 0x2001;
    // The second USB model answers the humidity request from model 4 on.
    if (!pci) SetUsbModel(config, classCode == 9 ? 4 : 2);
    config.eeproms = DefaultImages(classCode);
    return config;
}

// The versions and interface image stay those of DefaultBoard. Only the front-end image is
// replaced by a type-11 one, and a new controller is attached.
BoardConfig CooledBoard(int classCode, const std::string& instance, uint8_t interfaceId) {
    BoardConfig config = DefaultBoard(classCode, instance, interfaceId);
    FrontEndImageSpec frontEnd;
    frontEnd.type = 11;
    frontEnd.pixelClockKHz = 1000;
    frontEnd.sensor.code = 29;
    frontEnd.sensor.pixels = 1044;
    frontEnd.sensor.rows = 4;
    frontEnd.sensor.word4 = 64;
    config.eeproms[kFrontEndAddress] = BuildFrontEndImage(frontEnd);
    config.cooledController = std::make_shared<CooledController>();
    return config;
}

void SetUsbModel(BoardConfig& config, int model) {
    // The model occupies bits 12-15 and the other bits are kept: 0x2001 with model 4 becomes
    // 0x4001.
    config.hardwareWord = static_cast<uint16_t>((config.hardwareWord & 0x0FFF) | (model & 0xF) << 12);
    const bool laterClass = config.classCode == 9 || config.classCode == 12;
    // Classes 9 and 12 answer the probe at any model; other classes answer it only from model 2.
    config.answersProbe = model >= 2 || laterClass;
    config.answersDeviceIdBlock = model >= 2;
    config.humiditySensor = laterClass && model >= 4;
}

bool LoadImages(const std::string& folder, std::map<uint8_t, Image>* images, std::string* error) {
    static const struct {
        const char* file;
        uint8_t address;
    } kFiles[] = {{"interface.bin", kInterfaceAddress},
                  {"front_end.bin", kFrontEndAddress},
                  {"multiplexer.bin", kMultiplexerAddress}};
    struct stat st;
    // A missing folder is an error, but a missing file inside it is skipped. A folder holding only
    // front_end.bin yields one image, and the board keeps its other defaults.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "no image folder " + folder;
        return false;
    }
    for (const auto& f : kFiles) {
        const std::string path = folder + "/" + f.file;
        if (::stat(path.c_str(), &st) != 0) continue;
        Image image;
        if (!LoadImageFile(path, &image, error)) return false;
        (*images)[f.address] = image;
    }
    return true;
}

}  // namespace sim::board
