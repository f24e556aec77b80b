// The station's operator program.
#include "tessary_main.h"

int main(int argc, char** argv) { return TessaryMain(argc, argv); }
