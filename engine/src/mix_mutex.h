// The mix lock. SDL's output thread takes it for every buffer, and a sound server
// may run that thread at real-time priority, while ordinary threads take it for
// a few counters. With priority inheritance a holder that busy programs would
// keep off the processor runs at the output thread's priority until it lets go,
// so the output never waits long behind it.
#pragma once

#include <pthread.h>

namespace engine {

class MixMutex {
public:
    MixMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~MixMutex() { pthread_mutex_destroy(&mutex_); }
    MixMutex(const MixMutex &) = delete;
    MixMutex &operator=(const MixMutex &) = delete;

    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

private:
    pthread_mutex_t mutex_;
};

} // namespace engine
