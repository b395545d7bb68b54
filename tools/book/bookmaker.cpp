/*
 * Fills, studies and shows an opening book, a fixed-size table of positions that is held in memory
 * and saved whole. A reader splits game files into games, as PGN or as lines of coordinate moves,
 * and resolves each move text against the legal moves of the current position. Adding marks the
 * positions met as used with depth 0; studying walks the book's moves from the start position,
 * searches records still at depth 0 and stores score and depth. Helpers leave their reason in an
 * err buffer, which the commands print before returning an exit status.
 */
#include "bookmaker.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "general.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "platform.h"
#include "search.h"
#include "setup.h"
#include "transposition.h"

// It is also the number of frames allocated, and a line's height plus one must fit the 16-bit
// table of reached positions.
constexpr int WALK_DEPTH = 1024;             // deepest line the study walk follows
constexpr double STUDY_BUDGET = 31622400.0;  // seconds: a depth-limited search never meets it
constexpr double CHECKPOINT_SECONDS = 60.0;  // a study writes the book at least this often
constexpr int TOKEN_SIZE = 64;

// ==== tables ====

int newBook(bookTable *book) {
    // The old table is handed to freeBook, so callers must initialise it first, as the commands do
    // with {0, -1, nullptr}.
    freeBook(book);
    // Zeroed memory leaves each record with used at 0, which markKnown and the study take as an
    // empty slot.
    book->records = static_cast<bookRecord *>(calloc(size_t(BOOK_ENTRIES), sizeof(bookRecord)));
    if (!book->records) return 0;
    book->entries = BOOK_ENTRIES;
    // This works as an index mask only while BOOK_ENTRIES is a power of two.
    book->mask = BOOK_ENTRIES - 1;
    return 1;
}

// The records go to a ".part" file beside the book, which takes the book's place only after
// writing, committing and closing have all succeeded. A failed write therefore leaves the previous
// book as it was.
int saveBook(const bookTable *book, const char *path, char *err) {
    char tmp[1024];
    snprintf(tmp, sizeof tmp, "%s.part", path);
    FILE *f = fopen(tmp, "wb");
    if (!f) {
        snprintf(err, ERROR_SIZE, "cannot write %.400s", tmp);
        return 0;
    }
    size_t bytes = size_t(book->entries) * sizeof(bookRecord);
    int ok = fwrite(book->records, 1, bytes, f) == bytes;
    // The calls stand to the left of "&& ok" so that they run even after a failed write; otherwise
    // the file would stay open.
    ok = platformCommitFile(f) && ok;
    ok = (fclose(f) == 0) && ok;
    if (!ok || !platformReplaceFile(tmp, path)) {
        remove(tmp);
        snprintf(err, ERROR_SIZE, "cannot write %s", path);
        return 0;
    }
    return 1;
}

// Returns 1 for a new position, 0 for one already there and -1 when no slot is found. A known
// record is left alone, so adding games again keeps the scores of earlier studies.
int markKnown(bookTable *book, uint64_t key) {
    bookRecord *r = probeBook(book, key);
    if (!r) return -1;
    if (r->used) return 0;
    r->key = key;
    r->score = 0;
    // Depth 0 in a used record means not yet studied; bookStudy looks for this pair.
    r->depth = 0;
    r->used = 1;
    r->reserved = 0;
    return 1;
}

// ==== moves ====

int legalMoves(const position *pos, move *list) {
    // The generated moves may leave the mover's own king in check, so each is made on a scratch
    // position and kept if that king is not attacked. The side is read before the move, because
    // the child has the other side to move. Callers here provide room for 256 moves.
    move all[256];
    int n = genAll(pos, all), count = 0, side = sideToMove(pos);
    position child;
    for (int i = 0; i < n; i++) {
        make(pos, &child, all[i]);
        if (!fasterInCheck(&child, side)) list[count++] = all[i];
    }
    return count;
}

static int isFile(char c) { return c >= 'a' && c <= 'h'; }
static int isRank(char c) { return c >= '1' && c <= '8'; }

// Returns 1 if the text is a move in coordinate form (e2e4, e7e8q).
static int isCoordinateMove(const char *t) {
    // Only the form is tested: "e2e5" passes, and sanToMove then looks for it among the legal
    // moves.
    size_t n = strlen(t);
    if (n != 4 && n != 5) return 0;
    if (!isFile(t[0]) || !isRank(t[1]) || !isFile(t[2]) || !isRank(t[3])) return 0;
    // With five characters t[4] cannot be the terminator, which strchr would also find.
    return n == 4 || strchr("qrbn", t[4]) != nullptr;
}

// Capitals only, so that a small "b" can still be read as a file letter.
static int promotionType(char c) {
    switch (c) {
        case 'Q': return MT_PROMO_Q;
        case 'N': return MT_PROMO_N;
        case 'R': return MT_PROMO_R;
        case 'B': return MT_PROMO_B;
    }
    return -1;
}

// Resolves one move text by trying coordinate form, then castling, then piece notation, each
// against the legal moves. The result is written to out only when SAN_OK is returned.
int sanToMove(const position *pos, const char *text, move *out) {
    char s[TOKEN_SIZE];
    size_t n = strlen(text);
    // The limit leaves room for the terminator, which the copy below includes.
    if (n == 0 || n >= sizeof s) return SAN_MALFORMED;
    memcpy(s, text, n + 1);
    while (n > 0 && strchr("+#!?", s[n - 1])) s[--n] = 0;
    // A text made of marks alone, such as "!?", has nothing left here.
    if (n == 0) return SAN_MALFORMED;

    move list[256];
    int count = legalMoves(pos, list), side = sideToMove(pos), found = 0;
    move hit = 0;

    if (isCoordinateMove(s)) {
        char t[8];
        for (int i = 0; i < count; i++) {
            alg(list[i], t);
            if (strcmp(t, s) == 0) {
                *out = list[i];
                return SAN_OK;
            }
        }
        return SAN_NONE;
    }

    // Castling is recognised by the king's target file, 6 for g and 2 for c; the rank is not
    // needed, as the list holds moves of one side only.
    int castleFile = -1;
    if (!strcmp(s, "O-O") || !strcmp(s, "0-0")) castleFile = 6;
    if (!strcmp(s, "O-O-O") || !strcmp(s, "0-0-0")) castleFile = 2;
    if (castleFile >= 0) {
        for (int i = 0; i < count; i++)
            if (mvType(list[i]) == MT_CASTLE && mvTo(list[i]) % 8 == castleFile) {
                *out = list[i];
                return SAN_OK;
            }
        return SAN_NONE;
    }

    // Piece letter, then the core [file][rank][x]square, then an optional promotion.
    int kind = PAWN;
    const char *p = s;
    // The letter's index in " PNBRQK" is the piece kind, so "N" gives 2, and the kind constants
    // must keep that order. Without a piece letter the move stays a pawn move.
    if (*p && strchr("KQRBN", *p)) kind = int(strchr(" PNBRQK", *p++) - " PNBRQK");
    char core[TOKEN_SIZE];
    int c = 0, promo = 0;
    for (; *p; p++) {
        // Capture signs and dashes are dropped and not checked against the board: "exd5" becomes
        // the core "ed5".
        if (*p == 'x' || *p == ':' || *p == '-') continue;
        if (*p == '=') {
            // Exactly one piece letter may follow the sign, so "e8=Q" is read while "e8=" and
            // "e8=QQ" are malformed. The test of p[1] comes first, so p[2] is read only when p[1]
            // is not the terminator.
            if (kind != PAWN || promotionType(p[1]) < 0 || p[2]) return SAN_MALFORMED;
            promo = promotionType(p[1]);
            break;
        }
        // Accepts a promotion without the equals sign, as in "e8Q"; the letter has to be the last
        // character.
        if (kind == PAWN && promotionType(*p) >= 0 && !p[1]) {
            promo = promotionType(*p);
            break;
        }
        core[c++] = *p;
    }
    core[c] = 0;
    // The last two characters are the target square and up to two before them narrow the origin:
    // "f3", "bd7" or "g1f3".
    if (c < 2 || c > 4 || !isFile(core[c - 2]) || !isRank(core[c - 1])) return SAN_MALFORMED;
    // Squares count from a1 = 0 along the ranks, so "e4" gives 4 + 8 * 3 = 28.
    int to = (core[c - 2] - 'a') + 8 * (core[c - 1] - '1');
    int fromFile = -1, fromRank = -1;
    for (int i = 0; i < c - 2; i++) {
        // The file must come before the rank, so "Ng1f3" is read and "N1gf3" is malformed.
        if (isFile(core[i]) && fromFile < 0 && fromRank < 0) fromFile = core[i] - 'a';
        else if (isRank(core[i]) && fromRank < 0) fromRank = core[i] - '1';
        else return SAN_MALFORMED;
    }
    // A pawn that names no file moves straight ahead.
    if (kind == PAWN && fromFile < 0) fromFile = to % 8;

    for (int i = 0; i < count; i++) {
        move m = list[i];
        int from = mvFrom(m), type = mvType(m);
        if (mvTo(m) != to || type == MT_CASTLE) continue;
        if (kindOn(pos, side, from) != kind) continue;
        if (fromFile >= 0 && from % 8 != fromFile) continue;
        if (fromRank >= 0 && from / 8 != fromRank) continue;
        // A promotion has to name its piece and another move must not, so a bare "e8" does not
        // match a promoting pawn.
        if (mvIsPromo(m) ? type != promo : promo != 0) continue;
        hit = m;
        found++;
    }
    if (found == 0) return SAN_NONE;
    // Since illegal moves were left out of the list, a pinned knight that also bears on the square
    // does not make "Nf3" ambiguous.
    if (found > 1) return SAN_AMBIGUOUS;
    *out = hit;
    return SAN_OK;
}

// ==== games ====

static int isSeparator(char c) { return c == 0 || strchr(" \t\r\n{}()[];$\"", c) != nullptr; }

// Returns 1 if every word of the text, outside "#" comments, is a coordinate move.
static int looksLikeCoordinateLines(const char *text) {
    int words = 0;
    const char *p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
        if (!*p) break;
        if (*p == '#') {
            while (*p && *p != '\n') p++;
            continue;
        }
        char w[8];
        size_t n = 0;
        while (*p && !strchr(" \t\r\n", *p)) {
            // A coordinate move has at most five characters, so a word that overflows this buffer
            // settles the answer.
            if (n >= sizeof w - 1) return 0;
            w[n++] = *p++;
        }
        w[n] = 0;
        // One other word, such as "1.", sends the whole file to the PGN reader, which still takes
        // coordinate moves through sanToMove.
        if (!isCoordinateMove(w)) return 0;
        words++;
    }
    // A text without words counts as PGN, where it yields no games.
    return words > 0;
}

// The reader keeps the two pointers and copies nothing, so name and text must outlive it.
void startReading(gameReader *r, const char *name, const char *text) {
    r->name = name;
    r->text = text;
    r->at = 0;
    r->lineNo = 1;
    r->games = 0;
    r->coordinate = looksLikeCoordinateLines(text);
}

static void startGame(gameReader *r, gameRecord *g) {
    // The count in the reader rises only when a game is complete, so the game being read is one
    // ahead of it.
    g->number = r->games + 1;
    g->white[0] = g->black[0] = 0;
    g->plies = 0;
    g->setUp = 0;
}

// Writes "file:line: game N (White - Black), move 12...: " into err.
static int gameError(const gameReader *r, const gameRecord *g, char *err, int at, const char *what,
                     const char *token) {
    char who[160] = "";
    if (g->white[0] || g->black[0]) snprintf(who, sizeof who, " (%s - %s)", g->white, g->black);
    char mv[48] = "";
    // Here at is a ply counted from 0, or -1 to name no move: ply 23 gives 23 / 2 + 1 = 12 and,
    // being odd, Black's "12...".
    if (at >= 0) snprintf(mv, sizeof mv, ", move %d%s", at / 2 + 1, at % 2 ? "..." : ".");
    snprintf(err, ERROR_SIZE, "%s:%d: game %d%s%s: %s \"%s\"", r->name, r->lineNo, g->number, who,
             mv, what, token);
    return -1;
}

static const char *sanProblem(int rc) {
    if (rc == SAN_AMBIGUOUS) return "ambiguous move";
    if (rc == SAN_MALFORMED) return "cannot read move";
    return "no such legal move";
}

// Plays the move text from cur and appends it to the game; -1 with err filled when it is
// no legal move there.
static int playGameMove(const gameReader *r, gameRecord *g, position *cur, const char *text,
                        char *err) {
    move m = 0;
    int rc = sanToMove(cur, text, &m);
    if (rc != SAN_OK) return gameError(r, g, err, g->plies, sanProblem(rc), text);
    position next;
    make(cur, &next, m);
    *cur = next;
    // No link to an earlier position is kept, since cur is overwritten at every move.
    cur->prev = nullptr;
    // There is no bounds check here: both readers compare plies with the limit first, and readGame
    // caps that at GAME_PLIES.
    g->moves[g->plies++] = m;
    return 0;
}

// One line is one game. Returns 1 for a game, 0 at the end of the text and -1 with err filled.
static int readCoordinateGame(gameReader *r, gameRecord *g, int limit, char *err) {
    const char *t = r->text;
    startGame(r, g);
    position cur{};
    fenToPosition(&cur, "");
    int words = 0;
    while (t[r->at]) {
        char ch = t[r->at];
        if (ch == '\n') {
            r->lineNo++;
            r->at++;
            // Only a line that held a word ends the game, so blank and comment lines are passed
            // over.
            if (words) break;
            continue;
        }
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            r->at++;
            continue;
        }
        // The newline after the comment is left for the loop, which counts it and ends a game
        // begun on that line.
        if (ch == '#') {
            while (t[r->at] && t[r->at] != '\n') r->at++;
            continue;
        }
        char w[TOKEN_SIZE];
        size_t n = 0;
        while (t[r->at] && !strchr(" \t\r\n", t[r->at]) && n < sizeof w - 1) w[n++] = t[r->at++];
        w[n] = 0;
        words++;
        // Words past the limit are consumed without being checked.
        if (g->plies >= limit) continue;
        if (playGameMove(r, g, &cur, w, err) < 0) return -1;
    }
    if (!words) return 0;
    r->games++;
    return 1;
}

// Reads a tag pair "[Name "value"]"; returns 0 when it is malformed.
static int readTag(gameReader *r, gameRecord *g) {
    const char *t = r->text;
    r->at++;
    while (t[r->at] == ' ' || t[r->at] == '\t') r->at++;
    char name[TOKEN_SIZE], value[256];
    size_t n = 0, v = 0;
    while ((isalnum((unsigned char)t[r->at]) || t[r->at] == '_') && n < sizeof name - 1)
        name[n++] = t[r->at++];
    name[n] = 0;
    while (t[r->at] == ' ' || t[r->at] == '\t') r->at++;
    if (!n || t[r->at] != '"') return 0;
    r->at++;
    while (t[r->at] && t[r->at] != '"' && t[r->at] != '\n') {
        // The backslash is skipped and the character after it taken as it is, so an escaped quote
        // does not end the value.
        if (t[r->at] == '\\' && t[r->at + 1]) r->at++;
        // Characters beyond the buffer are dropped but still consumed, so a long value is cut and
        // not refused.
        if (v < sizeof value - 1) value[v++] = t[r->at];
        r->at++;
    }
    value[v] = 0;
    if (t[r->at] != '"') return 0;
    r->at++;
    while (t[r->at] == ' ' || t[r->at] == '\t') r->at++;
    if (t[r->at] != ']') return 0;
    r->at++;
    if (!strcmp(name, "White")) snprintf(g->white, sizeof g->white, "%.63s", value);
    if (!strcmp(name, "Black")) snprintf(g->black, sizeof g->black, "%.63s", value);
    // Such a game may not begin at the usual position, so its moves are not played and bookAdd
    // skips it.
    if (!strcmp(name, "FEN") || (!strcmp(name, "SetUp") && !strcmp(value, "1"))) g->setUp = 1;
    return 1;
}

static int isResult(const char *w) {
    return !strcmp(w, "1-0") || !strcmp(w, "0-1") || !strcmp(w, "1/2-1/2") || !strcmp(w, "*");
}

// Returns 1 for a game, 0 when nothing of a game is left and -1 with err filled. Parsing resumes
// at r->at, so successive calls walk through the file.
static int readPgnGame(gameReader *r, gameRecord *g, int limit, char *err) {
    const char *t = r->text;
    startGame(r, g);
    position cur{};
    fenToPosition(&cur, "");
    // started tells a game from trailing blanks and comments, inMoves makes a later tag belong to
    // the next game, depth counts open variations, and ended is set by a result outside them.
    int started = 0, inMoves = 0, depth = 0, ended = 0;
    while (t[r->at] && !ended) {
        char ch = t[r->at];
        if (ch == '\n') {
            r->lineNo++;
            r->at++;
            continue;
        }
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            r->at++;
            continue;
        }
        // The percent sign hides a line only when it is the line's first character.
        if (ch == '%' && (r->at == 0 || t[r->at - 1] == '\n')) {
            while (t[r->at] && t[r->at] != '\n') r->at++;
            continue;
        }
        if (ch == ';') {
            while (t[r->at] && t[r->at] != '\n') r->at++;
            continue;
        }
        if (ch == '{') {
            // An unclosed comment runs to the end of the file, so the line where it opened is kept
            // for the message.
            int line = r->lineNo;
            while (t[r->at] && t[r->at] != '}') r->lineNo += t[r->at++] == '\n';
            if (!t[r->at]) {
                r->lineNo = line;
                return gameError(r, g, err, -1, "comment not closed", "{");
            }
            r->at++;
            continue;
        }
        if (ch == '[') {
            if (depth) return gameError(r, g, err, -1, "tag inside a variation", "[");
            if (inMoves) break;   // the next game's tags: this one had no result
            if (!readTag(r, g)) return gameError(r, g, err, -1, "malformed tag", "[");
            started = 1;
            continue;
        }
        if (ch == '(') {
            depth++;
            started = inMoves = 1;
            r->at++;
            continue;
        }
        if (ch == ')') {
            if (!depth) return gameError(r, g, err, -1, "variation not opened", ")");
            depth--;
            r->at++;
            continue;
        }
        if (ch == '$') {
            r->at++;
            if (!isdigit((unsigned char)t[r->at])) return gameError(r, g, err, -1, "bad NAG", "$");
            while (isdigit((unsigned char)t[r->at])) r->at++;
            continue;
        }
        if (ch == '"' || ch == ']' || ch == '}')
            return gameError(r, g, err, -1, "unexpected character", ch == '"' ? "\"" : ch == ']' ? "]" : "}");

        char w[TOKEN_SIZE];
        size_t n = 0;
        // The separators all have their own branches above, so at least one character is taken
        // here and the outer loop moves on. The end of the text is a separator too.
        while (!isSeparator(t[r->at])) {
            if (n >= sizeof w - 1) {
                w[n] = 0;
                return gameError(r, g, err, g->plies, "word too long", w);
            }
            w[n++] = t[r->at++];
        }
        w[n] = 0;
        const char *word = w;
        // Move numbers: "12." and "12..." stand alone or run into the move ("1.e4").
        if (isdigit((unsigned char)*word)) {
            const char *d = word;
            while (isdigit((unsigned char)*d)) d++;
            // Digits go only when a dot follows: "1.e4" becomes "e4" and "12..." becomes empty,
            // while "1-0" and "0-0" stay whole.
            if (*d == '.') {
                while (*d == '.') d++;
                word = d;
                if (!*word) continue;
            }
        }
        if (isResult(word)) {
            // A result inside a variation belongs to that variation and does not end the game.
            if (!depth) ended = 1;
            started = inMoves = 1;
            continue;
        }
        if (*word == '!' || *word == '?' || !strcmp(word, "e.p.")) continue;
        started = inMoves = 1;
        // Moves in variations, in set-up games and past the limit are read over without a legality
        // check; cur follows the main line alone.
        if (depth || g->setUp || g->plies >= limit) continue;
        if (playGameMove(r, g, &cur, word, err) < 0) return -1;
    }
    if (depth) return gameError(r, g, err, -1, "variation not closed", "(");
    if (!started) return 0;
    r->games++;
    return 1;
}

int readGame(gameReader *r, gameRecord *g, int limit, char *err) {
    // The cap holds whatever the caller asks for, and keeps the readers from storing more than
    // GAME_PLIES moves.
    if (limit > GAME_PLIES) limit = GAME_PLIES;
    return r->coordinate ? readCoordinateGame(r, g, limit, err) : readPgnGame(r, g, limit, err);
}

// ==== commands ====

// Reads a whole file as text; null (reason in err) when it cannot be read or holds a NUL byte.
static char *readTextFile(const char *path, char *err) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        snprintf(err, ERROR_SIZE, "cannot open %s", path);
        return nullptr;
    }
    size_t cap = 1 << 16, len = 0;
    // One byte beyond cap is kept for the terminator. The caller frees the buffer.
    char *buf = static_cast<char *>(malloc(cap + 1));
    for (size_t got; buf && (got = fread(buf + len, 1, cap - len, f)) > 0;) {
        len += got;
        // Growing as soon as the buffer is full means fread is never asked for zero bytes, which
        // would look like the end of the file.
        if (len == cap) {
            cap *= 2;
            char *bigger = static_cast<char *>(realloc(buf, cap + 1));
            // A failed realloc leaves the old block allocated, so it is freed here; the null buf
            // then ends the loop.
            if (!bigger) free(buf);
            buf = bigger;
        }
    }
    int bad = ferror(f);
    fclose(f);
    if (!buf || bad) {
        free(buf);
        snprintf(err, ERROR_SIZE, "cannot read %s", path);
        return nullptr;
    }
    buf[len] = 0;
    // The readers stop at the first zero byte, so one inside the file would silently hide the
    // rest.
    if (memchr(buf, 0, len)) {
        free(buf);
        snprintf(err, ERROR_SIZE, "%s is not a text file", path);
        return nullptr;
    }
    return buf;
}

// Loads the book at path, or makes an empty one when allowed and no file is there.
static int openBook(bookTable *book, const char *path, int createMissing, char *err) {
    // Only a missing file gives a new book; one that exists but cannot be loaded is an error, so
    // it is not replaced by an empty book.
    if (createMissing && !file_exists(path)) {
        if (newBook(book)) return 1;
        snprintf(err, ERROR_SIZE, "no memory for a book");
        return 0;
    }
    char why[BOOK_REASON_SIZE];
    if (loadBookIntoMemory(book, path, why)) return 1;
    snprintf(err, ERROR_SIZE, "%s", why);
    return 0;
}

// Status 1 for a fault in what the files hold, 2 for a file named on the command
// line that cannot be read at all (as the usage errors).
static int fail(const char *err, int status = 1) {
    fprintf(stderr, "yorlbook: %s\n", err);
    return status;
}

static gameRecord game;   // one game at a time; too large for the stack

// The book is saved once, after all files have been read, so an error in any of them leaves the
// file on disk unchanged.
int bookAdd(const char *path, const char *const *files, int fileCount, int plies) {
    char err[ERROR_SIZE];
    bookTable book = {0, -1, nullptr};
    if (!openBook(&book, path, 1, err)) return fail(err, 2);
    position start{};
    fenToPosition(&start, "");
    int totalNew = 0;
    for (int f = 0; f < fileCount; f++) {
        char *text = readTextFile(files[f], err);
        if (!text) {
            freeBook(&book);
            return fail(err, 2);
        }
        gameReader reader;
        startReading(&reader, files[f], text);
        int rc, games = 0, fresh = 0, full = 0;
        // full is tested first, so no further game is read once the table has no room. Otherwise
        // the loop ends with rc at 0 for the end of the file or below 0 for an error.
        while (!full && (rc = readGame(&reader, &game, plies, err)) > 0) {
            if (game.setUp) {
                fprintf(stderr, "yorlbook: %s: game %d starts from a set-up position; skipped\n",
                        files[f], game.number);
                continue;
            }
            games++;
            position cur = start, next;
            int k = markKnown(&book, cur.key);
            // k holds the result for the position before move i, and the last one is added after
            // the loop. A game of 2 plies thus marks 3 positions, the start included, and a -1
            // stops the loop before it can reach the count.
            for (int i = 0; k >= 0 && i < game.plies; i++) {
                fresh += k;
                make(&cur, &next, game.moves[i]);
                cur = next;
                cur.prev = nullptr;
                k = markKnown(&book, cur.key);
            }
            if (k < 0) full = 1;
            else fresh += k;
        }
        free(text);
        if (full) {
            snprintf(err, ERROR_SIZE, "the book is full (%d positions); nothing written", BOOK_ENTRIES);
            freeBook(&book);
            return fail(err);
        }
        if (rc < 0) {
            freeBook(&book);
            return fail(err);
        }
        printf("%s: %d games, %d new positions\n", files[f], games, fresh);
        totalNew += fresh;
    }
    int ok = saveBook(&book, path, err);
    freeBook(&book);
    if (!ok) return fail(err);
    printf("%s: %d new positions\n", path, totalNew);
    return 0;
}

// ---- study ----

static volatile sig_atomic_t studyStop = 0;

// The handler only sets flags: studyStop ends the walk, and abortflag is meant for the search in
// progress.
static void onStudySignal(int) {
    studyStop = 1;
    abortflag = 1;
}

// One level of the depth-first walk: a position, its legal moves and the index of the next one to
// try. An array of these takes the place of recursion.
struct walkFrame {
    position pos;
    move list[256];
    int count, next;
};

// The history counters as a fresh program has them, so that a position's
// score never depends on what was studied before it.
static void freshSearchMemory() {
    resetHistory(&mainTables);
    if (hashtable.buckets) ttabClear(&hashtable);
}

static void printTime(char *out, size_t size, double s) {
    // Rounds to whole seconds, so 3725.4 is shown as 1:02:05.
    long t = long(s + 0.5);
    snprintf(out, size, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
}

// Studies records that have no depth yet, so a later run continues where an earlier one stopped.
// Records already studied are not searched again, even when another depth is asked for.
int bookStudy(const char *path, int depth) {
    char err[ERROR_SIZE];
    bookTable book = {0, -1, nullptr};
    if (!openBook(&book, path, 0, err)) return fail(err, 2);
    int total = 0;
    for (int32_t i = 0; i < book.entries; i++) total += book.records[i].used && !book.records[i].depth;

    if (!hashtable.buckets && hashMeg > 0) ttabMakeHashTable(&hashtable, hashMeg);
    // The search polls the input and writes info lines: give it an input that
    // never has anything waiting and an output nobody reads.
    if (!platformMuteSearchIo()) {
        freeBook(&book);
        return fail("cannot set up the search's input and output");
    }
    studyStop = 0;
    signal(SIGINT, onStudySignal);
    signal(SIGTERM, onStudySignal);

    walkFrame *frames = static_cast<walkFrame *>(malloc(sizeof(walkFrame) * WALK_DEPTH));
    uint16_t *reached = static_cast<uint16_t *>(calloc(size_t(BOOK_ENTRIES), sizeof(uint16_t)));
    double begin = seconds(0), lastSave = begin, lastShow = -1;
    int done = 0, top = -1, ok = 1;
    position start{};
    fenToPosition(&start, "");
    // visit is the position to enter now; when it is null, the walk takes the next move of the top
    // frame.
    const position *visit = &start;

    while (ok && !studyStop && (visit || top >= 0)) {
        if (!visit) {
            walkFrame *fr = &frames[top];
            if (fr->next >= fr->count) {
                top--;
                continue;
            }
            // The child is built in the slot above the top. A frame is pushed only below
            // WALK_DEPTH - 1, so with 1024 frames this index is at most 1023.
            position *child = &frames[top + 1].pos;
            make(&fr->pos, child, fr->list[fr->next++]);
            visit = child;
        }
        int height = top + 1;
        bookRecord *r = getBookRecord(&book, visit);
        const position *pos = visit;
        // Cleared here so that each continue below goes back to the frames.
        visit = nullptr;
        // Moves that lead out of the book are dropped here, which keeps the walk inside it.
        if (!r || !r->used) continue;
        // A position is walked again only when reached by a shorter line, so
        // that the depth cap never hides what a short line would reach.
        uint16_t *seen = &reached[r - book.records];
        // The table holds height + 1, with 0 for not reached. A position first met at height 6
        // holds 7: met again at height 4 it is walked again, since 5 is less, while at height 8 it
        // is skipped. This also ends cycles of repeated positions.
        if (*seen && *seen <= height + 1) continue;
        *seen = uint16_t(height + 1);

        // A second visit by a shorter line finds the depth set and only follows the moves again.
        if (!r->depth) {
            // The search gets its own copy without a link to earlier positions, so the score does
            // not depend on the line that led here.
            position root = *pos;
            root.prev = nullptr;
            root.inCheck = fasterInCheck(&root, sideToMove(&root));
            freshSearchMemory();
            int v = uciBeginSearch(&root, STUDY_BUDGET, depth);
            // An interrupted search has no result worth keeping, so the record stays at depth 0
            // for the next run.
            if (studyStop) break;
            // Clamped to fit 16 bits, so 40000 is stored as 32767. Leaving out -32768 keeps the
            // range symmetric.
            r->score = int16_t(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
            r->depth = uint16_t(depth);
            done++;
            double now = seconds(0), spent = now - begin;
            if (now - lastShow >= 1.0 || done == total) {
                char left[32];
                // The average time so far is applied to the rest: 10 positions in 50 seconds with
                // 30 to go gives 0:02:30. done is at least 1 here.
                printTime(left, sizeof left, spent / done * (total - done));
                fprintf(stderr, "\rstudied %d/%d positions, about %s left   ", done, total, left);
                lastShow = now;
            }
            if (now - lastSave >= CHECKPOINT_SECONDS) {
                // A failed save clears ok, which ends the walk with the reason still in err.
                ok = saveBook(&book, path, err);
                lastSave = now;
            }
        }
        if (height + 1 < WALK_DEPTH) {
            walkFrame *fr = &frames[height];
            // A child already lies in this frame's slot, so only the start position has to be
            // copied.
            if (pos != &fr->pos) fr->pos = *pos;
            fr->pos.prev = nullptr;
            fr->count = legalMoves(&fr->pos, fr->list);
            fr->next = 0;
            top = height;
        }
    }
    // This save also runs after an interruption, so finished searches are kept. It is skipped when
    // a checkpoint has failed.
    if (ok) ok = saveBook(&book, path, err);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // Output was muted for the search and has to be back before the printf below.
    platformUnmuteOutput();
    free(frames);
    free(reached);
    // Counted afresh, as the walk can miss records that no line in the book connects with the
    // start position.
    int left = 0;
    for (int32_t i = 0; i < book.entries; i++) left += book.records[i].used && !book.records[i].depth;
    freeBook(&book);
    if (done) fprintf(stderr, "\n");
    if (!ok) return fail(err);
    if (studyStop) {
        fprintf(stderr, "yorlbook: interrupted; %d positions studied, %d left (run again to go on)\n", done, left);
        // By shell convention, 128 plus 2, the number of SIGINT; it is returned for SIGTERM as
        // well.
        return 130;
    }
    printf("%s: %d positions studied at depth %d", path, done, depth);
    if (left) printf(", %d not reached from the start position", left);
    printf("\n");
    return 0;
}

// ---- show ----

int bookShow(const char *path, const char *fen) {
    // The book is only read here and is not saved. An unreadable book returns 2, a bad FEN 1.
    char err[ERROR_SIZE];
    bookTable book = {0, -1, nullptr};
    if (!openBook(&book, path, 0, err)) return fail(err, 2);
    position pos{};
    const char *why = nullptr;
    if (!fenToPosition(&pos, fen, &why)) {
        freeBook(&book);
        snprintf(err, ERROR_SIZE, "bad FEN \"%s\": %s", fen, why ? why : "unreadable");
        return fail(err);
    }
    printBookSize(&book);
    move line[BOOK_LINE];
    book_root_search(&book, &pos, line);
    freeBook(&book);
    return 0;
}
