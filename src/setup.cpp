// The FEN reader and the coordinate-move reader.
#include "setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "general.h"
#include "keys.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"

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
    int over, arrival, origin;
    if (side == WHITE && f[1] == '6') over = 40 + file, arrival = 32 + file, origin = 48 + file;
    else if (side == BLACK && f[1] == '3') over = 16 + file, arrival = 24 + file, origin = 8 + file;
    else return;
    bitboard occ = occupied(p);
    if (!((p->bb[side ^ 1][PAWN] >> arrival) & 1) || ((occ >> origin) & 1) || ((occ >> over) & 1))
        return;
    p->lastMove = newMove(origin, arrival, MT_NORMAL);
    bitboard a = 1ULL << arrival;
    if ((((a << 1) & NOT_A_FILE) | ((a >> 1) & NOT_H_FILE)) & p->bb[side][PAWN]) {
        p->epBits = 1ULL << over;
        p->key ^= zob[512 + over];
    }
}

// Reads a Chess960 castling field, X-FEN or Shredder-FEN, from f up to end: "K" and "Q"
// (for black "k" and "q") name the outermost rook on that side of the king, a file
// letter any rook of the first rank, upper case for white. A side keeps at most one
// right on each wing, the last one named; a letter that names no rook of that side's
// first rank, or a king off it, grants nothing. A right clears the squares of the
// king and of its rook in the castle mask.
static void readRights960(position *p, const char *f, const char *end) {
    int rook[2][2] = {{-1, -1}, {-1, -1}};   // [colour][0 king side, 1 queen side]
    for (; f < end; f++) {
        const char ch = *f;
        const int c = (ch >= 'a' && ch <= 'z') ? BLACK : WHITE;
        const int home = c == WHITE ? 0 : 56;
        const bitboard rank = 0xffULL << home;
        if (!(p->bb[c][KING] & rank)) continue;
        const int k = nextBit(p->bb[c][KING]);
        const bitboard rooks = p->bb[c][ROOK] & rank;
        const bitboard kingSide = rooks & ~((2ULL << k) - 1), queenSide = rooks & ((1ULL << k) - 1);
        const char up = char(c == BLACK ? ch - 'a' + 'A' : ch);
        if (up == 'K' && kingSide) rook[c][0] = 63 - __builtin_clzll(kingSide);
        else if (up == 'Q' && queenSide) rook[c][1] = nextBit(queenSide);
        else if (up >= 'A' && up <= 'H' && ((rooks >> (home + up - 'A')) & 1))
            rook[c][home + up - 'A' < k] = home + up - 'A';
    }
    for (int c = 0; c < 2; c++)
        for (int w = 0; w < 2; w++)
            if (rook[c][w] >= 0) p->castle &= ~(p->bb[c][KING] | 1ULL << rook[c][w]);
}

int fenToPosition(position *pos, const char *fen, const char **why) {
    char buf[256];
    if (!fen || !*fen) fen = START_FEN;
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
    if (buf[j] && chess960) {
        size_t from = ++j;
        while (buf[j] && buf[j] != ' ') j++;
        readRights960(&p, buf + from, buf + j);
    } else if (buf[j]) {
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

int algMake(const position *pos, position *child, const char *text) {
    move list[MAX_GEN_ALL];
    int n = genAll(pos, list);
    char t[8];
    for (int i = 0; i < n; i++) {
        alg(list[i], t);
        if (!equalsNoCase(t, text)) continue;
        make(pos, child, list[i]);
        child->inCheck = fastInCheck(child, child->ctm & 1);
        return 1;
    }
    return 0;
}

void chess960Start(int n, char *fen) {
    // The knights' two squares among the five left after the bishops and the queen.
    static const char *const knights[10] = {"NN---", "N-N--", "N--N-", "N---N", "-NN--",
                                            "-N-N-", "-N--N", "--NN-", "--N-N", "---NN"};
    char rank[9] = "--------";
    n = ((n % 960) + 960) % 960;
    rank[2 * (n % 4) + 1] = 'B', n /= 4;   // the light-squared bishop: b, d, f or h
    rank[2 * (n % 4)] = 'B', n /= 4;       // the dark-squared one: a, c, e or g
    // Puts the piece on the i-th square still free (counted from 0).
    auto put = [&rank](int i, char piece) {
        for (int f = 0; f < 8; f++)
            if (rank[f] == '-' && i-- == 0) {
                rank[f] = piece;
                return;
            }
    };
    put(n % 6, 'Q'), n /= 6;
    for (int i = 4; i >= 0; i--)
        if (knights[n][i] == 'N') put(i, 'N');
    put(0, 'R'), put(0, 'K'), put(0, 'R');
    char black[9];
    for (int f = 0; f < 9; f++) black[f] = char(f < 8 ? rank[f] - 'A' + 'a' : 0);
    sprintf(fen, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w KQkq - 0 1", black, rank);
}
