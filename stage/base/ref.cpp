/*
 * Counts references to objects and defers releases through nested pools. autorelease() leaves a
 * reference with the innermost pool, whose drain releases it later, and an object deletes itself
 * when its count reaches zero. Pools link through outer_, so they must be destroyed in the reverse
 * order of their creation.
 */
#include "stage/base/ref.h"

#include <algorithm>

namespace stage {

namespace {
std::size_t g_liveObjects = 0;
AutoreleasePool* g_currentPool = nullptr;
}  // namespace

Ref::Ref() { ++g_liveObjects; }

Ref::~Ref() {
    assert((refs_ == 0 || refs_ == 1) && "a Ref was deleted while others still held it: use release()");
    --g_liveObjects;
}

void Ref::retain() {
    assert(refs_ > 0 && "retain() on a released object");
    ++refs_;
}

void Ref::release() {
    assert(refs_ > 0 && "release() called more often than retain()");
    if (--refs_ == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

std::size_t Ref::liveObjects() { return g_liveObjects; }

AutoreleasePool& AutoreleasePool::processPool() {
    // Lives for the whole process beneath every scoped pool; never destroyed.
    static AutoreleasePool* pool = new AutoreleasePool(ProcessPoolTag{});
    return *pool;
}

AutoreleasePool::AutoreleasePool(ProcessPoolTag) { g_currentPool = this; }

AutoreleasePool::AutoreleasePool() {
    // Must come first: building the process pool sets g_currentPool, which would displace this
    // pool if it happened later.
    processPool();
    outer_ = g_currentPool;
    g_currentPool = this;
}

AutoreleasePool::~AutoreleasePool() {
    drain();
    g_currentPool = outer_;
}

// Takes over a reference without retaining, so an object added twice is released twice.
void AutoreleasePool::add(Ref* object) { objects_.push_back(object); }

void AutoreleasePool::drain() {
    // A release may destroy a node whose destructor autoreleases more objects; keep going until empty.
    while (!objects_.empty()) {
        // The list is swapped out because a release may add to objects_, which would invalidate a
        // loop running over it.
        std::vector<Ref*> batch;
        batch.swap(objects_);
        for (Ref* object : batch) {
            object->release();
        }
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

AutoreleasePool& AutoreleasePool::current() {
    if (g_currentPool == nullptr) {
        return processPool();
    }
    return *g_currentPool;
}

}  // namespace stage
