// FEN writer, move text, board picture, and the text helpers.
#include "notation.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "general.h"

// Returns the letter of the piece on square sq from white's or black's letters,
// indexed by kind, or 0 for an empty square. Where several bitboards claim the
// square the first of white pawn, black pawn, white knight, ... black king wins.
static char letterOn(const position *pos, int sq, const char *white, const char *black) {
    bitboard b = 1ULL << sq;
    for (int k = PAWN; k <= KING; k++) {
        if (pos->bb[0][k] & b) return white[k];
        if (pos->bb[1][k] & b) return black[k];
    }
    return 0;
}

// Ranks run from the eighth down. The text needs at most 78 bytes: 64 for squares, 7 slashes, 6
// for the tail and the terminator.
void positionToFen(const position *pos, char *out) {
    char *o = out;
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            char ch = letterOn(pos, r * 8 + f, "-PNBRQK", "-pnbrqk");
            if (!ch) {
                empty++;
                continue;
            }
            // A run of empty squares is written when a piece ends it, so a rank with only a pawn
            // on e gives "4P3"; the run still open at the rank's end is written after the loop.
            if (empty) o += sprintf(o, "%d", empty);
            empty = 0;
            *o++ = ch;
        }
        if (empty) o += sprintf(o, "%d", empty);
        if (r) *o++ = '/';
    }
    strcpy(o, (pos->ctm & 1) ? " b - -" : " w - -");
}

void alg(move m, char *out) {
    if (m == 0) {
        strcpy(out, "null");
        return;
    }
    int f = mvFrom(m), t = mvTo(m);
    out[0] = char('a' + (f & 7));
    out[1] = char('1' + (f >> 3));
    out[2] = char('a' + (t & 7));
    out[3] = char('1' + (t >> 3));
    int type = mvType(m);
    // The letters must stand in the order of the promotion types, counted from MT_PROMO_Q. For
    // other moves the text ends here, after four characters.
    out[4] = type >= MT_PROMO_Q ? "qnrb"[type - MT_PROMO_Q] : 0;
    out[5] = 0;
}

void displayBoard(const position *pos) {
    if (!flog) return;
    char last[8], before[8], rights[20], buf[512];
    alg(pos->lastMove, last);
    if (pos->prev) alg(pos->prev->lastMove, before);
    else strcpy(before, "N/A");
    char *r = rights;
    if (chess960) {
        // The files of the rooks that keep a right, as Shredder-FEN writes them.
        for (int c = 0; c < 2; c++) {
            const bitboard rank = c == WHITE ? 0xffULL : 0xff00000000000000ULL, k = pos->bb[c][KING];
            // A set bit in pos->castle is a lost right; the king's bit drops all letters of that
            // colour.
            if (!(k & rank) || (pos->castle & k)) continue;
            for (bitboard b = ~pos->castle & rank & ~k & pos->bb[c][ROOK]; b; b &= b - 1)
                *r++ = char((c == WHITE ? 'A' : 'a') + (nextBit(b) & 7));
        }
    } else {
        if (!(pos->castle & 0x90ULL)) *r++ = 'K';
        if (!(pos->castle & 0x11ULL)) *r++ = 'Q';
        if (!(pos->castle & 0x9000000000000000ULL)) *r++ = 'k';
        if (!(pos->castle & 0x1100000000000000ULL)) *r++ = 'q';
    }
    if (r == rights) *r++ = '-';
    *r = 0;
    int n = snprintf(buf, sizeof buf, "\n-----[ CTM = %d   INCHECK = %d   last: %s %s   rights: %s]-----",
                     pos->ctm, pos->inCheck, before, last, rights);
    for (int rank = 7; rank >= 0; rank--) {
        buf[n++] = '\n';
        for (int f = 0; f < 8; f++) {
            // Pawns are drawn as ^ and v, showing the way they move, unlike in the FEN.
            char ch = letterOn(pos, rank * 8 + f, "-^NBRQK", "-vnbrqk");
            buf[n++] = ' ';
            buf[n++] = ch ? ch : '-';
        }
    }
    strcpy(buf + n, "\n\n");
    logger("%s", buf);
}

void lowerCase(char *text) {
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char can hold.
    for (; *text; text++) *text = char(tolower((unsigned char)*text));
}

bool equalsNoCase(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    // The loop stops at the end of the shorter text, so they are equal only if both ended
    // together.
    return *a == *b;
}

int ParseString(char *text, char **words, int max, int *more) {
    int n = 0;
    if (more) *more = 0;
    char *c = text;
    for (;;) {
        while (*c && strchr(" \t\n\r", *c)) c++;
        if (!*c) break;
        // Blanks were skipped before this test, so trailing ones do not count as a further word.
        // "a b c" with max 2 gives a and b and sets *more to 1.
        if (n == max) {
            if (more) *more = 1;
            break;
        }
        // The entries point into text itself, which must outlive them.
        words[n++] = c;
        while (*c && !strchr(" \t\n\r", *c)) c++;
        if (!*c) break;
        *c++ = 0;
    }
    words[n] = nullptr;
    return n;
}
