/*
 * Checks by name that the library exports the twelve filter entry points and hides the two kvmath
 * helpers given as mangled symbols.
 */
#include "exports.h"

namespace {

TEST(KvMathExports, Filters) {
    ExpectKvMathExports({"MedianMeanFilter1d", "MedianFilter1d", "MedianFilterReplacement1d", "BoxcarAveraging",
                         "BroadbandNoiseFilter1d", "BandlimitedNoiseFilter1d", "OscillationFilter",
                         "KvMathFilterDistributeNegativeValues", "SNFilter", "KvMathFilterScaleWlRegion",
                         "KvSmoothArray", "FilterSavgol"});
    ExpectKvMathHidden({"_ZN6kvmath11RunningMeanEPKdPdii", "_ZN6kvmath13SNFilterNoiseEidd"});
}

}  // namespace
