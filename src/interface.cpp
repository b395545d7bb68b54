// The UCI protocol handler: line reading, dispatch and the commands.
#include "interface.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book.h"
#include "check.h"
#include "eval.h"
#include "general.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "platform.h"
#include "search.h"
#include "setup.h"
#include "strength.h"
#include "transposition.h"
#include "wdl.h"

int ponder = 1;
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

int moveOverhead;   // the "Move Overhead" option, milliseconds

// The book in play.
static int ownBook;                                        // the "OwnBook" option
static char bookFile[UCI_VALUE_MAX + 1] = "yorl.book";    // "BookFile"
static int bookVariety;                                    // "BookVariety", centipawns
static int bookStale = 1;   // the file is to be read (again) before the book is used
static bookTable playBook = {0, -1, nullptr};
constexpr double BOOK_SEARCH_LEAST = 0.005;   // seconds a search gets after a walk that gave up

// Walks of this game's positions, kept so that a second "go" in a position does not
// walk again: those that ended, and those that met the bound of moves (they would meet
// it again). Each is known by the position with the game behind it, which the walk
// reads too; a new game or another book forgets them.
struct keptWalk {
    uint64_t game;
    int result;
    bookMoves moves;
};
constexpr int KEPT_WALKS = 8;
static keptWalk keptWalks[KEPT_WALKS];
static int keptCount, keptNext;

// Lines read while a search runs that wait for its bestmove, oldest first, each
// ended by a zero byte. Room for 64 lines, or for 4 of the longest.
constexpr int HELD_LINES = 64;
constexpr int HELD_BYTES = 4 * (UCI_LINE_MAX + 1);
static char held[HELD_BYTES];
static int heldLen, heldCount;

#ifdef YORL_FUZZ
// Starts the handler afresh: each fuzz input is a session of its own, and an
// input may have ended the last one anywhere, inside a search too.
void uciFuzzRestart() {
    searchFuzzRestart();
    state = 0;
    available = 0;
    searching = 0;
    inputEnded = 0;
    inLen = 0;
    skipRest = 0;
    heldLen = heldCount = 0;
    abortflag = 0;
    ponderMode = 0;
    ply = 0;
    ownBook = 0;
    strcpy(bookFile, "yorl.book");
    bookVariety = 0;
    bookStale = 1;
    limitStrength = 0;
    uciElo = ELO_MIN;
    showWdl = 0;
    moveOverhead = 0;
    keptCount = keptNext = 0;
    chess960 = 0;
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

// The keyword hash of a text, or of its first n characters.
constexpr uint32_t keyHash(const char *s, size_t n = ~size_t(0)) {
    uint32_t h = 5381;
    for (size_t i = 0; i < n && s[i]; i++) h = h * 33 + uint32_t(int32_t(static_cast<signed char>(s[i])));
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
    // The table comes empty and is brought into memory while the engine is idle, by
    // "isready" at the latest, or else by the first search's clear, on its clock.
    return 1;
}

// ---- personalities by name ----

// The shipped personality files, found once at start-up in the first of these folders,
// named from the program's own folder, that holds any: where "make install" puts them
// beside its bin/, then the tree's personalities/ for a program in build/ or in a folder
// of build/. The working folder plays no part, and a name the controller sends is only
// looked up among those found, never made into a path.
constexpr int PERSONA_MAX = 16, PERSONA_NAME = 32, PERSONA_PATH = 4096;
static const char *const personaFolders[] = {"/../share/yorl/personalities", "/../personalities",
                                             "/../../personalities"};
static char personaName[PERSONA_MAX][PERSONA_NAME];
static char personaPath[PERSONA_MAX][PERSONA_PATH];
static int personaCount;

// Returns the length of a personality's name in a file name "<name>.txt" of lower-case
// letters, digits, '-' and '_', or 0 when it is not one.
static size_t personaNameLength(const char *file) {
    size_t n = strlen(file);
    if (n <= 4 || n - 4 >= size_t(PERSONA_NAME) || strcmp(file + n - 4, ".txt")) return 0;
    for (size_t i = 0; i < n - 4; i++)
        if (!strchr("abcdefghijklmnopqrstuvwxyz0123456789-_", file[i])) return 0;
    // "default" is the built-in weights.
    return strncmp(file, "default", n - 4) || n - 4 != 7 ? n - 4 : 0;
}

void findPersonalities() {
    personaCount = 0;
    char home[PERSONA_PATH];
    if (!platformProgramFolder(home, sizeof home)) return;
    static char names[64][64];
    for (const char *sub : personaFolders) {
        char folder[PERSONA_PATH];
        if (snprintf(folder, sizeof folder, "%s%s", home, sub) >= int(sizeof folder)) continue;
        int n = platformListFolder(folder, names[0], sizeof names[0], 64);
        for (int i = 0; i < n && personaCount < PERSONA_MAX; i++) {
            size_t len = personaNameLength(names[i]);
            char path[PERSONA_PATH], name[PERSONA_NAME];
            if (!len || snprintf(path, sizeof path, "%s/%s", folder, names[i]) >= int(sizeof path) ||
                !platformIsRegularFile(path))
                continue;
            memcpy(name, names[i], len);
            name[len] = 0;
            // In order of name, whatever order the folder lists them in.
            int at = personaCount++;
            for (; at > 0 && strcmp(personaName[at - 1], name) > 0; at--) {
                strcpy(personaName[at], personaName[at - 1]);
                strcpy(personaPath[at], personaPath[at - 1]);
            }
            strcpy(personaName[at], name);
            strcpy(personaPath[at], path);
        }
        if (personaCount) return;
    }
}

// Reads a personality file and says what it did and which file is in force.
static void loadPersonality(const char *file) {
    int set = readPersonality(file);
    if (set >= 0)
        printf("info string personality file sets %d of 43 weights\n", set);
    else if (set == PERSONALITY_NOT_A_FILE)
        printf("info string %s is not a regular file: weights unchanged\n", file);
    else if (set == PERSONALITY_UNREADABLE)
        printf("info string %s cannot be read: weights unchanged\n", file);
    // A mistyped name must not look as if it worked; "<empty>" (or nothing) asks for no file.
    else if (file[0] && !equalsNoCase(file, "<empty>"))
        printf("info string %s cannot be opened: weights unchanged\n", file);
    printf("personality file = %s\n", file);
}

static void setPersonality(const char *value) {
    if (!strcmp(value, "default")) {
        useBuiltInWeights();
        printf("info string Personality default: the built-in weights\n");
        printf("personality file = <empty>\n");
        return;
    }
    for (int i = 0; i < personaCount; i++)
        if (!strcmp(value, personaName[i])) {
            printf("info string Personality %s: %s\n", personaName[i], personaPath[i]);
            loadPersonality(personaPath[i]);
            return;
        }
    printf("info string Personality %s is not one of the list: weights unchanged\n", value);
}

static void uciIdentify() {
    printf("id name %s %s\n", sizeof(void *) == 4 ? "Yorl32" : "Yorl64", version);
    printf("id author Mirel Okaro\n");
    printf("option name Ponder type check default true\n");
    printf("option name Hash type spin default %d min 0 max 4096\n", 32);
    printf("option name personalityFile type string default <empty>\n");
    printf("option name MultiPV type spin default 1 min 1 max %d\n", MULTI_PV_MAX);
    printf("option name Threads type spin default 1 min 1 max %d\n", THREADS_MAX);
    printf("option name Clear Hash type button\n");
    printf("option name OwnBook type check default false\n");
    printf("option name BookFile type string default yorl.book\n");
    printf("option name BookVariety type spin default 0 min 0 max 100\n");
    printf("option name Personality type combo default default var default");
    for (int i = 0; i < personaCount; i++) printf(" var %s", personaName[i]);
    printf("\n");
    printf("option name UCI_LimitStrength type check default false\n");
    printf("option name UCI_Elo type spin default %d min %d max %d\n", ELO_MIN, ELO_MIN, ELO_MAX);
    printf("option name UCI_ShowWDL type check default false\n");
    printf("option name Move Overhead type spin default 0 min 0 max %d\n", MOVE_OVERHEAD_MAX);
    printf("option name UCI_Chess960 type check default false\n");
    printf("uciok\n");
    fflush(stdout);
}

static void uciIsReady() {
    if (!state) setStartPosition();
    // Ready means that no search will wait for the table's memory.
    ttabFaultIn(&hashtable, UINT64_MAX);
    printf("readyok\n");
    fflush(stdout);
}

// ---- the book in play ----

// Sets OwnBook, BookFile or BookVariety (name in lower case) and says so.
static void setBookOption(const char *name, const char *value) {
    if (!strcmp(name, "bookvariety")) {
        long long cp;
        if (!readInt(value, &cp)) {
            printf("info string BookVariety value \"%s\" is not a number\n", value);
            return;
        }
        bookVariety = cp < 0 ? 0 : cp > 100 ? 100 : int(cp);
        printf("info string BookVariety set to %d\n", bookVariety);
        return;
    }
    // The book is read at the next "go" that wants it, so that the order in which
    // a GUI sends OwnBook and BookFile does not matter; setting either reads the
    // file afresh, which may have been remade since.
    bookStale = 1;
    if (!strcmp(name, "ownbook")) {
        ownBook = !strcmp(value, "true");
        printf("info string OwnBook set %s\n", ownBook ? "ON" : "OFF");
    } else {
        strcpy(bookFile, value);
        printf("info string BookFile = %s\n", bookFile);
    }
}

// Returns 1 with the book in memory. A book that cannot be read turns OwnBook off
// with a reason instead of ending the game; the image held so far stays until a
// good one replaces it.
static int bookReady() {
    if (!bookStale) return 1;
    bookTable fresh = {0, -1, nullptr};
    char why[BOOK_REASON_SIZE];
    // A pipe or a device would hold the engine at its first read.
    int special = platformFileExists(bookFile) && !platformIsRegularFile(bookFile);
    if (special) snprintf(why, sizeof why, "%.100s is not a regular file", bookFile);
    if (special || !loadBookIntoMemory(&fresh, bookFile, why)) {
        printf("info string no book (%s): OwnBook turned off\n", why);
        logger("no book (%s): OwnBook turned off\n", why);
        ownBook = 0;
        return 0;
    }
    freeBook(&playBook);
    playBook = fresh;
    bookStale = 0;
    keptCount = 0;
    return 1;
}

// The key of a position with every position of the game before it.
static uint64_t gameKey(const position *pos) {
    uint64_t h = 0;
    for (const position *p = pos; p; p = p->prev) h = (h ^ p->key) * 0x9e3779b97f4a7c15ULL + 1;
    return h;
}

// Returns the walk of the position, from before or made now (BOOK_PLAY_NODES moves
// or the given seconds at most, reading input meanwhile); *result is walkBookMoves'.
static const bookMoves *walkForPlay(const position *pos, double seconds, int *result) {
    uint64_t game = gameKey(pos);
    for (int i = 0; i < keptCount; i++)
        if (keptWalks[i].game == game) {
            *result = keptWalks[i].result;
            logger("book walk kept from an earlier go\n");
            return &keptWalks[i].moves;
        }
    static bookMoves fresh;
    logger("book walk: at most %ld moves or %.3f s\n", BOOK_PLAY_NODES, seconds);
    *result = walkBookMoves(&playBook, pos, &fresh, BOOK_PLAY_NODES, seconds, true);
    if (*result != 1 && *result != BOOK_MOVE_BOUND) return &fresh;
    keptWalk *k = &keptWalks[keptNext];
    keptNext = (keptNext + 1) % KEPT_WALKS;
    if (keptCount < KEPT_WALKS) keptCount++;
    k->game = game;
    k->result = *result;
    k->moves = fresh;
    return &k->moves;
}

// Returns the next number of a generator seeded from the clock, so that each
// process draws its own book moves.
static uint32_t bookRandom() {
    static uint64_t s;
    if (!s) s = uint64_t(platformClock() * 1e9) | 1;
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return uint32_t(s >> 32);
}

// Takes the time spent on the book since began from the budget; returns 0.
static int searchWithTheRest(double *budget, double began) {
    double left = *budget - (platformClock() - began);
    *budget = left > BOOK_SEARCH_LEAST ? left : BOOK_SEARCH_LEAST;
    return 0;
}

// Answers "go" with a book move when OwnBook is on and the position has a studied
// move; returns 1 when it did, 0 when the engine is to search with *budget, and -1
// when a "stop" came during the walk and the answer is due at once. Analysis
// ("infinite", "searchmoves", "mate") asks for a search and gets one. While
// pondering the answer waits for "ponderhit" or "stop", as a search's would.
//
// The walk that values the book moves may take half the search's budget (and a
// fixed number of moves): a book too large for that is searched instead. Reading
// the book and walking it count against the clock: the search gets what is left.
static int bookAnswer(position *pos, char **w, int n, double *budget) {
    if (!ownBook) return 0;
    if (chess960) {
        // The book's positions are those of the standard game.
        printf("info string no book in Chess960: searching\n");
        return 0;
    }
    for (int i = 1; i < n; i++)
        if (!strcmp(w[i], "infinite") || !strcmp(w[i], "searchmoves") || !strcmp(w[i], "mate"))
            return 0;
    double began = platformClock();
    if (!bookReady()) return searchWithTheRest(budget, began);
    // A "stop" from before this "go" must not end its walk.
    abortflag = 0;
    int result;
    const bookMoves *moves = walkForPlay(pos, *budget / 2, &result);
    if (result < 0) {
        printf("info string book walk stopped after %ld moves: searching instead\n", moves->nodes);
        fflush(stdout);
        logger("book walk stopped after %ld moves: searching instead\n", moves->nodes);
        if (result == BOOK_TOLD_TO_STOP) return -1;
    }
    bookPick pick;
    if (pickBookMove(moves, bookVariety, bookRandom(), &pick) <= 0) return searchWithTheRest(budget, began);
    char text[8], reply[8] = "";
    alg(pick.m, text);
    printf("info string book move %s value %d\n", text, pick.v);
    fflush(stdout);
    logger("book move %s value %d\n", text, pick.v);
    while (ponderMode && !abortflag) {
        UCI();
        platformSleepMs(1);
    }
    if (pick.reply) alg(pick.reply, reply);
    printBestMove(text, reply);
    return 1;
}

// Sets UCI_Elo or Move Overhead (name in lower case), held to its range, and says so.
static void setNumberOption(const char *name, const char *value) {
    const bool elo = !strcmp(name, "uci_elo");
    const char *shown = elo ? "UCI_Elo" : "Move Overhead";
    long long v;
    if (!readInt(value, &v)) {
        printf("info string %s value \"%s\" is not a number\n", shown, value);
        return;
    }
    const long long lo = elo ? ELO_MIN : 0, hi = elo ? ELO_MAX : MOVE_OVERHEAD_MAX;
    v = v < lo ? lo : v > hi ? hi : v;
    if (elo)
        uciElo = int(v);
    else
        moveOverhead = int(v);
    printf("info string %s set to %lld\n", shown, v);
}

// Answers a "go" whose book walk was told to stop: a search of one iteration that
// reads no input, for what follows the "stop" belongs to the next "go".
static void answerAtOnce(position *pos) {
    void (*poll)() = pollInput;
    pollInput = nullptr;
    ponderMode = 0;
    uciBeginSearch(pos, BOOK_SEARCH_LEAST, 1);
    pollInput = poll;
}

// raw is the line as it was read, before line was split into the words w.
static void uciSetOption(char **w, int n, const char *line, const char *raw) {
    char name[UCI_NAME_MAX + 1] = "", value[UCI_VALUE_MAX + 1] = "";
    int nameLen = 0;
    bool named = false;
    for (int i = 1; i < n; i++) {
        if (!strcmp(w[i], "name")) { named = true; continue; }
        if (!strcmp(w[i], "value")) {
            // The value is the rest of the line as it stands, inner blanks and tabs
            // included: a file name may hold them, and the word "name" too.
            if (i + 1 == n) break;
            const char *from = raw + (w[i + 1] - line);
            size_t len = strlen(from);
            while (len > 0 && strchr(" \t\r\n", from[len - 1])) len--;
            if (len > size_t(UCI_VALUE_MAX)) {
                printf("info string option value longer than %d characters: ignored\n", UCI_VALUE_MAX);
                fflush(stdout);
                return;
            }
            memcpy(value, from, len);
            value[len] = 0;
            break;
        }
        if (!named) continue;
        int need = int(strlen(w[i])) + (nameLen ? 1 : 0);
        if (nameLen + need > UCI_NAME_MAX) {
            printf("info string option name longer than %d characters: ignored\n", UCI_NAME_MAX);
            fflush(stdout);
            return;
        }
        if (nameLen) name[nameLen++] = ' ';
        strcpy(name + nameLen, w[i]);
        nameLen += int(strlen(w[i]));
    }
    lowerCase(name);
    // A file name keeps its case; every other value is read without it.
    if (strcmp(name, "personalityfile") && strcmp(name, "bookfile")) lowerCase(value);

    if (!strcmp(name, "hash")) {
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
    } else if (!strcmp(name, "ponder")) {
        ponder = !strcmp(value, "true");
        printf("ponder set %s\n", ponder ? "ON" : "OFF");
        logger("Ponder set to %d\n", ponder);
    } else if (!strcmp(name, "personalityfile")) {
        loadPersonality(value);
    } else if (!strcmp(name, "personality")) {
        setPersonality(value);
    } else if (!strcmp(name, "multipv")) {
        long long lines;
        if (!readInt(value, &lines)) {
            printf("info string MultiPV value \"%s\" is not a number\n", value);
        } else {
            multiPv = int(lines < 1 ? 1 : lines > MULTI_PV_MAX ? MULTI_PV_MAX : lines);
            printf("info string MultiPV set to %d\n", multiPv);
        }
    } else if (!strcmp(name, "threads")) {
        long long threads;
        if (!readInt(value, &threads)) {
            printf("info string Threads value \"%s\" is not a number\n", value);
        } else {
            setThreads(int(threads < 1 ? 1 : threads > THREADS_MAX ? THREADS_MAX : threads));
            printf("info string Threads set to %d\n", threadCount);
        }
    } else if (!strcmp(name, "clear hash")) {
        clearSearchMemory();
        printf("info string hash tables and history cleared\n");
    } else if (!strcmp(name, "uci_limitstrength")) {
        limitStrength = !strcmp(value, "true");
        printf("info string UCI_LimitStrength set to %s\n", limitStrength ? "true" : "false");
    } else if (!strcmp(name, "uci_showwdl")) {
        showWdl = !strcmp(value, "true");
        printf("info string UCI_ShowWDL set to %s\n", showWdl ? "true" : "false");
    } else if (!strcmp(name, "uci_elo") || !strcmp(name, "move overhead")) {
        setNumberOption(name, value);
    } else if (!strcmp(name, "ownbook") || !strcmp(name, "bookfile") || !strcmp(name, "bookvariety")) {
        setBookOption(name, value);
    } else if (!strcmp(name, "uci_chess960")) {
        // Takes effect with the next "position": the positions kept now were read by the old rules.
        chess960 = !strcmp(value, "true");
        printf("info string UCI_Chess960 set %s\n", chess960 ? "ON" : "OFF");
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
        strcpy(fen, START_FEN);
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

// The words of "go" that take a number after them; the clock words come first.
static const char *const goNumberWords[] = {"wtime", "btime", "winc", "binc", "movestogo",
                                            "movetime", "depth", "nodes", "mate"};
constexpr int GO_CLOCK_WORDS = 5;

// Returns the index of a word in goNumberWords, or -1.
static int goNumberWord(const char *word) {
    for (int i = 0; i < int(sizeof goNumberWords / sizeof *goNumberWords); i++)
        if (!strcmp(word, goNumberWords[i])) return i;
    return -1;
}

// Returns 1 for a keyword of "go", which ends a list of searchmoves.
static int goKeyword(const char *word) {
    return goNumberWord(word) >= 0 || !strcmp(word, "infinite") || !strcmp(word, "ponder") ||
           !strcmp(word, "searchmoves");
}

int goLimits(char **w, int n, int side, double *budget, int *exact) {
    double time[2] = {0, 0}, inc[2] = {0, 0}, movetime = 0;
    long long movestogo = 0, depth = 0, nodes = 0, mate = 0;
    int infinite = 0, clock = 0;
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
        int word = goNumberWord(k);
        if (word < 0) continue;   // searchmoves and its moves, words of no meaning here
        if (i + 1 >= n) break;
        readInt(w[i + 1], &v);
        i++;
        if (word < GO_CLOCK_WORDS) clock = 1;
        // A GUI sends a negative clock once a side has overstepped: no time left.
        if (!strcmp(k, "wtime")) time[0] = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "btime")) time[1] = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "winc")) inc[0] = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "binc")) inc[1] = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "movestogo")) movestogo = v > 0 ? v : 0;
        else if (!strcmp(k, "movetime")) movetime = v > 0 ? double(v) / 1000.0 : 0;
        else if (!strcmp(k, "nodes")) nodes = v > 0 ? v : 0;
        else if (!strcmp(k, "mate")) mate = v > 0 ? v : 0;
        else depth = v;
    }
    xlimits.nodes = uint64_t(nodes);
    // Every mate score lies within 100 moves: any larger distance is any mate.
    xlimits.mate = mate > 100 ? 100 : int(mate);
    xlimits.mateEnds = 0;

    double T = time[side], I = inc[side];
    // The time the move takes to reach the controller's clock is kept back.
    if (clock && moveOverhead > 0) T = T > moveOverhead / 1000.0 ? T - moveOverhead / 1000.0 : 0;
    int limit = 99;
    *exact = 0;
    clockDeadline = 0;
    // 100 would mean infinite analysis: a depth limit stays below it.
    if (depth > 99) depth = 99;
    if (infinite) {
        *budget = 31622400.0;
        limit = 100;
    } else if (depth >= 1 && !clock && movetime == 0) {
        *budget = 31622400.0;
        limit = int(depth);
    } else if (movetime != 0) {
        logger("Time Left: %8.1f\n", movetime);
        *budget = movetime;
        *exact = 1;
    } else if ((nodes || mate) && !clock) {
        // Without a clock a node limit is the limit; a mate alone is sought like infinite
        // analysis, but its proof answers at once.
        *budget = 31622400.0;
        limit = nodes ? 99 : 100;
        xlimits.mateEnds = !nodes;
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
    // Beside a clock the depth caps the iterations: whichever limit comes first ends the search.
    if (depth >= 1 && !infinite) limit = int(depth);
#ifdef YORL_FUZZ
    if (limit > 2) limit = 2;
    if (*budget > 0.002) *budget = 0.002;
#endif
    return limit;
}

// Reads the moves after "searchmoves" into the root's list; words that are no move the root
// can play are left out with an "info string", and with none left every move is searched.
// A second "searchmoves" adds its moves to the list: every move named is one the sender wants.
static void readSearchMoves(char **w, int n, const position *pos) {
    xlimits.onlyCount = 0;
    int at = 1;
    while (at < n && strcmp(w[at], "searchmoves")) at++;
    if (at == n) return;
    move legal[256];
    int count = rootMoves(&mainTables, pos, legal);
    for (int i = at + 1; i < n; i++) {
        if (goKeyword(w[i])) {
            // Only the words that follow a "searchmoves" are moves.
            while (i < n && strcmp(w[i], "searchmoves")) i++;
            continue;
        }
        move found = 0;
        char text[8];
        for (int k = 0; k < count && !found; k++) {
            alg(legal[k], text);
            if (equalsNoCase(text, w[i])) found = legal[k];
        }
        if (!found) {
            printf("info string searchmoves: %s is not a move here, left out\n", w[i]);
            continue;
        }
        int known = 0;
        for (int k = 0; k < xlimits.onlyCount; k++) known |= xlimits.only[k] == found;
        if (!known) xlimits.only[xlimits.onlyCount++] = found;
    }
    if (!xlimits.onlyCount) printf("info string searchmoves: no move left, all are searched\n");
}

static void uciGo(char **w, int n) {
    position *pos = currentPosition();
    double budget;
    int limit = goLimits(w, n, sideToMove(pos), &budget, &exactTime);
    readSearchMoves(w, n, pos);
    searching = 1;
    searchLimit = limit;
    // A weaker player searches a few lines to choose from, on a node budget; an iteration
    // far past it is cut short.
    const int userLines = multiPv;
    weakLevel = limitStrength ? strengthOf(uciElo) : strengthLevel{};
    if (weakLevel.on) {
        if (multiPv < weakLevel.lines) multiPv = weakLevel.lines;
        const uint64_t cap = WEAK_NODE_CAP * weakLevel.nodes;
        if (!xlimits.nodes || xlimits.nodes > cap) xlimits.nodes = cap;
    }
    int book = bookAnswer(pos, w, n, &budget);
    if (book < 0)
        answerAtOnce(pos);
    else if (book == 0)
        uciBeginSearch(pos, budget, limit);
    multiPv = userLines;
    weakLevel = strengthLevel{};
    searching = 0;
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
    printf("score (/ 10): %d\n", t.unbounded);
    if (t.score != t.unbounded) printf("held to the band: %d\n", t.score);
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
    // The signature is the standard game's, whatever the rules in play.
    const int rules = chess960;
    chess960 = 0;
    runBench(int(depth));
    chess960 = rules;
}

// The end of input: idle, with nothing held, the engine is done; in an
// open-ended search (infinite or pondering) nobody is left to say "stop", so
// stop it now. The lines held during the search are still handled after it.
static void inputGone() {
    if (!searching) exit(0);
    if (searchLimit == INFINITE_LIMIT || ponderMode) {
        ponderMode = 0;
        abortflag = 1;
    }
}

// Returns the first word of a line, with its length in *n (0 for a blank line).
static const char *firstWord(const char *line, size_t *n) {
    const char *p = line + strspn(line, " \t\n\r");
    *n = strcspn(p, " \t\n\r");
    return p;
}

// Keeps a line for when the search is over; refuses it when the room is full.
static void holdLine(const char *line, const char *word, size_t n) {
    int need = int(strlen(line)) + 1;
    if (heldCount == HELD_LINES || heldLen + need > HELD_BYTES) {
        printf("info string no room to keep %.*s until the search ends: refused\n",
               int(n < 32 ? n : 32), word);
        fflush(stdout);
        return;
    }
    memcpy(held + heldLen, line, size_t(need));
    heldLen += need;
    heldCount++;
}

// Moves the oldest held line into line.
static void takeHeld(char *line) {
    int n = int(strlen(held)) + 1;
    memcpy(line, held, size_t(n));
    memmove(held, held + n, size_t(heldLen - n));
    heldLen -= n;
    heldCount--;
}

// Commands, by the keyword hash of their first word:
//
//   word        answer                                   during a search
//   uci         id lines, options, "uciok"               held
//   isready     "readyok" (start position the 1st time)  answered
//   setoption   its reply; "info string" for our own     held
//   ucinewgame  forgets the book walks kept              held
//   position    "info string fen = ..."                  held
//   go          info lines, then "bestmove"; a book move  held
//               at once with OwnBook
//   stop        ends the search                          acts
//   ponderhit   pondering becomes normal thinking        acts
//   quit        ends the process at once, status 0       acts
//   perft N     moves with their counts (our own)        held
//   eval [terms] "eval <score>", with "terms" its table   held
//                (our own)
//   bench [D]   the fixed benchmark (our own)            held
//   other       the hash dump line on standard error     held
//
// A held line is handled after the search's bestmove, in the order of arrival,
// as if it had arrived then. Once a search has been told to end, no line is
// read before its bestmove: what follows "stop" belongs to the next search.
static void handleLine(char *line) {
    static char *w[UCI_WORDS_MAX + 1];
    // Splitting cuts the line up; an option's value is taken from it as it was read.
    static char raw[UCI_LINE_MAX + 1];
    memcpy(raw, line, strlen(line) + 1);
    int more;
    int n = ParseString(line, w, UCI_WORDS_MAX, &more);
    if (n == 0) return;
    if (more) printf("info string more than %d words: the rest is ignored\n", UCI_WORDS_MAX);
    logger("cmd = %s\n", w[0]);
    uint32_t h = hash(w[0]);
    switch (h) {
    case keyHash("uci"): uciIdentify(); break;
    case keyHash("isready"): uciIsReady(); break;
    case keyHash("stop"): abortflag = 1; break;
    case keyHash("ponderhit"): ponderMode = 0; break;
    case keyHash("quit"): exit(0);
    case keyHash("setoption"): uciSetOption(w, n, line, raw); break;
    case keyHash("ucinewgame"): keptCount = 0; break;
    case keyHash("position"): uciPosition(w, n); break;
    case keyHash("go"): uciGo(w, n); break;
    case keyHash("perft"): uciPerft(w, n); break;
    case keyHash("eval"): uciEval(w, n); break;
    case keyHash("bench"): uciBench(w, n); break;
    default: fprintf(stderr, "%s%-10s =  0x%09x,\n", "UCI_", w[0], h); break;
    }
}

void UCI() {
    // A "go" handled from here calls UCI() again from inside its search: the line
    // and its words are no longer used once the search has started.
    static char line[UCI_LINE_MAX + 1];
    if (searching && abortflag) return;
    if (!searching && heldCount) {
        takeHeld(line);
        handleLine(line);
        return;
    }
    // A search reads every line that waits at each of its polls, so that a "stop" behind
    // lines to hold acts now rather than a poll per line later; idle, one line a call.
    do {
        int got = readLine(line);
        if (got < 0) {
            inputGone();
            return;
        }
        if (got == 0) return;
        logger("uci -> %s\n", line);
        if (searching) {
            size_t n;
            const char *word = firstWord(line, &n);
            if (n == 0) continue;
            uint32_t h = keyHash(word, n);
            if (h != keyHash("stop") && h != keyHash("ponderhit") && h != keyHash("isready") &&
                h != keyHash("quit")) {
                holdLine(line, word, n);
                // What follows a "go" belongs to the search it starts: it waits in the input.
                if (h == keyHash("go")) return;
                continue;
            }
            // After "ponderhit" a search may be over already: what follows is read at the
            // next poll, after its bestmove if it has ended.
            if (h == keyHash("ponderhit")) {
                handleLine(line);
                return;
            }
        }
        handleLine(line);
    } while (searching && !abortflag);
}
