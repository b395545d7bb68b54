// Fuzzes the personality-file reader: arbitrary file contents become the
// weights, the derived tables are rebuilt from them, and a few positions are
// evaluated with whatever came out.
#include "eval.h"
#include "fuzz_common.h"

static const char *const probes[] = {
    "",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1",
    "8/5k2/8/3P4/8/8/8/4K3 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R b K - 0 1",
};
static position probePos[sizeof probes / sizeof probes[0]];

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    initEngineTables();
    for (size_t i = 0; i < sizeof probes / sizeof probes[0]; i++) probePos[i] = fenPos(probes[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzzWriteFile("personality", data, size);
    if (!FUZZ_GUARDED(readPersonality(path.c_str()))) return 0;
    for (auto &p : probePos) {
        position q = p;
        q.sc = getSC(&q);
        q.stage = getSTAGE(&q);
        eval(&q);
    }
    return 0;
}
