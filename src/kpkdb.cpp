#include "kpkdb.h"
// STUB: replaced by the bitbase work.
void initKpk() {}
int pk_win(int, int, int, int) { return 0; }
int kpvsk(const position *) { return 0; }
