// The command-line parser.
#pragma once

struct argOption {
    const char *name;  // without the leading "-"; "" ends the table
    void *target;
    int type;          // 0 none, 1 string, 2 int, 3 double, 4 flag
};

// Parses the arguments against the table; 0 on success, 1 after writing an error.
int ParseArgs(int argc, char **argv, const argOption *table);
// Writes the usage text to standard error.
void helpme(const char *prog);
// Bounds the search settings taken from the command line.
void normaliseSettings();
