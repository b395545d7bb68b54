#include "book.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "gen.h"
#include "general.h"
#include "search.h"
#include "setup.h"

// The records are read and written as raw bytes, which is the file's
// little-endian layout only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the book layout needs a little-endian host");

constexpr int ROOT_ENTRIES = 256;              // more than any position has legal moves
constexpr int LINE_TEXT = BOOK_LINE * 6 + 1;   // "e7e8q " per move and the terminator

// Writes the reason a book could not be had into why, when the caller wants it.
__attribute__((format(printf, 2, 3))) static void setReason(char *why, const char *format, ...) {
    if (!why) return;
    va_list ap;
    va_start(ap, format);
    vsnprintf(why, BOOK_REASON_SIZE, format, ap);
    va_end(ap);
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

// Returns 1 if the position already stands earlier on its own line.
static int onLine(const position *pos) {
    for (const position *p = pos->prev; p; p = p->prev)
        if (p->key == pos->key) return 1;
    return 0;
}

// Makes m into child and returns its studied record, or null when the move is
// illegal, leads off the studied tree or back to a position of the line.
static const bookRecord *studiedChild(bookTable *book, const position *pos, position *child, move m) {
    int side = sideToMove(pos);
    make(pos, child, m);
    if (fasterInCheck(child, side)) return nullptr;
    const bookRecord *r = getBookRecord(book, child);
    if (!r || !r->used || r->depth == 0) return nullptr;
    if (onLine(child)) return nullptr;
    child->inCheck = fasterInCheck(child, side ^ 1);
    return r;
}

static void takeLine(move *line, move m, const move *childLine) {
    line[0] = m;
    for (int i = 1; i < BOOK_LINE; i++) line[i] = childLine[i - 1];
    line[BOOK_LINE - 1] = 0;
}

// One node of the walk: its position, its picker, and the best value and line so far.
struct walkFrame {
    position node;          // the node itself, for every frame below the start
    const position *pos;
    genContext ctx;
    int best;
    move line[BOOK_LINE];
    move m;                 // the move whose child is being walked
    int childScore;         // that child's studied score
};

static void enterFrame(walkFrame *f, const position *pos) {
    f->pos = pos;
    initGenContext(pos, &f->ctx, PICK_ALL, 0, 0, 0);
    f->best = NO_SCORE;
    f->line[0] = 0;
}

// The walk keeps its nodes on a stack of its own, so that a line as long as the book
// allows costs no call stack. Frames stay where they are once made (their positions
// are linked through prev) and are kept for the next walk.
static int walkBook(bookTable *book, const position *start, move *line, int maxPlies, bool *cut) {
    static std::deque<walkFrame> frames;
    if (frames.empty()) frames.emplace_back();
    enterFrame(&frames[0], start);
    size_t d = 0;
    for (;;) {
        walkFrame *f = &frames[d];
        move m = nextMove(&f->ctx);
        if (m) {
            if (frames.size() == d + 1) frames.emplace_back();
            walkFrame *c = &frames[d + 1];
            const bookRecord *r = studiedChild(book, f->pos, &c->node, m);
            if (!r) continue;
            if (d < size_t(maxPlies)) {
                f->m = m;
                f->childScore = r->score;
                enterFrame(c, &c->node);
                d++;
                continue;
            }
            // Too deep to go on: this node counts with its own score.
            *cut = true;
            f->best = NO_SCORE;
            f->line[0] = 0;
        }
        if (d == 0) {
            memcpy(line, f->line, sizeof f->line);
            return f->best;
        }
        walkFrame *parent = &frames[--d];
        int v = f->best == NO_SCORE ? -parent->childScore : -f->best;
        if (v > parent->best) {
            parent->best = v;
            takeLine(parent->line, parent->m, f->line);
        }
    }
}

static void sayCut(int maxPlies) {
    printf("info string book line deeper than %d moves: valued at that depth\n", maxPlies);
    fflush(stdout);
}

int bookWalk(bookTable *book, const position *pos, move *line, int maxPlies) {
    bool cut = false;
    int v = walkBook(book, pos, line, maxPlies, &cut);
    if (cut) sayCut(maxPlies);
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
// rootChoices; returns the count. Both the report and play read this walk;
// cut is set when a line went deeper than the walk goes.
static int walkRoot(bookTable *book, const position *pos, bool *cut) {
    int count = 0;
    genContext ctx;
    initGenContext(pos, &ctx, PICK_ALL, 0, 0, 0);
    position child;
    move childLine[BOOK_LINE];
    for (move m; (m = nextMove(&ctx)) != 0 && count < ROOT_ENTRIES;) {
        const bookRecord *r = studiedChild(book, pos, &child, m);
        if (!r) continue;
        int v = -walkBook(book, &child, childLine, BOOK_WALK_PLIES - 1, cut);
        if (v == -NO_SCORE) v = -r->score;
        rootChoices[count].m = m;
        rootChoices[count].v = v;
        takeLine(rootChoices[count].line, m, childLine);
        count++;
    }
    return count;
}

int book_root_search(bookTable *book, const position *pos, move *line) {
    line[0] = 0;
    int best = NO_SCORE;
    bool cut = false;
    int count = walkRoot(book, pos, &cut);
    for (int i = 0; i < count; i++) {
        const rootChoice *c = &rootChoices[i];
        bookEntries[i].v = c->v;
        getUciPv(c->line, bookEntries[i].text);
        if (c->v > best) {
            best = c->v;
            memcpy(line, c->line, sizeof c->line);
        }
    }
    if (cut) sayCut(BOOK_WALK_PLIES);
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

int chooseBookMove(bookTable *book, const position *pos, int variety, uint32_t random,
                   bookPick *pick) {
    bool cut = false;
    int count = walkRoot(book, pos, &cut);
    if (cut) sayCut(BOOK_WALK_PLIES);
    if (!count) return 0;
    // The best is the first of equal values, the line the report puts on top.
    int best = 0;
    for (int i = 1; i < count; i++)
        if (rootChoices[i].v > rootChoices[best].v) best = i;
    int chosen = best;
    if (variety > 0) {
        int lowest = rootChoices[best].v - variety, near = 0;
        for (int i = 0; i < count; i++) near += rootChoices[i].v >= lowest;
        int k = int(random % uint32_t(near));
        for (int i = 0; i < count; i++)
            if (rootChoices[i].v >= lowest && k-- == 0) {
                chosen = i;
                break;
            }
    }
    pick->m = rootChoices[chosen].m;
    pick->v = rootChoices[chosen].v;
    pick->reply = rootChoices[chosen].line[1];
    return 1;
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
