// SPDX-License-Identifier: GPL-3.0-or-later
// Threads of the process and a lock with a condition to sleep on, as the
// search's thread pool uses them. One implementation per platform; a build
// without threads (WebAssembly) starts none.
#pragma once

#include <cstddef>

struct PlatformThread;
struct PlatformGate;

// Starts a thread that runs run(argument) on a stack of stackBytes; nullptr
// when the system cannot start one or the build has no threads. Where the
// system names threads (Linux), the thread is named name (at most 15 bytes),
// which tools such as top show.
PlatformThread* StartThread(void (*run)(void*), void* argument, std::size_t stackBytes, const char* name);

// Waits until the thread's run has returned, then releases the thread.
void JoinThread(PlatformThread* thread);

// A mutex with a condition variable; nullptr when the system has none to give.
PlatformGate* CreateGate();
void DestroyGate(PlatformGate* gate);

void LockGate(PlatformGate* gate);
void UnlockGate(PlatformGate* gate);

// With the gate locked by the caller: unlocks it, sleeps until WakeGate (or
// for no reason: callers test their condition again) and locks it again.
void WaitAtGate(PlatformGate* gate);

// Wakes every thread that sleeps at the gate.
void WakeGate(PlatformGate* gate);
