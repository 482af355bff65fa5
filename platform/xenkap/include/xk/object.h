#pragma once
// The managed object model: the root class System::Object, the managed reference
// xk::Ref<T>, class descriptors and allocation.
//
// Layout contract (fixed; the engine relies on it): a managed object is a C++
// object whose vptr sits at C++ offset 0, followed by the managed header (class
// pointer, monitor word). The managed reference ("header pointer") is the C++
// address + 8, so the first instance field lies at header + 16.
//
// Rules for managed classes: one managed base first, then interfaces; no
// user-declared C++ constructors or destructors (default member initialisers are
// the field initialisers, `ctor(...)` methods are the managed constructors); no
// std containers or malloc memory inside managed objects.
//
// Thread safety: managed objects may be touched only by threads registered with
// the collector (xk_thread_attach).

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace xk
{
    struct ClassInfo;
    struct MethodInfo;
    struct FieldInfo;
    struct TypeInfo;
    struct ImageInfo;
    struct ClassDesc;
    struct MemberDesc;
    template <class T> class Ref;
    template <class T> class Array;
    class Iterator;
    struct VoidTag
    {
    };
    template <class T> struct Reg;
    struct MessageCheck;

    using ClassFn = ClassInfo* (*)();
    using TypeFn = const TypeInfo* (*)();

    // Header-relative offset of C++ offset 0 (the vptr sits before the header).
    inline constexpr int kHeaderBias = 8;

    // Kinds of a class descriptor.
    enum ClassKind : uint8_t
    {
        kKindClass = 0,
        kKindStruct = 1,
        kKindEnum = 2,
        kKindInterface = 3,
        kKindPrimitive = 4,
    };

    // One constant table per managed class (see xk/register.h). `built` is filled by
    // the runtime on first use; everything else is constant.
    struct ClassDesc
    {
        const char* image;
        const char* ns;
        const char* name;
        uint32_t typeFlags;
        uint8_t kind;
        uint8_t typeCode;          // element-type code for primitives, 0 = derive
        uint32_t size;             // sizeof the C++ type
        ClassFn parent;            // null at the root and for interfaces
        TypeFn enumBase;           // enums: the underlying type
        const MemberDesc* members; // fields, methods, interfaces, attributes in table order
        int32_t memberCount;
        void (*rawConstruct)(void* mem);       // null for abstract classes and interfaces
        void (*raise)(void* cppObject);        // exception classes: throws Thrown<T>
        ClassFn (*genericArgs)(int32_t index); // inflated generics: type arguments (null past the end)
        const char* genericName;               // generics: definition name ("List`1"); without
                                               // genericArgs the descriptor is the open definition
        ClassDesc* nextPending;                // image registration list
        ClassInfo* built;
    };

    // Builds (once) the runtime record of a descriptor. Thread-safe.
    ClassInfo* BuildClass(ClassDesc& desc);

    // Descriptor of a C++ type; primitives and enums specialise it.
    template <class T> ClassDesc& DescOf()
    {
        return T::xk_desc();
    }

    template <class T> struct ClassOfImpl
    {
        static ClassInfo* get()
        {
            ClassDesc& d = DescOf<T>();
            ClassInfo* c = __atomic_load_n(&d.built, __ATOMIC_ACQUIRE);
            return c ? c : BuildClass(d);
        }
    };

    // The managed class of a C++ type (Ref<T> -> T, Array<T> -> T[]).
    template <class T> inline ClassInfo* ClassOf()
    {
        return ClassOfImpl<std::remove_cv_t<T>>::get();
    }
    template <class T> ClassInfo* ClassOfFn()
    {
        return ClassOf<T>();
    }
    template <class T> struct ClassOfImpl<Ref<T>>
    {
        static ClassInfo* get() { return ClassOf<T>(); }
    };

    // Primitive descriptors live in the class library.
    template <> ClassDesc& DescOf<bool>();
    template <> ClassDesc& DescOf<char16_t>();
    template <> ClassDesc& DescOf<int8_t>();
    template <> ClassDesc& DescOf<uint8_t>();
    template <> ClassDesc& DescOf<int16_t>();
    template <> ClassDesc& DescOf<uint16_t>();
    template <> ClassDesc& DescOf<int32_t>();
    template <> ClassDesc& DescOf<uint32_t>();
    template <> ClassDesc& DescOf<int64_t>();
    template <> ClassDesc& DescOf<uint64_t>();
    template <> ClassDesc& DescOf<float>();
    template <> ClassDesc& DescOf<double>();
    template <> ClassDesc& DescOf<void*>();
    template <> ClassDesc& DescOf<VoidTag>();

    // Allocation (runtime). Returns the C++ address of a raw-constructed object of
    // the class (vptr and default member initialisers set, class pointer set,
    // finalizer registered). Throws Thrown<OutOfMemoryException> when the heap is full.
    void* AllocObject(ClassInfo* klass);
    // Identity hash: stable, because objects never move.
    int32_t IdentityHash(const void* header);
    // Throws System.NullReferenceException / System.InvalidCastException.
    [[noreturn]] void ThrowNullReference();
    [[noreturn]] void ThrowInvalidCast();
    bool ClassIsSubclassOf(const ClassInfo* klass, const ClassInfo* base);
} // namespace xk

// In-class declaration of every managed class (see xk/register.h for the table).
#define XK_CLASS(SelfT, BaseT)                                                                                         \
  public:                                                                                                              \
    using xk_base = BaseT;                                                                                             \
    using xk_self = SelfT;                                                                                             \
    static ::xk::ClassDesc& xk_desc();                                                                                 \
    friend struct ::xk::Reg<SelfT>;                                                                                    \
    friend struct ::xk::MessageCheck;
#define XK_STRUCT(SelfT) XK_CLASS(SelfT, ::System::ValueType)
#define XK_INTERFACE(SelfT) XK_CLASS(SelfT, void)
// Enums cannot carry members: declare their descriptor at global scope.
#define XK_ENUM_DECL(E) template <>::xk::ClassDesc& xk::DescOf<E>();

namespace System
{
    class String;
    class Type;
    class Exception;
    class Array;

    class Object
    {
      public:
        using xk_base = void;
        using xk_self = Object;
        static xk::ClassDesc& xk_desc();

        xk::ClassInfo* klass_;
        void* monitor_;

        virtual bool Equals(xk::Ref<Object> other);
        virtual int32_t GetHashCode();
        virtual xk::Ref<String> ToString();
        virtual void Finalize();

        void ctor() {}
        xk::Ref<Type> GetType();
        // A new object of the same class whose fields are copies of this one's (references
        // copied, not what they refer to); its lock and finalizer are its own. Strings and
        // arrays are not cloned this way (NotSupportedException).
        xk::Ref<Object> MemberwiseClone();
    };

    // Base of value types; boxed values are raw-constructed as this class (their
    // data follows the header).
    class ValueType : public Object
    {
        XK_CLASS(ValueType, Object)
      public:
        bool Equals(xk::Ref<Object> other) override;
        int32_t GetHashCode() override;
        xk::Ref<String> ToString() override;
    };

    class Enum : public ValueType
    {
        XK_CLASS(Enum, ValueType)
      public:
        xk::Ref<String> ToString() override;
    };
} // namespace System

namespace xk
{
    // Header pointer <-> C++ object.
    inline System::Object* ToObject(const void* header)
    {
        return header ? reinterpret_cast<System::Object*>(static_cast<char*>(const_cast<void*>(header)) - kHeaderBias)
                      : nullptr;
    }
    inline void* HeaderOf(const System::Object* obj)
    {
        return obj ? const_cast<char*>(reinterpret_cast<const char*>(obj)) + kHeaderBias : nullptr;
    }

    template <class T> inline constexpr bool kIsManagedClass = std::is_base_of_v<System::Object, T>;
    template <class T>
    inline constexpr bool kIsInterface =
        std::is_class_v<T>&& std::is_polymorphic_v<T> && !std::is_base_of_v<System::Object, T>;

    // An out/ref parameter cell of a registered method.
    template <class T> struct Out
    {
        T* cell;
        T& operator*() const { return *cell; }
        void operator=(const T& v) const { *cell = v; }
    };

    struct EngineObjectNull
    {
    };

    // A managed reference: one pointer holding the header pointer (C++ object + 8),
    // so fields, array slots and out cells read as ScriptingObjectPtr with no
    // conversion. `->` throws NullReferenceException on null.
    template <class T> class Ref
    {
      public:
        Ref() = default;
        Ref(std::nullptr_t) {}
        Ref(T* obj)
        {
            if (obj)
            {
                if constexpr (kIsManagedClass<T>)
                    p_ = HeaderOf(static_cast<const System::Object*>(obj));
                else
                    p_ = static_cast<char*>(dynamic_cast<void*>(obj)) + kHeaderBias;
            }
        }
        template <class U>
        requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Ref(const Ref<U>& other) : Ref(other.get()) {}

        static Ref FromRaw(const void* header)
        {
            Ref r;
            r.p_ = const_cast<void*>(header);
            return r;
        }

        T* get() const
        {
            if (!p_)
                return nullptr;
            if constexpr (kIsManagedClass<T>)
                return static_cast<T*>(ToObject(p_));
            else
                return dynamic_cast<T*>(ToObject(p_));
        }
        T* operator->() const
        {
            if (!p_)
                ThrowNullReference();
            return get();
        }
        T& operator*() const { return *operator->(); }

        // Engine objects (T::xk_null_semantics): a destroyed wrapper reads as null.
        explicit operator bool() const
        {
            if constexpr (requires { typename T::xk_null_semantics; })
                return p_ && T::xk_alive(p_);
            else
                return p_ != nullptr;
        }
        bool operator==(std::nullptr_t) const { return !static_cast<bool>(*this); }

        void* raw() const { return p_; }
        operator void*() const { return p_; }

      private:
        void* p_ = nullptr;
    };

    // References to arrays are a specialisation (xk/array.h): every managed array is a
    // System::Array object whatever its element class, so they hand out a typed accessor
    // instead of an Array<T>*.
    template <class T> class Ref<Array<T>>;

    template <class A, class B> inline bool ReferenceEquals(const Ref<A>& a, const Ref<B>& b)
    {
        return a.raw() == b.raw();
    }

    // The reference-store operation; the collector is not incremental, so this is a
    // plain store, kept as the one hook a barrier would go into.
    inline void StoreRef(void** slot, void* value)
    {
        *slot = value;
    }

    // Allocates and raw-constructs, then runs the managed constructor.
    template <class T, class... A> Ref<T> New(A&&... args)
    {
        T* obj = static_cast<T*>(static_cast<System::Object*>(AllocObject(ClassOf<T>())));
        obj->ctor(std::forward<A>(args)...);
        return Ref<T>(obj);
    }

    template <class T> ClassInfo* ClassOfObject(const Ref<T>& r)
    {
        return r.raw() ? ToObject(r.raw())->klass_ : nullptr;
    }

    template <class T, class U> bool Is(const Ref<U>& r)
    {
        return r.raw() && ClassIsSubclassOf(ToObject(r.raw())->klass_, ClassOf<T>());
    }
    template <class T, class U> Ref<T> As(const Ref<U>& r)
    {
        return Is<T>(r) ? Ref<T>::FromRaw(r.raw()) : Ref<T>();
    }
    template <class T, class U> Ref<T> Cast(const Ref<U>& r)
    {
        if (!r.raw())
            return Ref<T>();
        if (!Is<T>(r))
            ThrowInvalidCast();
        return Ref<T>::FromRaw(r.raw());
    }
} // namespace xk

namespace System
{
    using xk::Ref;
}
