// SPDX-License-Identifier: GPL-3.0-or-later
// The transposition table: one slot per position, 16-byte entries.
#pragma once

#include <cstdint>

struct HashEntry {
    std::uint32_t key1;        // key word w0
    std::uint32_t key2;        // key word w1
    std::uint8_t depth;        // remaining depth of the search that wrote it
    std::uint8_t bestIndex;    // list number of the best move, 0 for none
    std::uint8_t secondIndex;  // list number of a second good move
    std::uint8_t flags;        // age in bits 0..4, threat 0x20, bound in 6..7
    std::int32_t score;        // mate scores relative to the entry's position
};
static_assert(sizeof(HashEntry) == 16, "a table entry takes 16 bytes");

// Slot numbers are taken modulo TransTableSize; the table holds one entry
// more, which is cleared but never addressed.
extern std::int32_t TransTableSize;
extern std::uint8_t TransTableAge;

// Every search thread reads and writes the table at once, without a lock.
// An entry is kept as two 64-bit words, each read and written whole: the key
// words combined (exclusive or) with the data word, and the data word. An
// entry whose words come from two different writes fails the key test of
// every position but one in 2^64, so it is never taken for the position it
// seems to hold; a write that another thread overwrites is simply lost, as
// if the entry had been replaced. Each procedure below reads the entry once
// and writes it back whole when it changes it.
//
// Clearing is deferred: the entries go in groups of four (a cache line),
// each group marked with the clearing it was last zeroed for, and a group
// left over from an earlier clearing is zeroed when it is first touched, by
// whichever thread comes first (two that come at once both zero it, and the
// entry one of them writes at the same moment may be lost). So every entry
// reads exactly as an immediate clearing would have left it.

// The entry at slot as the procedures below see it, and one written there
// whole: for tests and checks.
HashEntry ReadTransTableEntry(std::int32_t slot);
void WriteTransTableEntry(std::int32_t slot, const HashEntry& e);

// Starts fetching the slot's entry into the cache, for a probe soon after.
void PrefetchTransTableEntry(std::int32_t slot);

constexpr std::int32_t DefaultTransTableSize = 1930000;

// Hash option value in megabytes (clamped to 32..512) to the slot count.
std::int32_t TransTableSizeForMegabytes(int megabytes);

// Replaces the table by one of size + 1 zeroed entries (rounded up to whole
// groups). When the memory cannot be had, the previous table stays (cleared)
// and false is returned.
bool AllocateTransTable(std::int32_t size);

// Zeroes every field of all TransTableSize + 1 entries, as far as the
// procedures show them: a new clearing number is drawn, and only every 256th
// clearing writes the whole table. Not during a search.
void ClearTransTable();

// Bound types in bits 6..7 of flags.
constexpr std::uint8_t ExactBound = 0x00, LowerBound = 0x40, UpperBound = 0x80, NoScore = 0xC0;
constexpr std::uint8_t ThreatBit = 0x20;

// What a probe found.
struct ProbeResult {
    bool found;     // the entry holds the position
    int bestIndex;  // hash moves as list numbers, 0 for none
    int secondIndex;
    bool threat;  // the threat bit was set
    bool cutoff;  // the entry settles the node
    int score;    // on a cut-off, the score converted to the node's ply
};

// Slot of a position: key word w2 modulo TransTableSize.
std::int32_t SlotOf(std::uint32_t w2);

// Reads the entry at slot for the position (key1, key2) at a node of the
// given remaining depth and ply, window and zero-window flag; refreshes its
// age when found.
ProbeResult ProbeTransTable(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int depth, int ply, int alpha,
                            int beta, bool zeroWindow);

// Right before move generation: a stored best move replaces firstHash (a
// zero one does not), secondIndex replaces secondHash, a threat bit sets
// threat, and the age is refreshed.
void ReprobeMoves(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int& firstHash, int& secondHash,
                  bool& threat);

// Records the list number of the node's best move.
void RecordBestMove(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int depth, int bestIndex);

// Stores the node's result b (entered with alphaOnEntry, beta); dependent
// says it rests on a repetition inside the search path. Returns true when
// the node's repetition index is to be cleared.
bool StoreResult(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int depth, int ply, int best,
                 int alphaOnEntry, int beta, bool dependent);

// Sets the threat bit of the entry if it holds the position.
void MarkThreat(std::int32_t slot, std::uint32_t key1, std::uint32_t key2);

// Every go: the age runs through 0..31.
void AdvanceTransTableAge();

// The age of a new engine or of the bench: 0.
void ResetTransTableAge();
