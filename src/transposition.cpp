#include "transposition.h"
// STUB: replaced by the search-infrastructure work.
hashTable hashtable;
int hashMeg = 32;
int ttabMakeHashTable(hashTable *, int) { return 0; }
void ttabFreeHashTable(hashTable *) {}
void ttabClear(hashTable *) {}
void ttAge(hashTable *) {}
ttEntry *ttabGet(hashTable *, uint64_t) { return nullptr; }
void ttabPut(hashTable *, uint64_t, int, int, int, int) {}
bool ttUsable(const ttEntry *, int, int) { return false; }
