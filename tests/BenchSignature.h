// SPDX-License-Identifier: GPL-3.0-or-later
// The bench's node total, which the test programs of every platform check.
// A change that alters the search tree on purpose updates it here and names
// the new figure as "Bench: N" in its commit.
#pragma once

constexpr const char* BenchSignature = "6369842";
