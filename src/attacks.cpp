/*
 * Fills the lookup tables that attacks.h exposes, once, before move generation can use them. Step
 * and line tables come first, by walking file and rank coordinates; the empty-board lines then
 * serve as masks for the sliding lookups. For these, each subset of a line's mask is hashed with
 * the square's multiplier to a 6-bit index, and the reach for that subset is stored there twice,
 * as a square list and as a bitboard. The index functions in attacks.h must compute the same hash
 * from the same masks, or lookups land on the wrong entry.
 */
#include "attacks.h"

#include "general.h"

// Squares are numbered rank * 8 + file throughout: a1 is 0, h1 is 7, a8 is 56.
bitboard nATT[64], kATT[64];
// Squares strictly between two squares on a common line, both ends left out. Empty for adjacent
// squares as well as unaligned ones, so an empty entry doesn't tell the two cases apart.
bitboard bet[64][64];
// Unlike the line masks below, these contain the square itself.
bitboard superD[64], superO[64], super[64], superF[64];
// Whole lines through a square, edge squares included, without the square itself. A slider is part
// of the occupancy it is looked up with, so its own bit in the mask would change the index.
bitboard neDiag[64], nwDiag[64], nsOrth[64], ewOrth[64];
// Squares on the neighbouring files that lie ahead of the square, seen from the colour's side. For
// WHITE on e4 these are d5 to d8 and f5 to f8.
bitboard pInhibitor[2][64];
// Ranks counted from each colour's own side: rnk2[BLACK] is the seventh rank of the board.
bitboard rnk1[2], rnk2[2], rnk3[2], rnk4[2], rnk5[2], rnk6[2], rnk7[2], rnk8[2];
bitboard pAtt[2][64];
// Indexed by square, then by hashed occupancy. The entries point into listPool or at emptyList, so
// nobody frees them.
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

// Pool of attack lists, each in an 8-byte slot (count, then up to 7 squares).
// One empty list is shared by every index that no occupancy reaches.
static int8_t listPool[4096][8];
// Next free slot of the pool, running on across the four builds. They take 1712 slots: 560 each
// for files and ranks, 296 for each diagonal direction.
static int poolUsed;
static const int8_t emptyList[8] = {0};

// The 64-bit constant matters: an int could not be shifted up to square 63. Callers check the
// coordinates first.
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
        // The walk starts one step away, so s itself is never in the result.
        for (int f = (s & 7) + df, r = (s >> 3) + dr; onBoard(f, r); f += df, r += dr) {
            m |= sqBit(f, r);
            // The test comes after the square is added, which keeps the first blocker in the
            // reach. From a1 along the rank with d1 occupied, the result is b1, c1 and d1, or
            // 0x0e.
            if (occ & sqBit(f, r)) break;
        }
    }
    return m;
}

// Fills both tables of line l. The masks must be complete before the call, and l must name the
// direction the mask was built from.
static void buildLists(int l, bitboard *mask, const uint64_t *magic, attackList (*mob)[64],
                       bitboard (*bits)[64]) {
    for (int s = 0; s < 64; s++) {
        // Indices no subset hits still need a readable list, since the loop at the end reads the
        // count of all 64.
        for (int i = 0; i < 64; i++) mob[s][i] = emptyList;
        // Indices that reach the same squares share one list.
        bitboard seen[64];
        // Runs parallel to seen. A line has at most 12 different reaches (3 squares on one side
        // times 4 on the other), so 64 places suffice.
        const int8_t *seenList[64];
        int nSeen = 0;
        bitboard sub = 0;
        do {
            // A mask can have 7 squares, hence 128 subsets for 64 indices. Sharing is harmless
            // when the reach is equal, as it is when only an edge square's occupancy differs.
            int i = int(((sub & mask[s]) * magic[s]) >> 58);
            bitboard r = lineReach(s, l, sub);
            int k = 0;
            while (k < nSeen && seen[k] != r) k++;
            if (k == nSeen) {
                int8_t *out = listPool[poolUsed++];
                out[0] = 0;
                // The count in out[0] doubles as the write position. Reach 0x0e becomes 3, 1, 2,
                // 3. A line reaches at most 7 squares, which with the count just fills the slot.
                for (bitboard b = r; b; b &= b - 1) out[++out[0]] = int8_t(nextBit(b));
                seen[nSeen] = r;
                seenList[nSeen++] = out;
            }
            // A later subset overwrites an earlier one with the same index, which relies on the
            // multipliers never merging different reaches.
            mob[s][i] = seenList[k];
            // Steps to the next subset of the mask: the borrow runs through the bits outside it.
            // For mask 1010 the order is 0000, 0010, 1000, 1010, then 0000 again. As zero is both
            // the first subset and the end, the test has to come last; an empty mask gets one
            // pass.
            sub = (sub - mask[s]) & mask[s];
        } while (sub);
        // Derived from the lists, so the two forms of an entry agree.
        for (int i = 0; i < 64; i++) {
            bits[s][i] = 0;
            for (int k = 1; k <= mob[s][i][0]; k++) bits[s][i] |= 1ULL << mob[s][i][k];
        }
    }
}

// Must run before any lookup. Calling it again rebuilds the same contents, because accumulated
// entries and the pool counter are reset.
void initAttackTables() {
    static const int knightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                          {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static const int kingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1},
                                        {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (int s = 0; s < 64; s++) {
        int f = s & 7, r = s >> 3;
        nATT[s] = kATT[s] = 0;
        for (int k = 0; k < 8; k++) {
            // Checking file and rank apart stops steps from wrapping round the board: from h1, the
            // step {1, 2} would otherwise give square 24, which is a4.
            if (onBoard(f + knightSteps[k][0], r + knightSteps[k][1]))
                nATT[s] |= sqBit(f + knightSteps[k][0], r + knightSteps[k][1]);
            if (onBoard(f + kingSteps[k][0], r + kingSteps[k][1]))
                kATT[s] |= sqBit(f + kingSteps[k][0], r + kingSteps[k][1]);
        }
        pAtt[WHITE][s] = pAtt[BLACK][s] = 0;
        for (int df = -1; df <= 1; df += 2) {
            // A pawn on an edge file gets one square, and one on the last rank ahead of it gets
            // none.
            if (onBoard(f + df, r + 1)) pAtt[WHITE][s] |= sqBit(f + df, r + 1);
            if (onBoard(f + df, r - 1)) pAtt[BLACK][s] |= sqBit(f + df, r - 1);
        }
        // With no occupancy the reach is the whole line. The second argument is the row of
        // lineDirs and has to match the number given to buildLists below.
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
            // Only equal files, equal ranks or equal distances in both pass. The walk below stops
            // on meeting t exactly, so an unaligned pair would send it off the board.
            if (s == t || (df && dr && df != dr && df != -dr)) continue;
            // Reduces the distance to a single step: a1 to d4 is 3, 3 and becomes 1, 1, so the
            // walk collects b2 and c3.
            df = (df > 0) - (df < 0);
            dr = (dr > 0) - (dr < 0);
            for (int f = (s & 7) + df, r = (s >> 3) + dr; r * 8 + f != t; f += df, r += dr)
                bet[s][t] |= sqBit(f, r);
        }
    bitboard *rnk[8] = {rnk1, rnk2, rnk3, rnk4, rnk5, rnk6, rnk7, rnk8};
    for (int n = 0; n < 8; n++) {
        rnk[n][WHITE] = 0xffULL << (8 * n);
        // Mirrors the rank: for n = 1 the shift is 48, where WHITE has 8.
        rnk[n][BLACK] = 0xffULL << (8 * (7 - n));
    }
    // Rewinds the pool before the four builds, which then share it without a reset in between.
    poolUsed = 0;
    buildLists(0, neDiag, neMagic, neMob, neBits);
    buildLists(1, nwDiag, nwMagic, nwMob, nwBits);
    buildLists(2, nsOrth, nsMagic, nsMob, nsBits);
    buildLists(3, ewOrth, ewMagic, ewMob, ewBits);
}
