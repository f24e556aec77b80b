1.0 [Orvane Spectral File]
Lamp at 1 m
Counts
1
25 [Averages]
380.00000000
5.00000000
395.00000000
1.0e+00
2.0e+00
3.0e+00
4.0e+00
