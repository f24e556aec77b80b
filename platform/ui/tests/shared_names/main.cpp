// Two panel files whose constants share names, each included by one unit of
// one program: every unit sees the values of its own file, and they address
// that file's panel and controls.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui.h"
#include "shared_names.h"

namespace {

void ExpectAddresses(const SharedNames &n, const char *title) {
  const int panel = ui::LoadPanel(0, n.file, n.panel);
  ASSERT_GT(panel, 0) << n.file;
  std::string text;
  ui::GetPanelAttribute(panel, ui::Attr::Title, &text);
  EXPECT_EQ(text, title);
  EXPECT_EQ(ui::SetCtrlVal(panel, n.value, 5), 0);
  EXPECT_EQ(ui::SetCtrlVal(panel, n.name, "name"), 0);
  int value = 0;
  ui::GetCtrlVal(panel, n.value, &value);
  EXPECT_EQ(value, 5);
  const int bar = ui::GetPanelMenuBar(panel);
  ASSERT_GT(bar, 0);
  EXPECT_EQ(ui::GetMenuBarAttribute(bar, n.print, ui::Attr::ItemName, &text), 0);
  EXPECT_EQ(text, "Print");
  ui::DiscardPanel(panel);
}

TEST(SharedPanelNames, EachUnitSeesItsOwnFilesValues) {
  const SharedNames first = FirstUnitNames();
  const SharedNames second = SecondUnitNames();
  EXPECT_EQ(first.panel, 1);
  EXPECT_EQ(second.panel, 7);
  EXPECT_NE(first.value, second.value);
  EXPECT_NE(first.name, second.name);
  EXPECT_NE(first.print, second.print);
  ExpectAddresses(first, "First");
  ExpectAddresses(second, "Second");
}

}  // namespace
