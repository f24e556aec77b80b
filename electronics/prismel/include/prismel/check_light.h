#pragma once
// Whether a spectrum of raw counts shows the light path in order: counts within
// limits at checkpoints, or enough relative or absolute energy.
#include "prismel/prismel_api.h"

class PRISMEL_API CCheckLight {
public:
    enum Mode { kCheckpoints = 0, kRelativeEnergy = 1, kAbsoluteEnergy = 2 };
    enum Verdict { kInOrder = 0, kLow = 1, kVeryLow = 2 };
    static constexpr int kSlots = 10;

    CCheckLight();
    ~CCheckLight();

    // The arrays stay the caller's and hold dataCount values each.
    bool SetData(double* wavelengths, double* counts);
    bool SetDataCount(int count);
    bool SetMode(unsigned mode);
    bool SetMaxCounts(double maxCounts);
    bool SetPercentLimit(double percent);
    bool SetEnergyLimit(double limit);
    bool AddCheckpoint(double wavelength, double lower, double upper, int* slot);
    bool SetCheckpoint(double wavelength, double lower, double upper, int slot);
    bool RemoveCheckpoint(unsigned slot);
    bool ClearCheckpoints();
    int RecountCheckpoints();
    bool GetCheckpoint(double* wavelength, double* lower, double* upper, unsigned slot);
    bool FindCheckpoint(double wavelength, double* lower, double* upper);
    // True when the mode's check ran; *verdict then says in order, low or very low.
    bool Check(int* verdict);
    bool CheckCheckpoints(int* verdict);
    bool CheckRelativeEnergy(int* verdict);
    bool CheckAbsoluteEnergy(int* verdict);

    int GetDataCount();
    int GetCheckpointCount();
    double GetMaxCounts();
    double GetPercentLimit();
    double GetEnergyLimit();
    double GetEnergy();
    int GetErrorCode();
    int GetErrorInfo();
    // The text of an error code into buffer (at least 100 characters).
    static bool GetErrorText(unsigned code, char* buffer);

    int dataCount;
    int checkpointCount;
    int mode;
    double* wavelengths;
    double* counts;
    double maxCounts;
    double percentLimit;
    double energyLimit;
    double energy;
    double checkpoints[kSlots][3];  // wavelength (0: empty), lower, upper
    int errorCode;
    int errorInfo;

private:
    bool fail(int code, int info = 0);
    bool validCheckpoint(double wavelength, double lower, double upper);
};
