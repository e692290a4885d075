// The read-write lock of the data layer's shared records (the resource
// cache, its resources and their instruments): not recursive, and a read
// lock is never upgraded (release it, then take the write lock). The
// standard library's lock rather than Qt's: ThreadSanitizer sees what it
// orders, while Qt's locks are compiled out of its sight and every access
// they guard would be reported as a race.
#pragma once

#include <mutex>
#include <shared_mutex>

using RwLock = std::shared_mutex;
using ReadLocker = std::shared_lock<RwLock>;
using WriteLocker = std::unique_lock<RwLock>;
