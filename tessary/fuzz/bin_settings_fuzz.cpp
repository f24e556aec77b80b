// "BinSettings.txt" from a stranger's disk: the binning settings reader over
// arbitrary bytes, the bins it leaves as polygons, and a definition read back
// unchanged from the file it writes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bin_vemor.h"

namespace {

bool Finite(const BinDefinition &def) {
  const float *v = &def.yThreshold;
  if (!std::isfinite(v[0]) || !std::isfinite(v[1])) return false;
  for (const auto &bin : def.box)
    for (const auto &vertex : bin)
      if (!std::isfinite(vertex[0]) || !std::isfinite(vertex[1])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const uint8_t kNothing = 0;
  std::FILE *in = fmemopen(const_cast<uint8_t *>(size ? data : &kNothing), size ? size : 1, "rb");
  if (!in) return 0;
  BinDefinition def;
  const int carried = Bin_ReadSettings(in, &def);
  std::fclose(in);
  if (carried < 0 || static_cast<size_t>(carried) > size) __builtin_trap();

  float xy[2 * kBinVertices];
  for (int bin = 0; bin < kBinCount; ++bin) {
    const int n = Bin_Vertices(def, bin, xy);
    if (n < 0 || n > kBinVertices) __builtin_trap();
    int inside[kBinCount];
    Bin_PointInBins(def, n > 0 ? xy[0] : 0.0f, n > 0 ? xy[1] : 0.0f, inside);
    for (int r : inside)
      if (r < -1 || r > 1) __builtin_trap();
  }

  if (!Finite(def)) return 0;
  char *text = nullptr;
  size_t length = 0;
  std::FILE *out = open_memstream(&text, &length);
  if (!out) return 0;
  Bin_WriteSettings(out, def);
  std::fclose(out);
  // The first write rounds to six decimals; from then on a definition comes back as it went.
  BinDefinition once, twice;
  for (BinDefinition *target : {&once, &twice}) {
    std::FILE *back = fmemopen(text, length, "rb");
    if (!back || Bin_ReadSettings(back, target) != 2 + kBinCount * kBinVertices * 2) __builtin_trap();
    std::fclose(back);
    std::free(text);
    text = nullptr;
    out = open_memstream(&text, &length);
    Bin_WriteSettings(out, *target);
    std::fclose(out);
  }
  std::free(text);
  if (std::memcmp(&once, &twice, sizeof once) != 0) __builtin_trap();
  return 0;
}
