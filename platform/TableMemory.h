// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for the large tables of the search.
#pragma once

#include <cstddef>

// Zeroed memory of the given size, on large pages where the system offers
// them, every page already resident; nullptr when there is not enough.
void* AllocateTableMemory(std::size_t bytes);

// Gives back what AllocateTableMemory returned for the same size.
void FreeTableMemory(void* memory, std::size_t bytes);
