// Geometry of a graph control shared by the model (click coordinates) and the
// view (drawing): the plot area inside the control and the axis ranges in use.
#pragma once

#include "model.h"

namespace ui::model {

struct GraphFrame {
  int left = 0, top = 0, width = 1, height = 1;  // plot area, pixels relative to the control
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;         // axis ranges (positive for log axes)
  bool xlog = false, ylog = false;
};

GraphFrame FrameOf(const Control &c);
double ToPixelX(const GraphFrame &f, double x);
double ToPixelY(const GraphFrame &f, double y);
double FromPixelX(const GraphFrame &f, double px);
double FromPixelY(const GraphFrame &f, double py);

}  // namespace ui::model
