// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Threads.h"

// A build without threads (WebAssembly, which runs the engine in one thread
// of its worker) starts none and has no gate to sleep at.

PlatformThread* StartThread(void (*)(void*), void*, std::size_t, const char*) { return nullptr; }

void JoinThread(PlatformThread*) {}

PlatformGate* CreateGate() { return nullptr; }

void DestroyGate(PlatformGate*) {}

void LockGate(PlatformGate*) {}

void UnlockGate(PlatformGate*) {}

void WaitAtGate(PlatformGate*) {}

void WakeGate(PlatformGate*) {}
