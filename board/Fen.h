// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a position from FEN text.
#pragma once

#include <string_view>

#include "board/Board.h"

// Sets the position from FEN text: placement, side to move, castling field
// (KQkq, Shredder-FEN or X-FEN; rights the placement cannot have are
// dropped) and en-passant field. Reads nothing beyond the text and writes
// only the 64 squares of the board and the castling rooks; the piece counts
// and the way castling is written are left as they are.
void ReadFEN(Position& p, std::string_view fen);

// The halfmove clock of FEN text (its fifth field): the plies since the
// last capture or pawn move, 0 when the field is missing or no number.
int ReadHalfmoveClock(std::string_view fen);
