#pragma once
// Everything libKvMath.so exports.
#include "kvmath/array_math.h"
#include "kvmath/cct.h"
#include "kvmath/chromaticity.h"
#include "kvmath/cie_data.h"
#include "kvmath/dre_settings.h"
#include "kvmath/ies_file.h"
#include "kvmath/image_files.h"
#include "kvmath/interpolation.h"
#include "kvmath/polyfit.h"
#include "kvmath/spectral_records.h"
#include "kvmath/unit_types.h"
#include "kvmath/wavelength_grid.h"
