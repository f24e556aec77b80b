#pragma once
// What the hardware configuration dialog shows, apart from its view: the tree
// of interfaces, front ends, multiplexers, channels and light-source modules
// that the library found, and for a selected item its information lines, the
// sensor fields and the version fields. Everything is read through the core
// operations and the configuration exports, each taking its own slot lock;
// nothing is changed. Texts are Windows-1252 bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "quorrel/quorrel_sensor_params.h"

namespace quorrel {

// Item data: bits 0-3 the interface id, bits 4-7 the kind, bits 8 and up an index.
constexpr int kItemInterface = 0;
constexpr int kItemFrontEnd = 2;  // index 0; index 1 and up: a light-source module
constexpr int kItemMultiplexer = 4;
constexpr int kItemChannel = 8;
constexpr int32_t ItemData(int id, int kind, int index) { return id | kind << 4 | index << 8; }

// Images of the tree's image list.
enum DialogImage : int {
    kImageInOrder = 0,
    kImageError = 2,
    kImageSelected = 3,
    kImageWarning = 4,
    kImageUnknown = 7,
};

struct DialogTreeItem {
    int parent = -1;     // index in the items, -1 at the root
    std::string text;    // at most 60 characters
    int image = kImageUnknown;
    int selectedImage = kImageSelected;
    int32_t data = 0;
    bool expanded = false;
};

// The right-hand side: every text the dialog puts into a control.
struct DialogFields {
    std::vector<std::string> lines;  // the information lines that are not empty, in order
    std::string channel, sensorType, sensorSize;
    std::string coefficients[5];     // C0' to C4'
    std::string versionLabel = "Driver version:";
    std::string versionValue;
    std::string libraryVersion;
};

class HardwareDialogModel {
public:
    static constexpr size_t kMaxItemText = 60;
    static constexpr int kInformationLines = 8;

    HardwareDialogModel();

    // Builds the tree, interface by interface, with error boxes off; each
    // interface built is selected in turn, so the last one stays selected.
    void Build();
    // Fills the right-hand side for the item with this data.
    void Select(int32_t itemData);

    const std::vector<DialogTreeItem>& Items() const { return items_; }
    // Index of the selected item, -1 when none.
    int Selected() const { return selected_; }
    const DialogFields& Fields() const { return fields_; }

private:
    int Add(int parent, const std::string& text, int image, int32_t data);
    void BuildInterface(int id);
    void FillLightSource(int id, int module);

    std::vector<DialogTreeItem> items_;
    int selected_ = -1;
    DialogFields fields_;
    std::string lines_[kInformationLines];
    int32_t currentChannel_ = 0;
    QuorrelSensorParamsEx2 sensor_{};
    bool sensorRead_ = false;
};

}  // namespace quorrel
