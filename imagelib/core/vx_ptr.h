#pragma once

#include <utility>

// Intrusive owning pointer for vx_refcount objects: addRef on copy, release on destruction.
// Assignment takes the new reference before dropping the old one, so self-assignment is safe.
template <class T> class vx_ptr
{
public:
    vx_ptr() = default;
    vx_ptr(std::nullptr_t) {}

    // Takes a new reference to p.
    explicit vx_ptr(T* p) : object(p)
    {
        if (object)
            object->addRef();
    }

    // Adopts a reference the caller already owns (factories and out-parameters deliver one).
    static vx_ptr adopt(T* p)
    {
        vx_ptr result;
        result.object = p;
        return result;
    }

    vx_ptr(const vx_ptr& other) : vx_ptr(other.object) {}
    vx_ptr(vx_ptr&& other) noexcept : object(std::exchange(other.object, nullptr)) {}

    template <class U> vx_ptr(const vx_ptr<U>& other) : vx_ptr(other.get()) {}

    template <class U> vx_ptr(vx_ptr<U>&& other) noexcept : object(other.detach()) {}

    ~vx_ptr()
    {
        if (object)
            object->release();
    }

    vx_ptr& operator=(const vx_ptr& other)
    {
        reset(other.object);
        return *this;
    }

    vx_ptr& operator=(vx_ptr&& other) noexcept
    {
        if (this != &other)
        {
            T* old = std::exchange(object, std::exchange(other.object, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }

    // Points at p (taking a reference) and drops the old object.
    void reset(T* p = nullptr)
    {
        if (p)
            p->addRef();
        T* old = std::exchange(object, p);
        if (old)
            old->release();
    }

    // Gives up ownership without releasing; the caller now owns that reference.
    T* detach() { return std::exchange(object, nullptr); }

    T* get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

    friend bool operator==(const vx_ptr& a, const vx_ptr& b) { return a.object == b.object; }
    friend bool operator==(const vx_ptr& a, std::nullptr_t) { return a.object == nullptr; }

private:
    T* object = nullptr;
};

// Creates a counted object and hands it over with its first reference.
template <class T, class... Args> vx_ptr<T> vx_make(Args&&... args)
{
    return vx_ptr<T>(new T(std::forward<Args>(args)...));
}
