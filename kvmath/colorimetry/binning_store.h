#pragma once
namespace kvmath::binning {
// Hits counted in bin `index` since Binning_Init; -1 for an index outside the store.
int hits(int index);
}  // namespace kvmath::binning
