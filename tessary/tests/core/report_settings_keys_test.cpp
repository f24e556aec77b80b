#include "reports/report_generator.h"

#include <gtest/gtest.h>

#include "settings_lines.h"

// Each line of "ReportSettings.txt" names one key, even a text value that
// holds another key's text.
TEST(ReportSettingsKeys, TableIsUnambiguous) {
  EXPECT_EQ(SettingsKeyTableProblem(ReportSettingsKeys()), "");
  EXPECT_EQ(ReportSettingsKeys().size(), 15u);
}
