#pragma once
// Wrappers around the sensor interface's table of Quorrel entries: every call
// is logged with its arguments; a test fails the n-th call of an export, answers
// an export itself, or lets the calls through to the real Quorrel with the
// open's interface type 6 passed on as 10 (the simulated electronics). Without
// the real Quorrel the wrappers answer as a small electronics of their own: a
// light spectrum 1000 + i with the shutter line open, a dark one 100 + i % 7
// with it closed.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "quorrel_entries.h"
#include "sensor/kvusb2_sensor.h"
#include "sensor_state.h"

namespace fake {

// The module as loaded: every unit zeroed, demo mode off, no library handle.
inline void ResetSensorState() {
    KvDACQstopDLL();
    std::memset(&sensor::State(), 0, sizeof(sensor::State()));
}

struct Rule {
    int nth;  // 1-based call number of the export that fails
    int32_t code;
};

struct State {
    std::vector<std::string> log;
    std::map<std::string, int> calls;
    std::map<std::string, Rule> failures;
    bool forward = false;  // to the real Quorrel
    int pixels = 1024;
    int line1 = 0;
    int scanCount = 0;  // stored spectra handed out
    int lightOffset = 1000;
};

inline State& S() {
    static State state;
    return state;
}

inline std::string Format(const char* v) { return v ? "p" : "null"; }
template <typename T>
std::string Format(T v) {
    if constexpr (std::is_same_v<T, sensor::Handle*>) {
        return v && *v ? "p" : "null";  // whether the record exists
    } else if constexpr (std::is_same_v<T, int32_t*> || std::is_same_v<T, double*>) {
        if (!v) return "null";
        std::ostringstream out;
        out << "&" << *v;
        return out.str();
    } else if constexpr (std::is_pointer_v<T>) {
        return v ? "p" : "null";
    } else {
        std::ostringstream out;
        out << v;
        return out.str();
    }
}

template <auto M, typename Fn = std::remove_reference_t<decltype(std::declval<sensor::QuorrelEntries&>().*M)>>
struct Hook;

template <auto M, typename R, typename... A>
struct Hook<M, R (*)(A...)> {
    static inline const char* name = "";
    static inline R (*real)(A...) = nullptr;
    static inline std::function<R(A...)> answer;       // a test's own answer
    static inline std::function<R(A...)> electronics;  // the wrappers' electronics

    static R Call(A... a) {
        State& s = S();
        std::string entry = name;
        entry += "(";
        bool first = true;
        ((entry += (first ? "" : ", ") + Format(a), first = false), ...);
        entry += ")";
        s.log.push_back(entry);
        const int n = ++s.calls[name];
        if (auto f = s.failures.find(name); f != s.failures.end() && f->second.nth == n) return f->second.code;
        if (answer) return answer(a...);
        if (s.forward) return real(a...);
        if (electronics) return electronics(a...);
        return 0;
    }
    static void Install(const char* n) {
        name = n;
        real = sensor::Quorrel().*M;
        answer = nullptr;
        electronics = nullptr;
        sensor::Quorrel().*M = &Call;
    }
};

#define FAKE_QUORREL_ENTRIES(X)                                                                                   \
    X(OpenOperationElectronicsDevice) X(InitializeOperationElectronics) X(DeInitializeOperationElectronics)       \
    X(CloseOperationElectronics) X(ErrorMessages) X(ParaSetSensorWorkMode) X(ParaSetIntegrationTime)                \
    X(ParaSetAverageNumber) X(ParaSetExtTriggTimeout) X(ParaSetDarkCurrentCorrectionMode) X(GetSpectra)           \
    X(GetDarkCurrent) X(IOSetDigOutput1) X(IOSetDigOutput2) X(IOSetDigOutput3) X(IOGetDigInput1)                   \
    X(IOGetDigInput2) X(GetErrorCode) X(ParaSetMapping) X(AllocRawData) X(FreeRawData) X(GetStoredRawData)          \
    X(GetStoredPixelnumber) X(GetStoredDarkcurrentData) X(DeleteDarkcurrentData) X(ParaGetIntegrationTimeLimits)  \
    X(ParaGetIntensityLimits) X(ParaSetInputSource) X(IOGetDigInput3) X(ParaSetFlashPolarity) X(WarningMessagesEx) \
    X(GetActualConfigurationEx) X(ParaSetIntegrationTime2) X(ParaSetHardwareFlashMode2) X(ParaSetIntegrationTime3) \
    X(HWConfig_ChangeSensorParamsEx2) X(HWConfig_GetSensorParamsEx2) X(GetStoredTimeStamp) X(GetSpectraEx)

#define FAKE_HOOK(member) Hook<&sensor::QuorrelEntries::member>
#define FAKE_NAME(member) "Quorrel_" #member

// Installs the wrappers (and the wrappers' electronics); the destructor puts
// the real entries back.
class Wrappers {
public:
    explicit Wrappers(bool forward = false) {
        saved_ = sensor::Quorrel();
        S() = State{};
        S().forward = forward;
#define FAKE_INSTALL(member) FAKE_HOOK(member)::Install(FAKE_NAME(member));
        FAKE_QUORREL_ENTRIES(FAKE_INSTALL)
#undef FAKE_INSTALL
        if (forward) {
            // The simulated electronics in place of the USB interface.
            FAKE_HOOK(OpenOperationElectronicsDevice)::answer = [](int32_t flags, int32_t type, int32_t id) {
                return FAKE_HOOK(OpenOperationElectronicsDevice)::real(flags, type == 6 ? 10 : type, id);
            };
        } else {
            InstallElectronics();
        }
    }
    ~Wrappers() { sensor::Quorrel() = saved_; }
    Wrappers(const Wrappers&) = delete;
    Wrappers& operator=(const Wrappers&) = delete;

    static void Fail(const std::string& name, int nth, int32_t code) { S().failures[name] = {nth, code}; }
    // Fails the export's next call.
    static void FailNext(const std::string& name, int32_t code = -1) { Fail(name, S().calls[name] + 1, code); }
    static std::vector<std::string>& Log() { return S().log; }
    static void ClearLog() { S().log.clear(); }
    // A fresh log, call counts and rules; the electronics' line closed.
    static void Reset() {
        S().log.clear();
        S().calls.clear();
        S().failures.clear();
        S().line1 = 0;
        S().scanCount = 0;
    }
    // The levels sent on the shutter line, in order.
    static std::vector<int> ShutterLine() {
        std::vector<int> levels;
        for (const auto& e : S().log) {
            if (e.rfind("Quorrel_IOSetDigOutput1(", 0) == 0) levels.push_back(e[24] - '0');
        }
        return levels;
    }
    // The exports called, without their arguments.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : S().log) names.push_back(e.substr(0, e.find('(')));
        return names;
    }
    static int Count(const std::string& prefix) {
        return static_cast<int>(std::count_if(S().log.begin(), S().log.end(),
                                              [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }

private:
    static void InstallElectronics() {
        static char record;
        FAKE_HOOK(AllocRawData)::electronics = [](sensor::Handle* h) {
            if (*h) return -1;
            *h = reinterpret_cast<sensor::Handle>(&record);
            return 0;
        };
        FAKE_HOOK(FreeRawData)::electronics = [](sensor::Handle* h) {
            *h = nullptr;
            return 0;
        };
        FAKE_HOOK(GetActualConfigurationEx)::electronics = [](int32_t, void* out, int32_t) {
            QuorrelActualConfiguration c{};
            c.interfaceType = 6;
            c.mark = -100;
            c.frontEndType = 9;
            c.channelCount = 1;
            c.sensorCode[0] = 42;
            c.pixelCount[0] = S().pixels;
            std::memcpy(out, &c, sizeof(c));
            return 1;
        };
        FAKE_HOOK(HWConfig_GetSensorParamsEx2)::electronics = [](int32_t, QuorrelSensorParamsEx2* p, int32_t, int32_t) {
            p->wavelengthCoefficients = {{300.0, 0.25, 0.0, 0.0, 0.0}};
            return 0;
        };
        FAKE_HOOK(ParaGetIntegrationTimeLimits)::electronics = [](double* lo, double* hi, int32_t) {
            *lo = 2.5;
            *hi = 60000.0;
            return 0;
        };
        FAKE_HOOK(IOSetDigOutput1)::electronics = [](int32_t level, int32_t) {
            S().line1 = level != 0;
            return 0;
        };
        FAKE_HOOK(GetStoredRawData)::electronics = [](sensor::Handle*, double* v) {
            ++S().scanCount;
            for (int i = 0; i < S().pixels; ++i) v[i] = S().line1 ? S().lightOffset + i : 100 + i % 7;
            return 0;
        };
        FAKE_HOOK(GetStoredPixelnumber)::electronics = [](sensor::Handle*, double* v) {
            for (int i = 0; i < S().pixels; ++i) v[i] = i + 1;
            return 0;
        };
        FAKE_HOOK(GetStoredDarkcurrentData)::electronics = [](sensor::Handle*, double* v) {
            for (int i = 0; i < S().pixels; ++i) v[i] = 50.0;
            return 0;
        };
    }

    sensor::QuorrelEntries saved_;
};

}  // namespace fake
