#include "platform.h"
// STUB: replaced by the spine work.
void platformUnbufferStdio() {}
long platformBytesWaiting() { return 0; }
double platformClock() { return 0; }
void platformSleepMs(int) {}
int platformFileExists(const char *) { return 0; }
