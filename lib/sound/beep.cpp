// beep - the standard short beep: 500 Hz for four ticks.
#include "zul.h"

extern "C" void beep(void) { sound1(500, 4); }
