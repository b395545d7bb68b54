#include "search.h"
// STUB: replaced by the search work.
int use_razor = 0, hd1 = 10, hd2 = 14, use_fut = 12, use_hp = 6;
double logs[256];
double starttime, goaltime;
char bestMove[32] = "0000";
int exactTime;
int32_t ka[128], kb[128], oa[128], ob[128];
uint64_t his_s[2][8][64], his_f[2][8][64];
void initLogs() {}
int uciBeginSearch(position *, double, int) { return 0; }
uint64_t runBench(int) { return 0; }
