#include "makemove.h"

#include <cstring>

#include "attacks.h"
#include "check.h"
#include "general.h"
#include "keys.h"
#include "movegen.h"
#include "notation.h"

static inline bool has(bitboard b, int s) { return (b >> s) & 1; }

scorePair pst[2][8][64];

// Material stage weight by kind: bishop 1, rook 2, queen 6.
static const int stageWeight[8] = {0, 0, 0, 1, 2, 6, 0, 0};
// Kind of the new piece by promotion type (4 queen, 5 knight, 6 rook, 7 bishop).
static const int promoKind[8] = {0, 0, 0, 0, QUEEN, KNIGHT, ROOK, BISHOP};

static inline uint64_t zobAt(int c, int k, int s) { return zob[c * 512 + k * 64 + s]; }
static inline uint64_t pzobAt(int c, int k, int s) { return pzob[c * 512 + k * 64 + s]; }

// Chess960 castling, the king on from taking its own rook on to: both leave their
// squares and land on theirs, which may be the squares either of them left.
static int makeCastle960(const position *parent, position *child, int from, int to) {
    const int s = parent->ctm & 1;
    int kt, rt;
    castlingSquares960(from, to, &kt, &rt);
    const bitboard F = 1ULL << from, T = 1ULL << to, KT = 1ULL << kt, RT = 1ULL << rt;
    child->key ^= zobAt(s, KING, from) ^ zobAt(s, KING, kt) ^ zobAt(s, ROOK, to) ^ zobAt(s, ROOK, rt);
    child->pawnKey ^= pzobAt(s, KING, from) ^ pzobAt(s, KING, kt);
    child->sc = spSub(spAdd(child->sc, pst[s][KING][kt]), pst[s][KING][from]);
    child->sc = spSub(spAdd(child->sc, pst[s][ROOK][rt]), pst[s][ROOK][to]);
    child->bb[s][KING] = (child->bb[s][KING] & ~F) | KT;
    child->bb[s][ROOK] = (child->bb[s][ROOK] & ~T) | RT;
    child->bb[s][ALL] = (child->bb[s][ALL] & ~(F | T)) | KT | RT;
    child->key ^= castleTerm960(child->castle, parent->bb[WHITE][KING], parent->bb[BLACK][KING]);
    child->castle |= F | T | KT | RT;
    child->key ^= castleTerm960(child->castle, child->bb[WHITE][KING], child->bb[BLACK][KING]);
    child->ctm++;
    return 1;
}

// make without the count: perft counts its leaves itself.
static int makeBoard(const position *parent, position *child, move m) {
    std::memcpy(child, parent, sizeof(position));
    child->prev = parent;
    child->lastMove = m;
    child->moved = 0;
    child->captured = 0;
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
    if (chess960 && type == MT_CASTLE) return makeCastle960(parent, child, from, to);

    child->key ^= zobAt(s, p, to) ^ zobAt(s, p, from);
    child->pawnKey ^= pzobAt(s, p, to) ^ pzobAt(s, p, from);
    child->sc = spSub(spAdd(child->sc, pst[s][p][to]), pst[s][p][from]);
    child->bb[s][p] ^= F | T;
    child->bb[s][ALL] ^= F | T;
    if (chess960) {
        // The term changes only when a square that holds a right is left or taken.
        if ((F | T) & ~child->castle & 0xff000000000000ffULL) {
            child->key ^= castleTerm960(child->castle, parent->bb[WHITE][KING], parent->bb[BLACK][KING]);
            child->castle |= F | T;
            child->key ^= castleTerm960(child->castle, child->bb[WHITE][KING], child->bb[BLACK][KING]);
        }
        child->castle |= F | T;
    } else {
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
    }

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

int make(threadTables *own, const position *parent, position *child, move m) {
    own->nodecount++;
    return makeBoard(parent, child, m);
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
    if (type == MT_CASTLE && chess960) {
        int kt, rt;
        castlingSquares960(from, to, &kt, &rt);
        k ^= zobAt(s, KING, from) ^ zobAt(s, KING, kt) ^ zobAt(s, ROOK, to) ^ zobAt(s, ROOK, rt);
    } else {
        k ^= zobAt(s, p, from) ^ zobAt(s, p, to);
    }
    if (type == MT_CASTLE && !chess960) {
        const int r1 = (to & 0x3c) | ((to & 4) ? 3 : 0), r2 = (from + to) >> 1;
        k ^= zobAt(s, ROOK, r1) ^ zobAt(s, ROOK, r2);
        castle |= (1ULL << r1) | (1ULL << r2);
    } else if (type == MT_EP) {
        k ^= zobAt(e, PAWN, (from & 0x38) | (to & 7));
    } else if (type == MT_DOUBLE) {
        if ((((T << 1) & NOT_A_FILE) | ((T >> 1) & NOT_H_FILE)) & pos->bb[e][PAWN])
            k ^= zob[512 + ((from + to) >> 1)];
    } else if (type != MT_CASTLE) {
        if (type >= MT_PROMO_Q) k ^= zobAt(s, PAWN, to) ^ zobAt(s, promoKind[type], to);
        if (const int v = kindOn(pos, e, to)) k ^= zobAt(e, v, to);
    }
    if (chess960) {
        // A king that moves, castling included, keeps no right: where it lands does not count.
        bitboard kings[2] = {pos->bb[WHITE][KING], pos->bb[BLACK][KING]};
        if (p == KING) kings[s] = 0;
        return k ^ castleTerm960(pos->castle, pos->bb[WHITE][KING], pos->bb[BLACK][KING]) ^
               castleTerm960(castle, kings[WHITE], kings[BLACK]);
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
        makeBoard(pos, &child, list[i]);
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
            makeBoard(pos, &child, newMove(nextBit(b), ep, MT_EP));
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
        makeBoard(pos, &child, list[i]);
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
