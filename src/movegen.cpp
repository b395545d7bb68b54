#include "movegen.h"

#include <cstring>

#include "general.h"
#include "keys.h"
#include "notation.h"

// ============================================================================
// Attack tables and sliding lookups
// ============================================================================

bitboard nATT[64], kATT[64];
bitboard bet[64][64];
bitboard superD[64], superO[64], super[64], superF[64];
bitboard neDiag[64], nwDiag[64], nsOrth[64], ewOrth[64];
bitboard pInhibitor[2][64];
bitboard rnk1[2], rnk2[2], rnk3[2], rnk4[2], rnk5[2], rnk6[2], rnk7[2], rnk8[2];
attackList neMob[64][64], nwMob[64][64], nsMob[64][64], ewMob[64][64];
bitboard neBits[64][64], nwBits[64][64], nsBits[64][64], ewBits[64][64];

// Line multipliers, found by tools/findmagics.cpp: for every square and line,
// occupancies of the line mask that reach different squares get different
// indices ((occ & mask) * magic) >> 58. Those of a1 and b1 are the long-known
// values, kept even where the mask is empty (nw of a1) and any value would do.
const uint64_t neMagic[64] = {
    0x897bb6fbf7ef7ff8ULL, 0x0804118210410000ULL, 0x0218004040c00480ULL, 0x041c944081280404ULL,
    0x2060213000000420ULL, 0x2100800020204000ULL, 0x020014c013000200ULL, 0x0000000000000000ULL,
    0x0010408212848020ULL, 0x10000840a8004100ULL, 0x011100a081011000ULL, 0x0a10181618400406ULL,
    0x8000011280080000ULL, 0x2000086015a40003ULL, 0x4204820101108080ULL, 0x9000400880220088ULL,
    0xa0820812100a4084ULL, 0x0201080421082a9cULL, 0x014200010c0400a4ULL, 0x0828082400a20201ULL,
    0x3000840042a00000ULL, 0x000680004840a008ULL, 0x1548228050810a00ULL, 0x008081c000408189ULL,
    0x000c000820428400ULL, 0x110201040e900040ULL, 0x4084080204820040ULL, 0x0018042038402020ULL,
    0x1010110808405403ULL, 0x006c828280840000ULL, 0x0081072090000403ULL, 0x0005010408444000ULL,
    0x000000040560a000ULL, 0x0400008008028801ULL, 0x22c4182110020800ULL, 0x2521080112240242ULL,
    0x0048080101206206ULL, 0x0011008209020400ULL, 0x6004040880084888ULL, 0x0210c18020200014ULL,
    0x0080200010003010ULL, 0x1410010000002210ULL, 0x0425080018480080ULL, 0x000000c084800480ULL,
    0x5080110200844200ULL, 0x0050110080c00200ULL, 0x0042080060800801ULL, 0x00100100a1000000ULL,
    0x042208c0000a0014ULL, 0x2004022084000001ULL, 0x0092000010841400ULL, 0x08040000029000c8ULL,
    0x1000890820880600ULL, 0x1101100300d80020ULL, 0x0044033012048000ULL, 0x8404080604001082ULL,
    0x0000000000000000ULL, 0x0800240204040010ULL, 0x2004412200010900ULL, 0x0000120801102004ULL,
    0x022010000c240500ULL, 0x002010210e008200ULL, 0x0001882001004200ULL, 0x0040300a9a008028ULL,
};
const uint64_t nwMagic[64] = {
    0x10002040a0002024ULL, 0xeb7a6f569242f747ULL, 0x0210080800810214ULL, 0x4820020008000200ULL,
    0x0470500a01000020ULL, 0x09012c7041040108ULL, 0x00004301ac200081ULL, 0x0200240108011100ULL,
    0x0402044206508029ULL, 0x0121018000080300ULL, 0x4020050309050020ULL, 0x4008850600000812ULL,
    0x8000080404000004ULL, 0x8800021002284000ULL, 0x0800040058088400ULL, 0x0821020109809000ULL,
    0xa840401901570a04ULL, 0x9201012204002012ULL, 0x0800c41a90000004ULL, 0x0811000220000000ULL,
    0x1000812460200000ULL, 0x2000211058044201ULL, 0x9004404688082200ULL, 0x0000000025042600ULL,
    0x001050201c020210ULL, 0x031004000002100aULL, 0x0804300014100d40ULL, 0x0000624420100000ULL,
    0x2111406008205000ULL, 0x20044c4128060200ULL, 0x2040424000a70880ULL, 0x0040006901040052ULL,
    0x0003240520010003ULL, 0x4009080100004020ULL, 0x04024100c0a00000ULL, 0x04008406940c2000ULL,
    0x2000301180041001ULL, 0x00028e8020014400ULL, 0x0110882000010820ULL, 0x018420000900c422ULL,
    0x400804022080100cULL, 0x0000280309000000ULL, 0x0200820242804001ULL, 0x00000084a1200200ULL,
    0x1001000109001140ULL, 0x0000040410c00100ULL, 0x0010000082000140ULL, 0x6000000045080012ULL,
    0x0003021582480d20ULL, 0x6000209404204000ULL, 0x4040008151100620ULL, 0x0440008412824800ULL,
    0x0061202022810020ULL, 0x2043008280004402ULL, 0x2000082800002000ULL, 0x1c40820107081014ULL,
    0x0000820050040c02ULL, 0x0146002612100100ULL, 0x0001040022088401ULL, 0x6020010010922400ULL,
    0x0480000000002084ULL, 0x0000000831002180ULL, 0x020020001000011eULL, 0x0000000000000000ULL,
};
const uint64_t nsMagic[64] = {
    0x524c406011804900ULL, 0x0818400420021000ULL, 0x0624012010020880ULL, 0x0804100188122320ULL,
    0x4b02004108008400ULL, 0x0000211082040040ULL, 0x0000410020820050ULL, 0x0004403022840900ULL,
    0x04100810c0802001ULL, 0x00801012306c0800ULL, 0x8028a0100205382cULL, 0x0029288102100500ULL,
    0x0000004892040100ULL, 0x0000008409142040ULL, 0x8001054a01001120ULL, 0x2000042082908840ULL,
    0x0180000823104000ULL, 0x0060000402400c00ULL, 0x4021005028200200ULL, 0x8988000104301200ULL,
    0x4001100044108200ULL, 0x0090410408210200ULL, 0x0804562a00430080ULL, 0x4800820009110260ULL,
    0x0008500804204200ULL, 0x8004208840120200ULL, 0x0010c80001140600ULL, 0x00040500021216a0ULL,
    0x0000811826040140ULL, 0x0000412404020080ULL, 0x000010500090c18cULL, 0x00002010052b1040ULL,
    0x0006880a20194000ULL, 0x801b048202104100ULL, 0x40211a3000082000ULL, 0x0008100080210400ULL,
    0x0012080080106480ULL, 0x8004004200250080ULL, 0x00008101a0084430ULL, 0x8000294010008020ULL,
    0x0084122004004400ULL, 0x00604011228a1800ULL, 0x40040890051a1a40ULL, 0x4000d00884102100ULL,
    0x0002009104422c00ULL, 0x800460c911408020ULL, 0x8004a20041002080ULL, 0x8803cc0900800420ULL,
    0x0030820804124200ULL, 0x8004102040084200ULL, 0x00f2183004604800ULL, 0x2009010084020440ULL,
    0x0028008281004810ULL, 0x08182441004a2300ULL, 0x0000960081004200ULL, 0x240480200ad01040ULL,
    0x00044008a2108000ULL, 0x004a042011400800ULL, 0x0002205508102429ULL, 0x0000e41008020100ULL,
    0x000c080300460080ULL, 0x0000220081040040ULL, 0x1002004020881101ULL, 0x4c00428021007108ULL,
};
const uint64_t ewMagic[64] = {
    0x0204010900088200ULL, 0x0204400080201240ULL, 0x020004210001000aULL, 0x0200100000000240ULL,
    0x2200a8a004000101ULL, 0x020008c200000002ULL, 0x0c0200a40044d8b0ULL, 0x0200800082002100ULL,
    0x1002000410100011ULL, 0x1003000800004000ULL, 0x000a000000901200ULL, 0x0002002082100400ULL,
    0x0002000802090820ULL, 0x0002000401000000ULL, 0x0214002440040014ULL, 0x4202000001020200ULL,
    0x0000020000008801ULL, 0x9000020200040000ULL, 0x0000020002001044ULL, 0x0050020010004014ULL,
    0x0a08020000100009ULL, 0x0008420000081004ULL, 0x0000040044402005ULL, 0x0009020088003000ULL,
    0x1090680200200000ULL, 0x3800080200008203ULL, 0x2001090200202012ULL, 0x0110000200000012ULL,
    0x2000800200004040ULL, 0x0000040200500214ULL, 0x1050490400900200ULL, 0x0082000204000005ULL,
    0x00a0000202000000ULL, 0x02d0080402002218ULL, 0x020100008a002212ULL, 0x900200830200040cULL,
    0x0100004002010000ULL, 0x2081024002000020ULL, 0x8404000002032000ULL, 0x0000c00a02000000ULL,
    0x0100230100120000ULL, 0x1008100050010004ULL, 0x00040005100a0204ULL, 0x0002004010020004ULL,
    0x00180c1c40220005ULL, 0x12608010c1020132ULL, 0x000010a100040042ULL, 0x60c0000000020000ULL,
    0x221012000c004201ULL, 0x0300c02020488102ULL, 0x8400000210040200ULL, 0x0104001402000200ULL,
    0x1408004080890200ULL, 0x8000010040050200ULL, 0xc011008400800400ULL, 0x0000004002400201ULL,
    0x00800036d000800aULL, 0x0000820500010202ULL, 0x190080740000808aULL, 0x0100040810202002ULL,
    0x8920008200200c02ULL, 0x0010042020009842ULL, 0x20020090010000c4ULL, 0x0000024430001002ULL,
};

// Squares attacked by a pawn of colour c standing on s.
static bitboard pAtt[2][64];

// Pool of attack lists, each in an 8-byte slot (count, then up to 7 squares).
// One empty list is shared by every index that no occupancy reaches.
static int8_t listPool[4096][8];
static int poolUsed;
static const int8_t emptyList[8] = {0};

static bitboard sqBit(int f, int r) { return 1ULL << (r * 8 + f); }
static bool onBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Directions of the four lines: ne (a1-h8), nw (h1-a8), ns (file), ew (rank).
static const int lineDirs[4][2][2] = {
    {{1, 1}, {-1, -1}}, {{-1, 1}, {1, -1}}, {{0, 1}, {0, -1}}, {{1, 0}, {-1, 0}}};

// Returns the squares a slider on s reaches along one line for occupancy occ.
static bitboard lineReach(int s, int l, bitboard occ) {
    bitboard m = 0;
    for (int d = 0; d < 2; d++) {
        int df = lineDirs[l][d][0], dr = lineDirs[l][d][1];
        for (int f = (s & 7) + df, r = (s >> 3) + dr; onBoard(f, r); f += df, r += dr) {
            m |= sqBit(f, r);
            if (occ & sqBit(f, r)) break;
        }
    }
    return m;
}

static void buildLists(int l, bitboard *mask, const uint64_t *magic, attackList (*mob)[64],
                       bitboard (*bits)[64]) {
    for (int s = 0; s < 64; s++) {
        for (int i = 0; i < 64; i++) mob[s][i] = emptyList;
        // Indices that reach the same squares share one list.
        bitboard seen[64];
        const int8_t *seenList[64];
        int nSeen = 0;
        bitboard sub = 0;
        do {
            int i = int(((sub & mask[s]) * magic[s]) >> 58);
            bitboard r = lineReach(s, l, sub);
            int k = 0;
            while (k < nSeen && seen[k] != r) k++;
            if (k == nSeen) {
                int8_t *out = listPool[poolUsed++];
                out[0] = 0;
                for (bitboard b = r; b; b &= b - 1) out[++out[0]] = int8_t(nextBit(b));
                seen[nSeen] = r;
                seenList[nSeen++] = out;
            }
            mob[s][i] = seenList[k];
            sub = (sub - mask[s]) & mask[s];
        } while (sub);
        for (int i = 0; i < 64; i++) {
            bits[s][i] = 0;
            for (int k = 1; k <= mob[s][i][0]; k++) bits[s][i] |= 1ULL << mob[s][i][k];
        }
    }
}

void initAttackTables() {
    static const int knightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                          {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static const int kingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1},
                                        {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (int s = 0; s < 64; s++) {
        int f = s & 7, r = s >> 3;
        nATT[s] = kATT[s] = 0;
        for (int k = 0; k < 8; k++) {
            if (onBoard(f + knightSteps[k][0], r + knightSteps[k][1]))
                nATT[s] |= sqBit(f + knightSteps[k][0], r + knightSteps[k][1]);
            if (onBoard(f + kingSteps[k][0], r + kingSteps[k][1]))
                kATT[s] |= sqBit(f + kingSteps[k][0], r + kingSteps[k][1]);
        }
        pAtt[WHITE][s] = pAtt[BLACK][s] = 0;
        for (int df = -1; df <= 1; df += 2) {
            if (onBoard(f + df, r + 1)) pAtt[WHITE][s] |= sqBit(f + df, r + 1);
            if (onBoard(f + df, r - 1)) pAtt[BLACK][s] |= sqBit(f + df, r - 1);
        }
        neDiag[s] = lineReach(s, 0, 0);
        nwDiag[s] = lineReach(s, 1, 0);
        nsOrth[s] = lineReach(s, 2, 0);
        ewOrth[s] = lineReach(s, 3, 0);
        superD[s] = neDiag[s] | nwDiag[s] | (1ULL << s);
        superO[s] = nsOrth[s] | ewOrth[s] | (1ULL << s);
        super[s] = superD[s] | superO[s];
        superF[s] = nsOrth[s] | (1ULL << s);
        pInhibitor[WHITE][s] = pInhibitor[BLACK][s] = 0;
        for (int rr = 0; rr < 8; rr++)
            for (int df = -1; df <= 1; df += 2) {
                if (!onBoard(f + df, rr)) continue;
                if (rr > r) pInhibitor[WHITE][s] |= sqBit(f + df, rr);
                if (rr < r) pInhibitor[BLACK][s] |= sqBit(f + df, rr);
            }
    }
    for (int s = 0; s < 64; s++)
        for (int t = 0; t < 64; t++) {
            bet[s][t] = 0;
            int df = (t & 7) - (s & 7), dr = (t >> 3) - (s >> 3);
            if (s == t || (df && dr && df != dr && df != -dr)) continue;
            df = (df > 0) - (df < 0);
            dr = (dr > 0) - (dr < 0);
            for (int f = (s & 7) + df, r = (s >> 3) + dr; r * 8 + f != t; f += df, r += dr)
                bet[s][t] |= sqBit(f, r);
        }
    bitboard *rnk[8] = {rnk1, rnk2, rnk3, rnk4, rnk5, rnk6, rnk7, rnk8};
    for (int n = 0; n < 8; n++) {
        rnk[n][WHITE] = 0xffULL << (8 * n);
        rnk[n][BLACK] = 0xffULL << (8 * (7 - n));
    }
    poolUsed = 0;
    buildLists(0, neDiag, neMagic, neMob, neBits);
    buildLists(1, nwDiag, nwMagic, nwMob, nwBits);
    buildLists(2, nsOrth, nsMagic, nsMob, nsBits);
    buildLists(3, ewOrth, ewMagic, ewMob, ewBits);
}

// ============================================================================
// Attack detection, check and legality
// ============================================================================

static inline bool has(bitboard b, int s) { return (b >> s) & 1; }

bitboard getAttBoard(const position *pos, int c) {
    bitboard occ = occupied(pos), own = pos->bb[c][ALL], a, b;
    bitboard p = pos->bb[c][PAWN];
    if (c == WHITE) a = ((p << 7) & NOT_H_FILE) | ((p << 9) & NOT_A_FILE);
    else a = ((p >> 9) & NOT_H_FILE) | ((p >> 7) & NOT_A_FILE);
    for (b = pos->bb[c][KNIGHT]; b; b &= b - 1) a |= nATT[nextBit(b)] & ~own;
    for (b = pos->bb[c][BISHOP] | pos->bb[c][QUEEN]; b; b &= b - 1) a |= diagAttacks(nextBit(b), occ);
    for (b = pos->bb[c][ROOK] | pos->bb[c][QUEEN]; b; b &= b - 1) a |= orthAttacks(nextBit(b), occ);
    for (b = pos->bb[c][KING]; b; b &= b - 1) a |= kATT[nextBit(b)] & ~own;
    return a;
}

int fasterInCheck(const position *pos, int c) {
    int e = c ^ 1;
    int k = nextBit(pos->bb[c][KING]);
    if (nATT[k] & pos->bb[e][KNIGHT]) return 1;
    if (pAtt[c][k] & pos->bb[e][PAWN]) return 1;
    bitboard occ = occupied(pos), b;
    for (b = superD[k] & (pos->bb[e][BISHOP] | pos->bb[e][QUEEN]); b; b &= b - 1)
        if (!(bet[k][nextBit(b)] & occ)) return 1;
    for (b = superO[k] & (pos->bb[e][ROOK] | pos->bb[e][QUEEN]); b; b &= b - 1)
        if (!(bet[k][nextBit(b)] & occ)) return 1;
    return (kATT[k] & pos->bb[e][KING]) != 0;
}

int fastInCheck(const position *pos, int c) {
    return has(getAttBoard(pos, c ^ 1), nextBit(pos->bb[c][KING]));
}

// Castling words and the squares of each wing: rights mask, path to be empty,
// squares that must not be attacked.
static const struct {
    move word;
    bitboard rights, empty, safe;
} castles[2][2] = {
    {{12550, 0x90ULL, 0x60ULL, 0x70ULL}, {12546, 0x11ULL, 0x0eULL, 0x1cULL}},
    {{16190, 0x9000000000000000ULL, 0x6000000000000000ULL, 0x7000000000000000ULL},
     {16186, 0x1100000000000000ULL, 0x0e00000000000000ULL, 0x1c00000000000000ULL}},
};

int genCastling(const position *pos, int c, move *list) {
    // Most positions have no right left; skip the attack board then.
    if ((pos->castle & castles[c][0].rights) && (pos->castle & castles[c][1].rights)) return 0;
    bitboard occ = occupied(pos), att = 0;
    bool attDone = false;
    int n = 0;
    for (int w = 0; w < 2; w++) {
        if ((pos->castle & castles[c][w].rights) || (occ & castles[c][w].empty)) continue;
        if (!attDone) att = getAttBoard(pos, c ^ 1), attDone = true;
        if (att & castles[c][w].safe) continue;
        list[n++] = castles[c][w].word;
    }
    return n;
}

int pslegal(const position *pos, move m) {
    int s = sideToMove(pos);
    m &= 0xffff;
    if (m == 0) return 0;
    int type = mvType(m), from = mvFrom(m), to = mvTo(m);
    if (type == MT_EP) return 0;
    if (type == MT_CASTLE) {
        move l[2];
        int n = genCastling(pos, s, l);
        for (int i = 0; i < n; i++)
            if (l[i] == m) return 1;
        return 0;
    }
    if (!has(pos->bb[s][ALL], from) || has(pos->bb[s][ALL], to)) return 0;
    int p = kindOn(pos, s, from);
    int victim = kindOn(pos, s ^ 1, to);
    if (type == MT_DOUBLE && p != PAWN) return 0;
    bitboard occ = occupied(pos);
    switch (p) {
    case PAWN: {
        int s1 = s == WHITE ? from + 8 : from - 8;
        if (s1 < 0 || s1 > 63) return 0;
        if (victim) return (to >> 3) == (s1 >> 3) && ((to & 7) - (s1 & 7) == 1 || (s1 & 7) - (to & 7) == 1);
        if (has(occ, s1)) return 0;
        if (to == s1) return 1;
        if (has(rnk2[s], from) && type == MT_DOUBLE) {
            int s2 = s == WHITE ? from + 16 : from - 16;
            return !has(occ, s2) && to == s2;
        }
        return 0;
    }
    case KNIGHT: return has(nATT[from], to);
    case BISHOP: return has(superD[from], to) && !(bet[from][to] & occ);
    case ROOK: return has(superO[from], to) && !(bet[from][to] & occ);
    case QUEEN: return has(super[from], to) && !(bet[from][to] & occ);
    case KING: return has(kATT[from], to);
    }
    return 0;
}

int couldBeCheck(const position *pos, move m) {
    int s = sideToMove(pos), f = mvFrom(m), t = mvTo(m);
    int k = nextBit(pos->bb[s ^ 1][KING]);
    bitboard occ = occupied(pos);
    switch (kindOn(pos, s, f)) {
    case PAWN: return has(pAtt[s][t], k);
    case KNIGHT: return has(nATT[t], k);
    case BISHOP: return has(superD[t], k) && !(bet[t][k] & occ);
    case ROOK: return has(superO[t], k) && !(bet[t][k] & occ);
    case QUEEN: return has(super[t], k) && !(bet[t][k] & occ);
    case KING: return has(kATT[t], k);
    }
    return 0;
}

// ============================================================================
// Move generators
// ============================================================================

// Emits from -> each square of a bitboard, ascending.
static inline move *emitTargets(move *list, int from, bitboard t) {
    for (; t; t &= t - 1) *list++ = newMove(from, nextBit(t), MT_NORMAL);
    return list;
}

// A slider's moves come line by line, ne before nw and ns before ew, each line's
// targets in ascending order. The bitboard of a line holds the squares of its list,
// so scanning it gives the same moves in the same order, and the targets are picked
// out in one step instead of square by square: few of a line's squares are captures.
static inline move *emitDiag(move *list, int from, bitboard occ, bitboard targets) {
    list = emitTargets(list, from, neBits[from][neIndex(from, occ)] & targets);
    return emitTargets(list, from, nwBits[from][nwIndex(from, occ)] & targets);
}

static inline move *emitOrth(move *list, int from, bitboard occ, bitboard targets) {
    list = emitTargets(list, from, nsBits[from][nsIndex(from, occ)] & targets);
    return emitTargets(list, from, ewBits[from][ewIndex(from, occ)] & targets);
}

static constexpr bitboard LAST_RANKS = 0xff000000000000ffULL;

// Pawn captures of colour c: towards the a-file first, then the h-file side,
// each by ascending destination; queen only, or all four promotions.
static move *pawnCaptures(const position *pos, int c, move *list, bool allPromos) {
    bitboard p = pos->bb[c][PAWN], targets = pos->bb[c ^ 1][ALL] | pos->epBits;
    bitboard side[2];
    int delta[2];
    if (c == WHITE) {
        side[0] = (p << 7) & NOT_H_FILE & targets, delta[0] = 7;
        side[1] = (p << 9) & NOT_A_FILE & targets, delta[1] = 9;
    } else {
        side[0] = (p >> 9) & NOT_H_FILE & targets, delta[0] = -9;
        side[1] = (p >> 7) & NOT_A_FILE & targets, delta[1] = -7;
    }
    for (int d = 0; d < 2; d++)
        for (bitboard b = side[d]; b; b &= b - 1) {
            int to = nextBit(b), from = to - delta[d];
            bitboard tb = 1ULL << to;
            if (tb & pos->epBits) *list++ = newMove(from, to, MT_EP);
            else if (tb & LAST_RANKS) {
                *list++ = newMove(from, to, MT_PROMO_Q);
                if (allPromos) {
                    *list++ = newMove(from, to, MT_PROMO_N);
                    *list++ = newMove(from, to, MT_PROMO_R);
                    *list++ = newMove(from, to, MT_PROMO_B);
                }
            } else *list++ = newMove(from, to, MT_NORMAL);
        }
    return list;
}

static inline bitboard forward(int c, bitboard b) { return c == WHITE ? b << 8 : b >> 8; }
static inline int fwd(int c) { return c == WHITE ? 8 : -8; }

// Step promotions of colour c by ascending destination; queen only or all four.
static move *stepPromos(const position *pos, int c, move *list, bool allPromos) {
    bitboard empty = ~occupied(pos);
    bitboard t = forward(c, pos->bb[c][PAWN] & rnk7[c]) & empty;
    for (; t; t &= t - 1) {
        int to = nextBit(t), from = to - fwd(c);
        *list++ = newMove(from, to, MT_PROMO_Q);
        if (allPromos) {
            *list++ = newMove(from, to, MT_PROMO_N);
            *list++ = newMove(from, to, MT_PROMO_R);
            *list++ = newMove(from, to, MT_PROMO_B);
        }
    }
    return list;
}

int genPawnCaptures(const position *pos, int c, move *list) {
    return int(pawnCaptures(pos, c, list, true) - list);
}

int genPromo(const position *pos, int c, move *list) {
    return int(stepPromos(pos, c, list, true) - list);
}

int genPawn1(const position *pos, int c, move *list) {
    move *start = list;
    bitboard t = forward(c, pos->bb[c][PAWN] & ~rnk7[c]) & ~occupied(pos);
    for (; t; t &= t - 1) {
        int to = nextBit(t);
        *list++ = newMove(to - fwd(c), to, MT_NORMAL);
    }
    return int(list - start);
}

int genPawn2(const position *pos, int c, move *list) {
    move *start = list;
    bitboard empty = ~occupied(pos);
    bitboard t = forward(c, forward(c, pos->bb[c][PAWN] & rnk2[c]) & empty) & empty;
    for (; t; t &= t - 1) {
        int to = nextBit(t);
        *list++ = newMove(to - 2 * fwd(c), to, MT_DOUBLE);
    }
    return int(list - start);
}

static inline int genLeapers(const bitboard *att, bitboard pieces, bitboard targets, move *list) {
    move *start = list;
    for (; pieces; pieces &= pieces - 1) {
        int from = nextBit(pieces);
        list = emitTargets(list, from, att[from] & targets);
    }
    return int(list - start);
}

static inline int genSliders(bitboard pieces, bitboard occ, bitboard targets, bool diag,
                             bool orth, move *list) {
    move *start = list;
    for (; pieces; pieces &= pieces - 1) {
        int from = nextBit(pieces);
        if (diag) list = emitDiag(list, from, occ, targets);
        if (orth) list = emitOrth(list, from, occ, targets);
    }
    return int(list - start);
}

int genKnights(const position *pos, int c, move *list) {
    return genLeapers(nATT, pos->bb[c][KNIGHT], ~pos->bb[c][ALL], list);
}
int genKings(const position *pos, int c, move *list) {
    return genLeapers(kATT, pos->bb[c][KING], ~pos->bb[c][ALL], list);
}
int genBishops(const position *pos, int c, move *list) {
    return genSliders(pos->bb[c][BISHOP], occupied(pos), ~pos->bb[c][ALL], true, false, list);
}
int genRooks(const position *pos, int c, move *list) {
    return genSliders(pos->bb[c][ROOK], occupied(pos), ~pos->bb[c][ALL], false, true, list);
}
int genQueens(const position *pos, int c, move *list) {
    return genSliders(pos->bb[c][QUEEN], occupied(pos), ~pos->bb[c][ALL], true, true, list);
}
int genKnightsNc(const position *pos, int c, move *list) {
    return genLeapers(nATT, pos->bb[c][KNIGHT], ~occupied(pos), list);
}
int genKingsNc(const position *pos, int c, move *list) {
    return genLeapers(kATT, pos->bb[c][KING], ~occupied(pos), list);
}
int genBishopsNc(const position *pos, int c, move *list) {
    return genSliders(pos->bb[c][BISHOP], occupied(pos), ~occupied(pos), true, false, list);
}
int genRooksNc(const position *pos, int c, move *list) {
    return genSliders(pos->bb[c][ROOK], occupied(pos), ~occupied(pos), false, true, list);
}
int genQueensNc(const position *pos, int c, move *list) {
    return genSliders(pos->bb[c][QUEEN], occupied(pos), ~occupied(pos), true, true, list);
}

int genCaps(const position *pos, move *list) {
    int c = sideToMove(pos);
    bitboard enemy = pos->bb[c ^ 1][ALL], occ = occupied(pos);
    move *l = pawnCaptures(pos, c, list, false);
    l = stepPromos(pos, c, l, false);
    l += genLeapers(nATT, pos->bb[c][KNIGHT], enemy, l);
    l += genSliders(pos->bb[c][BISHOP] | pos->bb[c][QUEEN], occ, enemy, true, false, l);
    l += genSliders(pos->bb[c][ROOK] | pos->bb[c][QUEEN], occ, enemy, false, true, l);
    l += genLeapers(kATT, pos->bb[c][KING], enemy, l);
    return int(l - list);
}

int genCapsChecks(const position *pos, move *list) {
    int c = sideToMove(pos);
    bitboard own = pos->bb[c][ALL], enemy = pos->bb[c ^ 1][ALL], occ = own | enemy;
    bitboard empty = ~occ;
    int k = nextBit(pos->bb[c ^ 1][KING]);
    bitboard D = superD[k], O = superO[k];
    bitboard alignedO = (pos->bb[c][QUEEN] | pos->bb[c][ROOK]) & O;
    bitboard alignedD = (pos->bb[c][QUEEN] | pos->bb[c][BISHOP]) & D;
    bitboard aligned = alignedO | alignedD;
    bitboard pawns = pos->bb[c][PAWN];
    move *l = pawnCaptures(pos, c, list, false);

    // Pawn steps onto the squares from which a pawn attacks the king.
    bitboard checkSq = pAtt[c ^ 1][k] & empty;
    for (bitboard b = forward(c ^ 1, checkSq) & pawns; b; b &= b - 1) {
        int from = nextBit(b);
        *l++ = newMove(from, from + fwd(c), MT_NORMAL);
    }
    if (has(rnk5[c], k)) {
        bitboard mid = forward(c ^ 1, checkSq) & empty;
        for (bitboard b = forward(c ^ 1, mid) & pawns; b; b &= b - 1) {
            int from = nextBit(b);
            *l++ = newMove(from, from + 2 * fwd(c), MT_DOUBLE);
        }
    }
    // Pawn steps off a line through the king may uncover a check.
    if (aligned) {
        bitboard cand = pawns & ~rnk7[c] & (D | O) & forward(c ^ 1, empty);
        for (bitboard b = cand; b; b &= b - 1) {
            int from = nextBit(b);
            *l++ = newMove(from, from + fwd(c), MT_NORMAL);
        }
        bitboard dbl = cand & rnk2[c] & forward(c ^ 1, forward(c ^ 1, empty));
        for (bitboard b = dbl; b; b &= b - 1) {
            int from = nextBit(b);
            *l++ = newMove(from, from + 2 * fwd(c), MT_DOUBLE);
        }
    }
    l = stepPromos(pos, c, l, false);
    for (bitboard b = pos->bb[c][KNIGHT]; b; b &= b - 1) {
        int from = nextBit(b);
        bitboard t = (aligned && has(D | O, from)) ? ~own : (enemy | (nATT[k] & ~own));
        l = emitTargets(l, from, nATT[from] & t);
    }
    for (bitboard b = pos->bb[c][QUEEN]; b; b &= b - 1) {
        int from = nextBit(b);
        bitboard t = ~own & (enemy | D | O);
        l = emitDiag(l, from, occ, t);
        l = emitOrth(l, from, occ, t);
    }
    for (bitboard b = pos->bb[c][BISHOP]; b; b &= b - 1) {
        int from = nextBit(b);
        bitboard t = (alignedO && has(O, from)) ? ~own : ~own & (enemy | D);
        l = emitDiag(l, from, occ, t);
    }
    for (bitboard b = pos->bb[c][ROOK]; b; b &= b - 1) {
        int from = nextBit(b);
        bitboard t = (alignedD && has(D, from)) ? ~own : ~own & (enemy | O);
        l = emitOrth(l, from, occ, t);
    }
    for (bitboard b = pos->bb[c][KING]; b; b &= b - 1) {
        int from = nextBit(b);
        bitboard t = (aligned && has(0x7e7e7e7e7e7e00ULL, from)) ? ~own : enemy;
        l = emitTargets(l, from, kATT[from] & t);
    }
    return int(l - list);
}

int genCapturesOf(const position *pos, move *list, int sq) {
    int c = sideToMove(pos);
    bitboard occ = occupied(pos), b;
    move *l = list;
    int type = has(LAST_RANKS, sq) ? MT_PROMO_Q : MT_NORMAL;
    for (b = pAtt[c ^ 1][sq] & pos->bb[c][PAWN]; b; b &= b - 1) *l++ = newMove(nextBit(b), sq, type);
    for (b = nATT[sq] & pos->bb[c][KNIGHT]; b; b &= b - 1) *l++ = newMove(nextBit(b), sq, MT_NORMAL);
    for (b = kATT[sq] & pos->bb[c][KING]; b; b &= b - 1) *l++ = newMove(nextBit(b), sq, MT_NORMAL);
    for (b = superD[sq] & (pos->bb[c][BISHOP] | pos->bb[c][QUEEN]); b; b &= b - 1) {
        int from = nextBit(b);
        if (!(bet[from][sq] & occ)) *l++ = newMove(from, sq, MT_NORMAL);
    }
    for (b = superO[sq] & (pos->bb[c][ROOK] | pos->bb[c][QUEEN]); b; b &= b - 1) {
        int from = nextBit(b);
        if (!(bet[from][sq] & occ)) *l++ = newMove(from, sq, MT_NORMAL);
    }
    return int(l - list);
}

int genMovesToMask(const position *pos, move *list, bitboard mask) {
    int c = sideToMove(pos);
    bitboard occ = occupied(pos), b;
    move *l = list;
    for (b = forward(c ^ 1, mask) & pos->bb[c][PAWN]; b; b &= b - 1) {
        int from = nextBit(b), to = from + fwd(c);
        *l++ = newMove(from, to, has(LAST_RANKS, to) ? MT_PROMO_Q : MT_NORMAL);
    }
    bitboard mid = forward(c ^ 1, mask & rnk4[c]) & ~occ;
    for (b = forward(c ^ 1, mid) & pos->bb[c][PAWN]; b; b &= b - 1) {
        int from = nextBit(b);
        *l++ = newMove(from, from + 2 * fwd(c), MT_DOUBLE);
    }
    for (b = pos->bb[c][KNIGHT]; b; b &= b - 1) {
        int from = nextBit(b);
        l = emitTargets(l, from, nATT[from] & mask);
    }
    for (b = pos->bb[c][BISHOP] | pos->bb[c][QUEEN]; b; b &= b - 1) {
        int from = nextBit(b);
        for (bitboard t = mask & superD[from]; t; t &= t - 1)
            if (!(bet[nextBit(t)][from] & occ)) *l++ = newMove(from, nextBit(t), MT_NORMAL);
    }
    for (b = pos->bb[c][ROOK] | pos->bb[c][QUEEN]; b; b &= b - 1) {
        int from = nextBit(b);
        for (bitboard t = mask & superO[from]; t; t &= t - 1)
            if (!(bet[nextBit(t)][from] & occ)) *l++ = newMove(from, nextBit(t), MT_NORMAL);
    }
    return int(l - list);
}

int genEP(const position *pos, move *list) {
    if (!pos->epBits) return 0;
    int c = sideToMove(pos), e = nextBit(pos->epBits);
    move *l = list;
    for (bitboard b = pAtt[c ^ 1][e] & pos->bb[c][PAWN]; b; b &= b - 1)
        *l++ = newMove(nextBit(b), e, MT_EP);
    return int(l - list);
}

int genOut(const position *pos, move *list) {
    int c = sideToMove(pos), e = c ^ 1;
    int k = nextBit(pos->bb[c][KING]);
    bitboard occ = occupied(pos);
    move *l = emitTargets(list, k, kATT[k] & ~pos->bb[c][ALL]);
    // The checking knight is found on the board: a position set up from a
    // FEN has no last move that points at it.
    bitboard kn = nATT[k] & pos->bb[e][KNIGHT];
    if (kn) return int(l + genCapturesOf(pos, l, nextBit(kn)) - list);
    bitboard pw = pAtt[c][k] & pos->bb[e][PAWN];
    if (pw) {
        l += genCapturesOf(pos, l, nextBit(pw));
        return int(l + genEP(pos, l) - list);
    }
    for (int pass = 0; pass < 2; pass++) {
        bitboard b = pass == 0 ? superD[k] & (pos->bb[e][BISHOP] | pos->bb[e][QUEEN])
                               : superO[k] & (pos->bb[e][ROOK] | pos->bb[e][QUEEN]);
        for (; b; b &= b - 1) {
            int s = nextBit(b);
            if (bet[s][k] & occ) continue;
            l += genCapturesOf(pos, l, s);
            l += genMovesToMask(pos, l, bet[s][k]);
            // An en-passant capture can land between the checker and the king.
            if (pos->epBits & bet[s][k]) l += genEP(pos, l);
        }
    }
    return int(l - list);
}

int genAll(const position *pos, move *list) {
    int c = sideToMove(pos);
    move *l = stepPromos(pos, c, list, true);
    l += genCastling(pos, c, l);
    l = pawnCaptures(pos, c, l, true);
    l += genPawn1(pos, c, l);
    l += genKnights(pos, c, l);
    l += genBishops(pos, c, l);
    l += genRooks(pos, c, l);
    l += genQueens(pos, c, l);
    l += genKings(pos, c, l);
    l += genPawn2(pos, c, l);
    return int(l - list);
}

// ============================================================================
// Make move and perft
// ============================================================================

uint64_t nodecount;
scorePair pst[2][8][64];

// Material stage weight by kind: bishop 1, rook 2, queen 6.
static const int stageWeight[8] = {0, 0, 0, 1, 2, 6, 0, 0};
// Kind of the new piece by promotion type (4 queen, 5 knight, 6 rook, 7 bishop).
static const int promoKind[8] = {0, 0, 0, 0, QUEEN, KNIGHT, ROOK, BISHOP};

static inline uint64_t zobAt(int c, int k, int s) { return zob[c * 512 + k * 64 + s]; }
static inline uint64_t pzobAt(int c, int k, int s) { return pzob[c * 512 + k * 64 + s]; }

int make(const position *parent, position *child, move m) {
    std::memcpy(child, parent, sizeof(position));
    child->prev = parent;
    child->lastMove = m;
    child->moved = 0;
    child->captured = 0;
    nodecount++;
    if (child->epBits) {
        child->key ^= zob[512 + nextBit(child->epBits)];
        child->epBits = 0;
    }
    child->key ^= zob[0] ^ zob[1];
    if (m == 0) {
        child->ctm++;
        child->inCheck = 0;
        return 1;
    }

    int s = parent->ctm & 1, e = s ^ 1;
    int from = (m >> 6) & 63, to = m & 63, type = m >> 12;
    bitboard F = 1ULL << from, T = 1ULL << to;
    const int p = kindOn(parent, s, from);
    if (p == 0) {
        char text[8];
        alg(m, text);
        logger("\n ILLEGAL MOVE IN SEARCH\n  move in question: %s", text);
        displayBoard(parent);
        // Nothing is moved: the child stays a sound position with the other side to move.
        child->moved = NOPIECE;
        child->ctm++;
        return 1;
    }
    child->moved = p;

    child->key ^= zobAt(s, p, to) ^ zobAt(s, p, from);
    child->pawnKey ^= pzobAt(s, p, to) ^ pzobAt(s, p, from);
    child->sc = spSub(spAdd(child->sc, pst[s][p][to]), pst[s][p][from]);
    child->bb[s][p] ^= F | T;
    child->bb[s][ALL] ^= F | T;
    child->key ^= castleTerm(child->castle);
    child->castle |= F | T;

    if (type == MT_CASTLE) {
        child->ctm++;
        int r1 = (to & 0x3c) | ((to & 4) ? 3 : 0), r2 = (from + to) >> 1;
        bitboard R = (1ULL << r1) | (1ULL << r2);
        child->key ^= zobAt(s, ROOK, r2) ^ zobAt(s, ROOK, r1);
        child->sc = spSub(spAdd(child->sc, pst[s][ROOK][r2]), pst[s][ROOK][r1]);
        child->bb[s][ROOK] ^= R;
        child->bb[s][ALL] ^= R;
        child->castle |= R;
        child->key ^= castleTerm(child->castle);
        return 1;
    }
    child->key ^= castleTerm(child->castle);

    if (type == MT_EP) {
        child->ctm++;
        int c = (from & 0x38) | (to & 7);
        bitboard C = 1ULL << c;
        child->key ^= zobAt(e, PAWN, c);
        child->pawnKey ^= pzobAt(e, PAWN, c);
        child->sc = spSub(child->sc, pst[e][PAWN][c]);
        child->bb[e][PAWN] ^= C;
        child->bb[e][ALL] ^= C;
        return 1;
    }
    if (type == MT_DOUBLE) {
        bitboard beside = ((T << 1) & NOT_A_FILE) | ((T >> 1) & NOT_H_FILE);
        if (beside & parent->bb[e][PAWN]) {
            int ep = (from + to) >> 1;
            child->epBits = 1ULL << ep;
            child->key ^= zob[512 + ep];
        }
        child->ctm++;
        return 1;
    }
    // A word with bit 15 set (never made by the generators) is no promotion: it
    // must not index past the table.
    if (type >= MT_PROMO_Q && type <= MT_PROMO_B) {
        int q = promoKind[type];
        child->sc = spSub(child->sc, pst[s][PAWN][to]);
        child->key ^= zobAt(s, PAWN, to) ^ zobAt(s, q, to);
        child->pawnKey ^= pzobAt(s, PAWN, to);
        child->bb[s][PAWN] ^= T;
        child->bb[s][q] |= T;
        child->sc = spAdd(child->sc, pst[s][q][to]);
        child->stage += stageWeight[q];
    }

    if (parent->bb[e][ALL] & T) {
        const int v = kindOn(parent, e, to);
        if (v == KING) logger("ERROR: king capture here\n");
        if (v == 0) {
            // A square in the all-pieces board with no piece on it: just clear it.
            child->bb[e][ALL] ^= T;
            child->ctm++;
            return 1;
        }
        child->stage -= stageWeight[v];
        child->captured = v;
        child->key ^= zobAt(e, v, to);
        child->pawnKey ^= pzobAt(e, v, to);
        child->sc = spSub(child->sc, pst[e][v][to]);
        child->bb[e][v] ^= T;
        child->bb[e][ALL] ^= T;
    }
    child->ctm++;
    return 1;
}

uint64_t keyAfter(const position *pos, move m) {
    uint64_t k = pos->key ^ zob[0] ^ zob[1];
    if (pos->epBits) k ^= zob[512 + nextBit(pos->epBits)];
    if (m == 0) return k;
    const int s = pos->ctm & 1, e = s ^ 1;
    const int from = mvFrom(m), to = mvTo(m), type = mvType(m);
    const int p = kindOn(pos, s, from);
    const bitboard F = 1ULL << from, T = 1ULL << to;
    bitboard castle = pos->castle | F | T;
    k ^= zobAt(s, p, from) ^ zobAt(s, p, to);
    if (type == MT_CASTLE) {
        const int r1 = (to & 0x3c) | ((to & 4) ? 3 : 0), r2 = (from + to) >> 1;
        k ^= zobAt(s, ROOK, r1) ^ zobAt(s, ROOK, r2);
        castle |= (1ULL << r1) | (1ULL << r2);
    } else if (type == MT_EP) {
        k ^= zobAt(e, PAWN, (from & 0x38) | (to & 7));
    } else if (type == MT_DOUBLE) {
        if ((((T << 1) & NOT_A_FILE) | ((T >> 1) & NOT_H_FILE)) & pos->bb[e][PAWN])
            k ^= zob[512 + ((from + to) >> 1)];
    } else {
        if (type >= MT_PROMO_Q) k ^= zobAt(s, PAWN, to) ^ zobAt(s, promoKind[type], to);
        if (const int v = kindOn(pos, e, to)) k ^= zobAt(e, v, to);
    }
    return k ^ castleTerm(pos->castle) ^ castleTerm(castle);
}

// Returns 1 if square sq is attacked by colour e with occupancy occ.
static inline bool attackedWith(const position *pos, int sq, int e, bitboard occ) {
    return (nATT[sq] & pos->bb[e][KNIGHT]) || (pAtt[e ^ 1][sq] & pos->bb[e][PAWN]) ||
           (kATT[sq] & pos->bb[e][KING]) ||
           (diagAttacks(sq, occ) & (pos->bb[e][BISHOP] | pos->bb[e][QUEEN])) ||
           (orthAttacks(sq, occ) & (pos->bb[e][ROOK] | pos->bb[e][QUEEN]));
}

// Perft is compiled twice, like the evaluation: HW = true counts bits with the
// processor's instruction, in a copy built for processors that have one (perftBitCount).

// Counts the moves of genAll that a position in check keeps legal, by making each.
static uint64_t countLegalInCheck(const position *pos) {
    move list[MAX_GEN_ALL];
    int n = genAll(pos, list), s = sideToMove(pos);
    position child;
    uint64_t count = 0;
    for (int i = 0; i < n; i++) {
        make(pos, &child, list[i]);
        count += !fasterInCheck(&child, s);
    }
    return count;
}

// Counts pawn moves onto the target squares, each onto the last rank as its four promotions.
template <bool HW>
static ALWAYS_INLINE int pawnMoveCount(bitboard targets) {
    return bitCountOf<HW>(targets & ~LAST_RANKS) + 4 * bitCountOf<HW>(targets & LAST_RANKS);
}

// Counts the legal moves among genAll's (promotions four times) without generating
// them: outside check a move is legal unless it is a king move onto an attacked square,
// a pinned piece leaving the line of its pin or an en-passant capture that uncovers the
// king, so the targets of the other pieces are simply counted.
template <bool HW>
static ALWAYS_INLINE uint64_t countLegal(const position *pos) {
    const int s = sideToMove(pos), e = s ^ 1;
    if (fasterInCheck(pos, s)) return countLegalInCheck(pos);
    const int k = nextBit(pos->bb[s][KING]);
    const bitboard own = pos->bb[s][ALL], enemy = pos->bb[e][ALL], occ = own | enemy;
    const bitboard empty = ~occ, notOwn = ~own;
    // A pinned piece may move only between its king and its pinner, or onto the pinner.
    bitboard pinned = 0, line[64];
    bitboard snipers = (superD[k] & (pos->bb[e][BISHOP] | pos->bb[e][QUEEN])) |
                       (superO[k] & (pos->bb[e][ROOK] | pos->bb[e][QUEEN]));
    for (; snipers; snipers &= snipers - 1) {
        const int sn = nextBit(snipers);
        const bitboard b = bet[k][sn] & occ;
        if (b && !(b & (b - 1)) && (b & own)) {
            pinned |= b;
            line[nextBit(b)] = bet[k][sn] | (1ULL << sn);
        }
    }
    uint64_t count = 0;
    bitboard b;
    // A knight never moves along a line, so a pinned one has no move.
    for (b = pos->bb[s][KNIGHT] & ~pinned; b; b &= b - 1)
        count += bitCountOf<HW>(nATT[nextBit(b)] & notOwn);
    for (b = pos->bb[s][BISHOP] | pos->bb[s][QUEEN]; b; b &= b - 1) {
        const int from = nextBit(b);
        bitboard t = diagAttacks(from, occ) & notOwn;
        if (has(pinned, from)) t &= line[from];
        count += bitCountOf<HW>(t);
    }
    for (b = pos->bb[s][ROOK] | pos->bb[s][QUEEN]; b; b &= b - 1) {
        const int from = nextBit(b);
        bitboard t = orthAttacks(from, occ) & notOwn;
        if (has(pinned, from)) t &= line[from];
        count += bitCountOf<HW>(t);
    }
    const bitboard occNoKing = occ ^ (1ULL << k);
    for (b = kATT[k] & notOwn; b; b &= b - 1) count += !attackedWith(pos, nextBit(b), e, occNoKing);
    move castling[2];
    count += genCastling(pos, s, castling);

    // Pawns that are free to move, all at once: steps, double steps, captures.
    const bitboard pawns = pos->bb[s][PAWN], free = pawns & ~pinned;
    const bitboard one = forward(s, free) & empty;
    const bitboard two = forward(s, forward(s, free & rnk2[s]) & empty) & empty;
    const bitboard capsA = s == WHITE ? (free << 7) & NOT_H_FILE : (free >> 9) & NOT_H_FILE;
    const bitboard capsH = s == WHITE ? (free << 9) & NOT_A_FILE : (free >> 7) & NOT_A_FILE;
    count += pawnMoveCount<HW>(one) + bitCountOf<HW>(two);
    count += pawnMoveCount<HW>(capsA & enemy) + pawnMoveCount<HW>(capsH & enemy);
    // Pinned pawns one by one, kept on their line.
    for (b = pawns & pinned; b; b &= b - 1) {
        const int from = nextBit(b);
        const bitboard F = 1ULL << from;
        bitboard t = forward(s, F) & empty;
        t |= forward(s, t & forward(s, rnk2[s])) & empty;
        t |= pAtt[s][from] & enemy;
        t &= line[from];
        count += pawnMoveCount<HW>(t);
    }
    // En passant can uncover the king along the rank: made and tested.
    if (pos->epBits) {
        const int ep = nextBit(pos->epBits);
        position child;
        for (b = pAtt[e][ep] & pawns; b; b &= b - 1) {
            make(pos, &child, newMove(nextBit(b), ep, MT_EP));
            count += !fasterInCheck(&child, s);
        }
    }
    return count;
}

template <bool HW>
static ALWAYS_INLINE uint64_t perftStep(const position *pos, int depth,
                                     uint64_t (*deeper)(const position *, int)) {
    if (depth <= 0) return 1;
    if (depth == 1) return countLegal<HW>(pos);
    move list[MAX_GEN_ALL];
    int n = genAll(pos, list), s = sideToMove(pos);
    uint64_t total = 0;
    position child;
    for (int i = 0; i < n; i++) {
        make(pos, &child, list[i]);
        if (fasterInCheck(&child, s)) continue;
        total += deeper(&child, depth - 1);
    }
    return total;
}

static uint64_t perftPlain(const position *pos, int depth) {
    return perftStep<false>(pos, depth, perftPlain);
}
__attribute__((target("popcnt"))) static uint64_t perftBitCount(const position *pos, int depth) {
    return perftStep<true>(pos, depth, perftBitCount);
}

uint64_t perft(const position *pos, int depth) {
    return cpuBitCount ? perftBitCount(pos, depth) : perftPlain(pos, depth);
}



// ============================================================================
// Static exchange evaluation and threat tests
// ============================================================================

// Values of the piece captured by the first move and of the piece making it, by
// kind (0 none, 1 pawn .. 6 king, 7 none); every later recapturer is valued by
// exchRecapture, where a queen counts 10.
static const int exchValSee[8] = {0, 1, 3, 3, 5, 9, 999, 0};
static const int exchValSSee[8] = {0, 2, 6, 6, 9, 17, 999, 0};
static const int exchRecapture[8] = {0, 1, 3, 3, 5, 10, 999, 0};

// Squares from which a pawn of colour c attacks sq.
static inline bitboard exchPawnAttackers(int c, int sq) {
    bitboard b = bitboard(1) << sq;
    return c == WHITE ? ((b >> 7) & NOT_A_FILE) | ((b >> 9) & NOT_H_FILE)
                      : ((b << 9) & NOT_A_FILE) | ((b << 7) & NOT_H_FILE);
}

static inline bitboard exchAttackers(const position *pos, int c, int to) {
    const bitboard *b = pos->bb[c];
    return (nATT[to] & b[KNIGHT]) | (superD[to] & b[BISHOP]) | (superO[to] & b[ROOK]) |
           (super[to] & b[QUEEN]) | (kATT[to] & b[KING]) | (exchPawnAttackers(c, to) & b[PAWN]);
}

// The exchange on the destination of m, with the first two pieces valued by v.
// Attackers are gathered along whole lines, and a slider's path is checked only
// when it is the one about to capture: within a kind only the lowest square is
// looked at, and if that one is blocked the kind sits out this turn.
static int exchange(const position *pos, move m, int x, const int *v) {
    const int s = (pos->ctm & 1) ^ x, o = s ^ 1;
    const int from = mvFrom(m), to = mvTo(m);
    const bitboard ends = (bitboard(1) << from) | (bitboard(1) << to);
    int gain[40];
    gain[0] = from == to ? 0 : v[kindOn(pos, o, to)];
    bitboard att[2];
    att[o] = exchAttackers(pos, o, to) & ~ends;
    if (!att[o]) return gain[0];   // nothing takes back: the usual case
    att[s] = exchAttackers(pos, s, to) & ~ends;
    int onTo = v[kindOn(pos, s, from)];
    bitboard occ = occupied(pos) & ~ends;
    int d = 0;
    for (int side = o;; side ^= 1) {
        const bitboard a = att[side];
        if (!a) break;
        const bitboard *b = pos->bb[side];
        int sq = -1, kind = 0;
        bitboard p;
        if ((p = a & b[PAWN])) {
            sq = nextBit(p), kind = PAWN;
        } else if ((p = a & b[KNIGHT])) {
            sq = nextBit(p), kind = KNIGHT;
        } else {
            for (int k = BISHOP; k <= QUEEN; k++) {
                if ((p = a & b[k])) {
                    int q = nextBit(p);
                    if (!(bet[q][to] & occ)) {
                        sq = q, kind = k;
                        break;
                    }
                }
            }
            if (sq < 0 && (p = a & b[KING])) sq = nextBit(p), kind = KING;
            if (sq < 0) break;
        }
        d++;
        gain[d] = onTo - gain[d - 1];
        onTo = exchRecapture[kind];
        att[side] &= ~(bitboard(1) << sq);
        occ &= ~(bitboard(1) << sq);
    }
    // Either side may decline to recapture; the first move always stands.
    for (; d > 0; d--)
        if (-gain[d] < gain[d - 1]) gain[d - 1] = -gain[d];
    return gain[0];
}

int see(const position *pos, move m, int x) { return exchange(pos, m, x, exchValSee); }

int sSee(const position *pos, move m, int x) { return exchange(pos, m, x, exchValSSee); }

int threatExists(const position *pos) {
    const int s = pos->ctm & 1, o = s ^ 1;
    if (pos->bb[o][PAWN] & rnk7[o]) return 15;
    // Most valuable kinds first; a loss already found that a cheaper kind cannot
    // exceed ends the scan.
    static const int kinds[5] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
    static const int enough[5] = {-4, -3, -2, -1, 0};
    // The exchange on a square counts attackers along whole lines, so a piece that no
    // enemy piece reaches that way loses nothing: only the others are looked at. The
    // lines are symmetric, so they are collected from the enemy's side once.
    const bitboard *e = pos->bb[o];
    bitboard reached = (o == WHITE ? ((e[PAWN] << 7) & NOT_H_FILE) | ((e[PAWN] << 9) & NOT_A_FILE)
                          : ((e[PAWN] >> 9) & NOT_H_FILE) | ((e[PAWN] >> 7) & NOT_A_FILE));
    for (bitboard b = e[KING]; b; b &= b - 1) reached |= kATT[nextBit(b)];
    for (bitboard b = e[KNIGHT]; b; b &= b - 1) reached |= nATT[nextBit(b)];
    for (bitboard b = e[BISHOP] | e[QUEEN]; b; b &= b - 1) reached |= superD[nextBit(b)];
    for (bitboard b = e[ROOK] | e[QUEEN]; b; b &= b - 1) reached |= superO[nextBit(b)];
    int worst = 0;
    for (int i = 0; i < 5; i++) {
        for (bitboard b = pos->bb[s][kinds[i]] & reached; b; b &= b - 1) {
            int q = nextBit(b);
            int v = sSee(pos, q | q << 6, 0);
            if (v < worst) worst = v;
        }
        if (worst < enough[i]) break;
    }
    return -worst;
}

// Returns 1 when the side that just moved wins material by taking the piece on one of
// the targets from t, scanning targets in ascending order and skipping blocked lines.
static int exchWinsOne(const position *pos, int t, bitboard targets, bool lines) {
    const bitboard occ = occupied(pos);
    for (; targets; targets &= targets - 1) {
        int q = nextBit(targets);
        if (lines && (bet[t][q] & occ)) continue;
        if (see(pos, move(t << 6 | q), 1) > 0) return 1;
    }
    return 0;
}

// Returns 1 when one of the targets can be reached from t along a clear line.
static int exchUnblocked(const position *pos, int t, bitboard targets) {
    const bitboard occ = occupied(pos);
    for (; targets; targets &= targets - 1)
        if (!(bet[t][nextBit(targets)] & occ)) return 1;
    return 0;
}

int attackMv(const position *pos) {
    const move l = pos->lastMove;
    if (l == 0 || pos->ctm == 0) return 0;
    const int dd = pos->ctm & 1, mm = dd ^ 1;
    const int t = mvTo(l);
    const bitboard *e = pos->bb[dd];
    switch (kindOn(pos, mm, t)) {
    case PAWN: {
        bitboard b = bitboard(1) << t;
        bitboard hits = mm == WHITE ? ((b << 7) & NOT_H_FILE) | ((b << 9) & NOT_A_FILE)
                                    : ((b >> 9) & NOT_H_FILE) | ((b >> 7) & NOT_A_FILE);
        return (hits & e[0] & ~e[PAWN]) ? 2 : 0;
    }
    case KNIGHT:
        if (nATT[t] & (e[QUEEN] | e[ROOK])) return 2;
        return exchWinsOne(pos, t, nATT[t] & (e[BISHOP] | e[PAWN]), false);
    case BISHOP:
        if (exchUnblocked(pos, t, superD[t] & (e[QUEEN] | e[ROOK]))) return 2;
        return exchWinsOne(pos, t, superD[t] & (e[KNIGHT] | e[PAWN]), true);
    case ROOK:
        if (exchUnblocked(pos, t, superO[t] & e[QUEEN])) return 2;
        return exchWinsOne(pos, t, superO[t] & (e[KNIGHT] | e[PAWN] | e[BISHOP]), true);
    case QUEEN:
        return exchWinsOne(pos, t, super[t] & e[0] & ~e[QUEEN], true);
    default:
        return 0;
    }
}



// ============================================================================
// Staged move picker
// ============================================================================

// The stages of each mode (one row per pickMode, in its order), run left to right.
int32_t mvStageTable[4][10] = {
    {ST_HASH, ST_CAPS, ST_KILLER1, ST_KILLER2, ST_QUIET, ST_DEFERRED, ST_END},
    {ST_HASH, ST_CAPS_CHECKS, ST_END},
    {ST_HASH, ST_CAPS, ST_END},
    {ST_EVASIONS, ST_DEFERRED, ST_END},
};

// Ordering keys, larger first.
constexpr int KEY_HASH = 30000;
constexpr int KEY_PROMO = 29998;
constexpr int KEY_EP = 14;
constexpr int KEY_EVADE_KILLER1 = 2;
constexpr int KEY_EVADE_KILLER2 = 1;
constexpr int HISTORY_SCALE = 2048;

uint64_t his_s[2][8][64], his_f[2][8][64];

void initGenContext(const position *pos, genContext *ctx, int mode, move hashMove, move killer1,
                    move killer2) {
    ctx->pos = pos;
    ctx->mode = mode;
    ctx->hashMove = hashMove;
    ctx->killer1 = killer1;
    ctx->killer2 = killer2;
    ctx->stageIdx = 0;
    ctx->stageCode = 0;
    ctx->end = 0;
    ctx->next = 0;
    ctx->badCount = 0;
    ctx->triedCount = 0;
}

// Most valuable victim first, then least valuable attacker.
static inline int pickCaptureKey(const position *pos, move m) {
    const int s = pos->ctm & 1;
    return 2 * (8 * kindOn(pos, s ^ 1, mvTo(m)) - kindOn(pos, s, mvFrom(m)));
}

// Stable insertion sort by descending key (the entry's upper half, signed).
static void pickSort(int32_t *list, int n) {
    for (int i = 1; i < n; i++) {
        int32_t e = list[i];
        int key = e >> 16;
        int j = i - 1;
        for (; j >= 0 && (list[j] >> 16) < key; j--) list[j + 1] = list[j];
        list[j + 1] = e;
    }
}

// A move that arrives from outside the generators (table or killer slot) and is
// about to be played here. Beyond pslegal, a pawn move must promote exactly when
// it reaches the last rank: a killer from a sibling that was a piece move onto the
// last rank can match a pawn standing on the same square here, and making it as a
// plain move would leave a pawn on the last rank.
static int pickStoredMoveFits(const position *pos, move m) {
    if (!pslegal(pos, m)) return 0;
    const int s = pos->ctm & 1;
    const bool pawn = (pos->bb[s][PAWN] >> mvFrom(m)) & 1;
    const bool lastRank = ((bitboard(1) << mvTo(m)) & 0xff000000000000ffULL) != 0;
    return (pawn && lastRank) == mvIsPromo(m);
}

static inline bool pickTried(const genContext *ctx, int e) {
    for (int i = 0; i < ctx->triedCount; i++)
        if (ctx->tried[i] == e) return true;
    return false;
}

// Keys every capture of the first n entries: hash move, promotions, en passant, victim and attacker.
static void pickKeyCaptures(genContext *ctx, int n) {
    const position *pos = ctx->pos;
    for (int i = 0; i < n; i++) {
        move m = ctx->list[i];
        int key;
        if (m == ctx->hashMove) key = KEY_HASH;
        else if (mvType(m) >= MT_PROMO_Q) key = KEY_PROMO;
        else if (mvType(m) == MT_EP) key = KEY_EP;
        else key = pickCaptureKey(pos, m);
        ctx->list[i] = m | key << 16;
    }
}

// Keys a list that mixes captures with quiet moves (evasions, captures and checks).
static void pickKeyMixed(genContext *ctx, int n, bool killers) {
    const position *pos = ctx->pos;
    const bitboard enemy = pos->bb[(pos->ctm & 1) ^ 1][0];
    for (int i = 0; i < n; i++) {
        move m = ctx->list[i];
        int key = 0;
        if (mvType(m) == MT_EP) key = KEY_EP;
        else if (m == ctx->hashMove) key = KEY_HASH;
        else if (mvType(m) >= MT_PROMO_Q) key = KEY_PROMO;
        else if ((enemy >> mvTo(m)) & 1) key = pickCaptureKey(pos, m);
        else if (killers && m == ctx->killer1) key = KEY_EVADE_KILLER1;
        else if (killers && m == ctx->killer2) key = KEY_EVADE_KILLER2;
        ctx->list[i] = m | key << 16;
    }
}

// Keys the moves from index `from` to n, all made by pieces of one kind.
static inline void pickKeyHistory(move *l, int from, int n, int s, int kind) {
    const uint64_t *hs = his_s[s][kind], *hf = his_f[s][kind];
    for (int i = from; i < n; i++) {
        int to = mvTo(l[i]);
        l[i] |= int(hs[to] * HISTORY_SCALE / (hs[to] + hf[to] + 1)) << 16;
    }
}

// Builds the quiet moves, keyed by how often each (piece, destination) has cut off.
// Each generator moves one kind of piece, so the kind is known without a lookup.
static int pickQuiets(genContext *ctx) {
    const position *pos = ctx->pos;
    const int s = pos->ctm & 1;
    move *l = ctx->list;
    int n = genCastling(pos, s, l), m;
    pickKeyHistory(l, 0, n, s, KING);
    m = n, n += genPawn1(pos, s, l + n);
    pickKeyHistory(l, m, n, s, PAWN);
    m = n, n += genKnightsNc(pos, s, l + n);
    pickKeyHistory(l, m, n, s, KNIGHT);
    m = n, n += genBishopsNc(pos, s, l + n);
    pickKeyHistory(l, m, n, s, BISHOP);
    m = n, n += genRooksNc(pos, s, l + n);
    pickKeyHistory(l, m, n, s, ROOK);
    m = n, n += genQueensNc(pos, s, l + n);
    pickKeyHistory(l, m, n, s, QUEEN);
    m = n, n += genKingsNc(pos, s, l + n);
    pickKeyHistory(l, m, n, s, KING);
    m = n, n += genPawn2(pos, s, l + n);
    pickKeyHistory(l, m, n, s, PAWN);
    if (n > 1) pickSort(l, n);
    return n;
}

// Whether a capture, check or evasion loses material by exchange. Taking a piece
// worth at least the taker can never come out negative (the opponent may only
// improve on it by declining to recapture), so the exchange is skipped then.
static inline bool pickLoses(const position *pos, move m) {
    const int s = pos->ctm & 1;
    const bitboard to = bitboard(1) << mvTo(m);
    if (pos->bb[s ^ 1][0] & to) {
        int victim = exchValSee[kindOn(pos, s ^ 1, mvTo(m))];
        if (victim >= exchValSee[kindOn(pos, s, mvFrom(m))]) return false;
    }
    return see(pos, m, 0) < 0;
}

// Offers a hash move or killer once: recorded as tried whether or not it fits here.
// Returns the move, or 0 to go on.
static move pickStored(genContext *ctx, int32_t *slot) {
    move m = *slot;
    if (m == 0) return 0;
    if (mvType(m) == MT_EP) {
        // En passant only ever comes from the generators.
        *slot = 0;
        return 0;
    }
    // Killers are compared with nothing: one that takes something here, and that the
    // capture stage has already handed out, comes out a second time.
    ctx->tried[ctx->triedCount++] = m;
    return pickStoredMoveFits(ctx->pos, m) ? m : 0;
}

move nextMove(genContext *ctx) {
    for (;;) {
        if (ctx->next < ctx->end) {
            const int code = ctx->stageCode;
            if (code == ST_DEFERRED) {
                move e = ctx->bad[ctx->next++];
                if (!pickTried(ctx, e)) return e;
                continue;
            }
            move e = ctx->list[ctx->next++] & 0xffff;
            if (pickTried(ctx, e)) continue;
            // A capture or check that loses material waits for the deferred stage.
            if (code != ST_QUIET && mvType(e) <= MT_DOUBLE && pickLoses(ctx->pos, e)) {
                ctx->bad[ctx->badCount++] = e;
                continue;
            }
            return e;
        }
        ctx->stageCode = mvStageTable[ctx->mode][ctx->stageIdx++];
        ctx->next = ctx->end = 0;
        move m;
        switch (ctx->stageCode) {
        case ST_HASH:
            if ((m = pickStored(ctx, &ctx->hashMove))) return m;
            break;
        case ST_KILLER1:
            if ((m = pickStored(ctx, &ctx->killer1))) return m;
            break;
        case ST_KILLER2:
            if ((m = pickStored(ctx, &ctx->killer2))) return m;
            break;
        case ST_CAPS:
            ctx->end = genCaps(ctx->pos, ctx->list);
            ctx->badCount = 0;
            pickKeyCaptures(ctx, ctx->end);
            pickSort(ctx->list, ctx->end);
            break;
        case ST_QUIET:
            ctx->end = pickQuiets(ctx);
            break;
        case ST_EVASIONS:
            ctx->end = genOut(ctx->pos, ctx->list);
            ctx->badCount = 0;
            pickKeyMixed(ctx, ctx->end, true);
            pickSort(ctx->list, ctx->end);
            break;
        case ST_CAPS_CHECKS:
            ctx->end = genCapsChecks(ctx->pos, ctx->list);
            ctx->badCount = 0;
            pickKeyMixed(ctx, ctx->end, false);
            pickSort(ctx->list, ctx->end);
            break;
        case ST_DEFERRED:
            ctx->end = ctx->badCount;
            break;
        case ST_END:
            // Stay on the end stage, so a finished context keeps answering 0.
            ctx->stageIdx--;
            return 0;
        default:
            break;
        }
    }
}
