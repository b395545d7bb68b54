#include "mt.h"
// STUB: replaced by the spine work.
void init_genrand(uint32_t) {}
uint32_t genrand_int32() { return 0; }
