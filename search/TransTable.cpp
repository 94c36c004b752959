#include "search/TransTable.h"

#include <cstdlib>
#include <cstring>

HashEntry* TransTable = nullptr;
std::int32_t TransTableSize = 0;
std::uint8_t TransTableAge = 0;

std::int32_t TransTableSizeForMegabytes(int megabytes) {
    if (megabytes < 32) megabytes = 32;
    if (megabytes > 512) megabytes = 512;
    return megabytes * 65000 - 150000;
}

bool AllocateTransTable(std::int32_t size) {
    // Fresh pages from calloc are already zero, so a new table costs no
    // clearing pass; the old one is released only once the new one exists.
    void* memory = std::calloc(static_cast<std::size_t>(size) + 1, sizeof(HashEntry));
    if (memory == nullptr) {
        if (TransTable != nullptr) ClearTransTable();
        return false;
    }
    std::free(TransTable);
    TransTable = static_cast<HashEntry*>(memory);
    TransTableSize = size;
    return true;
}

void ClearTransTable() {
    if (TransTable != nullptr) std::memset(TransTable, 0, (static_cast<std::size_t>(TransTableSize) + 1) * sizeof(HashEntry));
}
