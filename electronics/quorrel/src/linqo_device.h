#pragma once
// The Ethernet interface box (interface type 7), through the Linqo library.
#include "norvik_device.h"

class CLinqo : public CNorvikDevice {};
