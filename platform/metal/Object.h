#pragma once
// The object model of the layer: reference-counted objects held by strong references
// (mtl::Ref<T>, nil = null), autorelease pools, and the error record that failed
// creations hand back.
//
// Ownership: an object is freed when its last reference goes. `autorelease` hands one
// reference to the innermost pool of the calling thread (an implicit pool per thread
// drains when the thread ends), so a function may return an object "autoreleased" and
// the caller keeps it only by taking a Ref of its own.
// Threading: reference counts are atomic; pools are per thread.
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

namespace mtl
{
    class Object
    {
      public:
        Object() = default;
        virtual ~Object() = default;
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;

        void retain() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        void release() const
        {
            if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }
        int retainCount() const { return m_RefCount.load(std::memory_order_relaxed); }
        // Takes one reference and gives it to the current thread's innermost pool.
        void autorelease() const;

        // The class name the object answers to (conformance and class queries).
        virtual const char* className() const = 0;

      private:
        mutable std::atomic<int> m_RefCount{0};
    };

    // A strong reference. Copying retains, destruction releases.
    template <class T> class Ref
    {
      public:
        Ref() = default;
        Ref(std::nullptr_t) {}
        Ref(T* object) : m_Object(object)
        {
            if (m_Object)
                m_Object->retain();
        }
        Ref(const Ref& other) : Ref(other.m_Object) {}
        Ref(Ref&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
        template <class U> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}
        ~Ref()
        {
            if (m_Object)
                m_Object->release();
        }
        Ref& operator=(const Ref& other)
        {
            Ref(other).swap(*this);
            return *this;
        }
        Ref& operator=(Ref&& other) noexcept
        {
            Ref(std::move(other)).swap(*this);
            return *this;
        }
        Ref& operator=(std::nullptr_t)
        {
            Ref().swap(*this);
            return *this;
        }

        T* get() const { return m_Object; }
        T* operator->() const { return m_Object; }
        T& operator*() const { return *m_Object; }
        explicit operator bool() const { return m_Object != nullptr; }
        bool operator==(const Ref& other) const { return m_Object == other.m_Object; }
        bool operator!=(const Ref& other) const { return m_Object != other.m_Object; }
        bool operator==(std::nullptr_t) const { return m_Object == nullptr; }
        bool operator!=(std::nullptr_t) const { return m_Object != nullptr; }
        void swap(Ref& other) noexcept { std::swap(m_Object, other.m_Object); }

      private:
        T* m_Object = nullptr;
    };

    // A new object with one reference held by the returned Ref.
    template <class T, class... Args> Ref<T> Make(Args&&... args)
    {
        return Ref<T>(new T(std::forward<Args>(args)...));
    }

    // The checked down-cast of the class queries (nil when the object is of another class).
    template <class T, class U> Ref<T> Cast(const Ref<U>& object)
    {
        return Ref<T>(dynamic_cast<T*>(object.get()));
    }

    // Autorelease pools of the calling thread.
    void PushAutoreleasePool();
    void PopAutoreleasePool();
    // Objects the current thread's pools hold (all levels).
    size_t AutoreleasedObjectCount();

    class AutoreleasePool
    {
      public:
        AutoreleasePool() { PushAutoreleasePool(); }
        ~AutoreleasePool() { PopAutoreleasePool(); }
        AutoreleasePool(const AutoreleasePool&) = delete;
        AutoreleasePool& operator=(const AutoreleasePool&) = delete;
    };

    // What a failed creation hands back: the localized description and failure reason.
    class Error : public Object
    {
      public:
        Error(std::string description, std::string failureReason)
            : m_Description(std::move(description)), m_FailureReason(std::move(failureReason))
        {
        }
        const char* className() const override { return "NSError"; }
        const std::string& localizedDescription() const { return m_Description; }
        const std::string& localizedFailureReason() const { return m_FailureReason; }

      private:
        std::string m_Description;
        std::string m_FailureReason;
    };
} // namespace mtl
