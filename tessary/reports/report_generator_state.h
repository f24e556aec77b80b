#pragma once
// The report generator's module state, shared by its two source files.
#include <string>
#include <vector>

#include "report_generator.h"

struct ReportGeneratorState {
  ReportSource source = 0;
  int inputPanel = 0;
  int report = 0;  // the report being built; 0 between reports
  char dateText[64] = "";
  float integrationTimeMs = 0;
  float sampleTemperatureC = 0;
  std::vector<float> wavelengths, values;
  int pointCount = 0;
  ScanAnalysis analysis{};
  int analysisWords[3] = {};
  int plotPanel = 0, plotGraph = 0, logSwitch = 0;
  int nvisPanel = 0, nvisDiagram = 0, nvisSecondPanel = 0;
  std::string tempBitmap[3];
};

ReportGeneratorState &ReportState();
