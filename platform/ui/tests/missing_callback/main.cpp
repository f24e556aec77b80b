// Built only by the check that a callback named in a built-in panel file but
// not defined by the program fails the link.
#include "missing_callback.h"

int main() { return ui::LoadPanel(0, "MissingCallback.uir", P) > 0 ? 0 : 1; }
