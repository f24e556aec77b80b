2.0 [Orvane Spectral File]
Spectral Scan
Irradiance (µW/cm²)
3
2026-12-16 10:11:12 [Timestamp]
12.500 [Integration Time ms]
25 [Averages]
400.0
3
402.0
400.000000, 1.5e+00
401.000000, 2.5e+00
402.000000, 3.5e+00
