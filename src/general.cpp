#include "general.h"
// STUB: replaced by the spine work.
const char *version = "10.0044";
char logfile[512];
FILE *flog;
int CPU;
int bitCount(uint64_t bits) { return __builtin_popcountll(bits); }
void logger(const char *, ...) {}
double seconds(int) { return 0; }
int file_exists(const char *) { return 0; }
