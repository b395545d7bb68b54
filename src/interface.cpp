#include "interface.h"

// ============================================================================
// UCI protocol handler
// ============================================================================

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "eval.h"
#include "gen.h"
#include "general.h"
#include "platform.h"
#include "search.h"
#include "transposition.h"

int abortflag, ponderMode, ponder = 1;
position gme[GAME_MAX];
int ply;

static int state;            // 0 until the record holds a position
static long available;       // bytes the last query found waiting
static int searching;        // 1 while uciBeginSearch runs
static int searchLimit;      // iteration limit of the running search
static int inputEnded;       // standard input has reached end of file

static char inBuf[UCI_LINE_MAX + 2048];   // bytes read but not yet handled
static int inLen;
static int skipRest;         // the tail of an over-long line is being dropped

#ifdef YORL_FUZZ
// Starts the handler afresh: each fuzz input is a session of its own, and an
// input may have ended the last one anywhere, inside a search too.
void uciFuzzRestart() {
    state = 0;
    available = 0;
    searching = 0;
    inputEnded = 0;
    inLen = 0;
    skipRest = 0;
    abortflag = 0;
    ponderMode = 0;
    ply = 0;
}
#endif

// A search on the clock ends by half the time left less 30 ms for the answer to
// reach the controller on a busy machine, and by a tenth of the time left once
// that margin is most of the clock. With a small increment the clock settles
// where a move takes about the increment, so the margin is what stays in
// reserve against a stall of the process.
constexpr double CLOCK_SHARE = 0.5;
constexpr double MOVE_OVERHEAD = 0.030;

static double clockAllowance(double T) {
    double a = CLOCK_SHARE * T - MOVE_OVERHEAD;
    return a > T / 10 ? a : T / 10;
}

static const char *startposFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

constexpr uint32_t keyHash(const char *s) {
    uint32_t h = 5381;
    for (; *s; s++) h = h * 33 + uint32_t(int32_t(static_cast<signed char>(*s)));
    return h;
}

uint32_t hash(const char *text) { return keyHash(text); }

// Moves the first n bytes of the input buffer into line (without its line feed).
static void takeLine(char *line, int n, int drop) {
    memcpy(line, inBuf, size_t(n));
    line[n] = 0;
    memmove(inBuf, inBuf + n + drop, size_t(inLen - n - drop));
    inLen -= n + drop;
}

// Fills line with the next input line: 1 when one is ready, 0 when none is
// waiting yet, -1 when the input has ended and nothing is left.
static int readLine(char *line) {
    for (;;) {
        // A line feed past the longest line still makes an over-long line.
        int scan = inLen < UCI_LINE_MAX + 1 ? inLen : UCI_LINE_MAX + 1;
        char *nl = static_cast<char *>(memchr(inBuf, '\n', size_t(scan)));
        if (nl) {
            takeLine(line, int(nl - inBuf), 1);
            if (!skipRest) return 1;
            skipRest = 0;
            continue;
        }
        // A full line whose line feed has not come yet is not over-long.
        if (inLen > UCI_LINE_MAX) {
            takeLine(line, UCI_LINE_MAX, 0);
            if (skipRest) continue;
            skipRest = 1;
            printf("info string input line longer than %d characters: the rest of it is ignored\n",
                   UCI_LINE_MAX);
            return 1;
        }
        if (inputEnded) {
            if (inLen == 0) return -1;
            takeLine(line, inLen, 0);   // a last line without its line feed
            if (skipRest) continue;
            return 1;
        }
        available = 0;
        available = platformBytesWaiting();
        if (available == 0) return 0;
        if (available < 0) {
            inputEnded = 1;
            continue;
        }
        long room = long(sizeof inBuf) - inLen;
        long r = platformReadInput(inBuf + inLen, available < room ? available : room);
        if (r < 0) return 0;
        if (r == 0) inputEnded = 1;
        inLen += int(r);
    }
}

int splitWords(char *text, char **words, int max, int *more) {
    int n = 0;
    *more = 0;
    char *p = text;
    for (;;) {
        while (*p && strchr(" \t\n\r", *p)) p++;
        if (!*p) break;
        if (n == max) {
            *more = 1;
            break;
        }
        words[n++] = p;
        while (*p && !strchr(" \t\n\r", *p)) p++;
        if (*p) *p++ = 0;
    }
    words[n] = nullptr;
    return n;
}

// Puts the start position alone into the game record.
static void setStartPosition() {
    ply = 0;
    fenToPosition(&gme[0], "");
    state = 1;
}

// Returns the position the next search or query works on.
static position *currentPosition() {
    if (!state) setStartPosition();
    return &gme[ply];
}

// Reads a decimal integer; 1 if the whole word is one, else 0.
static int readInt(const char *word, long long *out) {
    char *end;
    *out = strtoll(word, &end, 10);
    return end != word && *end == 0;
}

int uciMakeTable() {
    if (!ttabMakeHashTable(&hashtable, hashMeg)) {
        printf("info string no memory for %d meg: hash tables turned OFF\n", hashMeg);
        logger("Hash tables turned off\n");
        hashMeg = 0;
        return 0;
    }
    // Touch the memory now: faulted in at the first search it cost that move tens
    // of milliseconds before its clock started.
    ttabClear(&hashtable);
    return 1;
}

static void uciIdentify() {
    printf("id name %s %s\n", sizeof(void *) == 4 ? "Yorl32" : "Yorl64", version);
    printf("id author Mirel Okaro\n");
    printf("option name Ponder type check default true\n");
    printf("option name Hash type spin default %d min 0 max 4096\n", 32);
    printf("option name personalityFile type string default <empty>\n");
    printf("uciok\n");
    fflush(stdout);
}

static void uciIsReady() {
    if (!state) setStartPosition();
    printf("readyok\n");
    fflush(stdout);
}

static void uciSetOption(char **w, int n) {
    char name[UCI_NAME_MAX + 1] = "", value[UCI_VALUE_MAX + 1] = "";
    int nameLen = 0, valueLen = 0;
    int into = 0;   // 1 collecting the name, 2 the value
    for (int i = 1; i < n; i++) {
        // The value is the rest of the line: a file name may hold the word "name".
        if (into != 2 && !strcmp(w[i], "name")) { into = 1; continue; }
        if (into != 2 && !strcmp(w[i], "value")) { into = 2; continue; }
        if (!into) continue;
        char *text = into == 1 ? name : value;
        int *len = into == 1 ? &nameLen : &valueLen;
        int cap = into == 1 ? UCI_NAME_MAX : UCI_VALUE_MAX;
        int need = int(strlen(w[i])) + (*len ? 1 : 0);
        if (*len + need > cap) {
            printf("info string option %s longer than %d characters: ignored\n",
                   into == 1 ? "name" : "value", cap);
            fflush(stdout);
            return;
        }
        if (*len) text[(*len)++] = ' ';
        strcpy(text + *len, w[i]);
        *len += int(strlen(w[i]));
    }
    lowerCase(name);
    // A file name keeps its case; every other value is read without it.
    if (strcmp(name, "personalityfile")) lowerCase(value);

    if (!strcasecmp(name, "hash")) {
        long long mb;
        if (!readInt(value, &mb)) {
            printf("info string Hash value \"%s\" is not a number\n", value);
            fflush(stdout);
            return;
        }
        if (mb > 4096) mb = 4096;
        if (mb < 0) mb = 0;
        ttabFreeHashTable(&hashtable);
        hashMeg = int(mb);
        if (hashMeg > 0) {
            if (uciMakeTable()) printf("Hash table size is now %d meg\n", hashMeg);
        } else {
            printf("Hash tables turned OFF\n");
            logger("Hash tables turned off\n");
        }
    } else if (!strcasecmp(name, "ponder")) {
        ponder = !strcmp(value, "true");
        printf("ponder set %s\n", ponder ? "ON" : "OFF");
        logger("Ponder set to %d\n", ponder);
    } else if (!strcasecmp(name, "personalityfile")) {
        readPersonality(value);
        printf("personality file = %s\n", value);
    } else {
        printf("info string %s not recognized\n", name);
        logger("option %s (value %s) not understood.\n", name, value);
    }
    fflush(stdout);
}

static void uciPosition(char **w, int n) {
    char fen[UCI_FEN_MAX + 1];
    int movesAt = -1;
    if (n < 2) {
        printf("info string position needs startpos or fen\n");
        return;
    }
    if (!strcmp(w[1], "fen")) {
        // The four fields of the board; move counters, if sent, are skipped.
        int len = 0, fields = 0, i = 2;
        fen[0] = 0;
        for (; i < n && strcmp(w[i], "moves"); i++) {
            if (fields == 4) continue;
            int wl = int(strlen(w[i]));
            if (len + wl + (len ? 1 : 0) > UCI_FEN_MAX) {
                printf("info string fen longer than %d characters: position ignored\n",
                       UCI_FEN_MAX);
                return;
            }
            if (len) fen[len++] = ' ';
            memcpy(fen + len, w[i], size_t(wl) + 1);
            len += wl;
            fields++;
        }
        if (!fields) {
            printf("info string position fen without a FEN: position ignored\n");
            return;
        }
        if (i < n) movesAt = i;
    } else if (!strcmp(w[1], "startpos")) {
        strcpy(fen, startposFen);
        for (int i = 2; i < n; i++)
            if (!strcmp(w[i], "moves")) {
                movesAt = i;
                break;
            }
    } else {
        fprintf(stderr, "Error here!\n");
        exit(1);
    }

    position root{};
    const char *why = nullptr;
    if (!fenToPosition(&root, fen, &why)) {
        printf("info string fen refused (%s): position unchanged\n", why ? why : "bad board");
        if (!state) setStartPosition();
        return;
    }
    gme[0] = root;
    gme[0].prev = nullptr;
    ply = 0;
    state = 1;
    if (movesAt >= 0) {
        for (int i = movesAt + 1; i < n; i++) {
            if (ply + 1 >= GAME_MAX) {
                printf("info string game record full: moves from %s on ignored\n", w[i]);
                break;
            }
            position *parent = &gme[ply], *child = &gme[ply + 1];
            if (!algMake(parent, child, w[i])) {
                printf("info string illegal move %s: moves from it on ignored\n", w[i]);
                break;
            }
            if (fasterInCheck(child, sideToMove(parent))) {
                printf("info string move %s leaves the king in check: moves from it on ignored\n",
                       w[i]);
                break;
            }
            child->prev = parent;
            ply++;
        }
    }
    char out[128];
    positionToFen(&gme[ply], out);
    printf("info string fen = %s\n", out);
}

int goLimits(char **w, int n, int side, double *budget, int *exact) {
    double time[2] = {0, 0}, inc[2] = {0, 0}, movetime = 0;
    long long movestogo = 0, depth = 0;
    int infinite = 0;
    ponderMode = 0;
    for (int i = 1; i < n; i++) {
        const char *k = w[i];
        long long v = 0;
        if (!strcmp(k, "infinite")) {
            infinite = 1;
            continue;
        }
        if (!strcmp(k, "ponder")) {
            ponderMode = 1;
            continue;
        }
        int keyed = !strcmp(k, "wtime") || !strcmp(k, "btime") || !strcmp(k, "winc") ||
                    !strcmp(k, "binc") || !strcmp(k, "movestogo") || !strcmp(k, "movetime") ||
                    !strcmp(k, "depth");
        if (!keyed) continue;   // nodes, mate, searchmoves and the like
        if (i + 1 >= n) break;
        readInt(w[i + 1], &v);
        i++;
        // A GUI sends a negative clock once a side has overstepped: no time left.
        if (!strcmp(k, "wtime")) time[0] = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "btime")) time[1] = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "winc")) inc[0] = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "binc")) inc[1] = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "movestogo")) movestogo = v > 0 ? v : 0;
        else if (!strcmp(k, "movetime")) movetime = v > 0 ? double(v) / 1000.0 : 0;
        else depth = v;
    }

    double T = time[side], I = inc[side];
    int limit = 99;
    *exact = 0;
    clockDeadline = 0;
    // 100 would mean infinite analysis: a depth limit stays below it.
    if (depth > 99) depth = 99;
    if (depth >= 1) {
        *budget = 31622400.0;
        limit = infinite ? 100 : int(depth);
    } else if (infinite) {
        *budget = 31622400.0;
        limit = 100;
    } else if (movetime != 0) {
        logger("Time Left: %8.1f\n", movetime);
        *budget = movetime;
        *exact = 1;
    } else if (movestogo != 0 || depth < 0) {
        double G = T / (double(movestogo) + 5.0);
        logger("We have %8.1f seconds to make %d moves = %8.1f goal\n", T, int(movestogo), G);
        *budget = G > 0.005 ? G : 0.005;
        if (T > 0) clockDeadline = seconds(CPU) + clockAllowance(T);
    } else {
        double R = T - I > 0 ? T - I : 0;
        double G = I > 0.00001 ? R * (1.0 / 30) + 0.9 * I : R * 0.025 + 0.9 * I;
        if (G > T / 5.0) G = T / 5.0;
        if (G < 0.005) G = 0.005;
        *budget = G;
        if (T > 0) clockDeadline = seconds(CPU) + clockAllowance(T);
    }
#ifdef YORL_FUZZ
    if (limit > 2) limit = 2;
    if (*budget > 0.002) *budget = 0.002;
#endif
    return limit;
}

static void uciGo(char **w, int n) {
    position *pos = currentPosition();
    double budget;
    int limit = goLimits(w, n, sideToMove(pos), &budget, &exactTime);
    searching = 1;
    searchLimit = limit;
    uciBeginSearch(pos, budget, limit);
    searching = 0;
    if (inputEnded) exit(0);
}

static void uciPerft(char **w, int n) {
    long long depth;
    if (n < 2 || !readInt(w[1], &depth) || depth < 1 || depth > 64) {
        printf("info string perft needs a depth from 1 to 64\n");
        return;
    }
    const position *pos = currentPosition();
    move list[256];
    int count = genAll(pos, list);
    uint64_t total = 0;
    for (int i = 0; i < count; i++) {
        position child;
        make(pos, &child, list[i]);
        if (fasterInCheck(&child, sideToMove(pos))) continue;
        child.inCheck = fasterInCheck(&child, sideToMove(&child));
        child.prev = pos;
        uint64_t nodes = depth > 1 ? perft(&child, int(depth - 1)) : 1;
        char text[16];
        alg(list[i], text);
        printf("%s: %" PRIu64 "\n", text, nodes);
        total += nodes;
    }
    printf("\nNodes searched: %" PRIu64 "\n", total);
}

// Prints the table behind "eval terms": every term for each side, then the
// steps from the total to the score.
static void printEvalTerms(const position *p) {
    evalTrace t;
    evalTerms(p, &t);
    if (t.kpk) {
        printf("king and pawn against king: the bitbase answers, no term applies\n");
        return;
    }
    const int st = t.stage;
    printf("internal units, ten to a centipawn; total = white - black; blend = (mid x %d + end x %d) / 24\n",
           st, 24 - st);
    printf("%-12s %9s %9s %9s %9s %9s %9s %9s\n", "term", "white mid", "white end", "black mid",
           "black end", "total mid", "total end", "blend");
    int sumMid = 0, sumEnd = 0;
    for (int i = 0; i < ET_COUNT; i++) {
        int wm = getMidVal(t.term[i][WHITE]), we = getEndVal(t.term[i][WHITE]);
        int bm = getMidVal(t.term[i][BLACK]), be = getEndVal(t.term[i][BLACK]);
        int tm = wm - bm, te = we - be;
        sumMid += tm;
        sumEnd += te;
        printf("%-12s %9d %9d %9d %9d %9d %9d %9.1f\n", evalTermNames[i], wm, we, bm, be, tm, te,
               (double(tm) * st + double(te) * (24 - st)) / 24.0);
    }
    printf("%-12s %9s %9s %9s %9s %9d %9d %9.1f\n", "total", "", "", "", "", getMidVal(t.total),
           getEndVal(t.total), (double(sumMid) * st + double(sumEnd) * (24 - st)) / 24.0);
    printf("stage %d: blend %d x %d + %d x %d = %d\n", st, getMidVal(t.total), st, getEndVal(t.total),
           24 - st, t.blend);
    printf("bishop factor %.2f: %d\n", t.bishopFactor, t.afterBishops);
    printf("material factor %.2f: %d\n", t.materialFactor, t.afterMaterial);
    printf("per stage (/ 24): %d\n", t.perStage);
    printf("%s to move, bonus %d: %d\n", sideToMove(p) == WHITE ? "white" : "black", t.bonus,
           sideToMove(p) == WHITE ? t.perStage + t.bonus : t.bonus - t.perStage);
    printf("score (/ 10): %d\n", t.score);
}

// "eval" prints the score; "eval terms" adds the table of its terms.
static void uciEval(char **w, int n) {
    position p = *currentPosition();
    p.sc = getSC(&p);
    p.stage = getSTAGE(&p);
    printf("eval %d\n", eval(&p));
    if (n >= 2 && strcmp(w[1], "terms") == 0) printEvalTerms(&p);
}

static void uciBench(char **w, int n) {
    long long depth = 0;
    if (n >= 2 && (!readInt(w[1], &depth) || depth < 0 || depth > 99)) {
        printf("info string bench takes a depth from 0 to 99\n");
        return;
    }
    runBench(int(depth));
}

// The end of input: idle, the engine is done; in an open-ended search (infinite
// or pondering) nobody is left to say "stop", so stop it now.
static void inputGone() {
    if (!searching) exit(0);
    if (searchLimit == 100 || ponderMode) {
        ponderMode = 0;
        abortflag = 1;
    }
}

// Commands, by the keyword hash of their first word:
//
//   word        answer                                   during a search
//   uci         id lines, options, "uciok"               answered
//   isready     "readyok" (start position the 1st time)  answered
//   setoption   Hash, Ponder, personalityFile replies     ignored
//   ucinewgame  nothing                                  ignored
//   position    "info string fen = ..."                  ignored
//   go          info lines, then "bestmove"              ignored
//   stop        ends the search                          acts
//   ponderhit   pondering becomes normal thinking        acts
//   quit        ends the process at once, status 0       acts
//   perft N     moves with their counts (our own)        ignored
//   eval [terms] "eval <score>", with "terms" its table   ignored
//                (our own)
//   bench [D]   the fixed benchmark (our own)            ignored
//   other       the hash dump line on standard error     same
void UCI() {
    static char line[UCI_LINE_MAX + 1];
    static char *w[UCI_WORDS_MAX + 1];
    int got = readLine(line);
    if (got < 0) {
        inputGone();
        return;
    }
    if (got == 0) return;
    logger("uci -> %s\n", line);
    int more;
    int n = splitWords(line, w, UCI_WORDS_MAX, &more);
    if (n == 0) return;
    if (more) printf("info string more than %d words: the rest is ignored\n", UCI_WORDS_MAX);
    logger("cmd = %s\n", w[0]);
    uint32_t h = hash(w[0]);
    switch (h) {
    case keyHash("uci"): uciIdentify(); return;
    case keyHash("isready"): uciIsReady(); return;
    case keyHash("stop"): abortflag = 1; return;
    case keyHash("ponderhit"): ponderMode = 0; return;
    case keyHash("quit"): exit(0);
    case keyHash("setoption"):
    case keyHash("ucinewgame"):
    case keyHash("position"):
    case keyHash("go"):
    case keyHash("perft"):
    case keyHash("eval"):
    case keyHash("bench"):
        if (searching) {
            printf("info string %s ignored while searching\n", w[0]);
            return;
        }
        break;
    default:
        fprintf(stderr, "%s%-10s =  0x%09x,\n", "UCI_", w[0], h);
        return;
    }
    switch (h) {
    case keyHash("setoption"): uciSetOption(w, n); break;
    case keyHash("position"): uciPosition(w, n); break;
    case keyHash("go"): uciGo(w, n); break;
    case keyHash("perft"): uciPerft(w, n); break;
    case keyHash("eval"): uciEval(w, n); break;
    case keyHash("bench"): uciBench(w, n); break;
    default: break;   // ucinewgame
    }
}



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
