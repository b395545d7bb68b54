// Fuzzes the FEN reader and the move-text reader the way "position ... moves ..."
// uses them, in the standard game and in Chess960: the first line of the input is the
// FEN, the words after it are moves.
// Every position reached must keep its keys, score and stage equal to their values
// rebuilt from scratch, and must survive writing, generation and evaluation.
#include <cstring>
#include <vector>

#include "check.h"
#include "eval.h"
#include "fuzz_common.h"
#include "interface.h"
#include "keys.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "setup.h"

static position chain[GAME_MAX];

static void checkPosition(const position *p, const char *what) {
    FUZZ_CHECK(p->key == slowHash(p), "%s: key", what);
    FUZZ_CHECK(p->pawnKey == slowPsHash(p), "%s: pawn key", what);
    for (int c = 0; c < 2; c++) {
        bitboard all = 0;
        for (int k = 1; k <= 6; k++) {
            FUZZ_CHECK((all & p->bb[c][k]) == 0, "%s: two kinds on one square", what);
            all |= p->bb[c][k];
        }
        FUZZ_CHECK(all == p->bb[c][0], "%s: union of colour %d", what, c);
    }
    FUZZ_CHECK((p->bb[0][0] & p->bb[1][0]) == 0, "%s: both colours on one square", what);
    char fen[128];
    positionToFen(p, fen);
    FUZZ_CHECK(strlen(fen) <= 77, "%s: FEN too long", what);
    move list[256];
    int n = genAll(p, list);
    FUZZ_CHECK(n >= 0 && n <= 256, "%s: %d moves", what, n);
    char text[16];
    for (int i = 0; i < n; i++) alg(list[i], text);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    initEngineTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t nl = input.find('\n');
    std::string fen = input.substr(0, nl);
    fen = fen.c_str();   // the reader sees a C string
    std::vector<std::string> words;
    if (nl != std::string::npos) {
        std::vector<char> rest(input.begin() + long(nl) + 1, input.end());
        rest.push_back(0);
        static char *w[8192];
        if (rest.size() < 16000) {
            int n = ParseString(rest.data(), w);
            for (int i = 0; i < n; i++) words.push_back(w[i]);
        }
    }

    // Each input is read under both castling rules.
    for (int rules = 0; rules < 2; rules++) {
        chess960 = rules;
        int ok = 0;
        if (!FUZZ_GUARDED(ok = fenToPosition(&chain[0], fen.c_str()))) continue;
        if (!ok) continue;
        chain[0].sc = getSC(&chain[0]);
        chain[0].stage = getSTAGE(&chain[0]);
        checkPosition(&chain[0], "FEN");
        int at = 0;
        for (auto &m : words) {
            if (at + 1 >= GAME_MAX) break;
            if (!algMake(&chain[at], &chain[at + 1], m.c_str())) break;
            // As the handler does: a move that leaves the own king attacked ends the list.
            if (fasterInCheck(&chain[at + 1], sideToMove(&chain[at]))) break;
            at++;
            FUZZ_CHECK(chain[at].prev == &chain[at - 1], "prev link");
            FUZZ_CHECK(chain[at].sc == getSC(&chain[at]), "incremental score after %s", m.c_str());
            FUZZ_CHECK(chain[at].stage == getSTAGE(&chain[at]), "stage after %s", m.c_str());
            checkPosition(&chain[at], m.c_str());
        }
        // The position a search would start from.
        position *last = &chain[at];
        last->sc = getSC(last);
        last->stage = getSTAGE(last);
        eval(last);
        perft(last, 2);
    }
    chess960 = 0;
    return 0;
}
