#include "interface.h"

// ============================================================================
// UCI protocol handler
// ============================================================================

// STUB: replaced by the spine work.
int abortflag, ponderMode, ponder = 1;
position gme[GAME_MAX];
int ply;
void UCI() {}
uint32_t hash(const char *) { return 0; }



// ============================================================================
// Zobrist keys
// ============================================================================

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "gen.h"
#include "general.h"
#include "mt.h"

uint64_t zob[1024], pzob[1024];

void initZob() {
    init_genrand(1027);
    for (int i = 0; i < 1024; i++) {
        uint64_t a = genrand_int32();
        uint64_t b = genrand_int32();
        zob[i] = a << 32 | b;
        a = genrand_int32();
        b = genrand_int32();
        int kind = (i >> 6) & 7;
        pzob[i] = (kind == PAWN || kind == KING) ? (a << 32 | b) : 0;
    }
}

uint64_t castleTerm(uint64_t castle) {
    uint64_t b = castle & 0x9100000000000091ULL;
    return ((b << 3 | b >> 4) & b) * 290837401ULL;
}

uint64_t slowHash(const position *pos) {
    uint64_t k = zob[pos->ctm & 1];
    for (int c = 0; c < 2; c++)
        for (int kind = PAWN; kind <= KING; kind++)
            for (uint64_t b = pos->bb[c][kind]; b; b &= b - 1)
                k ^= zob[c * 512 + kind * 64 + nextBit(b)];
    k ^= castleTerm(pos->castle);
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



// ============================================================================
// FEN and coordinate move text
// ============================================================================

static const char startFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Refuses a board the engine cannot work with; the reason goes to *why.
static int refuse(const char **why, const char *reason) {
    if (why) *why = reason;
    return 0;
}

// Returns the reason a board breaks the engine's invariants, or null.
static const char *boardFault(const position *p) {
    for (int c = 0; c < 2; c++) {
        if (bitCount(p->bb[c][KING]) != 1) return "each side needs exactly one king";
        if (p->bb[c][PAWN] & 0xff000000000000ffULL) return "pawn on the first or last rank";
        if (bitCount(p->bb[c][PAWN]) > 8) return "more than 8 pawns of one colour";
        if (bitCount(p->bb[c][ALL]) > 16) return "more than 16 men of one colour";
    }
    if (fastInCheck(p, (p->ctm & 1) ^ 1)) return "the side not to move is in check";
    return nullptr;
}

// Reads the en-passant field at f; sets lastMove (and epBits with its key
// entry when a pawn can capture). A field that does not fit the board counts as "-".
static void readEnPassant(position *p, const char *f) {
    if (f[0] < 'a' || f[0] > 'h') return;
    int file = f[0] - 'a', side = p->ctm & 1;
    // White to move: black just stepped from rank 7 to rank 5 over rank 6; and the mirror.
    int passed, arrival, origin;
    if (side == WHITE && f[1] == '6') passed = 40 + file, arrival = 32 + file, origin = 48 + file;
    else if (side == BLACK && f[1] == '3') passed = 16 + file, arrival = 24 + file, origin = 8 + file;
    else return;
    bitboard occ = occupied(p);
    if (!((p->bb[side ^ 1][PAWN] >> arrival) & 1) || ((occ >> origin) & 1) || ((occ >> passed) & 1))
        return;
    p->lastMove = newMove(origin, arrival, MT_NORMAL);
    bitboard a = 1ULL << arrival;
    if ((((a << 1) & NOT_A_FILE) | ((a >> 1) & NOT_H_FILE)) & p->bb[side][PAWN]) {
        p->epBits = 1ULL << passed;
        p->key ^= zob[512 + passed];
    }
}

int fenToPosition(position *pos, const char *fen, const char **why) {
    char buf[256];
    if (!fen || !*fen) fen = startFen;
    size_t len = strnlen(fen, 254);
    std::memcpy(buf, fen, len);
    buf[len] = 0;

    position p;
    std::memset(&p, 0, sizeof p);
    p.prev = nullptr;
    p.castle = 0xff000000000000ffULL;
    p.ctm = -1;

    static const char *letters = "PNBRQKpnbrqk";
    size_t i = 0;
    int n = 0;
    bool overrun = false;
    for (; buf[i] && buf[i] != ' '; i++) {
        char ch = buf[i];
        const char *l = std::strchr(letters, ch);
        if (ch >= '0' && ch <= '9') n += ch - '0';
        else if (ch == '/') n = (n + 7) & ~7;
        else if (l) {
            int k = int(l - letters);
            if (n < 64) p.bb[k / 6][k % 6 + 1] |= 1ULL << (n ^ 56);
            else overrun = true;
            n++;
        } else n++;
    }
    for (int c = 0; c < 2; c++)
        for (int k = PAWN; k <= KING; k++) p.bb[c][ALL] |= p.bb[c][k];

    if (!buf[i] || !buf[i + 1]) return refuse(why, "no side to move");
    size_t sidePos = i + 1;
    if (buf[sidePos] == 'w') p.ctm = 0;
    else if (buf[sidePos] == 'b') p.ctm = 1;
    else {
        fprintf(stderr, "Error in ctm for fen \"%s\"", buf);
        exit(1);
    }
    if (overrun) return refuse(why, "board runs past the last square");
    if (const char *fault = boardFault(&p)) return refuse(why, fault);

    // Castling field: one blank after the side character, up to the next blank.
    size_t j = sidePos + 1;
    if (buf[j]) {
        j++;
        for (; buf[j] && buf[j] != ' '; j++) {
            // A right counts only while the king and that rook stand at home.
            const position *q = &p;
            switch (buf[j]) {
            case 'K': if ((q->bb[0][KING] >> E1 & 1) && (q->bb[0][ROOK] >> H1 & 1)) p.castle &= ~0x90ULL; break;
            case 'Q': if ((q->bb[0][KING] >> E1 & 1) && (q->bb[0][ROOK] >> A1 & 1)) p.castle &= ~0x11ULL; break;
            case 'k': if ((q->bb[1][KING] >> E8 & 1) && (q->bb[1][ROOK] >> H8 & 1)) p.castle &= ~0x9000000000000000ULL; break;
            case 'q': if ((q->bb[1][KING] >> E8 & 1) && (q->bb[1][ROOK] >> A8 & 1)) p.castle &= ~0x1100000000000000ULL; break;
            }
        }
    }
    p.inCheck = fastInCheck(&p, p.ctm & 1);
    p.key = slowHash(&p);
    p.pawnKey = slowPsHash(&p);
    while (buf[j] == ' ') j++;
    if (buf[j] && buf[j] != '-') readEnPassant(&p, buf + j);
    *pos = p;
    return 1;
}

void positionToFen(const position *pos, char *out) {
    static const char *white = "-PNBRQK", *black = "-pnbrqk";
    char *o = out;
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            bitboard b = 1ULL << (r * 8 + f);
            char ch = 0;
            for (int k = PAWN; k <= KING && !ch; k++) {
                if (pos->bb[0][k] & b) ch = white[k];
                else if (pos->bb[1][k] & b) ch = black[k];
            }
            if (!ch) {
                empty++;
                continue;
            }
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
    out[4] = type >= MT_PROMO_Q ? "qnrb"[type - MT_PROMO_Q] : 0;
    out[5] = 0;
}

int algMake(const position *pos, position *child, const char *text) {
    move list[MAX_GEN_ALL];
    int n = genAll(pos, list);
    char t[8];
    for (int i = 0; i < n; i++) {
        alg(list[i], t);
        if (strcasecmp(t, text)) continue;
        make(pos, child, list[i]);
        child->inCheck = fastInCheck(child, child->ctm & 1);
        return 1;
    }
    return 0;
}

void lowerCase(char *text) {
    for (; *text; text++) *text = char(tolower((unsigned char)*text));
}

int ParseString(char *text, char **words) {
    int n = 0;
    char *c = text;
    for (;;) {
        while (*c && strchr(" \t\n\r", *c)) c++;
        if (!*c) break;
        words[n++] = c;
        while (*c && !strchr(" \t\n\r", *c)) c++;
        if (!*c) break;
        *c++ = 0;
    }
    words[n] = nullptr;
    return n;
}



// ============================================================================
// Board picture
// ============================================================================

void displayBoard(const position *pos) {
    if (!flog) return;
    char last[8], before[8], rights[5], buf[512];
    alg(pos->lastMove, last);
    if (pos->prev) alg(pos->prev->lastMove, before);
    else strcpy(before, "N/A");
    char *r = rights;
    if (!(pos->castle & 0x90ULL)) *r++ = 'K';
    if (!(pos->castle & 0x11ULL)) *r++ = 'Q';
    if (!(pos->castle & 0x9000000000000000ULL)) *r++ = 'k';
    if (!(pos->castle & 0x1100000000000000ULL)) *r++ = 'q';
    if (r == rights) *r++ = '-';
    *r = 0;
    int n = snprintf(buf, sizeof buf, "\n-----[ CTM = %d   INCHECK = %d   last: %s %s   rights: %s]-----",
                     pos->ctm, pos->inCheck, before, last, rights);
    static const char *white = "-^NBRQK", *black = "-vnbrqk";
    for (int rank = 7; rank >= 0; rank--) {
        buf[n++] = '\n';
        for (int f = 0; f < 8; f++) {
            bitboard b = 1ULL << (rank * 8 + f);
            char ch = '-';
            for (int k = PAWN; k <= KING && ch == '-'; k++) {
                if (pos->bb[0][k] & b) ch = white[k];
                else if (pos->bb[1][k] & b) ch = black[k];
            }
            buf[n++] = ' ';
            buf[n++] = ch;
        }
    }
    strcpy(buf + n, "\n\n");
    logger("%s", buf);
}
