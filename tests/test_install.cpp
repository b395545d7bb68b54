// make install into a staging folder: the programs and their manual pages land
// under DESTDIR and PREFIX, and the installed engine runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "testutil.h"

namespace {

// Returns the permission bits of a file, or -1 when it is not there.
int modeOf(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // The mask keeps the set-user-ID, set-group-ID and sticky bits as well, so comparing with 0755
    // also rejects a file that carries one of them.
    return int(st.st_mode & 07777);
}

}  // namespace

TEST(Install, PutsTheProgramsAndTheirPagesUnderDestdirAndPrefix) {
#ifdef YORL_SANITIZE_BUILD
    GTEST_SKIP() << "make install installs the release build; its test runs in that tree";
#endif
    const bool with32 = YORL32_PATH[0] && access(YORL32_PATH, X_OK) == 0;
    std::string out;
    const bool haveMan = runShell("command -v man >/dev/null", &out) == 0;
    const struct {
        const char *prefixArg, *prefix;
    } cases[] = {{"", "/usr/local"}, {"PREFIX=/opt/yorl", "/opt/yorl"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prefix);
        TempDir dest;
        // A make of its own: the one running the tests hands down no job server.
        std::string cmd = std::string("cd '") + SOURCE_DIR + "' && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL " +
                          "make --no-print-directory install JOBS=2 DESTDIR='" + dest.path + "' " + c.prefixArg;
        ASSERT_EQ(runShell(cmd + " 2>&1", &out), 0) << out;
        const std::string bin = std::string(dest.path) + c.prefix + "/bin/";
        const std::string man6 = std::string(dest.path) + c.prefix + "/share/man/man6/";

        std::vector<std::string> programs = {"yorl64", "yorlbook"}, pages = {"yorl64.6", "yorlbook.6"};
        if (with32) programs.push_back("yorl32"), pages.push_back("yorl32.6");
        for (const std::string &p : programs) EXPECT_EQ(modeOf(bin + p), 0755) << p;
        for (const std::string &p : pages) EXPECT_EQ(modeOf(man6 + p), 0644) << p;
        EXPECT_EQ(modeOf(bin + "yorl32") >= 0, with32);
        EXPECT_EQ(slurp(bin + "yorl64"), slurp(YORL64_PATH)) << "the engine just built";

        // The personalities go where the installed engine finds them, and it offers them.
        const std::string personas = std::string(dest.path) + c.prefix + "/share/yorl/personalities/";
        for (const char *p : {"aggressive.txt", "solid.txt", "tuned.txt"}) {
            EXPECT_EQ(modeOf(personas + p), 0644) << p;
            EXPECT_EQ(slurp(personas + p), slurp(std::string(SOURCE_DIR) + "/personalities/" + p)) << p;
        }
        for (const engineBuild &b : engineBuilds()) {
            std::string name = b.name[4] == '6' ? "yorl64" : "yorl32";
            engineRun r = runEngine(bin + name, "uci\nsetoption name Personality value tuned\nquit\n");
            EXPECT_EQ(r.status, 0) << name;
            ASSERT_FALSE(r.lines.empty()) << name;
            EXPECT_EQ(r.lines.front(), std::string("id name ") + b.name + " 10.0044");
            EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), "uciok"), r.lines.end());
            EXPECT_NE(std::find(r.lines.begin(), r.lines.end(),
                                "option name Personality type combo default default var default" + treePersonas()),
                      r.lines.end());
            EXPECT_EQ(r.lines.back(), "personality file = " + bin + "../share/yorl/personalities/tuned.txt");
        }
        EXPECT_EQ(runShell("'" + bin + "yorlbook' 2>/dev/null", &out), 2) << "usage: " << out;

        if (!haveMan) {
            printf("man not installed: the pages are not rendered (tools/setup-deps.sh installs man-db)\n");
            continue;
        }
        for (const std::string &p : pages) {
            SCOPED_TRACE(p);
            // Only the warnings come back: the page itself goes to /dev/null.
            EXPECT_EQ(runShell("MANWIDTH=80 man --warnings -l '" + man6 + p + "' 2>&1 >/dev/null", &out), 0);
            EXPECT_EQ(out, "");
            ASSERT_EQ(runShell("MANWIDTH=80 man -l '" + man6 + p + "' 2>/dev/null", &out), 0);
            std::string head = p == "yorl32.6" ? "YORL32(6)" : p == "yorl64.6" ? "YORL64(6)" : "YORLBOOK(6)";
            EXPECT_EQ(out.compare(0, head.size(), head), 0) << out.substr(0, 80);
            if (p == "yorlbook.6") continue;
            for (const char *word : {"OwnBook", "BookVariety", "MultiPV", "searchmoves"})
                EXPECT_NE(out.find(word), std::string::npos) << word;
        }
    }
}

// The tree holds every file it uses: no shipped file names a folder beside it
// or a folder of the machine it was made on.
TEST(Install, NoShippedFileNamesAPathOutsideTheTree) {
    const std::string tree = SOURCE_DIR;
    // Built at run time, so that this file does not hold them itself.
    const std::vector<std::string> names = {std::string("..") + "/shared", "/" + std::string("work/"),
                                            "/" + std::string("home/"), "/" + std::string("root/"), tree + "/"};
    TempDir dir;
    {
        std::ofstream f(dir.file("names"));
        for (const std::string &n : names) f << n << "\n";
    }
    // The files git keeps, or outside a clone every file but the build's.
    const std::string list = "'" + dir.file("names") + "'";
    std::string out;
    runShell("cd '" + tree + "' && if git rev-parse --show-toplevel >/dev/null 2>&1; then git ls-files -z | "
             "xargs -0 grep -IlF -f " + list + " --; else grep -rIlF --exclude-dir=build --exclude-dir=.git "
             "--exclude=.git -f " + list + " .; fi", &out);
    EXPECT_EQ(out, "");
}
