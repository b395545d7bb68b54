// The board record shared by every module: squares, colours, piece kinds,
// the position, the move word and the packed mid-game/end-game score.
#pragma once

#include <cstdint>

typedef uint64_t bitboard;

// Squares: a1 = 0, b1 = 1, ..., h1 = 7, a2 = 8, ..., h8 = 63.
enum {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8
};

enum { WHITE = 0, BLACK = 1 };

// Kind 0 in bb[] is "all pieces of the colour"; 7 is "no piece found".
enum { ALL = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6, NOPIECE = 7 };

// Masks that keep a one-file shift from wrapping across the board edge.
constexpr bitboard NOT_A_FILE = 0xfefefefefefefefeULL;  // after a shift toward h
constexpr bitboard NOT_H_FILE = 0x7f7f7f7f7f7f7f7fULL;  // after a shift toward a

// The move word (32-bit signed):
//
//   31            16 15 14  12 11     6 5      0
//  +----------------+--+------+--------+--------+
//  |  ordering key  |0 | type |  from  |   to   |
//  +----------------+--+------+--------+--------+
//
// type: 0 ordinary, 1 double pawn step, 2 en passant (to = passed-over square),
// 3 castling (king's move only), 4..7 promotion to queen, knight, rook, bishop.
// The key bits exist only inside the move picker. 0 is "no move" / null move.
typedef int32_t move;

enum {
    MT_NORMAL = 0, MT_DOUBLE = 1, MT_EP = 2, MT_CASTLE = 3,
    MT_PROMO_Q = 4, MT_PROMO_N = 5, MT_PROMO_R = 6, MT_PROMO_B = 7
};

inline move newMove(int from, int to, int type) { return to | (from << 6) | (type << 12); }
inline int mvTo(move m) { return m & 63; }
inline int mvFrom(move m) { return (m >> 6) & 63; }
inline int mvType(move m) { return (m >> 12) & 7; }
inline bool mvIsPromo(move m) { return (m & 0x4000) != 0; }

// The packed score: mid-game value in bits 32..62, end-game value in bits
// 0..30, each a 31-bit two's-complement number; bits 31 and 63 stay 0.
typedef uint64_t scorePair;

constexpr uint64_t SP_MASK = 0x7fffffff7fffffffULL;

constexpr scorePair W2(int64_t mid, int64_t end) {
    return ((uint64_t(mid) & 0x7fffffffULL) << 32) | (uint64_t(end) & 0x7fffffffULL);
}
inline int32_t getMidVal(scorePair p) {
    uint32_t v = uint32_t(p >> 32) & 0x7fffffffU;
    return int32_t(v | ((v & 0x40000000U) << 1));
}
inline int32_t getEndVal(scorePair p) {
    uint32_t v = uint32_t(p) & 0x7fffffffU;
    return int32_t(v | ((v & 0x40000000U) << 1));
}
inline scorePair spAdd(scorePair a, scorePair b) { return (a + b) & SP_MASK; }
inline scorePair spNeg(scorePair p) { return (0x8000000080000000ULL - p) & SP_MASK; }
inline scorePair spSub(scorePair a, scorePair b) { return spAdd(a, spNeg(b)); }

struct position {
    int32_t ctm;          // ply counter; lowest bit is the side to move
    int32_t inCheck;      // 1 if the side to move is in check
    bitboard bb[2][7];    // [colour][0 = all, 1..6 = kind]
    bitboard castle;      // squares whose piece has moved or whose right was denied
    bitboard epBits;      // en-passant target square, or 0
    uint64_t key;         // Zobrist key
    uint64_t pawnKey;     // Zobrist key of pawns and kings
    scorePair sc;         // incremental material + piece-square score
    int32_t stage;        // bishops 1, rooks 2, queens 6, both colours
    int32_t lastMove;     // move that produced this position, 0 if null/unknown
    int32_t moved;        // kind of the piece that made lastMove
    int32_t captured;     // kind taken by lastMove, 0 if none (and for en passant)
    const position *prev; // position before lastMove; null at the FEN position
};

// The castling rules in force: 0 the standard game, 1 Chess960 (the UCI option
// UCI_Chess960). Set between games, never while a search runs.
inline int chess960 = 0;

inline int sideToMove(const position *p) { return p->ctm & 1; }
inline bitboard occupied(const position *p) { return p->bb[0][0] | p->bb[1][0]; }

// Returns the kind of colour c's piece on square s, 0 if there is none. The kind
// boards never overlap, so each bit of the kind's number is read from the union of
// the boards of the kinds that have that bit: no search, no branch.
inline int kindOn(const position *p, int c, int s) {
    const bitboard *b = p->bb[c];
    return int(((b[PAWN] | b[BISHOP] | b[QUEEN]) >> s) & 1) |
           int(((b[KNIGHT] | b[BISHOP] | b[KING]) >> s) & 1) << 1 |
           int(((b[ROOK] | b[QUEEN] | b[KING]) >> s) & 1) << 2;
}
