// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TableMemory.h"

#include "platform/Console.h"

// Both calls forward to the platform's console code; POSIX unmapping needs the size originally
// requested.
void* AllocateTableMemory(std::size_t bytes) { return ConsoleAllocateTable(bytes); }

void FreeTableMemory(void* memory, std::size_t bytes) { ConsoleFreeTable(memory, bytes); }
