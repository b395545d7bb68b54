// Personality files as a GUI hands them over: through the "personalityFile"
// option of the engine binary, scored with the "eval" command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"
#include "testutil.h"

namespace {

// Positions scored after every option line: symmetric, after 1. e4, and two
// white pawns alone (material and the pawn-only scaling, nothing else).
const char *scoredPositions[] = {
    "position startpos",
    "position startpos moves e2e4",
    "position fen 4k3/8/8/8/8/8/PP6/4K3 w - -",
};
const std::vector<int> builtIn = {9, -35, 325};

// A set of varied positions for the file that lists every default.
const char *variedPositions[] = {
    "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
    "position fen rn1qk2r/pbp2ppp/1p2p3/3pP3/1b1P4/2nB1N2/PPP1QPPP/R1B2RK1 w kq -",
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "position fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 b kq -",
    "position fen 8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - -",
    "position fen 2r3k1/1q3pp1/p3p2p/1p1nP3/3P4/P2Q1N2/1P3PPP/2R3K1 b - -",
    "position fen 4k3/pp6/3b4/8/8/8/PPB5/4K3 w - -",
    "position fen 8/8/4k3/8/8/3K4/4P3/8 w - -",
};

const char *defaultWeights =
    "# every weight at its built-in value\n"
    "pmob 36 115\nnmob 58 50\nbmob 54 54\nrmob 24 48\nropen 180 180\nrhalf 50 70\n"
    "qmob 18 26\nblockedopen -60 -84\nkppdist 0 30\nntabm 30 12\nbtabm 14 14\n"
    "rtabm 16 12\nqtabm 14 14\nktabm 12 12\nluftp -108 -180\nksarea 5 0\nksdefm 10 0\n"
    "ksattm 10 0\npthreat 72 120\noutpost 30 30\nminorbehind 36 0\npval 850 1150\n"
    "nval 3400 3900\nbval 3400 3900\nrval 4900 6400\nqval 10100 12100\nbpair 300 450\n"
    "rpair -125 -175\nqpair -80 -120\npdoubled -50 -80\npredundant 10 10\n"
    "islands -30 -60\nisoh -35 -35\nisoo -140 -170\nduofended 20 0\npbkwd -35 -45\n"
    "passed 14 23\nppinc 100 160\nptabm 10 10\nnwp 25 25\nbwp 20 20\nrwp -25 -25\n"
    "hmb 90 20\n";

class PersonalityE2E : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char tmpl[] = "/tmp/yorl-pers-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::string cmd = "chmod -R u+rwx '" + dir + "' && rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    void writeFile(const std::string &name, const std::string &text) {
        FILE *f = fopen((dir + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    // Runs the option lines in the temporary folder, then scores the
    // positions; returns every line the engine wrote.
    std::vector<std::string> run(const std::vector<std::string> &options,
                                 const char *const *positions, size_t n) {
        std::string input;
        for (const std::string &o : options) input += o + "\n";
        for (size_t i = 0; i < n; i++) input += std::string(positions[i]) + "\neval\n";
        engineRun r = runEngine(YORL64_PATH, input, {}, dir.c_str());
        EXPECT_EQ(r.status, 0);
        return r.lines;
    }
};

// The "eval N" lines of a run, as numbers.
std::vector<int> evals(const std::vector<std::string> &lines) {
    std::vector<int> v;
    for (const std::string &l : lines)
        if (l.rfind("eval ", 0) == 0) v.push_back(atoi(l.c_str() + 5));
    return v;
}

}  // namespace

TEST_F(PersonalityE2E, FilesThroughTheOptionChangeTheEvaluation) {
    writeFile("Aggressive v2.txt", "pval 1000 1000\n");
    writeFile("Capitals Only.txt", "PVAL 1000 1000\nPval 1000 1000\n");
    writeFile("word counts.txt", "pval 1000\npval 1000 1000 1000\n");
    writeFile("Comments.TXT", "#pval 1000 1000\n# pval 1000 1000\npval 500 500\n");
    writeFile("Two  Blanks.txt", "pval 500 500\n");
    writeFile("Two Blanks.txt", "pval 1000 1000\n");
    writeFile("Tab\tand Blank.txt", "pval 500 500\n");
    writeFile("Tab and Blank.txt", "pval 1000 1000\n");
    writeFile("No Read.txt", "pval 1 1\n");
    chmod((dir + "/No Read.txt").c_str(), 0);
    bool rootReads = access((dir + "/No Read.txt").c_str(), R_OK) == 0;
    ASSERT_EQ(mkdir((dir + "/A Folder").c_str(), 0755), 0);

    const std::string set = "setoption name personalityFile value ";
    const struct {
        std::vector<std::string> values;   // one option line each, in order
        std::vector<int> expected;         // eval of scoredPositions afterwards
    } rows[] = {
        {{}, builtIn},
        // Only the pawn is left: 2 * 1000 * 24 * 1.3 / 24 = 2600 for the two pawns.
        {{"Aggressive v2.txt"}, {0, 0, 260}},
        // Names in capitals match nothing, yet the file clears every weight.
        {{"Capitals Only.txt"}, {0, 0, 0}},
        {{"word counts.txt"}, {0, 0, 0}},
        {{"Comments.TXT"}, {0, 0, 130}},
        // "<empty>" in any case and names that cannot be read change nothing.
        {{"<empty>"}, builtIn},
        {{"<EMPTY>"}, builtIn},
        {{"Aggressive v2.txt", "<Empty>"}, {0, 0, 260}},
        {{"aggressive v2.txt"}, builtIn},   // names keep their case
        // Names keep their inner blanks and tabs as they are; trailing blanks go.
        {{"Aggressive  v2.txt"}, builtIn},
        {{"Two  Blanks.txt"}, {0, 0, 130}},
        {{"Tab\tand Blank.txt"}, {0, 0, 130}},
        {{"Aggressive v2.txt \t "}, {0, 0, 260}},
        {{"A Folder"}, builtIn},
        {{"Aggressive v2.txt", "A Folder"}, {0, 0, 260}},
        {{rootReads ? "Missing File.txt" : "No Read.txt"}, builtIn},
        {{dir + "/Aggressive v2.txt"}, {0, 0, 260}},
    };
    const size_t n = sizeof scoredPositions / sizeof scoredPositions[0];
    for (const auto &r : rows) {
        std::vector<std::string> options;
        for (const std::string &v : r.values) options.push_back(set + v);
        SCOPED_TRACE(options.empty() ? "no file" : options.back());
        std::vector<std::string> lines = run(options, scoredPositions, n);
        // Each option is answered with the name as it was given.
        std::vector<std::string> replies;
        for (const std::string &l : lines)
            if (l.rfind("personality file = ", 0) == 0) replies.push_back(l);
        ASSERT_EQ(replies.size(), r.values.size());
        for (size_t i = 0; i < replies.size(); i++) {
            std::string name = r.values[i];
            name.erase(name.find_last_not_of(" \t") + 1);
            EXPECT_EQ(replies[i], "personality file = " + name);
        }
        EXPECT_EQ(evals(lines), r.expected);
    }
}

TEST_F(PersonalityE2E, AFileOfTheDefaultsEvaluatesLikeTheBuiltInWeights) {
    writeFile("Default Weights.txt", defaultWeights);
    const size_t n = sizeof variedPositions / sizeof variedPositions[0];
    std::vector<int> plain = evals(run({}, variedPositions, n));
    std::vector<int> fromFile =
        evals(run({"setoption name PERSONALITYFILE value Default Weights.txt"}, variedPositions, n));
    ASSERT_EQ(plain.size(), n);
    EXPECT_EQ(fromFile, plain);
    // A file that changes a weight does change some of these scores.
    writeFile("Cheap Knights.txt", std::string(defaultWeights) + "nval 3000 3500\n");
    EXPECT_NE(evals(run({"setoption name personalityFile value Cheap Knights.txt"}, variedPositions, n)),
              plain);
}

// What the option says about the file it was given, before its usual reply; a pipe
// or a device is refused rather than read for ever.
TEST_F(PersonalityE2E, TheOptionSaysWhatTheFileDid) {
    writeFile("Pawn Only.txt", "pval 1000 1000\npval 900 900\n");
    writeFile("Defaults.txt", defaultWeights);
    writeFile("No Names.txt", "PVAL 1000 1000\n");
    ASSERT_EQ(mkfifo((dir + "/Pipe.txt").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/A Folder").c_str(), 0755), 0);
    const struct { const char *value, *said; std::vector<int> expected; } rows[] = {
        {"Pawn Only.txt", "info string personality file sets 1 of 43 weights", {0, 0, 234}},
        {"Defaults.txt", "info string personality file sets 43 of 43 weights", builtIn},
        {"No Names.txt", "info string personality file sets 0 of 43 weights", {0, 0, 0}},
        {"Pipe.txt", "info string Pipe.txt is not a regular file: weights unchanged", builtIn},
        {"/dev/zero", "info string /dev/zero is not a regular file: weights unchanged", builtIn},
        {"A Folder", "info string A Folder is not a regular file: weights unchanged", builtIn},
        {"Missing.txt", "info string Missing.txt cannot be opened: weights unchanged", builtIn},
        {"<empty>", nullptr, builtIn},
        {"", nullptr, builtIn},
    };
    const size_t n = sizeof scoredPositions / sizeof scoredPositions[0];
    for (const auto &r : rows) {
        SCOPED_TRACE(r.value);
        std::vector<std::string> lines =
            run({std::string("setoption name personalityFile value ") + r.value}, scoredPositions, n);
        std::vector<std::string> answer;
        for (const std::string &l : lines)
            if (l.rfind("info string fen", 0) != 0 && l.rfind("eval ", 0) != 0) answer.push_back(l);
        std::vector<std::string> want;
        if (r.said) want.push_back(r.said);
        want.push_back(std::string("personality file = ") + r.value);
        EXPECT_EQ(answer, want);
        EXPECT_EQ(evals(lines), r.expected);
    }
}

// Material at thirty times its worth puts lopsided positions far past the mate scores
// unless the evaluation is held to its band: the search must still keep a root move,
// answer with a legal one and never call the score a mate.
TEST_F(PersonalityE2E, ExtremeMaterialStaysBelowTheMateScores) {
    const std::string file = SOURCE_DIR "/tests/data/personality_material_x30.txt";
    const char *fens[] = {
        "1nb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b Kk -",   // Black a queen down
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NB1KBN1 w Kk -",   // White a queen and rooks down
    };
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        engineRun r = runEngine(YORL64_PATH, "setoption name personalityFile value " + file +
                                                 "\nposition fen " + fen + "\neval\ngo depth 5\n");
        EXPECT_EQ(r.status, 0);
        int infos = 0;
        std::string best;
        for (const std::string &l : r.lines) {
            if (l.rfind("eval ", 0) == 0) {
                EXPECT_EQ(l, "eval -30000");
            }
            if (l.rfind("bestmove ", 0) == 0) best = l.substr(9, l.find(' ', 9) - 9);
            if (l.rfind("info depth ", 0) != 0) continue;
            infos++;
            size_t at = l.find(" score cp ");
            ASSERT_NE(at, std::string::npos) << l;
            EXPECT_LE(std::abs(atoi(l.c_str() + at + 10)), 30000) << l;
        }
        EXPECT_GE(infos, 5);
        position p = fenPos(fen), child;
        EXPECT_TRUE(algMake(&p, &child, best.c_str())) << "bestmove " << best;
    }
}
