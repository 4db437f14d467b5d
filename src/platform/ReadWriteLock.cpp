#include "platform/ReadWriteLock.h"

#include <cerrno>
#include <sched.h>
#include <system_error>

namespace Platform {
namespace {

void check(int result, const char* what) {
    if (result != 0)
        throw std::system_error(result, std::generic_category(), what);
}

} // namespace

ReadWriteLock::ReadWriteLock() {
    pthread_rwlockattr_t attributes;
    check(pthread_rwlockattr_init(&attributes), "pthread_rwlockattr_init");
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    int result = pthread_rwlock_init(&lock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    check(result, "pthread_rwlock_init");
}

ReadWriteLock::~ReadWriteLock() {
    pthread_rwlock_destroy(&lock_);
}

void ReadWriteLock::lock() {
    check(pthread_rwlock_wrlock(&lock_), "pthread_rwlock_wrlock");
}

bool ReadWriteLock::try_lock() {
    return pthread_rwlock_trywrlock(&lock_) == 0;
}

void ReadWriteLock::unlock() {
    pthread_rwlock_unlock(&lock_);
}

void ReadWriteLock::lock_shared() {
    // Too many readers at once: wait for some to leave and ask again.
    int result;
    while ((result = pthread_rwlock_rdlock(&lock_)) == EAGAIN)
        sched_yield();
    check(result, "pthread_rwlock_rdlock");
}

bool ReadWriteLock::try_lock_shared() {
    return pthread_rwlock_tryrdlock(&lock_) == 0;
}

void ReadWriteLock::unlock_shared() {
    pthread_rwlock_unlock(&lock_);
}

} // namespace Platform
