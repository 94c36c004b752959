// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Threads.h"

#include <new>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Runs the same interface on Win32 threads and slim locks. The heap record made by StartThread
// carries the handle together with the function and argument that RunThread calls; JoinThread ends
// its life. Gates live on the heap too, and waiting needs the lock held exclusively, as LockGate
// takes it.
struct PlatformThread {
    HANDLE handle;
    void (*run)(void*);
    void* argument;
};

// A slim reader-writer lock taken only exclusively, with its condition
// variable: neither needs releasing.
struct PlatformGate {
    SRWLOCK lock;
    CONDITION_VARIABLE condition;
};

namespace {

DWORD WINAPI RunThread(LPVOID record) {
    PlatformThread* t = static_cast<PlatformThread*>(record);
    t->run(t->argument);
    return 0;
}

}  // namespace

PlatformThread* StartThread(void (*run)(void*), void* argument, std::size_t stackBytes, const char*) {
    PlatformThread* t = new (std::nothrow) PlatformThread{};
    if (t == nullptr) return nullptr;
    t->run = run;
    t->argument = argument;
    // The stack is reserved at that size and committed as it grows.
    t->handle = CreateThread(nullptr, stackBytes, RunThread, t, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // CreateThread reports failure with a null handle; no thread then holds the record, so it can
    // be deleted here.
    if (t->handle == nullptr) {
        delete t;
        return nullptr;
    }
    return t;
}

void JoinThread(PlatformThread* thread) {
    // The wait comes first because closing a handle does not end its thread, which may still need
    // the record.
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

PlatformGate* CreateGate() {
    PlatformGate* g = new (std::nothrow) PlatformGate{};
    if (g == nullptr) return nullptr;
    InitializeSRWLock(&g->lock);
    InitializeConditionVariable(&g->condition);
    return g;
}

void DestroyGate(PlatformGate* gate) { delete gate; }

void LockGate(PlatformGate* gate) { AcquireSRWLockExclusive(&gate->lock); }

void UnlockGate(PlatformGate* gate) { ReleaseSRWLockExclusive(&gate->lock); }

// The final 0 says the lock is held in exclusive mode; INFINITE means no timeout ends the sleep.
void WaitAtGate(PlatformGate* gate) { SleepConditionVariableSRW(&gate->condition, &gate->lock, INFINITE, 0); }

void WakeGate(PlatformGate* gate) { WakeAllConditionVariable(&gate->condition); }
