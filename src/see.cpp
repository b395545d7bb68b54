#include "see.h"

#include "attacks.h"
#include "general.h"

// The finer values of sSee for the first two pieces, by kind as exchValSee; every
// later recapturer is valued by exchRecapture, where a queen counts 10.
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

// Chess960 castling is written as the king taking its own rook: it exchanges nothing.
int see(const position *pos, move m, int x) {
    if (chess960 && mvType(m) == MT_CASTLE) return 0;
    return exchange(pos, m, x, exchValSee);
}

int sSee(const position *pos, move m, int x) {
    if (chess960 && mvType(m) == MT_CASTLE) return 0;
    return exchange(pos, m, x, exchValSSee);
}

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
    // Castling attacks nothing here, as in the standard game, whose castling lands the
    // king on the move's destination; in Chess960 that square is the rook's old one.
    if (chess960 && mvType(l) == MT_CASTLE) return 0;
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
