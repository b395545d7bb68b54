// Fuzzes the book loader and the book report.
//
// The low four bits of the first byte pick what the rest of the input is:
//   0, 10-15: a book file of any contents and size, read by the report as it
//      stands;
//   1: records laid into a full-size table in memory, walked by the report's
//      move search;
//   2: the same table written out as a real 16 MiB file and reported from it
//      (refused when a record has its reserved field set or lies past a hole);
//   3: records laid into a small table of 1024 slots whose other slots are
//      all taken, so that no probe meets an empty slot and each must stop
//      after one turn;
//   4-9: records laid into an empty table of 4096 slots, walked as in 1 (the
//      fast way to reach the tree walk).
// The full-size forms cost milliseconds each, so they get one value apiece.
// Random keys almost never name a real position, so a record whose key starts
// with the bytes 0c b0 (0xb00c in the top 16 bits) gets the key of a position
// from the first four plies of the game instead, chosen by its low bits: the
// fuzzer can build book trees, transpositions and cycles. A record whose
// reserved field is odd is laid that many slots past its home slot, which
// makes chains with holes in them.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "book.h"
#include "bookref.h"
#include "check.h"
#include "fuzz_common.h"
#include "makemove.h"
#include "movegen.h"

constexpr long PLAIN_MOVES = 20000;   // moves the walk without memory may take per input

static std::vector<uint64_t> knownKeys;
static bookRecord *image;             // BOOK_ENTRIES records
static std::vector<uint32_t> touched;  // slots to clear after a run
static bool imageFull;

// Lists the keys of the positions of the first plies, level by level, so that
// small indices name the start position and its nearest successors.
static void collectKeys(int plies) {
    std::vector<position> level{fenPos("")};
    std::set<uint64_t> seen;
    for (int d = 0; d <= plies; d++) {
        std::vector<position> next;
        for (auto &p : level) {
            if (seen.insert(p.key).second) knownKeys.push_back(p.key);
            if (d == plies) continue;
            move list[256];
            int n = genAll(&p, list);
            for (int i = 0; i < n; i++) {
                position child;
                make(&p, &child, list[i]);
                if (!fastInCheck(&child, sideToMove(&p))) next.push_back(child);
            }
        }
        level.swap(next);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    initEngineTables();
    collectKeys(4);
    image = static_cast<bookRecord *>(calloc(BOOK_ENTRIES, sizeof(bookRecord)));
    return 0;
}

static void clearImage() {
    if (imageFull) {
        memset(image, 0, 1024 * sizeof(bookRecord));
        imageFull = false;
    } else {
        for (uint32_t s : touched) memset(&image[s], 0, sizeof(bookRecord));
    }
    touched.clear();
}

static void layRecords(const uint8_t *data, size_t size, uint32_t mask) {
    for (size_t at = 0; at + sizeof(bookRecord) <= size; at += sizeof(bookRecord)) {
        bookRecord r;
        memcpy(&r, data + at, sizeof r);
        if ((r.key >> 48) == 0xb00c) r.key = knownKeys[(r.key & 0xffffffffffffULL) % knownKeys.size()];
        uint32_t slot = uint32_t(r.key) & mask;
        if (r.reserved & 1) {
            slot = (slot + r.reserved) & mask;
        } else {
            // As a writer would: the first free slot from home on.
            for (int n = 0; n < 64 && image[slot].used && image[slot].key != r.key; n++)
                slot = (slot + 1) & mask;
        }
        image[slot] = r;
        touched.push_back(slot);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    int mode = data[0] & 15;
    if (mode >= 10) mode = 0;
    if (mode >= 4) mode = 4;
    data++, size--;
    if (mode == 0) {
        std::string path = fuzzWriteFile("book", data, size);
        FUZZ_GUARDED(book_report(path.c_str()));
        return 0;
    }
    clearImage();
    int entries = mode == 4 ? 4096 : BOOK_ENTRIES;
    if (mode == 3) {
        // Filler keys that no position has.
        entries = 1024;
        for (uint32_t i = 0; i < uint32_t(entries); i++)
            image[i] = bookRecord{0x5eed000000000000ULL | (uint64_t(i) * 2654435761u), 0, 0, 1, 0};
        imageFull = true;
    }
    layRecords(data, size, uint32_t(entries - 1));
    if (mode == 2) {
        std::string path = fuzzWriteFile("book", reinterpret_cast<const uint8_t *>(image), size_t(BOOK_BYTES));
        FUZZ_GUARDED(book_report(path.c_str()));
        return 0;
    }
    bookTable book = {entries, entries - 1, image};
    position start = fenPos("");
    move line[BOOK_LINE];
    auto ended = [&] { return std::find(line, line + BOOK_LINE, 0) != line + BOOK_LINE; };
    std::fill(line, line + BOOK_LINE, 0x5a5a5a5a);
    // The count walks every slot: over a million of them in the full-size
    // table, where a real file (mode 2) walks them anyway.
    if (mode != 1) printBookSize(&book);
    int best = book_root_search(&book, &start, line);
    FUZZ_CHECK(ended(), "the best line is not ended");
    // The walk keeps values it has found; where the walk without memory ends soon,
    // both must agree, line for line.
    plainRoot plain = plainBookRoot(&book, &start, PLAIN_MOVES);
    FUZZ_CHECK(plain.gaveUp || (best == plain.best && plainLineText(line) == plain.bestLine),
               "the report values %d %s, the walk without memory %d %s\n", best, plainLineText(line).c_str(),
               plain.best, plain.bestLine.c_str());
    // Below the root as well, from a position the tree may hold.
    position child;
    if (algMake(&start, &child, "e2e4")) {
        std::fill(line, line + BOOK_LINE, 0x5a5a5a5a);
        int v = book_search(&book, &child, -32001, 32001, line);
        FUZZ_CHECK(ended(), "the line below the root is not ended");
        plainWalk w{PLAIN_MOVES};
        move plainLine[BOOK_LINE];
        int want = plainBookValue(&book, &child, BOOK_WALK_PLIES, plainLine, &w);
        FUZZ_CHECK(w.gaveUp || (v == want && plainLineText(line) == plainLineText(plainLine)),
                   "after e2e4 the walk values %d %s, the walk without memory %d %s\n", v,
                   plainLineText(line).c_str(), want, plainLineText(plainLine).c_str());
    }
    return 0;
}
