/*
 * Gives the main test the constants of the panel file that this unit includes.
 */
#include "first.h"
#include "shared_names.h"

SharedNames FirstUnitNames() {
  return {VIEW, VIEW_VALUE, VIEW_NAME, BAR, BAR_OPTIONS_PRINT, "First.uir"};
}
