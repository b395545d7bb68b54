// The options for playing people, end to end: a weaker engine on request, the
// win/draw/loss chances beside each score, the shipped personalities by name and the
// time kept back for lag.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "testutil.h"

namespace {

const char *const MIDDLEGAME = "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1";

// The lines from a go to its bestmove (the bestmove line last).
std::vector<std::string> searchLines(engineProc *e, const std::vector<std::string> &send) {
    for (const std::string &l : send) engineSend(e, l);
    std::vector<std::string> out;
    std::string line;
    while (engineReadLine(e, &line, 60)) {
        out.push_back(line);
        if (line.rfind("bestmove ", 0) == 0) break;
    }
    return out;
}

std::vector<std::string> infoLines(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.rfind("info depth ", 0) == 0) out.push_back(std::regex_replace(l, std::regex(" (time|nps) [0-9]+"), ""));
    return out;
}

// The positions of the evaluation fixture, as "position fen" lines.
std::vector<std::string> fixturePositions(size_t most) {
    std::vector<std::string> out;
    std::ifstream in(SOURCE_DIR "/tests/data/evals.epd");
    std::string line;
    while (out.size() < most && std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        out.push_back("position fen " + line.substr(0, line.find(" ;")));
    }
    return out;
}

// The "eval" answers of an engine for the positions, after the settings.
std::vector<std::string> evalsAfter(const std::vector<std::string> &settings, const std::vector<std::string> &positions) {
    std::string script;
    for (const std::string &s : settings) script += s + "\n";
    for (const std::string &p : positions) script += p + "\neval\n";
    engineRun r = runEngine(YORL64_PATH, script + "quit\n");
    std::vector<std::string> out;
    for (const std::string &l : r.lines)
        if (l.rfind("eval ", 0) == 0) out.push_back(l);
    return out;
}

}  // namespace

TEST(PlayOptions, ReplyToTheirSettings) {
    // The engine under test lives in a folder of build/ and names the tree's files from there.
    const std::string engine = YORL64_PATH;
    const std::string tuned = engine.substr(0, engine.rfind('/')) + "/../../personalities/tuned.txt";
    struct {
        const char *command;
        std::vector<std::string> reply;
    } cases[] = {
        {"setoption name UCI_LimitStrength value true", {"info string UCI_LimitStrength set to true"}},
        {"setoption name uci_limitstrength value False", {"info string UCI_LimitStrength set to false"}},
        {"setoption name UCI_Elo value 1800", {"info string UCI_Elo set to 1800"}},
        {"setoption name UCI_Elo value 900", {"info string UCI_Elo set to 1350"}},
        {"setoption name UCI_Elo value 3000", {"info string UCI_Elo set to 2200"}},
        {"setoption name UCI_Elo value strong", {"info string UCI_Elo value \"strong\" is not a number"}},
        {"setoption name UCI_ShowWDL value true", {"info string UCI_ShowWDL set to true"}},
        {"setoption name Move Overhead value 30", {"info string Move Overhead set to 30"}},
        {"setoption name move overhead value 9999", {"info string Move Overhead set to 5000"}},
        {"setoption name Move Overhead value -4", {"info string Move Overhead set to 0"}},
        {"setoption name Personality value Tuned",
         {"info string Personality tuned: " + tuned, "info string personality file sets 43 of 43 weights",
          "personality file = " + tuned}},
        {"setoption name Personality value default",
         {"info string Personality default: the built-in weights", "personality file = <empty>"}},
        // Only a name of the list: never a path.
        {"setoption name Personality value ../personalities/tuned.txt",
         {"info string Personality ../personalities/tuned.txt is not one of the list: weights unchanged"}},
        {"setoption name Personality value README",
         {"info string Personality readme is not one of the list: weights unchanged"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.command);
        engineRun r = runEngine(YORL64_PATH, std::string(c.command) + "\nisready\n");
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> want = c.reply;
        want.push_back("readyok");
        EXPECT_EQ(r.lines, want);
    }
}

TEST(PersonalityByName, NamesGiveExactlyTheFilesAndDefaultGivesTheBuiltInWeights) {
    const std::vector<std::string> positions = fixturePositions(40);
    ASSERT_EQ(positions.size(), 40u);
    const std::string dir = std::string(SOURCE_DIR) + "/personalities/";
    const std::vector<std::string> builtIn = evalsAfter({}, positions);
    for (const char *name : {"tuned", "aggressive", "solid"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> byFile =
            evalsAfter({"setoption name personalityFile value " + dir + name + ".txt"}, positions);
        EXPECT_NE(byFile, builtIn);
        EXPECT_EQ(evalsAfter({std::string("setoption name Personality value ") + name}, positions), byFile);
        // The later setting wins, whichever of the two options it is.
        EXPECT_EQ(evalsAfter({"setoption name Personality value default",
                              "setoption name personalityFile value " + dir + name + ".txt"},
                             positions),
                  byFile);
        EXPECT_EQ(evalsAfter({"setoption name personalityFile value " + dir + name + ".txt",
                              "setoption name Personality value default"},
                             positions),
                  builtIn);
        // A name that is not offered changes nothing.
        EXPECT_EQ(evalsAfter({std::string("setoption name Personality value ") + name,
                              "setoption name Personality value nosuch"},
                             positions),
                  byFile);
    }
    // Back to the built-in weights, the search is the built-in one to the node.
    engineRun r = runEngine(YORL64_PATH, "setoption name Personality value tuned\nsetoption name Personality value "
                                         "default\nbench\nquit\n");
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().substr(0, 14), "8421706 nodes ") << r.lines.back();
}

TEST(ShowWdl, EveryScoreGetsChancesThatSumToAThousand) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    const std::vector<std::string> plain = searchLines(&e, {MIDDLEGAME, "go depth 9"});
    const std::vector<std::string> shown =
        searchLines(&e, {"setoption name Clear Hash", "setoption name UCI_ShowWDL value true", MIDDLEGAME, "go depth 9"});
    const std::regex wdl(" score (cp|mate) -?[0-9]+ wdl ([0-9]+) ([0-9]+) ([0-9]+) nps ");
    const std::vector<std::string> a = infoLines(plain), b = infoLines(shown);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 9u);
    std::vector<std::string> without;
    for (const std::string &l : shown) {
        if (l.rfind("info depth ", 0) != 0) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(l, m, wdl)) << l;
        EXPECT_EQ(std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4]), 1000) << l;
    }
    for (const std::string &l : b) without.push_back(std::regex_replace(l, std::regex(" wdl [0-9]+ [0-9]+ [0-9]+"), ""));
    // Off, the lines are as they always were; on, they differ by the field alone.
    for (const std::string &l : a) EXPECT_EQ(l.find(" wdl "), std::string::npos) << l;
    EXPECT_EQ(without, a);
    EXPECT_EQ(plain.back(), shown.back());

    // A mate found is a certain result, and each line of MultiPV gets its own chances.
    const std::vector<std::string> mate = searchLines(
        &e, {"setoption name MultiPV value 2", "position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "go depth 6"});
    std::vector<std::string> seen;
    for (const std::string &l : mate) {
        std::smatch m;
        if (std::regex_search(l, m, std::regex(" multipv [12] .* score (\\S+ -?[0-9]+ wdl [0-9 ]+) nps"))) seen.push_back(m[1]);
    }
    ASSERT_GE(seen.size(), 2u);
    ASSERT_EQ(seen.size() % 2, 0u);
    EXPECT_EQ(seen[seen.size() - 2], "mate 3 wdl 1000 0 0");
    EXPECT_EQ(seen.back().rfind("cp ", 0), 0u) << seen.back();
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 10), 0);
}

TEST(LimitStrength, ChoosesAmongTheBestLinesOnASmallBudget) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineSend(&e, "setoption name UCI_LimitStrength value true");
    engineSend(&e, "setoption name UCI_Elo value 1400");
    std::set<std::string> chosen;
    for (int i = 0; i < 12; i++) {
        const std::vector<std::string> lines = searchLines(&e, {MIDDLEGAME, "go wtime 60000 btime 60000"});
        ASSERT_FALSE(lines.empty());
        // The last finished iteration's lines, best first, are what the choice is made from.
        std::vector<std::string> info = infoLines(lines), last;
        ASSERT_GE(info.size(), 4u);
        const std::string depth = info.back().substr(0, info.back().find(" multipv"));
        std::set<std::string> firsts;
        for (const std::string &l : info)
            if (l.rfind(depth + " multipv ", 0) == 0) firsts.insert(l.substr(l.find(" pv ") + 4, 4));
        EXPECT_EQ(firsts.size(), 4u) << depth;
        const std::string best = lines.back().substr(9, 4);
        EXPECT_TRUE(firsts.count(best)) << lines.back();
        chosen.insert(best);
        // Far below the full search's effort.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(lines[lines.size() - 2], m, std::regex(" nodes ([0-9]+)")));
        EXPECT_LT(std::stoll(m[1]), 8 * 700 + 2000);
    }
    // Twelve searches of one position do not all play the same move.
    EXPECT_GE(chosen.size(), 2u);

    // At the top of the range, or not limited, the engine is the full one, node for node.
    const std::vector<std::string> top = searchLines(
        &e, {"setoption name UCI_Elo value 2200", "setoption name Clear Hash", MIDDLEGAME, "go depth 8"});
    const std::vector<std::string> off = searchLines(
        &e, {"setoption name UCI_LimitStrength value false", "setoption name Clear Hash", MIDDLEGAME, "go depth 8"});
    EXPECT_EQ(infoLines(top), infoLines(off));
    EXPECT_EQ(top.back(), off.back());
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 10), 0);
}
