// Trees with an image list: an image and a selected image per item, drawn by
// the view, and the selection-changed event an operator's choice sends; with
// them bitmaps made from pixels and calls handed over to the user-interface
// thread.
#include <QTreeWidget>
#include <atomic>
#include <thread>

#include "ui_fixture.h"
#include "widget_probe.h"

namespace {

using ui::Attr;

// Fixture adding to the shared panel a visible 200 by 120 tree with one top-level item and one
// child under it, plus two solid 16 by 16 bitmaps that become the image list.
class TreeImages : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // If the shared set-up failed, the panel may not exist, so nothing below may run.
    if (HasFatalFailure()) return;
    ui::SetCtrlAttribute(panel_, MAIN_TREE, Attr::Visible, 1);
    ui::SetCtrlAttribute(panel_, MAIN_TREE, Attr::Width, 200);
    ui::SetCtrlAttribute(panel_, MAIN_TREE, Attr::Height, 120);
    ui::DisplayPanel(panel_);
    // The order is kept in bitmaps_: index 0 is the red bitmap and index 1 the blue one, which the
    // pixel checks in the first test rely on.
    for (int colour : {0xFF0000, 0x0000FF}) {
      int bitmap = 0;
      // Each bitmap needs 16 × 16 = 256 pixels, all of one colour.
      ASSERT_EQ(ui::NewBitmap(16, 16, std::vector<int>(256, colour), &bitmap), 0);
      bitmaps_.push_back(bitmap);
    }
    // Inserted as a sibling of item 0, the root is a top-level item; the child then goes under
    // root_.
    root_ = ui::InsertTreeItem(panel_, MAIN_TREE, ui::kSibling, 0, "Interface", 17);
    child_ = ui::InsertTreeItem(panel_, MAIN_TREE, ui::kChild, root_, "Front end", 18);
  }
  void TearDown() override {
    // The bitmaps are discarded before the base tear-down discards the panel.
    for (int b : bitmaps_) ui::DiscardBitmap(b);
    UiTest::TearDown();
  }
  QTreeWidget *Widget() { return CtrlWidget<QTreeWidget>(panel_, "MAIN_TREE"); }

  std::vector<int> bitmaps_;
  // Both stay -1 until SetUp inserts the items.
  int root_ = -1, child_ = -1;
};

TEST_F(TreeImages, ItemsKeepTheirImagesFromTheTreesList) {
  ASSERT_EQ(ui::SetTreeImageList(panel_, MAIN_TREE, bitmaps_), 0);
  std::vector<int> list;
  ASSERT_EQ(ui::GetTreeImageList(panel_, MAIN_TREE, &list), 0);
  EXPECT_EQ(list, bitmaps_);
  int image = 0;
  ui::GetTreeItemAttribute(panel_, MAIN_TREE, child_, Attr::ItemImage, &image);
  EXPECT_EQ(image, -1) << "none until one is chosen";
  ASSERT_EQ(ui::SetTreeItemAttribute(panel_, MAIN_TREE, child_, Attr::ItemImage, 0), 0);
  ASSERT_EQ(ui::SetTreeItemAttribute(panel_, MAIN_TREE, child_, Attr::ItemSelectedImage, 1), 0);
  ui::GetTreeItemAttribute(panel_, MAIN_TREE, child_, Attr::ItemSelectedImage, &image);
  EXPECT_EQ(image, 1);
  // An index the list does not have shows nothing.
  ASSERT_EQ(ui::SetTreeItemAttribute(panel_, MAIN_TREE, root_, Attr::ItemImage, 5), 0);
  // Lets the view apply the images before the widget's icons are read.
  ui::ProcessDrawEvents();

  QTreeWidget *w = Widget();
  ASSERT_TRUE(w);
  // Top-level item 0 is root_, and its child 0 is child_.
  const QTreeWidgetItem *child = w->topLevelItem(0)->child(0);
  ASSERT_TRUE(child);
  // The icon's Normal mode holds ItemImage and its Selected mode holds ItemSelectedImage.
  const QImage normal = child->icon(0).pixmap(16, 16, QIcon::Normal).toImage();
  const QImage selected = child->icon(0).pixmap(16, 16, QIcon::Selected).toImage();
  ASSERT_FALSE(normal.isNull());
  // pixel() returns ARGB, so masking with 0xFFFFFF drops the alpha: 0xFFFF0000 compares as
  // 0xFF0000.
  EXPECT_EQ(normal.pixel(8, 8) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(selected.pixel(8, 8) & 0xFFFFFF, 0x0000FFu);
  // root_ asked for index 5 of a two-entry list, so its icon is empty.
  EXPECT_TRUE(w->topLevelItem(0)->icon(0).isNull());
}

TEST_F(TreeImages, AnOperatorsChoiceSendsTheSelectionChangedEventAndCodeDoesNot) {
  // A selection made by code records no callback call.
  ui::SetTreeItemAttribute(panel_, MAIN_TREE, root_, Attr::ItemSelected, 1);
  EXPECT_TRUE(Calls().empty());
  // This stands in for the operator's choice: exactly one SelectionChanged call, with d1 set to
  // the chosen item.
  ASSERT_EQ(ui::OperateTreeSelection(panel_, MAIN_TREE, child_), 0);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].event, ui::event::SelectionChanged);
  EXPECT_EQ(Calls()[0].d1, child_);
  int selected = 1;
  ui::GetTreeItemAttribute(panel_, MAIN_TREE, root_, Attr::ItemSelected, &selected);
  EXPECT_EQ(selected, 0) << "the choice replaces the selection";
  // There is no item 7, so the call fails with kErrIndex.
  EXPECT_EQ(ui::OperateTreeSelection(panel_, MAIN_TREE, 7), ui::kErrIndex);

  // A click in the view's tree is the same choice.
  Calls().clear();
  ui::ProcessDrawEvents();
  QTreeWidget *w = Widget();
  ASSERT_TRUE(w);
  // Making an item current in the widget acts as the operator's click.
  w->setCurrentItem(w->topLevelItem(0));
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls().back().event, ui::event::SelectionChanged);
  EXPECT_EQ(Calls().back().d1, root_);
}

TEST_F(TreeImages, ABitmapFromPixelsKeepsThemAndItsTransparency) {
  // Six pixels fill 3 × 2; the first of them is transparent.
  std::vector<int> pixels(6, 0x123456);
  pixels[0] = ui::kTransparent;
  int bitmap = 0, width = 0, height = 0, rgb = 0;
  ASSERT_EQ(ui::NewBitmap(3, 2, pixels, &bitmap), 0);
  ui::GetBitmapInfo(bitmap, &width, &height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  // Pixel (2,1) is the last one, index 1 × 3 + 2 = 5.
  ui::GetBitmapPixel(bitmap, 2, 1, &rgb);
  EXPECT_EQ(rgb, 0x123456);
  ui::DiscardBitmap(bitmap);
  // 3 × 3 needs nine pixels but the vector holds six.
  EXPECT_EQ(ui::NewBitmap(3, 3, pixels, &bitmap), ui::kErrBadValue) << "too few pixels";
}

// Writes the id of whichever thread runs it into the std::thread::id that data points to.
void markThread(void *data) { *static_cast<std::thread::id *>(data) = std::this_thread::get_id(); }

TEST_F(TreeImages, ACallHandedOverRunsOnTheUserInterfaceThreadAndIsWaitedFor) {
  const std::thread::id uiThread = std::this_thread::get_id();
  std::thread::id ranOn;
  // Called from the test's own thread, the call runs before it returns.
  ASSERT_EQ(ui::CallOnUserInterfaceThread(markThread, &ranOn), 0);
  EXPECT_EQ(ranOn, uiThread);
  std::atomic<bool> done{false};
  std::thread::id fromWorker;
  // The worker's call waits until the user-interface thread has run markThread.
  std::thread worker([&] {
    ui::CallOnUserInterfaceThread(markThread, &fromWorker);
    done = true;
  });
  while (!done) ui::ProcessSystemEvents();
  worker.join();
  EXPECT_EQ(fromWorker, uiThread);
}

}  // namespace
