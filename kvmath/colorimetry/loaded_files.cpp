/*
 * Keeps up to KV_LOADED_SLOTS spectral files in a process-wide slot table. Each slot holds a file,
 * its info, and one analysis record per unit type, created on that type's first analysis.
 * LoadAndSave_SpectralFile takes the first slot without a file, reads into it and analyses it.
 * UpdateSpectralData replaces the points and analyses again, DoAnalysis dispatches on the file's
 * unit type, and the getters copy data or records out by slot index. A slot counts as occupied
 * only when both file and info exist. Remove resets a slot to empty, releasing everything it owns,
 * and Cleanup does this for every slot.
 */
#include "kvmath/loaded_files.h"

#include "kvmath/spectral_files.h"
#include "kvmath/unit_types.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The memset also zeroes padding bytes that value-initialisation leaves unspecified. An allocation
// failure throws std::bad_alloc to the caller.
template <typename T>
std::unique_ptr<T> zeroed() {
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// Transmittance and reflectance share a record type but get separate members, so analysing one
// never overwrites the other.
struct Slot {
    std::unique_ptr<SpectralFile> file;
    std::unique_ptr<SpectralFileInfo> info;
    std::unique_ptr<CountsAnalysis> counts;
    std::unique_ptr<IrradianceAnalysis> irradiance;
    std::unique_ptr<RadianceAnalysis> radiance;
    std::unique_ptr<RadiantIntensityAnalysis> intensity;
    std::unique_ptr<RadiantFluxAnalysis> flux;
    std::unique_ptr<ReflectTransmitAnalysis> transmittance;
    std::unique_ptr<ReflectTransmitAnalysis> reflectance;
};

std::array<Slot, KV_LOADED_SLOTS>& table() {
    static std::array<Slot, KV_LOADED_SLOTS> slots;
    return slots;
}

Slot* occupied(int index) {
    // The unsigned cast makes negative indexes fail the same bound check, since -1 becomes a very
    // large value.
    if (static_cast<unsigned>(index) >= KV_LOADED_SLOTS) return nullptr;
    Slot& s = table()[static_cast<size_t>(index)];
    return s.file && s.info ? &s : nullptr;
}

// pointCount is stored as a float and is truncated here.
int points(const Slot& s) { return static_cast<int>(s.file->pointCount); }

// Creates the record on the slot's first analysis of its type, zeroes it and analyses.
template <typename Record, typename Analyse>
int analyse(std::unique_ptr<Record>& record, Analyse run) {
    if (!record) {
        try {
            record = zeroed<Record>();
        } catch (const std::bad_alloc&) {
            return -2;
        }
    }
    // The record is zeroed before every run, so a failed analysis never leaves the previous result
    // in place.
    std::memset(record.get(), 0, sizeof(Record));
    return run(record.get());
}

template <typename Record>
int copyRecord(int index, Record* out, std::unique_ptr<Record> Slot::*member) {
    // Returns 0 for an index out of range, -1 for a null out, and -2 when that record has never
    // been created, which includes any emptied slot. Otherwise the record is copied out and 1 is
    // returned.
    if (static_cast<unsigned>(index) >= KV_LOADED_SLOTS) return 0;
    if (!out) return -1;
    const Slot& s = table()[static_cast<size_t>(index)];
    if (!(s.*member)) return -2;
    *out = *(s.*member);
    return 1;
}

}  // namespace

extern "C" {

// Returns the slot index, KV_TABLE_FULL, -1 when allocation fails, or the read status. On failure
// the slot is emptied again so the next load can reuse it. The index is returned whatever the
// analysis returns.
int LoadAndSave_SpectralFile(const char* path) {
    auto& slots = table();
    int index = -1;
    for (int i = 0; i < KV_LOADED_SLOTS; ++i)
        if (!slots[static_cast<size_t>(i)].file) {
            index = i;
            break;
        }
    if (index < 0) return KV_TABLE_FULL;
    Slot& s = slots[static_cast<size_t>(index)];
    try {
        s.file = zeroed<SpectralFile>();
        s.info = zeroed<SpectralFileInfo>();
    } catch (const std::bad_alloc&) {
        LoadAndSave_Remove(index);
        return -1;
    }
    const int status = ReadSpectralFile2(path, s.file.get(), s.info.get());
    if (status != 1) {
        LoadAndSave_Remove(index);
        return status;
    }
    LoadAndSave_DoAnalysis(index);
    return index;
}

int LoadAndSave_UpdateSpectralData(int index, const float* wavelengths, const float* values, int count) {
    Slot* s = occupied(index);
    if (!s) return -1;
    // Between 5 and KV_MAX_POINTS points are accepted. The start, end and point count are then set
    // from the new arrays, and the status of the new analysis is returned.
    if (count < 5 || count > KV_MAX_POINTS || !wavelengths || !values) return -2;
    std::memcpy(s->file->wavelength, wavelengths, sizeof(float) * static_cast<size_t>(count));
    std::memcpy(s->file->value, values, sizeof(float) * static_cast<size_t>(count));
    s->file->startWavelength = wavelengths[0];
    s->file->endWavelength = wavelengths[count - 1];
    s->file->pointCount = static_cast<float>(count);
    return LoadAndSave_DoAnalysis(index);
}

int LoadAndSave_DoAnalysis(int index) {
    if (static_cast<unsigned>(index) >= KV_LOADED_SLOTS) return -1;
    Slot* s = occupied(index);
    if (!s) return -2;
    const float* wl = s->file->wavelength;
    const float* v = s->file->value;
    // n is capped at KV_MAX_POINTS, so an oversized pointCount never reads past the arrays.
    const int n = std::min(points(*s), KV_MAX_POINTS);
    float white[3] = {0, 0, 0};
    // Wraps every radiometric entry point in one call shape, with a zero white and null,
    // zero-length extra arrays. It captures wl, v, n and white by reference, and these are used
    // only within this call.
    auto radiometric = [&](auto entry) {
        return [&, entry](auto* r) { return entry(wl, v, n, 0, white, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, r); };
    };
    // An unknown unit type returns -1, as does an index out of range; an empty slot returns -2.
    switch (s->info->unitType) {
    case UNIT_COUNTS:
        return analyse(s->counts, [&](CountsAnalysis* r) { return SpectralAnalysis_Counts(wl, v, n, r); });
    case UNIT_IRRADIANCE: return analyse(s->irradiance, radiometric(SpectralAnalysis_Irradiance));
    case UNIT_RADIANT_INTENSITY: return analyse(s->intensity, radiometric(SpectralAnalysis_RadiantIntensity));
    case UNIT_RADIANT_FLUX: return analyse(s->flux, radiometric(SpectralAnalysis_RadiantFlux));
    case UNIT_RADIANCE: return analyse(s->radiance, radiometric(SpectralAnalysis_Radiance));
    case UNIT_TRANSMITTANCE: return analyse(s->transmittance, radiometric(SpectralAnalysis_ReflectTransmit));
    case UNIT_REFLECTANCE: return analyse(s->reflectance, radiometric(SpectralAnalysis_ReflectTransmit));
    default: return -1;
    }
}

// *count gives the capacity on entry and the point count on return. Null output arrays give 0, an
// empty slot or null count gives -1, a capacity over KV_MAX_POINTS gives -2, and one below the
// point count gives -3. The unit name is cut to 49 characters, so unitNameOut must hold 50 bytes.
int LoadAndSave_GetSpectralData(int index, float* wavelengthsOut, float* valuesOut, int* count, char* unitNameOut) {
    if (!wavelengthsOut || !valuesOut) return 0;
    Slot* s = occupied(index);
    if (!s || !count) return -1;
    if (*count > KV_MAX_POINTS) return -2;
    const int n = points(*s);
    if (*count < n) return -3;
    *count = n;
    std::memcpy(wavelengthsOut, s->file->wavelength, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(valuesOut, s->file->value, sizeof(float) * static_cast<size_t>(n));
    if (unitNameOut) std::snprintf(unitNameOut, 50, "%.49s", s->file->unitName);
    return 1;
}

int LoadAndSave_GetArrayLength(int index) {
    // An empty slot gives 0 points, and the two pointer getters below give null for it.
    const Slot* s = occupied(index);
    return s ? points(*s) : 0;
}

const float* LoadAndSave_GetWavelengthPtr(int index) {
    const Slot* s = occupied(index);
    return s ? s->file->wavelength : nullptr;
}

const float* LoadAndSave_GetDataPtr(int index) {
    const Slot* s = occupied(index);
    return s ? s->file->value : nullptr;
}

int LoadAndSave_GetUnits(int index) {
    const Slot* s = occupied(index);
    // An empty slot gives -1.
    return s ? s->info->unitType : -1;
}

int LoadAndSave_GetSpectralDataUnit(int index, char* unitOut) {
    const Slot* s = occupied(index);
    if (!s) return -1;
    const char* unit = GetUnitNameYaxis(s->info->unitType);
    // A null unit name is written as an empty string into the caller's 50-byte buffer.
    if (unitOut) std::snprintf(unitOut, 50, "%.49s", unit ? unit : "");
    return 1;
}

int LoadAndSave_GetCountAnalysis(int index, CountsAnalysis* out) { return copyRecord(index, out, &Slot::counts); }
int LoadAndSave_GetIrradianceAnalysis(int index, IrradianceAnalysis* out) {
    return copyRecord(index, out, &Slot::irradiance);
}
int LoadAndSave_GetRadianceAnalysis(int index, RadianceAnalysis* out) { return copyRecord(index, out, &Slot::radiance); }
int LoadAndSave_GetRadiantIntensityAnalysis(int index, RadiantIntensityAnalysis* out) {
    return copyRecord(index, out, &Slot::intensity);
}
int LoadAndSave_GetRadiantFluxAnalysis(int index, RadiantFluxAnalysis* out) { return copyRecord(index, out, &Slot::flux); }
int LoadAndSave_GetTransmittanceAnalysis(int index, ReflectTransmitAnalysis* out) {
    return copyRecord(index, out, &Slot::transmittance);
}
int LoadAndSave_GetReflectanceAnalysis(int index, ReflectTransmitAnalysis* out) {
    return copyRecord(index, out, &Slot::reflectance);
}

void LoadAndSave_Remove(int index) {
    if (static_cast<unsigned>(index) >= KV_LOADED_SLOTS) return;
    // Assigning a fresh Slot releases the file, the info and every analysis record of that slot.
    table()[static_cast<size_t>(index)] = Slot{};
}

void LoadAndSave_Cleanup(void) {
    for (int i = 0; i < KV_LOADED_SLOTS; ++i) LoadAndSave_Remove(i);
}

}  // extern "C"
