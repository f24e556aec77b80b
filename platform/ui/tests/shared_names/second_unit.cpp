/*
 * Gives the main test the constants of the panel file that this unit includes.
 */
#include "second.h"
#include "shared_names.h"

SharedNames SecondUnitNames() {
  return {VIEW, VIEW_VALUE, VIEW_NAME, BAR, BAR_OPTIONS_PRINT, "Second.uir"};
}
