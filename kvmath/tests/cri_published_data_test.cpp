// Colour rendering of a published spectrum against an independent implementation's
// figures, read from the tables in the data folder (sources in its README).
#include "kvmath/cct.h"
#include "kvmath/chromaticity.h"
#include "kvmath/cri.h"
#include "kvmath/tristimulus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// KVMATH_TEST_DATA gives the data folder; each CSV name below is joined to it.
const std::filesystem::path kData = KVMATH_TEST_DATA;

// The rows of a two-column CSV file below its header line.
std::vector<std::pair<std::string, std::string>> Rows(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    // Throws away the header line. Lines with no comma are skipped, and only the first comma
    // splits, so the second column keeps any later commas.
    std::getline(in, line);
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos) rows.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    }
    return rows;
}

TEST(CriPublishedData, Fl2MatchesAnIndependentImplementation) {
    std::vector<float> wl, spd;
    for (const auto& [nm, value] : Rows(kData / "fl2.csv")) {
        wl.push_back(std::stof(nm));
        spd.push_back(std::stof(value));
    }
    ASSERT_EQ(wl.size(), 81u);
    float XYZ[3], uv[2];
    // The spectrum goes to CIE 1931 XYZ, then CIE 1960 uv, then CCT. That CCT picks the reference
    // built by CRI_DefaultCalc2, whose null arrays and count 0 mean no reference is given.
    ASSERT_EQ(CalcTristimulusXYZ1931_2(wl.data(), spd.data(), static_cast<int>(wl.size()), XYZ), 1);
    ASSERT_EQ(TristimulusXYZToCIE1960uv(XYZ, uv), 1);
    CctResult cct{};
    ASSERT_EQ(CCTCalculate(uv, &cct), 1);
    CriResult cri{};
    ASSERT_EQ(CRI_DefaultCalc2(nullptr, nullptr, 0, wl.data(), spd.data(), static_cast<int>(wl.size()), cct.cct, &cri),
              1);

    const auto reference = Rows(kData / "fl2_cri_reference.csv");
    // The reference table holds fifteen rows: Ra plus R1 to R14.
    ASSERT_EQ(reference.size(), 15u);
    for (const auto& [index, value] : reference) {
        const float expected = std::stof(value);
        if (index == "Ra") {
            EXPECT_NEAR(cri.Ra, expected, 0.2f) << index;
        } else {
            // A label such as R9 gives k = 9 and is compared with R[8]. The tolerance is 0.5 for
            // each special index and 0.2 for Ra.
            const int k = std::stoi(index.substr(1));
            ASSERT_TRUE(index[0] == 'R' && k >= 1 && k <= 14) << index;
            EXPECT_NEAR(cri.R[k - 1], expected, 0.5f) << index;
        }
    }
}

}  // namespace
