// Reference counting, the autorelease pool and the two-step creation helper.
#pragma once

#include <cassert>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace stage {

/// Base of every engine object with shared ownership. Starts with one reference owned by its creator.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    /// Takes one more reference.
    void retain();
    /// Drops one reference; the object is deleted when the last one goes.
    void release();
    /// Hands one reference to the current autorelease pool, which drops it when it drains. Returns this.
    Ref* autorelease();
    unsigned referenceCount() const { return refs_; }

    /// Number of engine objects alive in the process (for leak checks).
    static std::size_t liveObjects();

protected:
    Ref();

private:
    unsigned refs_ = 1;
};

/// Collects references to drop at the end of a frame. Pools nest: a new one becomes current until it is destroyed.
class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void add(Ref* object);
    /// Releases every object added so far, including those added while draining.
    void drain();
    bool contains(const Ref* object) const;

    /// The innermost pool; a process-wide pool always exists beneath the scoped ones.
    static AutoreleasePool& current();

private:
    struct ProcessPoolTag {};
    explicit AutoreleasePool(ProcessPoolTag);
    static AutoreleasePool& processPool();

    std::vector<Ref*> objects_;
    AutoreleasePool* outer_ = nullptr;
};

/// The two-step creation with a creation step of the caller's choosing: `step(object)` returns whether the
/// object is ready (classes made in several ways pass the way). Null when it is not, or memory ran out.
template <class T, class Step>
T* createWith(Step&& step) {
    T* object = new (std::nothrow) T();
    if (object == nullptr) return nullptr;
    if (!step(*object)) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

/// The two-step creation: allocate, construct with members empty, run the creation step `init(args...)`.
/// On success the object goes to the autorelease pool; on failure it is destroyed and null is returned.
/// Each `create` says which it is: "never null" (its init cannot refuse, so only running out of memory could
/// make it null, and callers need not check), or the arguments for which it is null.
template <class T, class... Args>
T* create(Args&&... initArgs) {
    return createWith<T>([&](T& object) { return object.init(std::forward<Args>(initArgs)...); });
}

/// Keeps one reference on a Ref for as long as it holds it (for containers of nodes and actions).
template <class T>
class Holder {
public:
    Holder() = default;
    Holder(T* object) : ptr_(object) {  // NOLINT: implicit by design, like a pointer
        if (ptr_) ptr_->retain();
    }
    Holder(const Holder& other) : Holder(other.ptr_) {}
    Holder(Holder&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~Holder() { reset(); }

    Holder& operator=(const Holder& other) {
        Holder copy(other);
        std::swap(ptr_, copy.ptr_);
        return *this;
    }
    Holder& operator=(Holder&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }

    void reset(T* object = nullptr) {
        if (object) object->retain();
        T* old = std::exchange(ptr_, object);
        if (old) old->release();
    }
    T* get() const { return ptr_; }
    T* operator->() const {
        assert(ptr_ && "Holder is empty: check get() before use");
        return ptr_;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return ptr_ != nullptr; }
    bool operator==(const Holder& other) const { return ptr_ == other.ptr_; }
    bool operator==(const T* other) const { return ptr_ == other; }

private:
    T* ptr_ = nullptr;
};

}  // namespace stage
