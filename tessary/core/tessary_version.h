#pragma once
// The program's name and version text, as the settings and calibration files
// and the About panel show them.
inline constexpr const char kProgramName[] = "Tessary";
inline constexpr const char kProgramVersionText[] = "Ver 1.3.0.23 Jun  6 2019";
