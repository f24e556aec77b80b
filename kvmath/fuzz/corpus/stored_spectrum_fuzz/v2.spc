2.0 [Orvane Spectral File]
hdr
Counts
2
25 [AVERAGES]
2026-12-16 10:11:12 [Timestamp]
380.0
3
382.0
380.000000, 1.0e+00
381.000000, 2.0e+00
382.000000, 3.0e+00
