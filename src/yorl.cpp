// STUB: replaced by the spine work.
int main() { return 0; }
