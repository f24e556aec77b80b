nan [Orvane Spectral File]
h
Counts
0
380
2
381
380, 1
381, 2
