#include "myargs.h"
// STUB: replaced by the spine work.
int ParseArgs(int, char **, const argOption *) { return 0; }
void helpme(const char *) {}
