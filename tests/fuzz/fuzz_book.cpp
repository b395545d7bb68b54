// Fuzzes the book loader and the book report with files of any contents and size.
//
// Random keys almost never name a real position, so a record whose key starts
// with the bytes 0c b0 (little-endian 0xb00c in the top 16 bits) gets the key of
// a position from the first four plies of the game instead, chosen by its low
// bits. That lets the fuzzer build book trees, transpositions and cycles.
#include <cstring>
#include <set>
#include <vector>

#include "book.h"
#include "fuzz_common.h"
#include "gen.h"

static std::vector<uint64_t> knownKeys;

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    for (size_t at = 0; at + 8 <= file.size() && !knownKeys.empty(); at += 16) {
        uint64_t key;
        memcpy(&key, &file[at], 8);
        if ((key >> 48) != 0xb00c) continue;
        key = knownKeys[(key & 0xffffffffffffULL) % knownKeys.size()];
        memcpy(&file[at], &key, 8);
    }
    std::string path = fuzzWriteFile("book", file.data(), file.size());
    FUZZ_GUARDED(book_report(path.c_str()));
    return 0;
}
