#pragma once
// The constants each unit sees of the panel file it includes.
struct SharedNames {
  int panel, value, name, bar, print;
  const char *file;
};
SharedNames FirstUnitNames();
SharedNames SecondUnitNames();
