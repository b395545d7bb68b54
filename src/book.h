// The opening book file and the book report.
#pragma once

// Prints the book report of the file; returns the process exit status.
int book_report(const char *path);
