// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

void ConsoleOpen() {
    // An interface that closes its end of our output must not kill us in the
    // middle of a write; we notice its going at the end of our input.
    signal(SIGPIPE, SIG_IGN);
}

void ConsoleClose() {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
}

void ConsoleSleep(int milliseconds) {
    timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) == -1 && errno == EINTR) {}
}

std::size_t ConsoleBytesWaiting() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return 0;
    if (fd.revents == 0) return 0;
    // Readable, hung up or failed: a read returns at once, with data or with
    // the end of input. FIONREAD tells how much data (pipes, files, terminals).
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == -1 || waiting < 1) return 1;
    return static_cast<std::size_t>(waiting);
}

std::size_t ConsoleRead(char* bytes, std::size_t capacity) {
    // Once poll has called the input readable, a read returns at once with
    // what is there (a terminal hands over one typed line).
    for (;;) {
        ssize_t n = read(STDIN_FILENO, bytes, capacity);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == -1 && errno == EINTR) continue;
        return 0;
    }
}

void ConsoleWrite(const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n == -1 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

std::uint32_t ConsoleClock() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(t.tv_nsec) / 1000000u);
}

std::uint32_t ConsoleCounter() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
                                      static_cast<std::uint64_t>(t.tv_nsec));
}

namespace {

constexpr std::size_t LargePage = std::size_t(2) << 20;

// Mappings come in whole pages; a large page is a whole number of them.
std::size_t WholePages(std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

void* ConsoleAllocateTable(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
    const std::size_t length = WholePages(bytes);
    // A fresh anonymous mapping is zero. It is made a large page longer than
    // asked, and the ends are cut so that what stays starts on a large-page
    // boundary.
    void* mapped = mmap(nullptr, length + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + LargePage - 1) & ~(LargePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::size_t tail = start + LargePage - aligned;
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    // The system gives a page its memory, and zeroes it, at the first touch;
    // for a large page that takes milliseconds. Each page is touched here, so
    // that no search pays for it.
    volatile char* table = reinterpret_cast<volatile char*>(aligned);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t i = 0; i < length; i += page) table[i] = 0;
    return reinterpret_cast<void*>(aligned);
}

void ConsoleFreeTable(void* memory, std::size_t bytes) {
    if (memory != nullptr) munmap(memory, WholePages(bytes));
}
