// Plotting a 4096-point spectrum and redrawing the graph, off screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "ui_bench.h"

namespace {

int Panel() {
  static int panel = [] {
    ui::InitUserInterface(0, nullptr);
    return ui::LoadPanel(0, "UiBench.uir", BENCH);
  }();
  return panel;
}

std::vector<float> Spectrum(std::vector<float> *wl) {
  std::vector<float> y(4096);
  wl->resize(4096);
  for (int i = 0; i < 4096; ++i) {
    (*wl)[i] = 300.0f + i * 0.2f;
    y[i] = 60000.0f * std::exp(-std::pow((i - 2048) / 300.0f, 2.0f)) + static_cast<float>(i % 7);
  }
  return y;
}

// Replace the plot and draw the graph into an image, as a scan refresh does.
void BM_PlotAndRedraw4096(benchmark::State &state) {
  const int panel = Panel();
  std::vector<float> wl;
  const std::vector<float> y = Spectrum(&wl);
  ui::PlotStyle blue;
  blue.color = 0x0000FF;
  for (auto _ : state) {
    ui::DeleteGraphPlot(panel, BENCH_GRAPH, -1, ui::kDrawDeferred);
    ui::PlotXY(panel, BENCH_GRAPH, wl.data(), y.data(), 4096, blue);
    int bmp = 0;
    ui::GetCtrlDisplayBitmap(panel, BENCH_GRAPH, 0, &bmp);
    ui::DiscardBitmap(bmp);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_PlotAndRedraw4096)->Unit(benchmark::kMillisecond);

// The plot alone: copying the points into the model.
void BM_PlotOnly4096(benchmark::State &state) {
  const int panel = Panel();
  std::vector<float> wl;
  const std::vector<float> y = Spectrum(&wl);
  for (auto _ : state) {
    ui::DeleteGraphPlot(panel, BENCH_GRAPH, -1, ui::kDrawDeferred);
    benchmark::DoNotOptimize(ui::PlotXY(panel, BENCH_GRAPH, wl.data(), y.data(), 4096, ui::PlotStyle{}));
  }
}
BENCHMARK(BM_PlotOnly4096)->Unit(benchmark::kMicrosecond);

}  // namespace
