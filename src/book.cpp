#include "book.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "check.h"
#include "general.h"
#include "makemove.h"
#include "movegen.h"
#include "picker.h"
#include "platform.h"
#include "search.h"
#include "setup.h"

// The records are read and written as raw bytes, which is the file's
// little-endian layout only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the book layout needs a little-endian host");

constexpr int ROOT_ENTRIES = BOOK_ROOT_MOVES;
constexpr int LINE_TEXT = BOOK_LINE * 6 + 1;   // "e7e8q " per move and the terminator

// Writes the reason a book could not be had into why, when the caller wants it.
__attribute__((format(printf, 2, 3))) static void setReason(char *why, const char *format, ...) {
    if (!why) return;
    va_list ap;
    va_start(ap, format);
    vsnprintf(why, BOOK_REASON_SIZE, format, ap);
    va_end(ap);
}

// A table this engine can trust: every record is either used or empty, with its
// reserved field 0, and a probe from each used record's home slot reaches it (no
// empty slot lies between the two). A file of the right size that fails this holds
// no book: random bytes, or all ones, leave no empty slot, and every probe of a
// missing key would run through the whole table.
static int bookIsSound(const bookRecord *records, const char *path, char *why) {
    int32_t empty = -1;
    for (int32_t i = 0; i < BOOK_ENTRIES; i++) {
        const bookRecord *r = &records[i];
        if (r->used > 1 || r->reserved != 0) {
            setReason(why, "%.100s is not a book: record %d is neither used nor empty", path, int(i));
            return 0;
        }
        if (!r->used && empty < 0) empty = i;
    }
    // A table with no empty slot is sound in itself: each probe stops after one turn.
    if (empty < 0) return 1;
    // Around the table from an empty slot, counting the used slots that run up to each.
    uint32_t mask = uint32_t(BOOK_ENTRIES - 1), run = 0;
    for (uint32_t k = 1; k <= uint32_t(BOOK_ENTRIES); k++) {
        uint32_t slot = (uint32_t(empty) + k) & mask;
        const bookRecord *r = &records[slot];
        if (!r->used) {
            run = 0;
            continue;
        }
        run++;
        if (((slot - uint32_t(r->key)) & mask) >= run) {
            setReason(why, "%.100s is not a book: record %u lies past an empty slot from its home slot", path,
                      slot);
            return 0;
        }
    }
    return 1;
}

int loadBookIntoMemory(bookTable *book, const char *path, char *why) {
    freeBook(book);
    FILE *f = fopen(path, "rb");
    if (!f) {
        setReason(why, "cannot open %s", path);
        return 0;
    }
    // A folder opens like a file here, and its size would be nonsense; the
    // first read is what fails.
    if (fgetc(f) == EOF && ferror(f)) {
        fclose(f);
        setReason(why, "cannot read %s", path);
        return 0;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        setReason(why, "cannot read %s", path);
        return 0;
    }
    // Any other size is not a table this engine wrote; trusting it would make
    // the walk over all slots read past the image.
    if (size != BOOK_BYTES) {
        fclose(f);
        setReason(why, "%s holds %ld bytes, a book holds 16777216", path, size);
        return 0;
    }
    bookRecord *records = static_cast<bookRecord *>(malloc(size_t(BOOK_BYTES)));
    if (!records) {
        fclose(f);
        setReason(why, "no memory for %s", path);
        return 0;
    }
    size_t got = fread(records, 1, size_t(BOOK_BYTES), f);
    fclose(f);
    if (got != size_t(BOOK_BYTES)) {
        free(records);
        setReason(why, "cannot read all of %s", path);
        return 0;
    }
    if (!bookIsSound(records, path, why)) {
        free(records);
        return 0;
    }
    book->entries = BOOK_ENTRIES;
    book->mask = BOOK_ENTRIES - 1;
    book->records = records;
    return 1;
}

void freeBook(bookTable *book) {
    free(book->records);
    book->records = nullptr;
    book->entries = 0;
    book->mask = -1;
}

bookRecord *probeBook(bookTable *book, uint64_t key) {
    if (!book->records || book->entries <= 0) return nullptr;
    uint32_t slot = uint32_t(key) & uint32_t(book->mask);
    // At most one full turn: a table with no empty slot left must still end.
    for (int32_t n = 0; n < book->entries; n++) {
        bookRecord *r = &book->records[slot];
        if (!r->used || r->key == key) return r;
        slot = (slot + 1) & uint32_t(book->mask);
    }
    return nullptr;
}

bookRecord *getBookRecord(bookTable *book, const position *pos) { return probeBook(book, pos->key); }

// Returns how many moves back the position stood earlier on its own line (the
// walk's or the game's before it), or 0 if it did not.
static int movesBackOnLine(const position *pos) {
    int back = 1;
    for (const position *p = pos->prev; p; p = p->prev, back++)
        if (p->key == pos->key) return back;
    return 0;
}

// Makes m into child and returns its studied record, or null when the move is
// illegal, leads off the studied tree or back to a position of the line; *back is
// then set to how far back that position stood (0 otherwise).
static const bookRecord *studiedChild(bookTable *book, const position *pos, position *child, move m, int *back) {
    int side = sideToMove(pos);
    *back = 0;
    make(pos, child, m);
    if (fasterInCheck(child, side)) return nullptr;
    const bookRecord *r = getBookRecord(book, child);
    if (!r || !r->used || r->depth == 0) return nullptr;
    if ((*back = movesBackOnLine(child)) != 0) return nullptr;
    child->inCheck = fasterInCheck(child, side ^ 1);
    return r;
}

static void takeLine(move *line, move m, const move *childLine) {
    line[0] = m;
    for (int i = 1; i < BOOK_LINE; i++) line[i] = childLine[i - 1];
    line[BOOK_LINE - 1] = 0;
}

// Values of one walk, kept beside the book's records (same slot) and good for that
// walk only: a stamp tells the walks apart, so nothing is cleared between them.
//
// Without them a book where move orders transpose is walked once per way into each
// position, which grows as the factorial of the orders. A value may be kept only if
// it is the same by every way in: its walk met no depth bound, and no move in it
// came back to the position itself or to one above it. Such a position lies on no
// cycle of the book, so no way in can put a position it reaches on the line; moves
// back to positions strictly below it depend on the way down from it alone. Kept
// values are taken again wherever the tree below them fits under the depth bound,
// so the walk values exactly as a walk without memory does, line for line; only
// positions on cycles are walked afresh each time they are reached.
//
// A kept line goes on through the kept values of the positions along it, except
// where its next move leads to a position on a cycle: such a line is kept whole, in
// a store of its own (when the store is full the value is not kept).
struct walkMemo {
    uint32_t stamp;
    int32_t value;     // the position's value, NO_SCORE when nothing studied follows
    uint16_t best;     // the first move of its best line, 0 with NO_SCORE
    uint16_t height;   // the longest line walked below it
    int32_t whole;     // index of its whole line in the store, or -1
};
// Both are allocated by the first walk and kept (20 MB that an engine never
// given a book does not carry); without the memory the walks go without memos.
static walkMemo *memos;
static uint32_t memoStamp;

constexpr int WHOLE_LINES = 1 << 14;
static move (*wholeLines)[BOOK_LINE];
static int wholeLinesUsed;

static void allocateMemos() {
    if (memos) return;
    memos = static_cast<walkMemo *>(calloc(BOOK_ENTRIES, sizeof *memos));
    wholeLines = static_cast<move(*)[BOOK_LINE]>(calloc(WHOLE_LINES, sizeof *wholeLines));
    if (memos && wholeLines) return;
    free(memos);
    free(wholeLines);
    memos = nullptr;
    wholeLines = nullptr;
}

// One walk: what it may spend and what happened in it.
struct walkState {
    long maxNodes;       // moves the walk may make; 0 for no bound
    double deadline;     // clock reading at which it gives up; 0 for none
    bool listen;         // the walk reads input as a search does, and "stop" ends it
    long nodes;          // moves made
    bool cut;            // a line went deeper than the walk goes
    bool stopped;        // the walk gave up at its bound
    int why;             // BOOK_MOVE_BOUND, BOOK_CLOCK_BOUND or BOOK_TOLD_TO_STOP once stopped
};

static void beginWalk(walkState *w, long maxNodes, double seconds, bool listen = false) {
    w->maxNodes = maxNodes;
    w->deadline = seconds > 0 ? platformClock() + seconds : 0;
    w->listen = listen;
    w->nodes = 0;
    w->cut = w->stopped = false;
    w->why = 0;
    wholeLinesUsed = 0;
    allocateMemos();
    if (++memoStamp == 0) {
        if (memos) memset(memos, 0, sizeof *memos * BOOK_ENTRIES);
        memoStamp = 1;
    }
}

constexpr long CLOCK_EVERY = 1024;   // moves between two readings of the clock
constexpr long POLL_EVERY = 8192;    // moves between two looks at the input: a quarter millisecond

static void stopWalk(walkState *w, int why) {
    if (w->stopped) return;
    w->stopped = true;
    w->why = why;
}

// Counts one move made; returns 1 once the walk is over its bound.
static int overBound(walkState *w) {
    w->nodes++;
    if (w->maxNodes && w->nodes > w->maxNodes) stopWalk(w, BOOK_MOVE_BOUND);
    if (w->deadline && w->nodes % CLOCK_EVERY == 0 && platformClock() > w->deadline) stopWalk(w, BOOK_CLOCK_BOUND);
    // "isready" is answered and "stop" obeyed within the walk, as within a search.
    if (w->listen && w->nodes % POLL_EVERY == 0 && pollInput) {
        pollInput();
        if (abortflag) stopWalk(w, BOOK_TOLD_TO_STOP);
    }
    return w->stopped;
}

// The memo slot of a record; null for a table larger than the memos, which is
// walked without them.
static walkMemo *slotOf(const bookTable *book, const bookRecord *r) {
    return memos && book->entries <= BOOK_ENTRIES ? &memos[r - book->records] : nullptr;
}

// The memo of a record when this walk has kept its value, or null.
static walkMemo *memoOf(const bookTable *book, const bookRecord *r) {
    walkMemo *e = slotOf(book, r);
    return e && e->stamp == memoStamp ? e : nullptr;
}

// The memo of a position when this walk has kept its value, or null.
static walkMemo *memoOfPosition(bookTable *book, const position *pos) {
    const bookRecord *r = getBookRecord(book, pos);
    return r && r->used ? memoOf(book, r) : nullptr;
}

// Writes the best line of a position whose value is kept, at most room moves of it,
// and fills the rest up to line[room] with 0.
static void memoLine(bookTable *book, const position *pos, move *line, int room) {
    position at[2];
    const position *p = pos;
    int n = 0;
    for (const walkMemo *e; n < room && (e = memoOfPosition(book, p)) && e->best; n++) {
        if (e->whole >= 0) {
            for (const move *q = wholeLines[e->whole]; n < room && *q; q++) line[n++] = *q;
            break;
        }
        line[n] = e->best;
        make(p, &at[n & 1], e->best);
        p = &at[n & 1];
    }
    memset(line + n, 0, sizeof(move) * size_t(room + 1 - n));
}

// One node of the walk: its position, its picker, and the best value and line so far.
struct walkFrame {
    position node;          // the node itself, for every frame below the start
    const position *pos;
    genContext ctx;
    int best;
    move line[BOOK_LINE];   // the best line, unless lineKept
    move bestMove;
    bool lineKept;          // the best line is bestMove and then its child's kept line
    int height;             // the longest line walked below the node
    int backTo;             // the least depth of a position of the line that a move at
                            // or below the node came back to (INT_MAX: none)
    bool deep;              // the depth bound was met below
    walkMemo *memo;         // where the node's value goes; null when it has no slot
    move m;                 // the move whose child is being walked
    int childScore;         // that child's studied score
};

static void enterFrame(walkFrame *f, const position *pos, walkMemo *memo) {
    f->pos = pos;
    initGenContext(pos, &f->ctx, PICK_ALL, 0, 0, 0);
    f->best = NO_SCORE;
    f->line[0] = 0;
    f->bestMove = 0;
    f->lineKept = false;
    f->height = 0;
    f->backTo = INT_MAX;
    f->deep = false;
    f->memo = memo;
}

// Takes v, the value of the move being walked, as the frame's best when it beats
// what the frame has; lineKept says where the line behind it is. Returns 1 when taken.
static int offer(walkFrame *f, int v, int height, bool lineKept) {
    if (height + 1 > f->height) f->height = height + 1;
    if (v <= f->best) return 0;
    f->best = v;
    f->bestMove = f->m;
    f->lineKept = lineKept;
    return 1;
}

// Ends the frame at depth d: keeps its value when it is the same by every way in,
// and writes out its line when the caller needs it or nothing else holds it.
// Returns 1 when the value was kept.
static int closeFrame(bookTable *book, const walkState *w, walkFrame *f, int d, bool lineNeeded) {
    bool whole = f->best != NO_SCORE && !f->lineKept;
    bool kept = f->memo && !w->stopped && !f->deep && f->backTo > d && f->height <= UINT16_MAX &&
                (!whole || wholeLinesUsed < WHOLE_LINES);
    if (kept) {
        *f->memo = walkMemo{memoStamp, f->best, uint16_t(f->bestMove), uint16_t(f->height), -1};
        if (whole) {
            memcpy(wholeLines[wholeLinesUsed], f->line, sizeof f->line);
            f->memo->whole = wholeLinesUsed++;
        }
    }
    if ((lineNeeded || !kept) && f->lineKept) {
        f->line[0] = f->bestMove;
        position child;
        make(f->pos, &child, f->bestMove);
        memoLine(book, &child, f->line + 1, BOOK_LINE - 2);
        f->lineKept = false;
    }
    return kept;
}

// The walk keeps its nodes on a stack of its own, so that a line as long as the book
// allows costs no call stack. Frames stay where they are once made (their positions
// are linked through prev) and are kept for the next walk. Returns the start's value
// and line (NO_SCORE when nothing studied follows it, or the walk gave up).
static int walkBook(bookTable *book, const position *start, move *line, int maxPlies, walkState *w) {
    static std::deque<walkFrame> frames;
    walkMemo *startMemo = nullptr;
    const bookRecord *startRecord = getBookRecord(book, start);
    if (startRecord && startRecord->used) {
        const walkMemo *e = memoOf(book, startRecord);
        if (e && e->height <= maxPlies) {
            memoLine(book, start, line, BOOK_LINE - 1);
            return e->value;
        }
        startMemo = slotOf(book, startRecord);
    }
    if (frames.empty()) frames.emplace_back();
    enterFrame(&frames[0], start, startMemo);
    int d = 0;
    for (;;) {
        walkFrame *f = &frames[size_t(d)];
        move m = w->stopped ? 0 : nextMove(&f->ctx);
        if (m) {
            if (frames.size() == size_t(d) + 1) frames.emplace_back();
            walkFrame *c = &frames[size_t(d) + 1];
            int back;
            const bookRecord *r = studiedChild(book, f->pos, &c->node, m, &back);
            if (overBound(w)) continue;
            if (back && d + 1 - back < f->backTo) f->backTo = d + 1 - back;
            if (!r) continue;
            if (d < maxPlies) {
                f->m = m;
                f->childScore = r->score;
                const walkMemo *e = memoOf(book, r);
                if (e && e->height <= maxPlies - d - 1) {
                    offer(f, e->value == NO_SCORE ? -r->score : -e->value, e->height, true);
                    continue;
                }
                enterFrame(c, &c->node, slotOf(book, r));
                d++;
                continue;
            }
            // Too deep to go on: this node counts with its own score.
            w->cut = true;
            f->best = NO_SCORE;
            f->line[0] = 0;
            f->lineKept = false;
            f->deep = true;
        }
        int kept = closeFrame(book, w, f, d, d == 0);
        if (d == 0) {
            memcpy(line, f->line, sizeof f->line);
            return w->stopped ? NO_SCORE : f->best;
        }
        walkFrame *parent = &frames[size_t(--d)];
        if (f->backTo < parent->backTo) parent->backTo = f->backTo;
        parent->deep |= f->deep;
        int v = f->best == NO_SCORE ? -parent->childScore : -f->best;
        if (offer(parent, v, f->height, kept) && !kept) takeLine(parent->line, parent->m, f->line);
    }
}

static void sayCut(int maxPlies) {
    printf("info string book line deeper than %d moves: valued at that depth\n", maxPlies);
    fflush(stdout);
}

int bookWalk(bookTable *book, const position *pos, move *line, int maxPlies) {
    walkState w;
    beginWalk(&w, 0, 0);
    int v = walkBook(book, pos, line, maxPlies, &w);
    if (w.cut) sayCut(maxPlies);
    return v;
}

// The bounds never cut anything: every studied move is valued.
int book_search(bookTable *book, const position *pos, int, int, move *line) {
    return bookWalk(book, pos, line, BOOK_WALK_PLIES);
}

struct bookEntry {
    int v;
    char text[LINE_TEXT];
};
static bookEntry bookEntries[ROOT_ENTRIES];

// One studied move of the root with its value and the line it starts.
struct rootChoice {
    move m;
    int v;
    move line[BOOK_LINE];
};
static rootChoice rootChoices[ROOT_ENTRIES];

// Values every studied move of the position, in the picker's order, into
// rootChoices in one walk that goes at most maxPlies moves below them; returns the
// count. Both the report and play read it.
static int walkRoot(bookTable *book, const position *pos, walkState *w, int maxPlies) {
    int count = 0;
    genContext ctx;
    initGenContext(pos, &ctx, PICK_ALL, 0, 0, 0);
    position child;
    move childLine[BOOK_LINE];
    for (move m; !w->stopped && (m = nextMove(&ctx)) != 0 && count < ROOT_ENTRIES;) {
        int back;
        const bookRecord *r = studiedChild(book, pos, &child, m, &back);
        if (overBound(w) || !r) continue;
        int v = -walkBook(book, &child, childLine, maxPlies, w);
        if (v == -NO_SCORE) v = -r->score;
        rootChoices[count].m = m;
        rootChoices[count].v = v;
        takeLine(rootChoices[count].line, m, childLine);
        count++;
    }
    return count;
}

// The deepest walk of the root's moves that ends within the bound of moves, for a book
// whose cycles are too many to walk to the end: its choices go to rootChoices, and
// the depth it walked below the root's moves is returned (-1 when none fits).
static int deepestWalkThatFits(bookTable *book, const position *pos, int *count) {
    static rootChoice fitted[ROOT_ENTRIES];
    int plies = -1;
    *count = 0;
    for (int p = 0; p < BOOK_WALK_PLIES - 1; p++) {
        walkState w;
        beginWalk(&w, BOOK_REPORT_NODES, 0);
        int n = walkRoot(book, pos, &w, p);
        if (w.stopped) break;
        memcpy(fitted, rootChoices, sizeof *rootChoices * size_t(n));
        *count = n;
        plies = p;
        if (!w.cut) break;
    }
    memcpy(rootChoices, fitted, sizeof *rootChoices * size_t(*count));
    return plies;
}

int book_root_search(bookTable *book, const position *pos, move *line) {
    line[0] = 0;
    int best = NO_SCORE;
    walkState w;
    beginWalk(&w, BOOK_REPORT_NODES, 0);
    int count = walkRoot(book, pos, &w, BOOK_WALK_PLIES - 1);
    if (w.stopped) {
        // The walk's cost grows with the ways through the book's cycles, without end
        // in sight: the lines are valued as deep as the same bound allows instead.
        int plies = deepestWalkThatFits(book, pos, &count);
        printf("info string book walk stopped after %ld moves: valued to a depth of %d moves\n", w.nodes,
               plies + 1);
    } else if (w.cut) {
        sayCut(BOOK_WALK_PLIES);
    }
    for (int i = 0; i < count; i++) {
        const rootChoice *c = &rootChoices[i];
        bookEntries[i].v = c->v;
        getUciPv(c->line, bookEntries[i].text);
        if (c->v > best) {
            best = c->v;
            memcpy(line, c->line, sizeof c->line);
        }
    }
    for (int i = 0; i < count - 1; i++)
        for (int j = i + 1; j < count; j++)
            if (bookEntries[j].v > bookEntries[i].v) {
                bookEntry t = bookEntries[i];
                bookEntries[i] = bookEntries[j];
                bookEntries[j] = t;
            }
    for (int i = 0; i < count; i++) printf("%5d  %s\n", bookEntries[i].v, bookEntries[i].text);
    fflush(stdout);
    return best;
}

int walkBookMoves(bookTable *book, const position *pos, bookMoves *out, long maxNodes, double seconds,
                  bool listen) {
    walkState w;
    beginWalk(&w, maxNodes, seconds, listen);
    int count = walkRoot(book, pos, &w, BOOK_WALK_PLIES - 1);
    out->nodes = w.nodes;
    out->cut = w.cut && !w.stopped;
    out->count = w.stopped ? 0 : count;
    for (int i = 0; i < out->count; i++) {
        out->m[i] = rootChoices[i].m;
        out->v[i] = rootChoices[i].v;
        out->reply[i] = rootChoices[i].line[1];
    }
    return w.stopped ? w.why : 1;
}

int pickBookMove(const bookMoves *moves, int variety, uint32_t random, bookPick *pick) {
    pick->nodes = moves->nodes;
    if (moves->cut) sayCut(BOOK_WALK_PLIES);
    int count = moves->count;
    if (!count) return 0;
    // The best is the first of equal values, the line the report puts on top.
    int best = 0;
    for (int i = 1; i < count; i++)
        if (moves->v[i] > moves->v[best]) best = i;
    int chosen = best;
    if (variety > 0) {
        int lowest = moves->v[best] - variety, near = 0;
        for (int i = 0; i < count; i++) near += moves->v[i] >= lowest;
        int k = int(random % uint32_t(near));
        for (int i = 0; i < count; i++)
            if (moves->v[i] >= lowest && k-- == 0) {
                chosen = i;
                break;
            }
    }
    pick->m = moves->m[chosen];
    pick->v = moves->v[chosen];
    pick->reply = moves->reply[chosen];
    return 1;
}

int chooseBookMove(bookTable *book, const position *pos, int variety, uint32_t random,
                   bookPick *pick, long maxNodes, double seconds) {
    static bookMoves moves;
    if (walkBookMoves(book, pos, &moves, maxNodes, seconds, false) != 1) {
        pick->nodes = moves.nodes;
        return -1;
    }
    return pickBookMove(&moves, variety, random, pick);
}

void printBookSize(const bookTable *book) {
    int total = 0, searched = 0;
    for (int32_t i = 0; i < book->entries; i++) {
        const bookRecord *r = &book->records[i];
        if (!r->used) continue;
        total++;
        if (r->depth) searched++;
    }
    printf("   Total book size: %8d\n", total);
    printf("Positions searched: %8d\n\n", searched);
}

// The report keeps its table for the rest of the process.
static bookTable reportBook = {0, -1, nullptr};

int book_report(const char *path) {
    char why[BOOK_REASON_SIZE];
    if (!loadBookIntoMemory(&reportBook, path, why)) {
        fprintf(stderr, "No book report: %s\n", why);
        return -1;
    }
    printBookSize(&reportBook);
    position start{};
    fenToPosition(&start, "");
    move line[BOOK_LINE];
    book_root_search(&reportBook, &start, line);
    return 0;
}
