/*
 * Checks move generation against published leaf counts. readEpd turns the lines of the suite file
 * into positions with their expected counts, and the test compares perft with them depth by depth.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

struct PerftCase {
    std::string fen;
    std::vector<uint64_t> counts;   // counts[d - 1] for depth d
};

std::vector<PerftCase> readEpd(const char *path) {
    std::vector<PerftCase> cases;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        PerftCase c;
        std::getline(ss, c.fen, ';');
        while (!c.fen.empty() && c.fen.back() == ' ') c.fen.pop_back();
        std::string field;
        while (std::getline(ss, field, ';')) {
            unsigned d;
            unsigned long long n;
            if (sscanf(field.c_str(), " D%u %llu", &d, &n) == 2) {
                // Depths may come in any order: a first field of "D3 8902" grows the list to three
                // entries, leaving zeros for depths 1 and 2.
                if (c.counts.size() < d) c.counts.resize(d);
                c.counts[d - 1] = n;
            }
        }
        cases.push_back(c);
    }
    return cases;
}

}  // namespace

// Every position of the suite, each to the deepest depth of at most a million leaves.
TEST(Perft, PublishedSuite) {
    std::vector<PerftCase> cases = readEpd(SHARED_DIR "/data/perft.epd");
    // A file that does not open yields an empty list, so without this check the loop would pass
    // having tested nothing.
    ASSERT_GE(cases.size(), 130u);
    for (const PerftCase &c : cases) {
        position p = fenPos(c.fen.c_str());
        for (size_t d = 1; d <= c.counts.size() && c.counts[d - 1] <= 1000000; d++)
            ASSERT_EQ(perft(&p, int(d)), c.counts[d - 1]) << c.fen << " depth " << d;
    }
}
