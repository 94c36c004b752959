// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Threads.h"

#include <pthread.h>

#include <new>

// Runs the thread and gate interface on POSIX threads. StartThread fills a heap record that
// RunThread reads on the new thread, and JoinThread frees it, so a started thread needs exactly
// one join. A gate pairs a mutex with a condition variable: a waiter locks it, tests its
// condition, waits in a loop and unlocks it.
struct PlatformThread {
    pthread_t thread;
    void (*run)(void*);
    void* argument;
};

struct PlatformGate {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
};

namespace {

void* RunThread(void* record) {
    PlatformThread* t = static_cast<PlatformThread*>(record);
    t->run(t->argument);
    return nullptr;
}

}  // namespace

PlatformThread* StartThread(void (*run)(void*), void* argument, std::size_t stackBytes, const char* name) {
    PlatformThread* t = new (std::nothrow) PlatformThread{};
    if (t == nullptr) return nullptr;
    t->run = run;
    t->argument = argument;
    pthread_attr_t attributes;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, stackBytes);
        // run and argument must be in the record by now, since the new thread may read them before
        // this call returns.
        started = pthread_create(&t->thread, &attributes, RunThread, t) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        delete t;
        return nullptr;
    }
#if defined(__linux__)
    pthread_setname_np(t->thread, name);
#else
    (void)name;
#endif
    return t;
}

void JoinThread(PlatformThread* thread) {
    pthread_join(thread->thread, nullptr);
    delete thread;
}

PlatformGate* CreateGate() {
    PlatformGate* g = new (std::nothrow) PlatformGate{};
    if (g == nullptr) return nullptr;
    if (pthread_mutex_init(&g->mutex, nullptr) != 0) {
        delete g;
        return nullptr;
    }
    if (pthread_cond_init(&g->condition, nullptr) != 0) {
        // The mutex already exists here, so it is destroyed before its memory goes.
        pthread_mutex_destroy(&g->mutex);
        delete g;
        return nullptr;
    }
    return g;
}

void DestroyGate(PlatformGate* gate) {
    pthread_cond_destroy(&gate->condition);
    pthread_mutex_destroy(&gate->mutex);
    delete gate;
}

void LockGate(PlatformGate* gate) { pthread_mutex_lock(&gate->mutex); }

void UnlockGate(PlatformGate* gate) { pthread_mutex_unlock(&gate->mutex); }

// Unlocking and falling asleep are one step, so a wake sent after a change made under the lock is
// not missed.
void WaitAtGate(PlatformGate* gate) { pthread_cond_wait(&gate->condition, &gate->mutex); }

void WakeGate(PlatformGate* gate) { pthread_cond_broadcast(&gate->condition); }
