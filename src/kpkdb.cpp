// The king-and-pawn-versus-king bitbase, built at start-up by retrograde
// analysis, and its probe.
//
// The builder works on bitboards of weak-king squares: for one pawn square
// and one strong-king square, the set of weak-king squares that win with the
// strong side to move (winS) and with the weak side to move (winW). The pawn
// never leaves its file, so each pawn square depends only on itself and the
// squares ahead of it; solving the squares nearest promotion first reaches
// the same fixed point as iterating the whole table, in a few microseconds.
#include "kpkdb.h"

#include "general.h"

uint8_t kpk[KPK_BYTES];

static bitboard sqBit(int sq) { return 1ULL << sq; }

// Returns the squares next to any square of b.
static bitboard neighbours(bitboard b) {
    bitboard side = ((b << 1) & NOT_A_FILE) | ((b >> 1) & NOT_H_FILE);
    bitboard row = b | side;
    return side | (row << 8) | (row >> 8);
}

// Returns the squares a pawn on sq attacks; the pawn moves toward rank 1.
static bitboard pawnAttacksDown(int sq) {
    bitboard b = sqBit(sq);
    return ((b >> 7) & NOT_A_FILE) | ((b >> 9) & NOT_H_FILE);
}

static int pawnIndexOf(int sq) { return 4 * ((sq >> 3) - 1) + (sq & 7); }

// Indexed [pawnIndex][strongKing]; each word is a set of weak-king squares.
static bitboard winS[24][64];
static bitboard winW[24][64];

// Returns 1 if some entry changed.
static int strongPass(int pi) {
    int p = 8 * (pi / 4 + 1) + pi % 4;
    int rank = p >> 3;
    int changed = 0;
    for (int sk = 0; sk < 64; sk++) {
        if (sk == p) continue;
        bitboard kAtt = neighbours(sqBit(sk));
        bitboard legal = ~(sqBit(sk) | sqBit(p) | kAtt | pawnAttacksDown(p));
        bitboard won = 0;
        // King moves: winW holds only legal placements, so the weak king is
        // never next to the new square there.
        for (bitboard to = kAtt & ~sqBit(p); to; to &= to - 1) won |= winW[pi][nextBit(to)];
        int t = p - 8;
        if (t != sk) {
            if (rank == 1) {
                // Promotion: lost only if the weak king can take the new queen.
                if (kAtt & sqBit(t)) won |= ~sqBit(t);
                else won |= ~(sqBit(t) | neighbours(sqBit(t)));
            } else {
                won |= winW[pi - 4][sk] & ~sqBit(t);
                if (rank == 6 && t - 8 != sk) won |= winW[pi - 8][sk] & ~sqBit(t);
            }
        }
        won &= legal;
        if (won != winS[pi][sk]) {
            winS[pi][sk] = won;
            changed = 1;
        }
    }
    return changed;
}

// Returns 1 if some entry changed.
static int weakPass(int pi) {
    int p = 8 * (pi / 4 + 1) + pi % 4;
    int changed = 0;
    for (int sk = 0; sk < 64; sk++) {
        if (sk == p) continue;
        bitboard kAtt = neighbours(sqBit(sk));
        // Squares the weak king may step to; the pawn's square is among them
        // when it is unguarded, and taking the pawn draws (winS is 0 there).
        bitboard dest = ~(sqBit(sk) | kAtt | pawnAttacksDown(p));
        bitboard drawn = dest & ~winS[pi][sk];
        bitboard legal = ~(sqBit(sk) | sqBit(p) | kAtt);
        // Won: at least one move (else stalemate) and no move to a draw.
        bitboard won = neighbours(dest) & ~neighbours(drawn) & legal;
        if (won != winW[pi][sk]) {
            winW[pi][sk] = won;
            changed = 1;
        }
    }
    return changed;
}

void initKpk() {
    for (int pi = 0; pi < 24; pi++) {
        for (int sk = 0; sk < 64; sk++) winS[pi][sk] = winW[pi][sk] = 0;
        for (;;) {
            int changed = strongPass(pi);
            changed |= weakPass(pi);
            if (!changed) break;
        }
    }
    for (int i = 0; i < KPK_BYTES; i++) kpk[i] = 0;
    for (int pi = 0; pi < 24; pi++)
        for (int sk = 0; sk < 64; sk++)
            for (int wk = 0; wk < 64; wk++) {
                int i = 2 * (pi * 4096 + sk * 64 + wk);
                if ((winW[pi][sk] >> wk) & 1) kpk[i >> 3] |= uint8_t(1 << (i & 7));
                if ((winS[pi][sk] >> wk) & 1) kpk[(i + 1) >> 3] |= uint8_t(1 << ((i + 1) & 7));
            }
}

int pk_win(int strongKing, int pawn, int weakKing, int flag) {
    if ((pawn & 7) > 3) {
        strongKing ^= 7;
        pawn ^= 7;
        weakKing ^= 7;
    }
    // A pawn on its first or last rank has no entry; treat it as a draw
    // rather than read outside the table.
    if ((pawn >> 3) < 1 || (pawn >> 3) > 6) return 0;
    int i = 2 * (pawnIndexOf(pawn) * 4096 + strongKing * 64 + weakKing) + (flag ^ 1);
    return (kpk[i >> 3] >> (i & 7)) & 1;
}

int kpvsk(const position *pos) {
    int wk = nextBit(pos->bb[WHITE][KING]);
    int bk = nextBit(pos->bb[BLACK][KING]);
    int stm = sideToMove(pos);
    if (pos->bb[WHITE][PAWN]) {
        int p = nextBit(pos->bb[WHITE][PAWN]);
        // Flip top to bottom so that the white pawn runs toward rank 1.
        if (pk_win(wk ^ 56, p ^ 56, bk ^ 56, stm == WHITE ? 0 : 1)) return 340 + 16 * (p >> 3);
        return 3;
    }
    int p = nextBit(pos->bb[BLACK][PAWN]);
    if (pk_win(bk, p, wk, stm == BLACK ? 0 : 1)) return -(340 + 16 * (7 - (p >> 3)));
    return -3;
}
