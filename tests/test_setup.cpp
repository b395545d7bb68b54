// tools/setup-deps.sh against stand-ins for dpkg-query, id and apt-get: what it
// installs, and what it says when it cannot.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "testutil.h"

namespace {

void writeScript(const std::string &path, const std::string &body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

struct setupRun {
    int status;
    std::string out;   // standard output and error
    std::string apt;   // every apt-get call, one a line
};

// Runs the script with the packages of missing reported as not installed, as
// the user uid, with apt-get failing on any install that names a package of fail.
setupRun runSetup(const std::string &missing, int uid, const std::string &fail = "") {
    TempDir dir;
    const std::string log = dir.file("apt.log");
    writeScript(dir.file("dpkg-query"),
                "for p in " + missing + "; do [ \"$p\" = \"$3\" ] && exit 1; done\nprintf installed\n");
    writeScript(dir.file("id"), "echo " + std::to_string(uid) + "\n");
    // No foreign architecture yet; adding one is logged beside apt-get's calls.
    writeScript(dir.file("dpkg"), "[ \"$1\" = --add-architecture ] && echo \"dpkg $*\" >> '" + log + "'\nexit 0\n");
    writeScript(dir.file("apt-get"), "echo \"$*\" >> '" + log + "'\n[ \"$1\" = install ] || exit 0\n"
                                     "for p in " + fail + "; do case \" $* \" in *\" $p \"*) exit 100;; esac; done\n");
    setupRun r{-1, "", ""};
    std::string cmd = "PATH='" + std::string(dir.path) + "':/usr/bin:/bin sh '" + SOURCE_DIR +
                      "/tools/setup-deps.sh' 2>&1";
    r.status = runShell(cmd, &r.out);
    r.apt = slurp(log);
    return r;
}

}  // namespace

TEST(Setup, InstallsWhatIsMissingOrSaysHow) {
    const struct {
        const char *missing;
        int uid;
        const char *fail;
        const char *out, *apt;
    } cases[] = {
        // Everything there: silent, apt-get untouched.
        {"", 0, "", "", ""},
        // Root: one install of the missing packages, in the list's order.
        {"polyglot g++-multilib", 0, "",
         "setup: installing g++-multilib polyglot\n",
         "update -qq\ninstall -y -qq g++-multilib polyglot\n"},
        // Not root: the command to run, and on with the tests.
        {"polyglot g++-multilib", 1000, "",
         "setup: missing g++-multilib polyglot; install them with:\n"
         "  sudo apt-get install -y g++-multilib polyglot\n",
         ""},
        // A package that cannot be had keeps none of the others out.
        {"polyglot man-db g++-multilib", 0, "polyglot",
         "setup: installing g++-multilib polyglot man-db\n"
         "setup: could not install polyglot; going on without\n",
         "update -qq\ninstall -y -qq g++-multilib polyglot man-db\n"
         "install -y -qq g++-multilib\ninstall -y -qq polyglot\ninstall -y -qq man-db\n"},
        // Another architecture's package: the architecture is added first.
        {"wine32:i386 wine", 0, "",
         "setup: installing wine wine32:i386\n",
         "dpkg --add-architecture i386\nupdate -qq\ninstall -y -qq wine wine32:i386\n"},
        {"wine32:i386", 1000, "",
         "setup: missing wine32:i386; install them with:\n"
         "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y wine32:i386\n",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.missing) + " as " + std::to_string(c.uid));
        setupRun r = runSetup(c.missing, c.uid, c.fail);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.apt, c.apt);
    }
}

// The targets that need what the set-up installs run it first, each in a make of
// its own started after it (make -n prints the commands, runs only the makes).
TEST(Setup, RunTestAndWindowsSetUpFirst) {
    for (const char *target : {"run", "test", "windows"}) {
        std::string out;
        std::string cmd = std::string("cd '") + SOURCE_DIR + "' && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n " +
                          target + " 2>&1";
        EXPECT_EQ(runShell(cmd, &out), 0) << target << ": " << out;
        EXPECT_EQ(out.rfind("tools/setup-deps.sh\n", 0), 0u) << target << ": " << out;
        EXPECT_NE(out.find("make --no-print-directory "), std::string::npos) << target << ": " << out;
    }
}
