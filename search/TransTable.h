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

constexpr std::int32_t DefaultTransTableSize = 1930000;

// The sizes a table may have, in megabytes (the Hash option's range).
constexpr int MinTableMegabytes = 32;
constexpr int MaxTableMegabytes = 512;

// Megabytes (clamped to MinTableMegabytes..MaxTableMegabytes) to the slot
// count.
std::int32_t TransTableSizeForMegabytes(int megabytes);

// The megabytes a table of the given slot count stands for.
int MegabytesOfTransTable(std::int32_t size);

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

// The table of a search service: its memory, size, age and clearing state.
// Slot numbers are taken modulo Size(); the table holds one entry more,
// which is cleared but never addressed. A new object has no memory until
// Allocate succeeds.
class TransTable {
public:
    TransTable() = default;
    ~TransTable();
    TransTable(const TransTable&) = delete;
    TransTable& operator=(const TransTable&) = delete;

    // Replaces the table by one of size + 1 zeroed entries (rounded up to
    // whole groups). When the memory cannot be had, the previous table stays
    // (cleared) and false is returned.
    bool Allocate(std::int32_t size);

    // Zeroes every field of all Size() + 1 entries, as far as the procedures
    // show them: a new clearing number is drawn, and only every 256th
    // clearing writes the whole table. Not during a search.
    void Clear();

    std::int32_t Size() const { return size_; }
    std::uint8_t Age() const { return age_; }

    // Every go: the age runs through 0..31.
    void AdvanceAge() { age_ = static_cast<std::uint8_t>(age_ >= 31 ? 0 : age_ + 1); }
    // The age of a new engine or of the bench: 0.
    void ResetAge() { age_ = 0; }

    // Slot of a position: key word w2 modulo Size().
    std::int32_t SlotOf(std::uint32_t w2) const {
        // Both fit 32 bits, and the narrower division is the cheaper one.
        return static_cast<std::int32_t>(w2 % static_cast<std::uint32_t>(size_));
    }

    // Starts fetching the slot's entry into the cache, for a probe soon after.
    void Prefetch(std::int32_t slot) const {
        __builtin_prefetch(words_ + 2 * slot);
        __builtin_prefetch(marks_ + (slot >> 2));
    }

    // The entry at slot as the procedures below see it, and one written
    // there whole: for tests and checks.
    HashEntry Read(std::int32_t slot);
    void Write(std::int32_t slot, const HashEntry& e);

    // Reads the entry at slot for the position (key1, key2) at a node of the
    // given remaining depth and ply, window and zero-window flag; refreshes
    // its age when found.
    ProbeResult Probe(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int depth, int ply, int alpha,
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

    // How full the table is, in thousandths: the entries of the current age
    // among the first 1000 (all of them in a smaller table).
    int Hashfull();

private:
    std::uint64_t* EntryWords(std::int32_t slot);
    void RefreshAge(std::uint64_t* words, HashEntry& e) const;
    void WriteResult(HashEntry& e, std::uint32_t key1, std::uint32_t key2, int depth, int ply, int best,
                     std::uint8_t bound) const;

    // The memory: two words an entry (the key words combined with the data
    // word, then the data word), then one mark a group of four entries.
    std::uint64_t* words_ = nullptr;
    std::uint8_t* marks_ = nullptr;
    std::int32_t size_ = 0;
    std::uint8_t age_ = 0;
    // The number of the latest clearing, which a group's mark must equal.
    std::uint8_t clearing_ = 0;
};
