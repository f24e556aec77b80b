// The panel file format: what the loader refuses and keys that build content.
#include <fstream>
#include <sstream>

#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PanelFormatTest : public UiTest {
 protected:
  void TearDown() override {
    ui::SetPanelFolder("");
    UiTest::TearDown();
  }
};

// The files the build step must refuse (one CTest each runs panelgen on them)
// are refused by the loader too, with the same line and message.
TEST_F(PanelFormatTest, BadFilesAreRefusedWithFileAndLine) {
  const fs::path dir = fs::path(STATION_UI_SOURCE_DIR) / "tests" / "bad_panels";
  ui::SetPanelFolder(dir.string());
  int files = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".panel") continue;
    ++files;
    const std::string text = ReadText(entry.path());
    const std::string mark = "# refused: ";
    ASSERT_EQ(text.compare(0, mark.size(), mark), 0) << entry.path();
    // "<line>: <message>" follows the mark.
    const std::string expected = entry.path().filename().string() + ":" + text.substr(mark.size(), text.find('\n') - mark.size());
    const std::string name = entry.path().stem().string() + ".uir";
    EXPECT_EQ(ui::LoadPanel(0, name.c_str(), 1), ui::kErrPanelFile) << name;
    EXPECT_NE(ui::LastErrorText().find(expected), std::string::npos) << ui::LastErrorText() << "\nexpected: " << expected;
  }
  EXPECT_GT(files, 0);
}

TEST_F(UiTest, ATableStartsWithTheRowsAndColumnsOfTheFile) {
  const int panel = ui::LoadPanel(0, "UiTest.uir", CHOICES);
  ASSERT_GT(panel, 0) << ui::LastErrorText();
  int rows = 0, columns = 0;
  EXPECT_EQ(ui::GetNumTableRows(panel, CHOICES_CELLS, &rows), 0);
  EXPECT_EQ(ui::GetNumTableColumns(panel, CHOICES_CELLS, &columns), 0);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 2);
  double v = 0;
  EXPECT_EQ(ui::SetTableCellVal(panel, CHOICES_CELLS, {2, 3}, 4.5), 0);
  EXPECT_EQ(ui::GetTableCellVal(panel, CHOICES_CELLS, {2, 3}, &v), 0);
  EXPECT_EQ(v, 4.5);
  EXPECT_EQ(ui::SetTableCellVal(panel, CHOICES_CELLS, {3, 1}, 1.0), ui::kErrIndex);
  ui::DiscardPanel(panel);
}

}  // namespace
