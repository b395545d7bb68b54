// The command-line parser.
#include "myargs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notation.h"
#include "search.h"

constexpr size_t STRING_OPTION_MAX = 512;   // every string target holds this many bytes

void helpme(const char *prog) {
    fprintf(stderr, "\nusage: %s {options} \n\n", prog);
    fprintf(stderr, "  -log FILE      log file name\n");
    fprintf(stderr, "  -cpu {0|1}     cpu time?\n");
    fprintf(stderr, "  -help          display this help message\n");
    fprintf(stderr, "  -lmr {1|0}     use late move reductions\n");
    fprintf(stderr, "  -ckq {1|0}     use checks in quies\n");
    fprintf(stderr, "  -nmp {1|0}     use null move pruning\n");
    fprintf(stderr, "\n");
}

// Values are stored as they are read, so options ahead of a faulty one have already taken effect
// when 1 is returned. A repeated option simply overwrites its earlier value.
int ParseArgs(int argc, char **argv, const argOption *table) {
    int i = 1;
    while (i < argc) {
        const char *arg = argv[i];
        if (arg[0] != '-') {
            fprintf(stderr, "Error in command line processing.  option expected at argument %d\n", i);
            return 1;
        }
        // The search stops at the entry with the empty name, so a lone "-" matches nothing and is
        // reported as not found.
        const argOption *opt = table;
        while (opt->name[0] && !equalsNoCase(opt->name, arg + 1)) opt++;
        if (!opt->name[0]) {
            fprintf(stderr, "Error. option %s not found.\n", arg);
            return 1;
        }
        // Leaves 3 as the only type that can reach the final else below, where the target is
        // written as a double.
        if (opt->type > 4 || opt->type < 0) {
            fprintf(stderr, "Error.  Do not understand command line switch.");
            return 1;
        }
        i++;
        if (opt->type == 0) continue;
        if (opt->type == 4) {
            *static_cast<int *>(opt->target) = 1;
            continue;
        }
        if (i >= argc) {
            fprintf(stderr, "Error.  No argument.\n");
            return 1;
        }
        // The value is taken whatever it starts with, so "-5" after an option is its number and
        // not another option.
        const char *value = argv[i++];
        if (opt->type == 1) {
            // Cutting a file name silently would write to another file: refuse it.
            if (strlen(value) >= STRING_OPTION_MAX) {
                fprintf(stderr, "Error.  Value of %s is longer than %d characters.\n", arg,
                        int(STRING_OPTION_MAX - 1));
                return 1;
            }
            // The length test above leaves at most 511 characters, which fit the 512 bytes
            // together with the terminator.
            strcpy(static_cast<char *>(opt->target), value);
        } else if (opt->type == 2) {
            // Text without a leading number yields 0. Where long is wider than int, the two bounds
            // keep the conversion in range: 3000000000 is stored as 2147483647.
            long v = strtol(value, nullptr, 10);
            if (v > 2147483647L) v = 2147483647L;
            if (v < -2147483647L - 1) v = -2147483647L - 1;
            *static_cast<int *>(opt->target) = int(v);
        } else {
            *static_cast<double *>(opt->target) = strtod(value, nullptr);
        }
    }
    return 0;
}

void normaliseSettings() {
    if (use_fut > 14) use_fut = 14;
    if (use_hp > 14) use_hp = 14;
    // Runs after the upper bound and turns 1 and any negative value into 0, so use_fut ends as 0
    // or 2 to 14.
    if (use_fut <= 1) use_fut = 0;
    if (use_razor > 8) use_razor = 8;
}
