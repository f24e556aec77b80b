#pragma once
// The detector head's front-end as far as the rest of the program reads it:
// the retroreflector colour-correction factors of the colour-correction panel.

// The factor of a colour: 0 "None" gives 1.0; 1 "White", 2 "Blue", 3 "Green",
// 4 "Yellow", 5 "Orange", 6 "Brown", 7 "Red" give their control's value limited
// to 0.5 .. 1.5, with the name copied to nameOut (at least 7 characters, may be
// null). Any other colour gives 1.0 and leaves nameOut as it was.
float ColorCorrectionGetValue(int color, char* nameOut);
