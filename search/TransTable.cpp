// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/TransTable.h"

#include <cstdlib>
#include <cstring>

#include "platform/TableMemory.h"

namespace {

// Each word and mark is read and written whole, as an atomic access of the
// compiler's (std::atomic_ref is missing from some standard libraries).
static_assert(__atomic_always_lock_free(sizeof(std::uint64_t), nullptr), "a table word is atomic without a lock");
std::uint64_t LoadWord(std::uint64_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
void StoreWord(std::uint64_t* word, std::uint64_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }

std::uint64_t KeyWord(const HashEntry& e) { return e.key1 | static_cast<std::uint64_t>(e.key2) << 32; }

std::uint64_t DataWord(const HashEntry& e) {
    return e.depth | static_cast<std::uint64_t>(e.bestIndex) << 8 | static_cast<std::uint64_t>(e.secondIndex) << 16 |
           static_cast<std::uint64_t>(e.flags) << 24 |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.score)) << 32;
}

HashEntry Load(std::uint64_t* words) {
    const std::uint64_t data = LoadWord(words + 1);
    const std::uint64_t key = LoadWord(words) ^ data;
    return HashEntry{static_cast<std::uint32_t>(key),
                     static_cast<std::uint32_t>(key >> 32),
                     static_cast<std::uint8_t>(data),
                     static_cast<std::uint8_t>(data >> 8),
                     static_cast<std::uint8_t>(data >> 16),
                     static_cast<std::uint8_t>(data >> 24),
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(data >> 32))};
}

void Save(std::uint64_t* words, const HashEntry& e) {
    const std::uint64_t data = DataWord(e);
    StoreWord(words, KeyWord(e) ^ data);
    StoreWord(words + 1, data);
}

}  // namespace

// The words of the entry at slot, its group zeroed first when it was last
// zeroed for an earlier clearing. The mark is set only after the zeroes, so
// a thread that sees it set sees them too.
std::uint64_t* TransTable::EntryWords(std::int32_t slot) {
    std::uint8_t* mark = marks_ + (slot >> 2);
    if (__atomic_load_n(mark, __ATOMIC_ACQUIRE) != clearing_) {
        std::uint64_t* group = words_ + 2 * (slot & ~3);
        for (int k = 0; k < 8; ++k) StoreWord(group + k, 0);
        __atomic_store_n(mark, clearing_, __ATOMIC_RELEASE);
    }
    return words_ + 2 * slot;
}

HashEntry TransTable::Read(std::int32_t slot) { return Load(EntryWords(slot)); }

void TransTable::Write(std::int32_t slot, const HashEntry& e) { Save(EntryWords(slot), e); }

std::int32_t TransTableSizeForMegabytes(int megabytes) {
    if (megabytes < MinTableMegabytes) megabytes = MinTableMegabytes;
    if (megabytes > MaxTableMegabytes) megabytes = MaxTableMegabytes;
    return megabytes * 65000 - 150000;
}

int MegabytesOfTransTable(std::int32_t size) { return (size + 150000) / 65000; }

namespace {

// Groups of four entries covering size + 1 of them, each with its mark.
std::size_t GroupCount(std::int32_t size) { return (static_cast<std::size_t>(size) + 1 + 3) / 4; }
std::size_t TableBytes(std::int32_t size) { return GroupCount(size) * (4 * sizeof(HashEntry) + 1); }

}  // namespace

TransTable::~TransTable() {
    if (words_ != nullptr) FreeTableMemory(words_, TableBytes(size_));
}

bool TransTable::Allocate(std::int32_t size) {
    // Fresh table memory is already zero, so a new table costs no clearing
    // pass; the old one is released only once the new one exists.
    void* memory = AllocateTableMemory(TableBytes(size));
    if (memory == nullptr) {
        if (words_ != nullptr) Clear();
        return false;
    }
    if (words_ != nullptr) FreeTableMemory(words_, TableBytes(size_));
    // Zero entries and zero marks: every group is clean for clearing 0.
    words_ = static_cast<std::uint64_t*>(memory);
    marks_ = reinterpret_cast<std::uint8_t*>(words_ + 8 * GroupCount(size));
    size_ = size;
    clearing_ = 0;
    return true;
}

void TransTable::Clear() {
    if (words_ == nullptr) return;
    clearing_ = static_cast<std::uint8_t>(clearing_ + 1);
    // The numbers come round again after 256 clearings: then every group is
    // zeroed at once and marked with the number that starts the next round.
    if (clearing_ == 0) std::memset(words_, 0, TableBytes(size_));
}

namespace {

constexpr int MateBoundary = 99000;
constexpr std::uint8_t AgeBits = 0x1F;
constexpr std::uint8_t BoundBits = 0xC0;

bool Holds(const HashEntry& e, std::uint32_t key1, std::uint32_t key2) { return e.key1 == key1 && e.key2 == key2; }

// A mate score is kept relative to the entry's own position, so that it
// stays true when the position is met again at another ply.
std::int32_t ScoreToTable(int score, int ply) {
    if (score > MateBoundary) return score + ply;
    if (score < -MateBoundary) return score - ply;
    return score;
}

int ScoreFromTable(int stored, int ply) {
    if (stored > MateBoundary) return stored - ply;
    if (stored < -MateBoundary) return stored + ply;
    return stored;
}

}  // namespace

// Refreshes the age of the entry held at words; an entry already of this
// age is not written again, which spares the other threads' caches.
void TransTable::RefreshAge(std::uint64_t* words, HashEntry& e) const {
    const auto flags = static_cast<std::uint8_t>((e.flags & ~AgeBits) | age_);
    if (flags == e.flags) return;
    e.flags = flags;
    Save(words, e);
}

// Writes a scored result; an entry of another position loses its moves.
void TransTable::WriteResult(HashEntry& e, std::uint32_t key1, std::uint32_t key2, int depth, int ply, int best,
                             std::uint8_t bound) const {
    e.flags = static_cast<std::uint8_t>(age_ + bound);
    if (!Holds(e, key1, key2)) {
        e.bestIndex = 0;
        e.secondIndex = 0;
        e.key1 = key1;
        e.key2 = key2;
    }
    e.depth = static_cast<std::uint8_t>(depth);
    e.score = ScoreToTable(best, ply);
}

ProbeResult TransTable::Probe(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int depth, int ply, int alpha,
                              int beta, bool zeroWindow) {
    ProbeResult r{false, 0, 0, false, false, 0};
    std::uint64_t* words = EntryWords(slot);
    HashEntry e = Load(words);
    if (!Holds(e, key1, key2)) return r;
    r.found = true;
    r.bestIndex = e.bestIndex;
    r.secondIndex = e.secondIndex;
    r.threat = (e.flags & ThreatBit) != 0;
    RefreshAge(words, e);

    const int score = ScoreFromTable(e.score, ply);
    // A mate found at any depth stays a mate: a shallow entry still decides
    // a node whose window it lies beyond.
    const bool deepEnough =
        e.depth >= depth || (score > MateBoundary && score >= beta) || (score < -MateBoundary && score <= alpha);
    if (!deepEnough) return r;
    const std::uint8_t bound = e.flags & BoundBits;
    // Away from a zero window the node needs a true value, so only an exact
    // entry settles it there.
    if (bound == ExactBound ||
        (zeroWindow && ((bound == LowerBound && score >= beta) || (bound == UpperBound && score <= alpha)))) {
        r.cutoff = true;
        r.score = score;
    }
    return r;
}

void TransTable::ReprobeMoves(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int& firstHash,
                              int& secondHash, bool& threat) {
    std::uint64_t* words = EntryWords(slot);
    HashEntry e = Load(words);
    if (!Holds(e, key1, key2)) return;
    if (e.bestIndex != 0) firstHash = e.bestIndex;
    secondHash = e.secondIndex;
    RefreshAge(words, e);
    if ((e.flags & ThreatBit) != 0) threat = true;
}

void TransTable::RecordBestMove(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int depth, int bestIndex) {
    std::uint64_t* words = EntryWords(slot);
    HashEntry e = Load(words);
    const auto move = static_cast<std::uint8_t>(bestIndex);
    if (Holds(e, key1, key2)) {
        if (e.depth <= depth) {
            e.depth = static_cast<std::uint8_t>(depth);
            e.flags = static_cast<std::uint8_t>(age_ + NoScore);
            if (e.bestIndex != move) {
                // The displaced best move stays as the second one when the
                // new best move was the second.
                if (e.secondIndex == move) e.secondIndex = e.bestIndex;
                e.bestIndex = move;
            }
            Save(words, e);
        } else if (e.bestIndex != move) {
            e.secondIndex = move;
            Save(words, e);
        }
        return;
    }
    // A deeper entry written or read in this search, not marked as a mate
    // threat, is worth more than this node's move.
    const bool empty = e.key1 == 0 && e.key2 == 0;
    const bool current = (e.flags & (AgeBits | ThreatBit)) == age_;
    if (current && e.depth > depth && !empty) return;
    e.key1 = key1;
    e.key2 = key2;
    e.bestIndex = move;
    e.secondIndex = 0;
    e.depth = static_cast<std::uint8_t>(depth);
    e.flags = static_cast<std::uint8_t>(age_ + NoScore);
    Save(words, e);
}

bool TransTable::StoreResult(std::int32_t slot, std::uint32_t key1, std::uint32_t key2, int depth, int ply, int best,
                 int alphaOnEntry, int beta, bool dependent) {
    std::uint64_t* words = EntryWords(slot);
    HashEntry e = Load(words);
    if (e.depth > depth && (e.flags & BoundBits) != NoScore) return false;

    // A fail-high above zero or a fail-low below zero does not rest on a
    // draw, whatever the repetition report says.
    const bool safe = (best >= beta && best > 0) || (best <= alphaOnEntry && best < 0);
    if (!dependent || safe) {
        std::uint8_t bound = ExactBound;
        if (best >= beta)
            bound = LowerBound;
        else if (best <= alphaOnEntry)
            bound = UpperBound;
        WriteResult(e, key1, key2, depth, ply, best, bound);
        Save(words, e);
        return true;
    }
    // A result that rests on a repetition inside the search path holds for
    // this path only: it is kept as a bound on its own side of the draw
    // score, and a draw score itself is not kept at all.
    if (best > 0 && best > alphaOnEntry) {
        WriteResult(e, key1, key2, depth, ply, best, LowerBound);
        Save(words, e);
    } else if (best < 0 && best < beta) {
        WriteResult(e, key1, key2, depth, ply, best, UpperBound);
        Save(words, e);
    }
    return false;
}

void TransTable::MarkThreat(std::int32_t slot, std::uint32_t key1, std::uint32_t key2) {
    std::uint64_t* words = EntryWords(slot);
    HashEntry e = Load(words);
    if (Holds(e, key1, key2) && (e.flags & ThreatBit) == 0) {
        e.flags = static_cast<std::uint8_t>(e.flags | ThreatBit);
        Save(words, e);
    }
}

int TransTable::Hashfull() {
    const std::int32_t count = size_ < 1000 ? size_ : 1000;
    int current = 0;
    for (std::int32_t slot = 0; slot < count; ++slot) {
        const HashEntry e = Read(slot);
        if ((e.key1 != 0 || e.key2 != 0) && (e.flags & AgeBits) == age_) ++current;
    }
    return count == 0 ? 0 : current * 1000 / count;
}
