#pragma once
/// A reader-writer lock whose waiting writers hold back new readers, so a
/// steady stream of shared holders cannot starve an exclusive one (the
/// default reader-writer lock of the C library prefers readers without
/// limit). Not re-entrant: a thread that holds it in either mode must not ask
/// for it again. Meets the standard's SharedMutex requirements, so
/// std::shared_lock and std::unique_lock work with it. Any thread.

#include <pthread.h>

namespace Platform {

class ReadWriteLock {
public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t lock_;
};

} // namespace Platform
