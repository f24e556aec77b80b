// The library exports its routines by name with C linkage and hides the rest.
#include "exports.h"

namespace {

TEST(KvMathExports, GridsUnitsStatisticsAndHousekeeping) {
    ExpectKvMathExports({
        "WLNumPts", "WLNumberPts", "WLStepSize", "RoundoffCheck", "WavelengthRangePrep", "WavelengthCreateArray",
        "InchToCM", "CMToInch", "FeetToMeters", "MeterToFeet", "FeathraUnitFullName", "FeathraUnitAbbr",
        "FeathraUnitAbbr_", "MarshalTestWL", "MarshalTestArray", "MarshalTestStruct", "MarshalTestFileStruct",
        "GetKvMathDLLversion", "GetDllBuildInfo", "MathDelayMilliSeconds", "GetCurrentSystemTime", "MATHDLLCHECK",
        "MULTARRAYC", "MultiplyArrayConst", "DIVARRAYC", "DivideArrayConst", "InvertArray", "ADDARRAYS", "SUBARRAYS",
        "MULTARRAYS", "DIVARRAYS", "_ADDARRAYS", "ExponentialArray", "LogarithmArray", "NormalizeArray", "MaxArray",
        "MinArray", "SumArray", "MEANARRAY", "factorial", "Moments", "MomentsPlus", "MomentsPlus2", "dMoments",
        "ArrayStatsBasic", "dArrayStatsBasic", "QSort", "Histogram_", "DistributionFunction", "Percentile",
        "CumulativeSum", "StdDevToPercent",
        "ConvertUnitNameToNumber", "GetUnitName", "GetUnitNameYaxis", "GetIntegratedUnitName",
        "GetUnitNamePhotometricYaxis", "GetIntegratedUnitNamePhotometricYaxis", "GetUnitNameFromNumber",
    });
}

// The platform stand-ins are not KvMath's to export: it uses the one copy in
// libstation_win.so that every library of the process shares.
TEST(KvMathExports, PlatformHelpersComeFromThePlatformLibrary) {
    ExpectKvMathImports("libstation_win.so", {"_ZN3win5SleepEj", "_ZN3win13GetSystemTimeEPNS_10SYSTEMTIMEE"});
}

}  // namespace
