// The transposition table: one slot per position, 16-byte entries.
#pragma once

#include <cstdint>

struct HashEntry {
    std::uint32_t key1;          // key word w0
    std::uint32_t key2;          // key word w1
    std::uint8_t depth;          // remaining depth of the search that wrote it
    std::uint8_t bestIndex;      // list number of the best move, 0 for none
    std::uint8_t secondIndex;    // list number of a second good move
    std::uint8_t flags;          // age in bits 0..4, threat 0x20, bound in 6..7
    std::int32_t score;          // mate scores relative to the entry's position
};
static_assert(sizeof(HashEntry) == 16, "a table entry takes 16 bytes");

// Slot numbers are taken modulo TransTableSize; the table holds one entry
// more, which is cleared but never addressed.
extern HashEntry* TransTable;
extern std::int32_t TransTableSize;
extern std::uint8_t TransTableAge;

constexpr std::int32_t DefaultTransTableSize = 1930000;

// Hash option value in megabytes (clamped to 32..512) to the slot count.
std::int32_t TransTableSizeForMegabytes(int megabytes);

// Replaces the table by one of size + 1 zeroed entries. When the memory
// cannot be had, the previous table stays (cleared) and false is returned.
bool AllocateTransTable(std::int32_t size);

// Zeroes every field of all TransTableSize + 1 entries.
void ClearTransTable();
