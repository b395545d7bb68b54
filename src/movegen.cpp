/*
 * Writes pseudo-legal moves into a list the caller supplies: each piece moves by its own rules,
 * but apart from castling nothing tests whether the mover's king ends up attacked. Pawn moves come
 * from shifting whole bitboards, the other pieces from attack and line tables masked by a set of
 * targets, so the same emitters serve captures, quiet moves or both. The static helpers return an
 * advanced list pointer or a count and the public generators a count, which lets callers chain
 * them on one list. No generator tests how much room is left, so the caller must provide enough.
 */
#include "movegen.h"

#include "attacks.h"
#include "check.h"
#include "general.h"

static inline bool has(bitboard b, int s) { return (b >> s) & 1; }

// Castling words and the squares of each wing: rights mask, path to be empty,
// squares that must not be attacked.
static const struct {
    move word;
    // A set bit in pos->castle means the right is gone, so a wing is open only if none of its
    // rights bits is set. On the queen side the two path sets differ: b1 must be empty (0x0e is b1
    // to d1) but may be attacked (0x1c is c1 to e1).
    bitboard rights, empty, safe;
} castles[2][2] = {
    {{12550, 0x90ULL, 0x60ULL, 0x70ULL}, {12546, 0x11ULL, 0x0eULL, 0x1cULL}},
    {{16190, 0x9000000000000000ULL, 0x6000000000000000ULL, 0x7000000000000000ULL},
     {16186, 0x1100000000000000ULL, 0x0e00000000000000ULL, 0x1c00000000000000ULL}},
};

// The squares from a to b, both included, on one rank.
static inline bitboard rankSpan(int a, int b) {
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    // For e1 to g1 (4 and 6) this is 128 - 16 = 0x70. With hi = 63 the first shift drops its bit
    // and gives 0, and the unsigned subtraction wraps to the bits from lo up to 63, as wanted.
    return (2ULL << hi) - (1ULL << lo);
}

// Chess960: the king and a rook that keeps its right, on any files of the first rank,
// castle as castlingSquares960 says, written as the king taking its own rook. Every
// square either crosses or lands on is empty but for the two of them; none the king
// stands on, crosses or lands on is attacked, counting the attacks along the rank that
// the rook's leaving opens onto the king's target.
static int genCastling960(const position *pos, int c, move *list) {
    const bitboard rank = c == WHITE ? 0xffULL : 0xff00000000000000ULL, K = pos->bb[c][KING];
    // The king's own bit in pos->castle stands for both wings: once it is set, no rook's right
    // counts.
    if (!(K & rank) || (pos->castle & K)) return 0;
    const bitboard rooks = ~pos->castle & rank & pos->bb[c][ROOK] & ~K;
    if (!rooks) return 0;
    const int k = nextBit(K);
    const bitboard occ = occupied(pos), sliders = pos->bb[c ^ 1][ROOK] | pos->bb[c ^ 1][QUEEN];
    bitboard att = 0;
    bool attDone = false;
    int n = 0;
    // King side first; a wing holds one right, its outermost rook if more were left.
    for (int w = 0; w < 2; w++) {
        const bitboard wing = w == 0 ? rooks & ~((2ULL << k) - 1) : rooks & ((1ULL << k) - 1);
        if (!wing) continue;
        // The outermost rook is the highest square on the king side and the lowest on the queen
        // side.
        const int r = w == 0 ? 63 - __builtin_clzll(wing) : nextBit(wing);
        int kt, rt;
        castlingSquares960(k, r, &kt, &rt);
        // King and rook are taken off the board first, because either may start on a square the
        // other crosses or lands on.
        const bitboard others = occ ^ K ^ (1ULL << r);
        if ((rankSpan(k, kt) | rankSpan(r, rt)) & others) continue;
        if (!attDone) att = getAttBoard(pos, c ^ 1), attDone = true;
        if (att & rankSpan(k, kt)) continue;
        // The attack board was built with the rook still in place. With king c1, rook b1 and an
        // enemy rook a1, c1 looks unattacked, but once the rook stands on d1 the line from a1 is
        // open, so the target is tested again with the final occupancy.
        if (orthAttacks(kt, others | 1ULL << rt) & sliders) continue;
        // The destination is a square held by an own piece, which code handling MT_CASTLE has to
        // expect.
        list[n++] = newMove(k, r, MT_CASTLE);
    }
    return n;
}

int genCastling(const position *pos, int c, move *list) {
    if (chess960) return genCastling960(pos, c, list);
    // Most positions have no right left; skip the attack board then.
    if ((pos->castle & castles[c][0].rights) && (pos->castle & castles[c][1].rights)) return 0;
    bitboard occ = occupied(pos), att = 0;
    bool attDone = false;
    int n = 0;
    for (int w = 0; w < 2; w++) {
        if ((pos->castle & castles[c][w].rights) || (occ & castles[c][w].empty)) continue;
        // The attack board is built at most once, and only when some wing still has its right and
        // a clear path.
        if (!attDone) att = getAttBoard(pos, c ^ 1), attDone = true;
        if (att & castles[c][w].safe) continue;
        list[n++] = castles[c][w].word;
    }
    return n;
}

// Tests a single move against the board instead of generating and searching, except for castling.
// It does not look at whether the own king is left in check, nor whether a pawn reaching the last
// rank carries a promotion type; pickStoredMoveFits adds that second test.
int pslegal(const position *pos, move m) {
    int s = sideToMove(pos);
    // List entries carry an ordering key in their upper half, so only the low 16 bits are the
    // move.
    m &= 0xffff;
    if (m == 0) return 0;
    int type = mvType(m), from = mvFrom(m), to = mvTo(m);
    if (type == MT_EP) return 0;
    // This has to come before the own-piece test on the destination, since a Chess960 castling
    // move ends on the king's own rook.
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
        // The capture must land on the rank of the step square, one file to either side. For a
        // white pawn on e4 the step square is e5 (36), so 35 and 37 pass; comparing rank and file
        // separately keeps h-file and a-file pawns from wrapping round the board.
        if (victim) return (to >> 3) == (s1 >> 3) && ((to & 7) - (s1 & 7) == 1 || (s1 & 7) - (to & 7) == 1);
        if (has(occ, s1)) return 0;
        if (to == s1) return 1;
        // The first square is already known to be empty here, and a pawn on its second rank keeps
        // the square two steps on within the board.
        if (has(rnk2[s], from) && type == MT_DOUBLE) {
            int s2 = s == WHITE ? from + 16 : from - 16;
            return !has(occ, s2) && to == s2;
        }
        return 0;
    }
    case KNIGHT: return has(nATT[from], to);
    // superD gives the diagonals as on an empty board and bet the squares strictly between, so a
    // slider reaches its target when nothing stands on those between.
    case BISHOP: return has(superD[from], to) && !(bet[from][to] & occ);
    case ROOK: return has(superO[from], to) && !(bet[from][to] & occ);
    case QUEEN: return has(super[from], to) && !(bet[from][to] & occ);
    case KING: return has(kATT[from], to);
    }
    return 0;
}

// Emits from -> each square of a bitboard, ascending.
static inline move *emitTargets(move *list, int from, bitboard t) {
    // Clearing the lowest set bit each round gives the ascending order; an empty set returns the
    // list pointer unchanged.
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


// Pawn captures of colour c: towards the a-file first, then the h-file side,
// each by ascending destination; queen only, or all four promotions.
static move *pawnCaptures(const position *pos, int c, move *list, bool allPromos) {
    // The en-passant square is empty, so it must be added to the enemy pieces or the masks below
    // would drop that capture.
    bitboard p = pos->bb[c][PAWN], targets = pos->bb[c ^ 1][ALL] | pos->epBits;
    bitboard side[2];
    int delta[2];
    if (c == WHITE) {
        // The file masks remove pawns that wrapped round the edge: a2 (8) shifted by 7 lands on h2
        // (15), which NOT_H_FILE clears.
        side[0] = (p << 7) & NOT_H_FILE & targets, delta[0] = 7;
        side[1] = (p << 9) & NOT_A_FILE & targets, delta[1] = 9;
    } else {
        side[0] = (p >> 9) & NOT_H_FILE & targets, delta[0] = -9;
        side[1] = (p >> 7) & NOT_A_FILE & targets, delta[1] = -7;
    }
    for (int d = 0; d < 2; d++)
        for (bitboard b = side[d]; b; b &= b - 1) {
            // The shift lost the origin, so it is recovered from the side's offset: a white
            // capture on d5 (35) with delta 7 came from e4 (28).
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


// Step promotions of colour c by ascending destination; queen only or all four.
static move *stepPromos(const position *pos, int c, move *list, bool allPromos) {
    bitboard empty = ~occupied(pos);
    // Only pushes are found here; promotions by capture come from pawnCaptures.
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
    // Pawns one step from promotion are left out, because stepPromos writes those pushes with a
    // promotion type and a plain move would leave a pawn on the last rank.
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
    // Masking with empty after each step requires both the crossed square and the landing square
    // to be free.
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

// Lists piece by piece in ascending origin order; with both flags set, a queen's diagonal moves
// come before its straight ones.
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

// The target set decides what is listed: all but own pieces gives captures and quiet moves
// together, while the Nc generators below allow empty squares only, so they never repeat a
// capture.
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

// Besides captures this lists queen promotions by a plain step; underpromotions are not written,
// as both pawn helpers are called with false.
int genCaps(const position *pos, move *list) {
    int c = sideToMove(pos);
    bitboard enemy = pos->bb[c ^ 1][ALL], occ = occupied(pos);
    move *l = pawnCaptures(pos, c, list, false);
    l = stepPromos(pos, c, l, false);
    l += genLeapers(nATT, pos->bb[c][KNIGHT], enemy, l);
    // Queens take part in both slider calls, diagonals here and straight lines in the next, so
    // each queen capture appears once.
    l += genSliders(pos->bb[c][BISHOP] | pos->bb[c][QUEEN], occ, enemy, true, false, l);
    l += genSliders(pos->bb[c][ROOK] | pos->bb[c][QUEEN], occ, enemy, false, true, l);
    l += genLeapers(kATT, pos->bb[c][KING], enemy, l);
    return int(l - list);
}

// Lists captures, queen promotions and moves that may give check. The tests look at lines through
// the enemy king without always looking for blockers, so some quiet moves listed give no check;
// callers must not take them all for checks.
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
    // A double step ends on the fourth rank and so attacks the fifth. Against a king on e5,
    // White's d2-d4 qualifies if d3 and d4 are empty.
    if (has(rnk5[c], k)) {
        bitboard mid = forward(c ^ 1, checkSq) & empty;
        for (bitboard b = forward(c ^ 1, mid) & pawns; b; b &= b - 1) {
            int from = nextBit(b);
            *l++ = newMove(from, from + 2 * fwd(c), MT_DOUBLE);
        }
    }
    // Pawn steps off a line through the king may uncover a check.
    if (aligned) {
        // These pawns cannot repeat the direct checks above: those start one file and two or three
        // ranks from the king, never on one of its lines.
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
        // A queen needs no uncovering case: if it were the only piece between the king and a
        // slider behind it, it would already be attacking the king itself.
        bitboard t = ~own & (enemy | D | O);
        l = emitDiag(l, from, occ, t);
        l = emitOrth(l, from, occ, t);
    }
    for (bitboard b = pos->bb[c][BISHOP]; b; b &= b - 1) {
        int from = nextBit(b);
        // A bishop on a rank or file through the king may be shielding it from a rook or queen, so
        // every move of it is listed; otherwise quiet moves go only to the king's diagonals.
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

// Works backwards from sq, looking for own pieces that could reach it. It does not check that an
// enemy stands there, and en passant is left to genEP.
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

// The mask must hold empty squares only, since single pawn steps onto it are not tested for
// occupancy. King moves are not included, because the king does not block a check on itself.
int genMovesToMask(const position *pos, move *list, bitboard mask) {
    int c = sideToMove(pos);
    bitboard occ = occupied(pos), b;
    move *l = list;
    for (b = forward(c ^ 1, mask) & pos->bb[c][PAWN]; b; b &= b - 1) {
        int from = nextBit(b), to = from + fwd(c);
        *l++ = newMove(from, to, has(LAST_RANKS, to) ? MT_PROMO_Q : MT_NORMAL);
    }
    // Stepping back from the fourth rank gives the crossed square, which may lie outside the mask
    // and so is tested separately.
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

// Expects the side to move to be in check. King moves come first and are not tested for attacked
// squares; then come captures of a checker and, against sliders, moves in between.
int genOut(const position *pos, move *list) {
    int c = sideToMove(pos), e = c ^ 1;
    int k = nextBit(pos->bb[c][KING]);
    bitboard occ = occupied(pos);
    move *l = emitTargets(list, k, kATT[k] & ~pos->bb[c][ALL]);
    // The checking knight is found on the board: a position set up from a
    // FEN has no last move that points at it.
    bitboard kn = nATT[k] & pos->bb[e][KNIGHT];
    // A knight's check cannot be blocked, so nothing beyond king moves and captures of the knight
    // can answer it.
    if (kn) return int(l + genCapturesOf(pos, l, nextBit(kn)) - list);
    bitboard pw = pAtt[c][k] & pos->bb[e][PAWN];
    if (pw) {
        l += genCapturesOf(pos, l, nextBit(pw));
        // A pawn that gives check by its double step can also be taken en passant, on a square
        // other than its own.
        return int(l + genEP(pos, l) - list);
    }
    for (int pass = 0; pass < 2; pass++) {
        bitboard b = pass == 0 ? superD[k] & (pos->bb[e][BISHOP] | pos->bb[e][QUEEN])
                               : superO[k] & (pos->bb[e][ROOK] | pos->bb[e][QUEEN]);
        for (; b; b &= b - 1) {
            int s = nextBit(b);
            if (bet[s][k] & occ) continue;
            l += genCapturesOf(pos, l, s);
            // Against a rook on e8 and a king on e1 the mask is e2 to e7; for an adjacent checker
            // it is empty and adds nothing.
            l += genMovesToMask(pos, l, bet[s][k]);
            // An en-passant capture can land between the checker and the king.
            if (pos->epBits & bet[s][k]) l += genEP(pos, l);
        }
    }
    return int(l - list);
}

// Lists every kind of move, with all four promotion pieces; en passant comes in through
// pawnCaptures. Double steps come last, apart from the single ones.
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
