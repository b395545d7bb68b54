// The Zobrist keys: tables drawn from the MT19937 generator, keys from scratch.
#include "keys.h"

#include "general.h"
#include "mt.h"

// Kind 0 means no piece, so its slots serve other terms: zob[0] and zob[1] the side to move,
// zob[512 + square] en passant.
uint64_t zob[1024], pzob[1024];

void initZob() {
    init_genrand(1027);
    for (int i = 0; i < 1024; i++) {
        uint64_t a = genrand_int32();
        uint64_t b = genrand_int32();
        zob[i] = a << 32 | b;
        // Drawn even where pzob stays 0, so changing which kinds count leaves every zob key as it
        // was.
        a = genrand_int32();
        b = genrand_int32();
        int kind = (i >> 6) & 7;
        // Zero entries let makeBoard XOR pzob for whatever piece moves or is captured, without
        // testing its kind.
        pzob[i] = (kind == PAWN || kind == KING) ? (a << 32 | b) : 0;
    }
}

// Must agree term by term with the updates in makeBoard and keyAfter.
uint64_t slowHash(const position *pos) {
    uint64_t k = zob[pos->ctm & 1];
    for (int c = 0; c < 2; c++)
        for (int kind = PAWN; kind <= KING; kind++)
            for (uint64_t b = pos->bb[c][kind]; b; b &= b - 1)
                k ^= zob[c * 512 + kind * 64 + nextBit(b)];
    k ^= castlingKey(pos);
    if (pos->epBits) k ^= zob[512 + nextBit(pos->epBits)];
    return k;
}

uint64_t slowPsHash(const position *pos) {
    uint64_t k = 0;
    for (int c = 0; c < 2; c++)
        for (int kind = PAWN; kind <= KING; kind += KING - PAWN)
            for (uint64_t b = pos->bb[c][kind]; b; b &= b - 1)
                k ^= pzob[c * 512 + kind * 64 + nextBit(b)];
    return k;
}

uint64_t castleTerm960(bitboard castle, bitboard whiteKing, bitboard blackKing) {
    uint64_t t = 0;
    const bitboard king[2] = {whiteKing, blackKing};
    for (int c = 0; c < 2; c++) {
        const bitboard rank = c == WHITE ? 0xffULL : 0xff00000000000000ULL;
        // A king that has moved, or stands off its first rank, has no right left.
        if (!(king[c] & rank) || (castle & king[c])) continue;
        // A clear castle bit is a live right: with only h1 clear beside White's king, t is zob[448
        // + 7].
        for (bitboard r = ~castle & rank & ~king[c]; r; r &= r - 1) t ^= zob[c * 512 + 7 * 64 + nextBit(r)];
    }
    return t;
}
