// The MT19937 pseudo-random generator behind the Zobrist keys.
#pragma once

#include <cstdint>

// Seeds the generator.
void init_genrand(uint32_t seed);
// Returns the next 32-bit output.
uint32_t genrand_int32();
