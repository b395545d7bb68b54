/*
 * Produces a repeatable stream of 32-bit numbers from one static block of state. Seeding fills the
 * block and leaves mti at N, so the next draw twists it before handing out a word. Later draws
 * read on through the block and twist again after 624 outputs. Callers share this single sequence,
 * so an extra draw anywhere shifts the values that follow.
 */
#include "mt.h"

// MT19937: 624 words of state, twisted in one block when used up.
static constexpr int N = 624;
static constexpr int M = 397;
static constexpr uint32_t MATRIX_A = 0x9908b0dfU;
static constexpr uint32_t UPPER_MASK = 0x80000000U;
static constexpr uint32_t LOWER_MASK = 0x7fffffffU;

static uint32_t mt[N];
static int mti = N + 1;   // N + 1: not seeded yet

void init_genrand(uint32_t seed) {
    mt[0] = seed;
    for (mti = 1; mti < N; mti++)
        mt[mti] = 1812433253U * (mt[mti - 1] ^ (mt[mti - 1] >> 30)) + uint32_t(mti);
}

static void twist() {
    static const uint32_t mag01[2] = {0, MATRIX_A};
    int k;
    uint32_t y;
    for (k = 0; k < N - M; k++) {
        y = (mt[k] & UPPER_MASK) | (mt[k + 1] & LOWER_MASK);
        mt[k] = mt[k + M] ^ (y >> 1) ^ mag01[y & 1];
    }
    // From k = 227 on, k + M would pass the end, so the index wraps to words already twisted in
    // this pass: 227 + 397 - 624 = 0.
    for (; k < N - 1; k++) {
        y = (mt[k] & UPPER_MASK) | (mt[k + 1] & LOWER_MASK);
        mt[k] = mt[k + (M - N)] ^ (y >> 1) ^ mag01[y & 1];
    }
    y = (mt[N - 1] & UPPER_MASK) | (mt[0] & LOWER_MASK);
    mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 1];
    mti = 0;
}

uint32_t genrand_int32() {
    if (mti >= N) {
        if (mti == N + 1) init_genrand(5489U);   // the reference default seed
        twist();
    }
    uint32_t y = mt[mti++];
    // These shifts change only the copy in y; the state word must stay untempered for the next
    // twist.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    return y;
}
