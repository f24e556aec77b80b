// Every panel of the program's panel files as the view draws it in the
// desktop's fonts: each control inside its panel, each tab page inside its
// tab, no two labels or controls on top of each other, every window within a
// 1000-pixel screen; and pictures of the main panel, the calibration pages
// and the macro editor for review.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "scripted_ui.h"
#include "tessary_userinterface.h"
#include "widget_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The program's built-in panel files, by the resource name it loads them by:
// those of the panels the station program shows (the spectroradiometer's,
// which never goes on line, are laid out for the original's fonts still).
const char* const kFiles[] = {"Tessary UserInterface.uir", "AnalysisSettings.uir", "CIE1931Diagram.uir",
                              "DataView.uir", "Detrix Detector Interface.uir", "MeasurementHistory.uir",
                              "Workspace.uir", "KvStrayLight.uir"};
constexpr int kMostPanels = 40;  // resource numbers tried in each file
constexpr int kScreenHeight = 1000, kTitleBar = 40;

std::string ArtifactPath(const std::string& name) {
    const char* dir = std::getenv("STATION_UI_ARTIFACTS");
    std::filesystem::path p = dir ? std::filesystem::path(dir) : std::filesystem::path(TESSARY_ARTIFACTS);
    std::filesystem::create_directories(p);
    return (p / name).string();
}

// Where a panel's controls are: its window's child below the menu bar.
QWidget* Content(int panel) {
    QWidget* window = PanelWindow(panel);
    if (!window) return nullptr;
    for (QObject* o : window->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<QMenuBar*>(w)) return w;
    return nullptr;
}

// What a panel shows: its visible controls and labels, by name.
struct Shown {
    QString name;
    QRect rect;
};
std::vector<Shown> ShownOn(QWidget* content) {
    std::vector<Shown> out;
    for (QObject* o : content->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isVisibleTo(content) || w->geometry().isEmpty()) continue;
        auto* label = qobject_cast<QLabel*>(w);
        QString name = w->objectName();
        // A label or text message without text (or picture) draws nothing.
        if (label && label->text().isEmpty() && label->pixmap().isNull()) continue;
        if (label && name.isEmpty()) name = "label \"" + label->text() + "\"";
        out.push_back({name, w->geometry()});
    }
    return out;
}

class PanelFiles : public ::testing::Test {
protected:
    void SetUp() override { StartScriptedUserInterface(); }
    void TearDown() override {
        for (int p : loaded_) ui::DiscardPanel(p);
        StopScriptedUserInterface();
    }
    // Every panel of every file, each loaded on its own.
    struct Loaded {
        std::string where;
        int handle;
    };
    std::vector<Loaded> LoadAll() {
        std::vector<Loaded> all;
        for (const char* file : kFiles)
            for (int id = 1; id <= kMostPanels; ++id) {
                const int h = ui::LoadPanel(0, file, id);
                if (h <= 0) continue;
                loaded_.push_back(h);
                std::string title;
                ui::GetPanelAttribute(h, ui::Attr::Title, &title);
                all.push_back({std::string(file) + " panel " + std::to_string(id) + " \"" + title + "\"", h});
            }
        return all;
    }
    std::vector<int> loaded_;
};

TEST_F(PanelFiles, EveryControlAndLabelHasItsOwnPlaceInsideItsPanel) {
    const auto all = LoadAll();
    ASSERT_GT(all.size(), 30u);
    for (const auto& [where, handle] : all) {
        QWidget* content = Content(handle);
        ASSERT_TRUE(content) << where;
        const QRect area(QPoint(0, 0), content->size());
        const auto shown = ShownOn(content);
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(area.contains(shown[i].rect)) << where << ": " << shown[i].name.toStdString() << " at ("
                                                       << shown[i].rect.left() << ", " << shown[i].rect.top() << ", "
                                                       << shown[i].rect.width() << " x " << shown[i].rect.height()
                                                       << ") outside " << area.width() << " x " << area.height();
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].rect.intersects(shown[j].rect))
                    << where << ": " << shown[i].name.toStdString() << " overlaps " << shown[j].name.toStdString();
        }
        // A window with its title bar fits the screen.
        QWidget* window = PanelWindow(handle);
        if (!window->parentWidget()) {
            EXPECT_LE(window->height() + kTitleBar, kScreenHeight) << where;
        }
        // A tab shows all of each of its pages.
        for (auto* tab : content->findChildren<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly))
            for (int i = 0; i < tab->count(); ++i) {
                QWidget* page = tab->widget(i);
                QWidget* pageContent = nullptr;
                for (QObject* o : page->children())
                    if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<QMenuBar*>(w)) pageContent = w;
                ASSERT_TRUE(pageContent);
                // The tab's own frame takes a few pixels on each side.
                const int frame = 4, bar = tab->tabBar()->sizeHint().height();
                EXPECT_LE(pageContent->width(), tab->width() - frame) << where << " page " << i;
                EXPECT_LE(pageContent->height(), tab->height() - bar - frame) << where << " page " << i;
            }
    }
}

// The calibration panel's pages: each button is where a click reaches it.
TEST_F(PanelFiles, TheCalibrationPagesButtonsAreClickable) {
    const int cal = ui::LoadPanel(0, "Tessary UserInterface.uir", CALPANEL);
    ASSERT_GT(cal, 0) << ui::LastErrorText();
    loaded_.push_back(cal);
    ui::DisplayPanel(cal);
    auto* tab = CtrlWidget<QTabWidget>(cal, "CALPANEL_CALTAB");
    ASSERT_TRUE(tab);
    const char* const pages[] = {"THEADLAMP", "TPROCA", "TPROCB"};
    for (int i = 0; i < tab->count(); ++i) {
        tab->setCurrentIndex(i);
        QCoreApplication::processEvents();
        int buttons = 0;
        for (auto* b : tab->widget(i)->findChildren<QAbstractButton*>()) {
            const QPoint centre = b->rect().center();
            QWidget* hit = tab->window()->childAt(b->mapTo(tab->window(), centre));
            EXPECT_EQ(hit, b) << pages[i] << ": " << b->objectName().toStdString() << " cannot be clicked";
            ++buttons;
        }
        EXPECT_GE(buttons, 4) << pages[i];
        int bitmap = 0;
        ASSERT_EQ(ui::GetPanelDisplayBitmap(cal, &bitmap), 0);
        ui::SaveBitmapToFile(bitmap, ArtifactPath(std::string("calibration-") + pages[i] + ".png").c_str(), ui::kPng);
        ui::DiscardBitmap(bitmap);
    }
    for (const auto& [id, name] : {std::pair{PANEL, "main-panel"}, std::pair{MACROPNL, "macro-editor"}}) {
        const int p = ui::LoadPanel(0, "Tessary UserInterface.uir", id);
        ASSERT_GT(p, 0);
        loaded_.push_back(p);
        int bitmap = 0;
        ASSERT_EQ(ui::GetPanelDisplayBitmap(p, &bitmap), 0);
        ui::SaveBitmapToFile(bitmap, ArtifactPath(std::string(name) + ".png").c_str(), ui::kPng);
        ui::DiscardBitmap(bitmap);
    }
}

}  // namespace
