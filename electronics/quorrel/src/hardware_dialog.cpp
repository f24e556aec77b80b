// The hardware configuration dialog's view: the dialog's panel on the
// user-interface layer, filled from the dialog model and run modally on the
// user-interface thread. No slot lock is held while it is open; each read
// takes its own.
#include <vector>

#include "hardware_dialog_model.h"
#include "hardware_icons.h"
#include "interface_ops.h"
#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "quorrel_dialogs.h"

namespace quorrel {

constexpr char kHardwareDialogFile[] = "Quorrel.uir";

// The dialog: its panel, its image list and the model behind them.
class CMeinDialog {
public:
    CMeinDialog() = default;
    ~CMeinDialog() {
        if (panel_ > 0) ui::DiscardPanel(panel_);
        for (int bitmap : imageList_) ui::DiscardBitmap(bitmap);
    }
    CMeinDialog(const CMeinDialog&) = delete;
    CMeinDialog& operator=(const CMeinDialog&) = delete;

    // Until OK (or the window's close box) ends it; nothing is stored.
    void DoModal() {
        panel_ = ui::LoadPanel(0, kHardwareDialogFile, HWCONFIG);
        if (panel_ < 0) return;
        ui::SetCtrlAttribute(panel_, HWCONFIG_TREE, ui::Attr::CallbackData, this);
        ui::InstallPopup(panel_);
        OnInitDialog();
        for (;;) {
            int panel = 0, control = 0;
            if (ui::GetUserEvent(1, &panel, &control) != ui::event::Commit) break;
            if (panel == panel_ && control == HWCONFIG_OK) break;
        }
        ui::RemovePopup(0);
    }

    void OnInitDialog() {
        for (int image = 0; image < kIconCount; ++image) {
            int bitmap = 0;
            if (ui::NewBitmap(kIconSize, kIconSize, HardwareIconPixels(image), &bitmap) == 0) imageList_.push_back(bitmap);
        }
        ui::SetTreeImageList(panel_, HWCONFIG_TREE, imageList_);
        model_.Build();
        // The view's indexes are in display order: an item goes after the
        // last one of its parent's subtree and moves those after it. Item 0
        // is always an interface, so a sibling of it is one more at the root.
        std::vector<int> shown(model_.Items().size(), -1);
        for (size_t i = 0; i < model_.Items().size(); ++i) {
            const DialogTreeItem& item = model_.Items()[i];
            const int at = item.parent < 0
                               ? ui::InsertTreeItem(panel_, HWCONFIG_TREE, ui::kSibling, 0, item.text.c_str(), item.data)
                               : ui::InsertTreeItem(panel_, HWCONFIG_TREE, ui::kChild, shown[item.parent], item.text.c_str(),
                                                    item.data);
            if (at < 0) continue;
            for (int& s : shown)
                if (s >= at) ++s;
            shown[i] = at;
        }
        for (size_t i = 0; i < model_.Items().size(); ++i) {
            const DialogTreeItem& item = model_.Items()[i];
            if (shown[i] < 0) continue;
            ui::SetTreeItemAttribute(panel_, HWCONFIG_TREE, shown[i], ui::Attr::ItemImage, item.image);
            ui::SetTreeItemAttribute(panel_, HWCONFIG_TREE, shown[i], ui::Attr::ItemSelectedImage, item.selectedImage);
            ui::SetTreeItemAttribute(panel_, HWCONFIG_TREE, shown[i], ui::Attr::ItemExpanded, item.expanded);
            ui::SetTreeItemAttribute(panel_, HWCONFIG_TREE, shown[i], ui::Attr::ItemSelected,
                                     static_cast<int>(i) == model_.Selected());
        }
        Transfer();
    }

    // A new selection: its item data chooses what the right-hand side shows.
    void OnTreeSelChanged(int item) {
        int data = 0;
        if (item < 0 || ui::GetTreeItemAttribute(panel_, HWCONFIG_TREE, item, ui::Attr::ItemValue, &data) != 0) return;
        model_.Select(data);
        Transfer();
    }

    int Panel() const { return panel_; }

private:
    // The model's texts into the controls.
    void Transfer() {
        const DialogFields& f = model_.Fields();
        ui::ClearListCtrl(panel_, HWCONFIG_INFO);
        for (size_t i = 0; i < f.lines.size(); ++i)
            ui::InsertListItem(panel_, HWCONFIG_INFO, -1, f.lines[i].c_str(), static_cast<int>(i));
        const struct {
            int control;
            const std::string& text;
        } texts[] = {{HWCONFIG_SENSORTYPE, f.sensorType}, {HWCONFIG_SENSORSIZE, f.sensorSize},
                     {HWCONFIG_CHANNEL, f.channel},       {HWCONFIG_C0, f.coefficients[0]},
                     {HWCONFIG_C1, f.coefficients[1]},    {HWCONFIG_C2, f.coefficients[2]},
                     {HWCONFIG_C3, f.coefficients[3]},    {HWCONFIG_C4, f.coefficients[4]},
                     {HWCONFIG_VERSION, f.versionValue},  {HWCONFIG_VERSIONLABEL, f.versionLabel},
                     {HWCONFIG_LIBRARYVERSION, f.libraryVersion}};
        for (const auto& t : texts) ui::SetCtrlVal(panel_, t.control, t.text.c_str());
    }

    int panel_ = 0;
    std::vector<int> imageList_;
    HardwareDialogModel model_;
};

namespace {

void runDialog(void*) {
    CMeinDialog dialog;
    dialog.DoModal();
}

}  // namespace

int32_t ShowHardwareDialog() {
    if (!ui::ViewRunning()) {
        // Nobody could see it: the dialog is built and closed at once.
        HardwareDialogModel model;
        model.Build();
        return 0;
    }
    ui::CallOnUserInterfaceThread(runDialog, nullptr);
    return 0;
}

}  // namespace quorrel

using namespace quorrel;

int HardwareDialogTreeCb(int, int, int event, void* callbackData, int eventData1, int) {
    if (event == ui::event::SelectionChanged && callbackData)
        static_cast<CMeinDialog*>(callbackData)->OnTreeSelChanged(eventData1);
    return 0;
}

int HardwareDialogPanelCb(int panel, int event, void*, int, int) {
    // The close box ends the dialog as OK does.
    if (event == ui::event::Close) ui::SendCtrlEvent(panel, HWCONFIG_OK, ui::event::Commit, 0, 0);
    return 0;
}
