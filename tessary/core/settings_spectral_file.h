#pragma once
// A settings line whose value is the path of a spectral calibration file:
// the file is read, and its name, path and header go into three text boxes.

// 0 when the line does not carry the key or the path has 5 characters or
// fewer (no control changed); otherwise the reader's result, 1 for a valid
// file. An invalid file is reported in a popup and empties the three texts.
// Control ids of 0 or below are skipped.
int parseStrSpectralFileToTextBox(int panel, int fileNameControl, int pathControl, int headerControl,
                                  const char *line, const char *key);

// The same with the three boxes on panels of their own: {panel, control}.
struct TextBoxTarget {
  int panel;
  int control;
};
int parseStrSpectralFileToTextBoxes(TextBoxTarget fileName, TextBoxTarget path, TextBoxTarget header,
                                    const char *line, const char *key);
