#include "book.h"
// STUB: replaced by the book work.
int book_report(const char *) { return 0; }
