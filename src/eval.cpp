// The evaluation: weights, personality file, derived tables, pawn structure
// and the position evaluation.
#include "eval.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "attacks.h"
#include "general.h"
#include "kpkdb.h"
#include "makemove.h"
#include "notation.h"
#include "platform.h"
#include "see.h"
#include "transposition.h"

// ============================================================================
// Weights
// ============================================================================

// Defaults, mid-game / end-game, in internal units.
scorePair pmob        = W2(36, 115);      // enemy pawn blocked by any piece
scorePair nmob        = W2(58, 50);       // knight mobility slope
scorePair bmob        = W2(54, 54);       // bishop mobility slope
scorePair rmob        = W2(24, 48);       // rook mobility slope
scorePair ropen       = W2(180, 180);     // rook on a file without pawns
scorePair rhalf       = W2(50, 70);       // rook on a file with enemy pawns only
scorePair qmob        = W2(18, 26);       // queen mobility slope
scorePair blockedopen = W2(-60, -84);     // backward front pawn, stop square attacked
scorePair kppdist     = W2(0, 30);        // king near a passer's stop square
scorePair ntabm       = W2(30, 12);       // piece-square shape multipliers
scorePair btabm       = W2(14, 14);
scorePair rtabm       = W2(16, 12);
scorePair qtabm       = W2(14, 14);
scorePair ktabm       = W2(12, 12);
scorePair luftp       = W2(-108, -180);   // king on its first rank walled in by own pawns
scorePair ksarea      = W2(5, 0);         // king-attack scale
scorePair ksdefm      = W2(10, 0);        // king-shelter scale
scorePair ksattm      = W2(10, 0);        // pawn-storm scale
scorePair pthreat     = W2(72, 120);      // enemy man attacked by an own pawn
scorePair outpost     = W2(30, 30);       // minor or rook no enemy pawn can chase
scorePair minorbehind = W2(36, 0);        // minor with an own pawn in front
scorePair pval        = W2(850, 1150);    // material
scorePair nval        = W2(3400, 3900);
scorePair bval        = W2(3400, 3900);
scorePair rval        = W2(4900, 6400);
scorePair qval        = W2(10100, 12100);
scorePair bpair       = W2(300, 450);     // two bishops or more
scorePair rpair       = W2(-125, -175);   // two rooks or more
scorePair qpair       = W2(-80, -120);    // queen with a rook
scorePair pdoubled    = W2(-50, -80);     // each pawn beyond the first on a file
scorePair predundant  = W2(10, 10);       // each square attacked by own pawns
scorePair islands     = W2(-30, -60);     // each pawn island beyond the first
scorePair isoh        = W2(-35, -35);     // isolated, enemy pawn on the file
scorePair isoo        = W2(-140, -170);   // isolated, no enemy pawn on the file
scorePair duofended   = W2(20, 0);        // pawn beside or defended by an own pawn
scorePair pbkwd       = W2(-35, -45);     // backward pawn with a held stop square
scorePair passed      = W2(14, 23);       // passed-pawn base
scorePair ppinc       = W2(100, 160);     // passed-pawn growth by rank
scorePair ptabm       = W2(10, 10);       // pawn piece-square multiplier
scorePair nwp         = W2(25, 25);       // knight, per own pawn above five
scorePair bwp         = W2(20, 20);       // bishop, per own pawn on the other colour
scorePair rwp         = W2(-25, -25);     // rook, per own pawn above five
scorePair hmb         = W2(90, 20);       // side to move

// The personality-file keys, in the order of the table of weights.
const weightName weightNames[WEIGHT_COUNT] = {
    {"pmob", &pmob},           {"nmob", &nmob},
    {"bmob", &bmob},           {"rmob", &rmob},
    {"ropen", &ropen},         {"rhalf", &rhalf},
    {"qmob", &qmob},           {"blockedopen", &blockedopen},
    {"kppdist", &kppdist},     {"ntabm", &ntabm},
    {"btabm", &btabm},         {"rtabm", &rtabm},
    {"qtabm", &qtabm},         {"ktabm", &ktabm},
    {"luftp", &luftp},         {"ksarea", &ksarea},
    {"ksdefm", &ksdefm},       {"ksattm", &ksattm},
    {"pthreat", &pthreat},     {"outpost", &outpost},
    {"minorbehind", &minorbehind}, {"pval", &pval},
    {"nval", &nval},           {"bval", &bval},
    {"rval", &rval},           {"qval", &qval},
    {"bpair", &bpair},         {"rpair", &rpair},
    {"qpair", &qpair},         {"pdoubled", &pdoubled},
    {"predundant", &predundant}, {"islands", &islands},
    {"isoh", &isoh},           {"isoo", &isoo},
    {"duofended", &duofended}, {"pbkwd", &pbkwd},
    {"passed", &passed},       {"ppinc", &ppinc},
    {"ptabm", &ptabm},         {"nwp", &nwp},
    {"bwp", &bwp},             {"rwp", &rwp},
    {"hmb", &hmb},
};

// The built-in weights, taken before main runs (the weights above are constants
// until then), for a return to them after a personality file.
static scorePair builtIn[WEIGHT_COUNT];
static int takeBuiltIn() {
    for (int i = 0; i < WEIGHT_COUNT; i++) builtIn[i] = *weightNames[i].weight;
    return 1;
}
[[maybe_unused]] static const int builtInTaken = takeBuiltIn();

void useBuiltInWeights() {
    for (int i = 0; i < WEIGHT_COUNT; i++) *weightNames[i].weight = builtIn[i];
    reInitEval();
}

// Reads a decimal integer with an optional sign up to the first non-digit.
// Kept modulo 2^32, which preserves the low 31 bits that a lane stores.
static int32_t readNumber(const char *s) {
    uint32_t sign = 0, v = 0;
    if (*s == '-' || *s == '+') sign = (*s++ == '-');
    while (*s >= '0' && *s <= '9') v = v * 10 + uint32_t(*s++ - '0');
    return int32_t(sign ? 0u - v : v);
}

int readPersonality(const char *name) {
    if (equalsNoCase(name, "<empty>")) return PERSONALITY_NONE;
    if (!file_exists(name)) return PERSONALITY_NONE;
    // A pipe or a device could be read for ever (or wait for a writer for ever).
    if (!platformIsRegularFile(name)) return PERSONALITY_NOT_A_FILE;
    FILE *f = fopen(name, "r");
    if (!f) return PERSONALITY_UNREADABLE;

    // One read happens before the weights are cleared, so that a file that
    // cannot be read leaves everything as it was.
    char buf[1024];
    bool have = fgets(buf, 1023, f) != nullptr;
    if (!have && ferror(f)) {
        fclose(f);
        return PERSONALITY_UNREADABLE;
    }

    for (const weightName &w : weightNames) *w.weight = W2(0, 0);
    bool named[43] = {false};
    int count = 0;
    // An editor's byte-order mark is no part of the first name.
    char *piece = have && !strncmp(buf, "\xEF\xBB\xBF", 3) ? buf + 3 : buf;
    // A line longer than a piece is read in pieces, each a line of its own, except
    // that every piece of a comment is comment.
    bool lineStart = true, comment = false;
    for (; have; have = fgets(buf, 1023, f) != nullptr, piece = buf) {
        if (lineStart) comment = piece[0] == '#';
        lineStart = strchr(piece, '\n') != nullptr;
        if (comment) continue;
        char *words[1024];
        if (ParseString(piece, words, 1023) != 3) continue;
        for (int i = 0; i < 43; i++) {
            if (strcmp(words[0], weightNames[i].name) == 0) {
                *weightNames[i].weight = W2(readNumber(words[1]), readNumber(words[2]));
                if (!named[i]) count++;
                named[i] = true;
                break;
            }
        }
    }
    fclose(f);
    reInitEval();
    return count;
}

// ============================================================================
// Derived tables
// ============================================================================

scorePair isle[256];
scorePair n_mob_x[16], b_mob_x[16], r_mob_x[16], q_mob_x[32];
scorePair kstab[96];
scorePair distBon[8];
scorePair pdoubledA[10], duofendedA[10], isohA[10], isooA[10], pbkwdA[10];
scorePair blockedopenA[10], pmobA[10], minorbehindA[10];
scorePair nwpA[10], rwpA[10], bwpA[10], NbwpA[10];
scorePair pthreatA[18], outpostA[18], predundantA[18];
int spb[64];
scorePair ksDef[8], ksAtt[8], ks3m[8];
scorePair pp[2][64], pp40[2][64], ppm10[2][64], cpp[2][64];
int maxPceVals[8];
bitboard wing[64];

static const int t_distBon[8] = {13, 9, 6, 4, 3, 2, 1, 0};

// Piece shapes seen from White's side: index 0 is a8, 7 is h8, 56 is a1.
#define SHAPE_ROW(a, b, c, d) a, b, c, d, d, c, b, a
static const scorePair gKnight[64] = {
    SHAPE_ROW(W2(-55, -40), W2(-3, -3), W2(-1, -1), W2(0, 0)),
    SHAPE_ROW(W2(-5, -5), W2(-1, -1), W2(2, 2), W2(3, 3)),
    SHAPE_ROW(W2(-4, -4), W2(0, 0), W2(3, 3), W2(5, 5)),
    SHAPE_ROW(W2(-4, -4), W2(0, 0), W2(3, 3), W2(5, 5)),
    SHAPE_ROW(W2(-5, -5), W2(-1, -1), W2(2, 2), W2(3, 3)),
    SHAPE_ROW(W2(-7, -7), W2(-3, -3), W2(-1, -1), W2(0, 0)),
    SHAPE_ROW(W2(-10, -10), W2(-7, -7), W2(-5, -5), W2(-4, -4)),
    SHAPE_ROW(W2(-15, -15), W2(-12, -12), W2(-10, -10), W2(-9, -9)),
};
static const scorePair gBishop[64] = {
    SHAPE_ROW(W2(-4, -1), W2(-5, -2), W2(-5, -2), W2(-4, -1)),
    SHAPE_ROW(W2(-6, -2), W2(3, 1), W2(5, 2), W2(2, 1)),
    SHAPE_ROW(W2(-7, -2), W2(4, 1), W2(6, 2), W2(5, 2)),
    SHAPE_ROW(W2(-7, -2), W2(0, 0), W2(4, 1), W2(9, 3)),
    SHAPE_ROW(W2(-6, -2), W2(1, 0), W2(5, 2), W2(10, 3)),
    SHAPE_ROW(W2(-6, -2), W2(3, 1), W2(5, 2), W2(4, 1)),
    SHAPE_ROW(W2(-5, -2), W2(2, 1), W2(2, 1), W2(-1, 0)),
    SHAPE_ROW(W2(-3, -1), W2(-6, -2), W2(-8, -3), W2(-9, -3)),
};
static const scorePair gRook[64] = {
    SHAPE_ROW(W2(-3, 0), W2(0, 0), W2(3, 0), W2(6, 0)),
    SHAPE_ROW(W2(-2, 3), W2(1, 3), W2(4, 3), W2(7, 3)),
    SHAPE_ROW(W2(-3, 2), W2(0, 2), W2(3, 2), W2(6, 2)),
    SHAPE_ROW(W2(-4, 1), W2(-1, 1), W2(2, 1), W2(5, 1)),
    SHAPE_ROW(W2(-4, 0), W2(-1, 0), W2(2, 0), W2(5, 0)),
    SHAPE_ROW(W2(-4, 0), W2(-1, 0), W2(2, 0), W2(5, 0)),
    SHAPE_ROW(W2(-4, 0), W2(-1, 0), W2(2, 0), W2(5, 0)),
    SHAPE_ROW(W2(-4, 0), W2(-1, 0), W2(2, 0), W2(5, 0)),
};
static const scorePair gQueen[64] = {
    SHAPE_ROW(W2(-6, -6), W2(-6, -6), W2(-6, -6), W2(-6, -6)),
    SHAPE_ROW(W2(-6, -6), W2(0, 0), W2(0, 0), W2(0, 0)),
    SHAPE_ROW(W2(-6, -6), W2(0, 0), W2(5, 5), W2(5, 5)),
    SHAPE_ROW(W2(-6, -6), W2(0, 0), W2(5, 5), W2(9, 9)),
    SHAPE_ROW(W2(-6, -6), W2(0, 0), W2(5, 5), W2(9, 9)),
    SHAPE_ROW(W2(-6, -6), W2(0, 0), W2(5, 5), W2(5, 5)),
    SHAPE_ROW(W2(-6, -6), W2(0, 0), W2(0, 0), W2(0, 0)),
    SHAPE_ROW(W2(-6, -6), W2(-6, -6), W2(-6, -6), W2(-6, -6)),
};
static const scorePair gKing[64] = {
    SHAPE_ROW(W2(-64, -72), W2(-58, -52), W2(-81, -40), W2(-97, -36)),
    SHAPE_ROW(W2(-57, -52), W2(-51, -32), W2(-75, -20), W2(-91, -16)),
    SHAPE_ROW(W2(-50, -40), W2(-44, -20), W2(-69, -8), W2(-86, -4)),
    SHAPE_ROW(W2(-43, -36), W2(-37, -16), W2(-63, -4), W2(-80, 0)),
    SHAPE_ROW(W2(-36, -40), W2(-30, -20), W2(-57, -8), W2(-75, -4)),
    SHAPE_ROW(W2(-29, -52), W2(-23, -32), W2(-51, -20), W2(-70, -16)),
    SHAPE_ROW(W2(-13, -72), W2(-7, -52), W2(-36, -40), W2(-56, -36)),
    SHAPE_ROW(W2(-8, -100), W2(-2, -80), W2(-32, -68), W2(-53, -64)),
};
#undef SHAPE_ROW

// Rounds half away from zero into 64 bits: huge weights only lose high bits.
static int64_t roundWide(double x) {
    return x >= 0 ? int64_t(std::trunc(x + 0.5)) : -int64_t(std::trunc(0.5 - x));
}

int diRound(double x) { return int(roundWide(x)); }

double mobCalc(int n, int a, int w) {
    const double k = mobk;
    double num = std::sqrt(n + k) - std::sqrt(k);
    double den = (std::sqrt(a + 0.5 + k) - std::sqrt(k)) - (std::sqrt(a - 0.5 + k) - std::sqrt(k));
    return std::trunc(w * (num / den));
}

// Fills a mobility table lane by lane: zero at count a, slope w at a.
static void fillMobility(scorePair *table, int size, int a, scorePair w) {
    int wm = getMidVal(w), we = getEndVal(w);
    for (int i = 0; i < size; i++)
        table[i] = W2(roundWide(mobCalc(i, a, wm) - mobCalc(a, a, wm)),
                      roundWide(mobCalc(i, a, we) - mobCalc(a, a, we)));
}

// Applies f to each lane of a pair.
template <typename F>
static scorePair laneMap(scorePair p, F f) {
    return W2(f(getMidVal(p)), f(getEndVal(p)));
}

void initWing() {
    for (int s = 0; s < 64; s++) {
        int f = s & 7;
        int lo = f == 0 ? 0 : f == 7 ? 5 : f - 1;
        bitboard files = 0;
        for (int g = lo; g < lo + 3; g++) files |= 0x0101010101010101ULL << g;
        wing[s] = files;
    }
}

void init_eval() { reInitEval(); }

void reInitEval() {
    // Step 1: pawn islands, one penalty per island beyond the first.
    for (int m = 0; m < 256; m++) {
        int runs = 0;
        for (int f = 0; f < 8; f++)
            if ((m >> f & 1) && (f == 0 || !(m >> (f - 1) & 1))) runs++;
        isle[m] = runs ? spScale(islands, runs - 1) : W2(0, 0);
    }

    // Step 2: mobility curves.
    fillMobility(n_mob_x, 16, madjN, nmob);
    fillMobility(b_mob_x, 16, madjB, bmob);
    fillMobility(r_mob_x, 16, madjR, rmob);
    fillMobility(q_mob_x, 32, madjQ, qmob);

    // Step 3: king attack, quadratic in the units and flat from 41 on.
    for (int i = 0; i < 96; i++) {
        int t = i < 3 ? 0 : i <= 41 ? (i - 2) * (i - 2) : 1521;
        kstab[i] = spScale(ksarea, t);
    }

    // Step 4: king distance to a passer's stop square.
    for (int d = 0; d < 8; d++) distBon[d] = spScale(kppdist, t_distBon[d]);

    // Step 5: small count tables.
    for (int k = 0; k < 10; k++) {
        int c = k < 9 ? k : 0;
        bool used = k < 9;
        pdoubledA[k] = spScale(pdoubled, c);
        duofendedA[k] = spScale(duofended, c);
        isohA[k] = spScale(isoh, c);
        isooA[k] = spScale(isoo, c);
        pbkwdA[k] = spScale(pbkwd, c);
        blockedopenA[k] = spScale(blockedopen, c);
        pmobA[k] = spScale(pmob, c);
        minorbehindA[k] = spScale(minorbehind, c);
        nwpA[k] = used ? spScale(nwp, k - 5) : W2(0, 0);
        rwpA[k] = used ? spScale(rwp, k - 5) : W2(0, 0);
        bwpA[k] = spScale(bwp, c);
        NbwpA[k] = spScale(bwp, -c);
    }

    // Step 6: larger count tables.
    for (int k = 0; k < 18; k++) {
        pthreatA[k] = spScale(pthreat, k);
        outpostA[k] = spScale(outpost, k);
        predundantA[k] = spScale(predundant, k);
    }

    // Step 7: side-to-move bonus, blended by the stage.
    for (int i = 0; i < 64; i++) {
        int j = i < 24 ? i : 24;
        int64_t sum = int64_t(24 - j) * getEndVal(hmb) + int64_t(j) * getMidVal(hmb);
        spb[i] = int(std::trunc(double(sum) / 24.0 + 0.5));
    }

    // Step 8: king shelter and pawn storm by the pawn's relative rank.
    static const int tDef[8] = {0, 27, 22, 10, 5, 0, 0, 0};
    static const int tAtt[8] = {6, 0, 0, 6, 13, 45, 0, 0};
    static const int t3m[8] = {18, 12, 6, 0, -6, -12, -18, -24};
    for (int r = 0; r < 8; r++) {
        ksDef[r] = spScale(ksdefm, tDef[r]);
        ksAtt[r] = spScale(ksattm, tAtt[r]);
        ks3m[r] = spScale(ksattm, t3m[r]);
    }

    // Step 9.
    memset(pst, 0, sizeof pst);

    // Step 10: passed pawns by relative rank.
    scorePair A[8] = {W2(0, 0),
                      passed,
                      passed,
                      spAdd(passed, ppinc),
                      spAdd(passed, spScale(ppinc, 3)),
                      spAdd(passed, spScale(ppinc, 6)),
                      spAdd(passed, spScale(ppinc, 10)),
                      W2(0, 0)};
    for (int s = 0; s < 64; s++) {
        int r = s >> 3;
        pp[WHITE][s] = A[r];
        pp[BLACK][s] = A[7 - r];
        for (int c = 0; c < 2; c++) {
            scorePair v = pp[c][s];
            pp40[c][s] = laneMap(v, [](int x) { return int(x * 0.4); });
            ppm10[c][s] = laneMap(v, [](int x) { return int(x * -0.1); });
            cpp[c][s] = laneMap(v, [](int x) { return int((int64_t(3) * x) / 4); });
        }
    }

    // Step 11: piece-square shapes.
    static const int F1[8] = {-12, -2, 4, 10, 10, 4, -2, -12};
    static const int F2[8] = {3, 1, -1, -3, -3, -1, 1, 3};
    static const int R[8] = {0, -1, 0, 2, 4, 6, 6, 0};
    for (int s = 0; s < 64; s++) {
        int f = s & 7, r = s >> 3;
        int mid = F1[f] + R[r] + ((f == 3 || f == 4) ? R[r] : 0);
        int end = F2[f] + R[r];
        scorePair v = W2(int64_t(getMidVal(ptabm)) * mid, int64_t(getEndVal(ptabm)) * end);
        pst[WHITE][PAWN][s] = v;
        pst[BLACK][PAWN][s ^ 56] = spNeg(v);
    }
    const scorePair *shapes[7] = {nullptr, nullptr, gKnight, gBishop, gRook, gQueen, gKing};
    const scorePair mults[7] = {0, 0, ntabm, btabm, rtabm, qtabm, ktabm};
    for (int kind = KNIGHT; kind <= KING; kind++) {
        for (int m = 0; m < 64; m++) {
            scorePair v = MUL(shapes[kind][m], mults[kind]);
            pst[WHITE][kind][m ^ 56] = v;
            pst[BLACK][kind][m] = spNeg(v);
        }
    }

    // Step 12: material.
    const scorePair values[6] = {0, pval, nval, bval, rval, qval};
    for (int kind = PAWN; kind <= QUEEN; kind++) {
        for (int s = 0; s < 64; s++) {
            pst[WHITE][kind][s] = spAdd(pst[WHITE][kind][s], values[kind]);
            pst[BLACK][kind][s] = spAdd(pst[BLACK][kind][s], spNeg(values[kind]));
        }
    }
    memset(maxPceVals, 0, sizeof maxPceVals);
    for (int kind = PAWN; kind <= QUEEN; kind++) {
        int m = getMidVal(values[kind]), e = getEndVal(values[kind]);
        maxPceVals[kind] = (m > e ? m : e) / 10;
    }

    // Step 13: no score computed with the old tables may survive.
    clearCaches();
}

// ============================================================================
// Pawn structure
// ============================================================================

constexpr bitboard FILE_A = 0x0101010101010101ULL;
constexpr bitboard RANK_1 = 0xffULL;
constexpr bitboard RANK_2 = 0xff00ULL;
constexpr bitboard RANK_7 = 0x00ff000000000000ULL;
constexpr bitboard RANK_8 = 0xff00000000000000ULL;
constexpr bitboard half[2] = {0x00000000ffffffffULL, 0xffffffff00000000ULL};

static inline bitboard northFill(bitboard b) {
    b |= b << 8;
    b |= b << 16;
    return b | (b << 32);
}
static inline bitboard southFill(bitboard b) {
    b |= b >> 8;
    b |= b >> 16;
    return b | (b >> 32);
}
// The squares beside a set, one file to each side.
static inline bitboard besides(bitboard b) {
    return ((b << 1) & NOT_A_FILE) | ((b >> 1) & NOT_H_FILE);
}

// Colour-relative pawn geometry: "ahead" is toward the side's promotion rank.
template <int S>
static inline bitboard forward(bitboard b) {
    return S == WHITE ? b << 8 : b >> 8;
}
template <int S>
static inline bitboard backward(bitboard b) {
    return S == WHITE ? b >> 8 : b << 8;
}
// Squares on or ahead of b on its file.
template <int S>
static inline bitboard fillAhead(bitboard b) {
    return S == WHITE ? northFill(b) : southFill(b);
}
// Squares on or behind b on its file.
template <int S>
static inline bitboard fillBehind(bitboard b) {
    return S == WHITE ? southFill(b) : northFill(b);
}
// Squares attacked by side S's pawns on b, toward S's promotion rank.
template <int S>
static inline bitboard pawnAttacks(bitboard b) {
    return S == WHITE ? ((b << 7) & NOT_H_FILE) | ((b << 9) & NOT_A_FILE)
                      : ((b >> 9) & NOT_H_FILE) | ((b >> 7) & NOT_A_FILE);
}
template <int S>
static inline int relRank(int sq) {
    return S == WHITE ? sq >> 3 : 7 - (sq >> 3);
}

static inline int kingDistance(int a, int b) {
    int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    if (df < 0) df = -df;
    if (dr < 0) dr = -dr;
    return df > dr ? df : dr;
}

// The 8-bit mask of the files that hold a piece of b.
static inline int fileMask(bitboard b) { return int(southFill(b) & RANK_1); }

// The evaluation is compiled twice: HW = false counts bits with the plain code, which
// every x86 runs, and HW = true with the processor's instruction, in a copy built for
// processors that have it (evalBitCount). Both give the same counts, so the same scores.
template <bool HW>
static ALWAYS_INLINE int bits(bitboard b) {
    return bitCountOf<HW>(b);
}

// Returns v, and with TR also adds it to the side's row of the term table.
template <bool TR>
static inline scorePair note(evalTrace *t, int side, int term, scorePair v) {
    if constexpr (TR) t->term[term][side] = spAdd(t->term[term][side], v);
    return v;
}

// Adds one side's pawn terms into acc; passers receives its advanced passed pawns.
template <int S, bool TR, bool HW>
static ALWAYS_INLINE void pawnSide(const position *pos, scorePair acc[2], uint8_t *passers, evalTrace *t) {
    constexpr int O = S ^ 1;
    const bitboard P = pos->bb[S][PAWN], E = pos->bb[O][PAWN];
    const bitboard ownAtt = pawnAttacks<S>(P), enemyAtt = pawnAttacks<O>(E);
    const bitboard ownFiles = northFill(southFill(P));
    const bitboard enemyFiles = northFill(southFill(E));
    scorePair a = acc[S];

    a = spAdd(a, note<TR>(t, S, ET_PDOUBLED, pdoubledA[bits<HW>(P) - bits<HW>(ownFiles & RANK_1)]));
    a = spAdd(a, note<TR>(t, S, ET_PREDUNDANT, predundantA[bits<HW>(ownAtt)]));

    const bitboard isolated = P & ~besides(ownFiles);
    a = spAdd(a, note<TR>(t, S, ET_ISOH, isohA[bits<HW>(isolated & enemyFiles)]));
    a = spAdd(a, note<TR>(t, S, ET_ISOO, isooA[bits<HW>(isolated & ~enemyFiles)]));

    const bitboard supported = P & (besides(P) | ownAtt);
    a = spAdd(a, note<TR>(t, S, ET_DUOFENDED, duofendedA[bits<HW>(supported)]));

    // No enemy pawn on or ahead of the square, no own pawn ahead of it.
    const bitboard front = ~(fillBehind<S>(E) | fillBehind<S>(backward<S>(P)));
    const bitboard frontPawns = P & front;

    // Backward: every own pawn on the neighbouring files stands strictly ahead.
    const bitboard bkwd = P & ~isolated & ~supported & ~besides(fillAhead<S>(P));
    const bitboard stops = forward<S>(bkwd);
    a = spAdd(a, note<TR>(t, S, ET_PBKWD, pbkwdA[bits<HW>(stops & ((P | E) | enemyAtt))]));
    a = spAdd(a, note<TR>(t, S, ET_BLOCKEDOPEN, blockedopenA[bits<HW>(stops & enemyAtt & front)]));

    // Passed: a front pawn with no enemy pawn ahead on a neighbouring file.
    const bitboard passedPawns = frontPawns & ~besides(fillBehind<S>(backward<S>(E)));
    scorePair kingNear[2] = {W2(0, 0), W2(0, 0)};
    int n = 0;
    for (bitboard b = passedPawns; b; b &= b - 1) {
        int sq = nextBit(b);
        if ((bitboard(1) << sq) & half[O]) passers[n++] = uint8_t(sq);
        int stop = S == WHITE ? sq + 8 : sq - 8;
        kingNear[WHITE] = spAdd(kingNear[WHITE], note<TR>(t, WHITE, ET_KPPDIST,
                                   distBon[kingDistance(nextBit(pos->bb[WHITE][KING]), stop)]));
        kingNear[BLACK] = spAdd(kingNear[BLACK], note<TR>(t, BLACK, ET_KPPDIST,
                                   distBon[kingDistance(nextBit(pos->bb[BLACK][KING]), stop)]));
        a = spAdd(a, note<TR>(t, S, ET_PASSED, pp[S][sq]));
    }

    // Candidates: supported front pawns that at most one enemy pawn can stop.
    for (bitboard b = supported & frontPawns & ~passedPawns; b; b &= b - 1) {
        int sq = nextBit(b);
        if (bits<HW>(E & pInhibitor[S][sq]) <= 1) a = spAdd(a, note<TR>(t, S, ET_CANDIDATE, cpp[S][sq]));
    }
    acc[S] = spAdd(a, kingNear[S]);
    acc[O] = spAdd(acc[O], kingNear[O]);
}

// Adds the shelter of S's own king and S's storm on the enemy king.
template <int S, bool TR>
static ALWAYS_INLINE scorePair kingPawns(const position *pos, scorePair a, evalTrace *t) {
    const bitboard P = pos->bb[S][PAWN];
    const int K = nextBit(pos->bb[S][KING]), K2 = nextBit(pos->bb[S ^ 1][KING]);
    const bitboard kFile = FILE_A << (K & 7);
    for (bitboard b = P & wing[K]; b; b &= b - 1) {
        int sq = nextBit(b);
        a = spAdd(a, note<TR>(t, S, ET_KSDEFM, ksDef[relRank<S>(sq)]));
        if ((bitboard(1) << sq) & kFile) a = spAdd(a, note<TR>(t, S, ET_KSDEFM, ksDef[relRank<S>(sq)]));
    }
    for (bitboard b = P & wing[K2]; b; b &= b - 1)
        a = spAdd(a, note<TR>(t, S, ET_KSATTM, ksAtt[relRank<S>(nextBit(b))]));

    // A king on its first rank with every square in front held by own pawns.
    const bitboard homeRank = S == WHITE ? RANK_1 : RANK_8;
    const bitboard secondRank = S == WHITE ? RANK_2 : RANK_7;
    if ((bitboard(1) << K) & homeRank) {
        bitboard inFront = kATT[K] & secondRank;
        if ((inFront & P) == inFront) a = spAdd(a, note<TR>(t, S, ET_LUFTP, luftp));
    }
    return a;
}

// Computes the pawn-structure pair into e (its passers lists and nothing else).
template <bool TR, bool HW>
static ALWAYS_INLINE scorePair pawnTerms(const position *pos, pawnEntry *e, evalTrace *t) {
    memset(e->passers, 0, sizeof e->passers);
    scorePair acc[2] = {note<TR>(t, WHITE, ET_ISLANDS, isle[fileMask(pos->bb[WHITE][PAWN])]),
                        note<TR>(t, BLACK, ET_ISLANDS, isle[fileMask(pos->bb[BLACK][PAWN])])};
    pawnSide<WHITE, TR, HW>(pos, acc, e->passers[WHITE], t);
    pawnSide<BLACK, TR, HW>(pos, acc, e->passers[BLACK], t);
    acc[WHITE] = kingPawns<WHITE, TR>(pos, acc[WHITE], t);
    acc[BLACK] = kingPawns<BLACK, TR>(pos, acc[BLACK], t);
    return spSub(acc[WHITE], acc[BLACK]);
}

template <bool HW>
static ALWAYS_INLINE scorePair pawnStructureOf(threadTables *own, const position *pos,
                                                pawnEntry **entryOut) {
    own->eprobes++;
    pawnEntry *e = &own->ph[pos->pawnKey & (PH_SIZE - 1)];
    *entryOut = e;
    if (e->key == pos->pawnKey) {
        own->ehits++;
        return e->score;
    }
    e->key = pos->pawnKey;
    e->score = pawnTerms<false, HW>(pos, e, nullptr);
    return e->score;
}

scorePair pawnStructure(threadTables *own, const position *pos, pawnEntry **entryOut) {
    return pawnStructureOf<false>(own, pos, entryOut);
}

// ============================================================================
// Position evaluation
// ============================================================================

unsigned cacheGeneration;

// Squares of each colour: 1 is the colour of a1.
static const bitboard square_color[2] = {0x55aa55aa55aa55aaULL, 0xaa55aa55aa55aa55ULL};
// Scaling by the leading side's pawn count 0..4.
static const double dc[5] = {0.4, 0.55, 0.7, 0.8, 0.9};

void clearOwnCaches(threadTables *own) {
    for (int i = 0; i < PH_SIZE; i++) own->ph[i].key = 0;
    for (int i = 0; i <= EC_MASK; i++) own->eca[i].key = 0;
}

void clearCaches() {
    ttabClear(&hashtable);
    clearOwnCaches(&mainTables);
    cacheGeneration++;
}

int getSTAGE(const position *pos) {
    int s = 0;
    for (int c = 0; c < 2; c++)
        s += bitCount(pos->bb[c][BISHOP]) + 2 * bitCount(pos->bb[c][ROOK]) + 6 * bitCount(pos->bb[c][QUEEN]);
    return s;
}

scorePair getSC(const position *pos) {
    scorePair sc = W2(0, 0);
    for (int c = 0; c < 2; c++)
        for (int kind = PAWN; kind <= KING; kind++)
            for (bitboard b = pos->bb[c][kind]; b; b &= b - 1) sc = spAdd(sc, pst[c][kind][nextBit(b)]);
    return sc;
}

namespace {
// What one side's piece loop leaves for the blend and the scaling.
struct sideTotals {
    scorePair acc;
    int pieceUnits;
};
}  // namespace

// Scores S's pieces: passers, mobility, king attack, files and pawn counts.
template <int S, bool TR, bool HW>
static ALWAYS_INLINE sideTotals pieceTerms(const position *pos, const pawnEntry *entry, evalTrace *t) {
    constexpr int O = S ^ 1;
    const bitboard occ = pos->bb[WHITE][ALL] | pos->bb[BLACK][ALL];
    const bitboard ownPawns = pos->bb[S][PAWN], enemyPawns = pos->bb[O][PAWN];
    const bitboard zone = kATT[nextBit(pos->bb[O][KING])];
    const bitboard safe = (~pawnAttacks<O>(enemyPawns) | (pos->bb[O][ALL] & ~enemyPawns)) & ~ownPawns;
    const int nPawns = bits<HW>(ownPawns);
    scorePair a = W2(0, 0);
    int attackUnits = 0, pieceUnits = 0;

    // Advanced passed pawns: a free path that survives the exchange scores more.
    const uint8_t *q = entry->passers[S];
    for (int i = 0; i < 8 && q[i]; i++) {
        int from = q[i], to = S == WHITE ? from + 8 : from - 8;
        if ((occ >> to) & 1)
            a = spAdd(a, note<TR>(t, S, ET_ADVANCED, ppm10[S][from]));
        else
            a = spAdd(a, note<TR>(t, S, ET_ADVANCED, see(pos, newMove(from, to, MT_NORMAL), 0) < 0
                                                         ? ppm10[S][from] : pp40[S][from]));
    }

    for (bitboard b = pos->bb[S][KNIGHT]; b; b &= b - 1) {
        bitboard att = nATT[nextBit(b)];
        a = spAdd(a, note<TR>(t, S, ET_NMOB, n_mob_x[bits<HW>(att & safe)]));
        if (att & zone) attackUnits += 9;
        pieceUnits += 24;
        a = spAdd(a, note<TR>(t, S, ET_NWP, nwpA[nPawns]));
    }
    for (bitboard b = pos->bb[S][BISHOP]; b; b &= b - 1) {
        int sq = nextBit(b);
        bitboard att = diagAttacks(sq, occ);
        pieceUnits += 28;
        if (att & zone) attackUnits += 4;
        a = spAdd(a, note<TR>(t, S, ET_BMOB, b_mob_x[bits<HW>(att & safe)]));
        bitboard own = square_color[(bitboard(1) << sq) & square_color[1] ? 1 : 0];
        a = spAdd(a, note<TR>(t, S, ET_BWP, NbwpA[bits<HW>(ownPawns & own)]));
        a = spAdd(a, note<TR>(t, S, ET_BWP, bwpA[bits<HW>(ownPawns & ~own)]));
    }
    int rooks = 0;
    for (bitboard b = pos->bb[S][ROOK]; b; b &= b - 1) {
        int sq = nextBit(b);
        bitboard att = orthAttacks(sq, occ);
        pieceUnits += 40;
        if (att & zone) attackUnits += 6;
        rooks++;
        a = spAdd(a, note<TR>(t, S, ET_RWP, rwpA[nPawns]));
        if (!(superF[sq] & ownPawns))
            a = spAdd(a, (superF[sq] & enemyPawns) ? note<TR>(t, S, ET_RHALF, rhalf) : note<TR>(t, S, ET_ROPEN, ropen));
        a = spAdd(a, note<TR>(t, S, ET_RMOB, r_mob_x[bits<HW>(att & safe)]));
    }
    for (bitboard b = pos->bb[S][QUEEN]; b; b &= b - 1) {
        int sq = nextBit(b);
        bitboard d = diagAttacks(sq, occ), o = orthAttacks(sq, occ);
        pieceUnits += 72;
        if ((d | o) & zone) attackUnits += 5;
        a = spAdd(a, note<TR>(t, S, ET_QMOB, q_mob_x[bits<HW>(d & safe) + bits<HW>(o & safe)]));
    }
    if (rooks >= 2) a = spAdd(a, note<TR>(t, S, ET_RPAIR, rpair));
    if (pos->bb[S][QUEEN] && rooks) a = spAdd(a, note<TR>(t, S, ET_QPAIR, qpair));
    // Many promoted pieces could push the count past the table.
    a = spAdd(a, note<TR>(t, S, ET_KSAREA, kstab[attackUnits < 95 ? attackUnits : 95]));

    // Pawn threats, outposts, blocked enemy pawns, minors behind pawns, bishop pair.
    const bitboard ownAtt = pawnAttacks<S>(ownPawns);
    a = spAdd(a, note<TR>(t, S, ET_PTHREAT, pthreatA[bits<HW>(pos->bb[O][ALL] & ownAtt)]));
    const bitboard chased = fillBehind<S>(pawnAttacks<O>(enemyPawns));
    const bitboard minors = pos->bb[S][KNIGHT] | pos->bb[S][BISHOP];
    a = spAdd(a, note<TR>(t, S, ET_OUTPOST, outpostA[bits<HW>((minors | pos->bb[S][ROOK]) & ~chased)]));
    a = spAdd(a, note<TR>(t, S, ET_PMOB, pmobA[bits<HW>(enemyPawns & forward<S>(occ))]));
    a = spAdd(a, note<TR>(t, S, ET_MINORBEHIND, minorbehindA[bits<HW>(minors & backward<S>(ownPawns))]));
    if (pos->bb[S][BISHOP] & (pos->bb[S][BISHOP] - 1)) a = spAdd(a, note<TR>(t, S, ET_BPAIR, bpair));
    return {a, pieceUnits};
}

// The evaluation through the caches of own; with TR it leaves them alone (own may be null)
// and fills the term table.
template <bool TR, bool HW>
static ALWAYS_INLINE int evaluate(threadTables *own, const position *pos, evalTrace *t) {
    // Step 1: cache.
    evalEntry *ce = nullptr;
    if constexpr (!TR) {
        ce = &own->eca[pos->key & EC_MASK];
        if (ce->key == pos->key) return ce->score;
    }

    // Step 2: pawns and kings.
    pawnEntry *entry, traced;
    scorePair P;
    if constexpr (TR)
        P = pawnTerms<true, HW>(pos, entry = &traced, t);
    else
        P = pawnStructureOf<HW>(own, pos, &entry);

    // Step 3: king and pawn against king is answered exactly.
    const bitboard pawns = pos->bb[WHITE][PAWN] | pos->bb[BLACK][PAWN];
    if (pos->stage == 0 && !(pos->bb[WHITE][KNIGHT] | pos->bb[BLACK][KNIGHT]) && pawns &&
        !(pawns & (pawns - 1))) {
        int v = kpvsk(pos);
        v = sideToMove(pos) == WHITE ? v : -v;
        if constexpr (TR) t->kpk = 1, t->score = v;
        return v;
    }

    // Steps 4 and 5: pieces of each side.
    sideTotals w = pieceTerms<WHITE, TR, HW>(pos, entry, t);
    sideTotals b = pieceTerms<BLACK, TR, HW>(pos, entry, t);

    // Step 6: the total and the stage.
    scorePair T = spAdd(spAdd(spSub(w.acc, b.acc), pos->sc), P);
    int m = getMidVal(T), n = getEndVal(T);
    int st = pos->stage < 24 ? pos->stage : 24;
    if constexpr (TR) t->total = T, t->stage = st;

    // Step 7: opposite-coloured bishops.
    double f = 1.0;
    const bitboard bishops = pos->bb[WHITE][BISHOP] | pos->bb[BLACK][BISHOP];
    if (w.pieceUnits % 8 == 4 && b.pieceUnits % 8 == 4 && (bishops & square_color[0]) &&
        (bishops & square_color[1])) {
        if (w.pieceUnits == 28 && b.pieceUnits == 28)
            f = 0.5;
        else if (pos->stage <= 13)
            f = 0.9;
    }

    // Step 8: blend, with the 32-bit wrap of the original arithmetic.
    int32_t blend = int32_t(uint32_t(m) * uint32_t(st) + uint32_t(n) * uint32_t(24 - st));
    // A factor of 1 leaves the number as it is: no trip through floating point.
    int v = f == 1.0 ? blend : int(double(blend) * f);
    if constexpr (TR) t->blend = blend, t->bishopFactor = f, t->afterBishops = v;

    // Step 9: drawish material.
    int wm = w.pieceUnits / 8, bm = b.pieceUnits / 8;
    double scale = 1.0;
    if (wm + bm == 0 && pawns) {
        v = int(int64_t(v * (scale = 1.3)));  // through 64 bits: the product may pass 2^31
    } else if (!pawns) {
        int d = wm - bm;
        v = (d >= -3 && d <= 3 && wm + bm < 13) ? int(v * (scale = 0.1)) : int(v * (scale = 0.4));
    } else {
        int k = bits<HW>(pos->bb[v >= 0 ? WHITE : BLACK][PAWN]);
        if (k < 5) v = int(v * (scale = dc[k]));
    }
    if constexpr (TR) t->materialFactor = scale, t->afterMaterial = v;

    // Step 10: back to one lane's scale.
    v = div24(v);
    if constexpr (TR) t->perStage = v, t->bonus = spb[st];

    // Steps 11 and 12: side to move, output units, cache.
    // Unsigned arithmetic wraps like the machine does, only absurd weights get there.
    v = int(sideToMove(pos) == WHITE ? uint32_t(v) + uint32_t(spb[st]) : uint32_t(spb[st]) - uint32_t(v));
    v = div10(v);
    if constexpr (TR) t->unbounded = v;
    // Extreme personality weights can reach any score: keep it clear of the mates.
    if (v > EVAL_BAND) v = EVAL_BAND;
    if (v < -EVAL_BAND) v = -EVAL_BAND;
    if constexpr (TR) {
        t->score = v;
    } else {
        ce->key = pos->key;
        ce->score = v;
    }
    return v;
}

static int evalPlain(threadTables *own, const position *pos) {
    return evaluate<false, false>(own, pos, nullptr);
}
__attribute__((target("popcnt"))) static int evalBitCount(threadTables *own, const position *pos) {
    return evaluate<false, true>(own, pos, nullptr);
}
int eval(threadTables *own, const position *pos) {
    return cpuBitCount ? evalBitCount(own, pos) : evalPlain(own, pos);
}

const char *const evalTermNames[ET_COUNT] = {
    "pval", "nval", "bval", "rval", "qval",
    "ptabm", "ntabm", "btabm", "rtabm", "qtabm", "ktabm",
    "islands", "pdoubled", "predundant", "isoh", "isoo", "duofended",
    "pbkwd", "blockedopen", "passed", "candidate", "kppdist",
    "ksdefm", "ksattm", "luftp",
    "advanced", "nmob", "nwp", "bmob", "bwp", "rmob", "rwp", "ropen", "rhalf",
    "qmob", "rpair", "qpair", "ksarea", "pthreat", "outpost", "pmob",
    "minorbehind", "bpair",
};

int evalTerms(const position *pos, evalTrace *t) {
    memset(t, 0, sizeof *t);
    // Material and piece-square values come from the board, split by kind.
    const scorePair values[6] = {0, pval, nval, bval, rval, qval};
    for (int c = 0; c < 2; c++) {
        for (int kind = PAWN; kind <= KING; kind++) {
            for (bitboard b = pos->bb[c][kind]; b; b &= b - 1) {
                scorePair own = c == WHITE ? pst[c][kind][nextBit(b)] : spNeg(pst[c][kind][nextBit(b)]);
                scorePair value = kind == KING ? W2(0, 0) : values[kind];
                if (kind != KING) note<true>(t, c, ET_PVAL + kind - PAWN, value);
                note<true>(t, c, ET_PTABM + kind - PAWN, spSub(own, value));
            }
        }
    }
    return evaluate<true, false>(nullptr, pos, t);
}
