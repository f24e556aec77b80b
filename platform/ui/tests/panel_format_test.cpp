// The panel file format: what the loader refuses, the examples of its
// description, and keys that build content.
#include <fstream>
#include <sstream>
#include <tuple>
#include <unistd.h>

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

int AnyControlCb(int, int, int, void *, int, int) { return 0; }
int AnyPanelCb(int, int, void *, int, int) { return 0; }
void AnyMenuCb(int, int, void *, int) {}

// Every example of README.md loads: a block of controls as the one panel of a
// file, a block that declares panels as a file of its own.
TEST_F(PanelFormatTest, TheExamplesOfTheFormatDescriptionLoad) {
  const std::string readme = ReadText(fs::path(STATION_UI_SOURCE_DIR) / "README.md");
  const fs::path dir = fs::temp_directory_path() / ("ui_examples_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ui::SetPanelFolder(dir.string());
  const std::string open = "```panel\n", close = "```";
  int examples = 0;
  for (size_t at = readme.find(open); at != std::string::npos; at = readme.find(open, at), ++examples) {
    at += open.size();
    const size_t end = readme.find(close, at);
    ASSERT_NE(end, std::string::npos);
    std::string text = readme.substr(at, end - at);
    const std::string key = "callback=";
    for (size_t c = text.find(key); c != std::string::npos; c = text.find(key, c + 1)) {
      const size_t from = c + key.size(), to = text.find_first_of(" \n", from);
      const std::string name = text.substr(from, to - from);
      ui::RegisterCallback(name.c_str(), &AnyControlCb);
      ui::RegisterCallback(name.c_str(), &AnyPanelCb);
      ui::RegisterCallback(name.c_str(), &AnyMenuCb);
    }
    // A block that declares its own panels is a file; the first panel's number is loaded.
    std::istringstream first(text);
    std::string keyword, panelName;
    int id = 0;
    first >> keyword >> panelName >> id;
    if (keyword != "panel") {
      id = 1;
      text = "panel EXAMPLE 1\n" + text + "end\n";
    }
    const std::string name = "Example" + std::to_string(examples);
    std::ofstream(dir / (name + ".panel"), std::ios::binary) << text;
    const int panel = ui::LoadPanel(0, (name + ".uir").c_str(), id);
    EXPECT_GT(panel, 0) << ui::LastErrorText() << "\n" << text;
    ui::DiscardPanel(panel);
  }
  fs::remove_all(dir);
  EXPECT_GE(examples, 21);  // one per kind at least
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

// Label keys and the panel's character set reach the model.
TEST_F(UiTest, LabelKeysAndTheCharacterSetOfTheFile) {
  const int panel = ui::LoadPanel(0, "UiTest.uir", CHOICES);
  ASSERT_GT(panel, 0) << ui::LastErrorText();
  int charset = 0;
  EXPECT_EQ(ui::GetPanelAttribute(panel, ui::Attr::CharacterSet, &charset), 0);
  EXPECT_EQ(charset, 134);
  auto style = [&](int control) {
    std::string font;
    int size = -1, colour = -1, bold = -1, fits = -1;
    ui::GetCtrlAttribute(panel, control, ui::Attr::LabelFont, &font);
    ui::GetCtrlAttribute(panel, control, ui::Attr::LabelPointSize, &size);
    ui::GetCtrlAttribute(panel, control, ui::Attr::LabelColor, &colour);
    ui::GetCtrlAttribute(panel, control, ui::Attr::LabelBold, &bold);
    ui::GetCtrlAttribute(panel, control, ui::Attr::LabelSizeToText, &fits);
    return std::make_tuple(font, size, colour, bold, fits);
  };
  std::string label;
  ui::GetCtrlAttribute(panel, CHOICES_ANGLE, ui::Attr::LabelText, &label);
  EXPECT_EQ(label, "e\xB0");
  EXPECT_EQ(style(CHOICES_ANGLE), std::make_tuple(std::string("Symbol"), 18, 0xFF0000, 1, 0));
  // Without the keys: the system's font and size, black, not bold, fitted.
  EXPECT_EQ(style(CHOICES_SOURCE), std::make_tuple(std::string(), 0, 0x000000, 0, 1));
  ui::DiscardPanel(panel);
}

}  // namespace
