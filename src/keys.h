// The Zobrist keys: the key tables and the keys computed from scratch.
#pragma once

#include <cstdint>
#include "position.h"

extern uint64_t zob[1024];       // [colour*512 + kind*64 + square]
extern uint64_t pzob[1024];

// Fills the Zobrist key tables.
void initZob();
// Returns the key of a position computed from scratch.
uint64_t slowHash(const position *pos);
// Returns the pawn-and-king key computed from scratch.
uint64_t slowPsHash(const position *pos);
// Returns the castling term of the key for a castle mask (the standard game).
inline uint64_t castleTerm(uint64_t castle) {
    uint64_t b = castle & 0x9100000000000091ULL;
    return ((b << 3 | b >> 4) & b) * 290837401ULL;
}
// Returns the castling term of the key in Chess960, where a right belongs to a rook
// on any file: the kind-7 entry of each rook square that still holds a right, for
// each side whose king still stands unmoved on its first rank (kings as bitboards).
uint64_t castleTerm960(bitboard castle, bitboard whiteKing, bitboard blackKing);
// Returns the castling term of a position's key under the rules in force.
inline uint64_t castlingKey(const position *pos) {
    return chess960 ? castleTerm960(pos->castle, pos->bb[WHITE][KING], pos->bb[BLACK][KING])
                    : castleTerm(pos->castle);
}
