// SPDX-License-Identifier: GPL-3.0-or-later
// The quiescence search's move generator: captures, en-passant captures and
// non-capturing promotion pushes, in the order the search tries them.
#pragma once

#include <cstdint>

#include "board/Board.h"
#include "board/Occupancy.h"

// Most captures any placement offers: at most eight for each piece, and two
// en-passant captures.
constexpr int MaxCaptureEntries = 8 * 64 + 2;

// An entry holds its capture key in its top byte and its move in its low 16
// bits; the bits between order equal keys as the board scan meets them.
constexpr int CaptureKeyShift = 56;
constexpr Move CaptureEntryMove(std::uint64_t entry) { return static_cast<Move>(entry & 0xFFFF); }
constexpr int CaptureEntryKey(std::uint64_t entry) { return static_cast<int>(entry >> CaptureKeyShift); }

// The entries of p's moves, from ReadPiecePlanes(p): promotion pushes first,
// then captures by CaptureOrder key, highest first, equal keys in board-scan
// order. Writes entries[1..count] (entries holds MaxCaptureEntries + 1
// words) and returns count, at most 255: a placement that offers more drops
// the ones the scan meets last.
int GenerateCaptureEntries(const Position& p, const PiecePlanes& planes, std::uint64_t* entries);

// The same moves as moves[1..count] (moves holds 256 words) and their keys
// as keys[1..count] (256 bytes); returns count.
int GenerateCaptures(const Position& p, Move* moves, std::uint8_t* keys);
