// yorlbook: makes and inspects the opening book that "yorl64 -report" reads.
//
//   yorlbook add BOOK FILE... [--plies N]   mark the positions of games as known
//   yorlbook study BOOK --depth D [--hash MB]   search every unstudied position
//   yorlbook show BOOK [FEN]                 print the book moves of a position
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bookmaker.h"
#include "general.h"
#include "startup.h"
#include "transposition.h"

static int usage() {
    fprintf(stderr,
            "usage: yorlbook add BOOK FILE... [--plies N]   (default 20 plies)\n"
            "       yorlbook study BOOK --depth D [--hash MB]\n"
            "       yorlbook show BOOK [FEN]\n");
    return 2;
}

// Reads a whole decimal number in [lo, hi]; returns 0 when the text is anything else.
static int readNumber(const char *text, int lo, int hi, int *out) {
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return 0;
    *out = int(v);
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    const char *command = argv[1], *bookPath = argv[2];

    initEngineTables();
    cpuBitCount = bitCountInstructionUsable();

    if (!strcmp(command, "add")) {
        int plies = 20;
        std::vector<const char *> files;
        for (int i = 3; i < argc; i++) {
            if (!strcmp(argv[i], "--plies")) {
                if (i + 1 >= argc || !readNumber(argv[i + 1], 0, MAX_PLY_LIMIT, &plies)) {
                    fprintf(stderr, "yorlbook: --plies needs a number from 0 to %d\n", MAX_PLY_LIMIT);
                    return 2;
                }
                i++;
            } else {
                files.push_back(argv[i]);
            }
        }
        if (files.empty()) return usage();
        return bookAdd(bookPath, files.data(), int(files.size()), plies);
    }
    if (!strcmp(command, "study")) {
        int depth = 0, megabytes = 32;
        for (int i = 3; i < argc; i++) {
            int *target = !strcmp(argv[i], "--depth") ? &depth : !strcmp(argv[i], "--hash") ? &megabytes : nullptr;
            int hi = target == &depth ? 60 : 4096;
            if (!target || i + 1 >= argc || !readNumber(argv[i + 1], 1, hi, target)) {
                fprintf(stderr, "yorlbook: study takes --depth 1..60 and --hash 1..4096\n");
                return 2;
            }
            i++;
        }
        if (!depth) return usage();
        hashMeg = megabytes;
        if (!ttabMakeHashTable(&hashtable, hashMeg)) {
            fprintf(stderr, "yorlbook: no memory for a %d MB hash table\n", hashMeg);
            return 1;
        }
        return bookStudy(bookPath, depth);
    }
    if (!strcmp(command, "show")) {
        std::string fen;
        for (int i = 3; i < argc; i++) {
            if (i > 3) fen += ' ';
            fen += argv[i];
        }
        return bookShow(bookPath, fen.c_str());
    }
    return usage();
}
