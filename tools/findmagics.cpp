// Finds line multipliers for the sliding lookups and prints them as C++ arrays.
// For every square and line, any two occupancies of the line mask that reach
// different squares must give different indices ((occ * magic) >> 58).
#include <cstdint>
#include <cstdio>
#include <random>

typedef uint64_t u64;

static const int DIRS[4][2][2] = {
    {{1, 1}, {-1, -1}},    // ne: a1-h8 direction
    {{-1, 1}, {1, -1}},    // nw: h1-a8 direction
    {{0, 1}, {0, -1}},     // ns: file
    {{1, 0}, {-1, 0}},     // ew: rank
};

static u64 lineMask(int s, int l) {
    u64 m = 0;
    for (int d = 0; d < 2; d++) {
        int f = (s & 7) + DIRS[l][d][0], r = (s >> 3) + DIRS[l][d][1];
        for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += DIRS[l][d][0], r += DIRS[l][d][1])
            m |= 1ULL << (r * 8 + f);
    }
    return m;
}

static u64 reached(int s, int l, u64 occ) {
    u64 m = 0;
    for (int d = 0; d < 2; d++) {
        int f = (s & 7) + DIRS[l][d][0], r = (s >> 3) + DIRS[l][d][1];
        for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += DIRS[l][d][0], r += DIRS[l][d][1]) {
            m |= 1ULL << (r * 8 + f);
            if (occ & (1ULL << (r * 8 + f))) break;
        }
    }
    return m;
}

static bool works(int s, int l, u64 magic) {
    u64 seen[64];
    bool used[64] = {false};
    u64 mask = lineMask(s, l), sub = 0;
    do {
        int i = int((sub * magic) >> 58);
        u64 r = reached(s, l, sub);
        if (used[i] && seen[i] != r) return false;
        used[i] = true;
        seen[i] = r;
        sub = (sub - mask) & mask;
    } while (sub);
    return true;
}

int main() {
    static const char *names[4] = {"neMagic", "nwMagic", "nsMagic", "ewMagic"};
    // Values known to work for a1 and b1; the rest are found by trial.
    static const u64 known[4][2] = {
        {0x897bb6fbf7ef7ff8ULL, 0x804118210410000ULL},
        {0x10002040a0002024ULL, 0xeb7a6f569242f747ULL},
        {0x524c406011804900ULL, 0x818400420021000ULL},
        {0x204010900088200ULL, 0x204400080201240ULL},
    };
    std::mt19937_64 rng(20240611);
    for (int l = 0; l < 4; l++) {
        printf("const uint64_t %s[64] = {\n", names[l]);
        for (int s = 0; s < 64; s++) {
            // A known value stays, also where the mask is empty and any value works.
            u64 magic = 0;
            if (s < 2 && works(s, l, known[l][s]))
                magic = known[l][s];
            else if (lineMask(s, l) != 0)
                do magic = rng() & rng() & rng(); while (!works(s, l, magic));
            printf("%s0x%016llxULL,%s", s % 4 ? " " : "    ", (unsigned long long)magic,
                   s % 4 == 3 ? "\n" : "");
        }
        printf("};\n");
    }
    return 0;
}
