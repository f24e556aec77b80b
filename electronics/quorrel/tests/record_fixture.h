#pragma once
// Raw-data records for the cases, freed afterwards, and a temporary data
// folder for linearization files.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "prismel/app_param.h"
#include "prismel/linearization.h"
#include "raw_data.h"
#include "test_devices.h"

class RecordTest : public QuorrelTest {
protected:
    void SetUp() override {
        QuorrelTest::SetUp();
        char folder[] = "/tmp/quorrel_records_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    }
    void TearDown() override {
        uint32_t error = 0;
        for (QuorrelRawData* record : records_)
            if (quorrel::IsLiveRecord(record)) quorrel::ReleaseRawRecord(record, &error);
        std::filesystem::remove_all(root_);
        QuorrelTest::TearDown();
    }

    QuorrelRawData* NewRecord() {
        QuorrelRawData* record = quorrel::NewRawRecord();
        EXPECT_NE(record, nullptr);
        EXPECT_TRUE(quorrel::CreateRecordLinearization(record));
        records_.push_back(record);
        return record;
    }
    // A record the library did not free itself is released at the end of the case.
    void Adopt(QuorrelRawData* record) { records_.push_back(record); }

    // A linearization table of `pixels` pixels, each value v becoming offset + gain x v.
    std::string WriteTable(const char* name, int pixels, float offset, float gain) {
        CAppParam param;
        EXPECT_TRUE(param.IsValid());
        std::vector<float> coefficients;
        for (int p = 0; p < pixels; ++p) coefficients.insert(coefficients.end(), {offset, gain, 0.0f, 0.0f});
        const std::string path = std::string(param.GetDataPath()) + name;
        EXPECT_EQ(WriteLinearizationFile(path.c_str(), pixels, 1, "test table", coefficients.data()), 0);
        return path;
    }

    std::string root_;
    std::vector<QuorrelRawData*> records_;
};
