/*
 * Turns a macro-written list of a class's fields, methods, interfaces and attributes into a
 * constant ClassDesc, and supplies the typed adapters behind its method entries. The begin macros
 * open a specialisation of Reg<C>, the entry macros fill its kMembers array, and XK_END_CLASS
 * feeds that array to MakeDesc, which picks the class kind from the C++ type. A static registrar
 * inside Reg<C> then receives the finished descriptor. When a method is called by its record, the
 * invoker fixes self with SelfOf, decodes each argument with ArgOf and turns the return value into
 * a header pointer with ResultOf.
 */
#pragma once
// Class tables: how a managed class describes itself to the runtime.
//
// In the class body (header):     XK_CLASS(Self, Base)   (XK_STRUCT / XK_INTERFACE)
// In the class's .cpp, at global scope:
//   XK_BEGIN_CLASS(ns::Self, "Image.dll", "Namespace", "Name", xk::TA_Public)
//     XK_FIELD(field, xk::FA_Public)                    // every instance field, declaration order
//     XK_STATIC_FIELD(instance, xk::FA_Public)
//     XK_CTOR()                                         // .ctor -> void ctor()
//     XK_METHOD(Update, xk::MA_Private)                 // name-callable methods
//     XK_METHOD_SIG(Show, void(int32_t), xk::MA_Public) // overloads name their signature
//     XK_IMPLEMENTS(ns::IFoo)
//   XK_INTERNAL_CALLS()                                 // optional, last: the internal calls
//     XK_INTERNAL_CALL(GetName, "Namespace.Name::GetName()", Ref<System::String>(Ref<Self>))
//   XK_END_CLASS()
// A table that declares internal calls precedes the methods that make them
// (XK_CALL(GetName)(this), xk/icall.h); other tables may stand anywhere.
// Tables are constant data; the registrar only links them into their image's
// list, so registration does no allocation and has no ordering problem. The
// runtime builds the class records lazily. One invoker exists per distinct
// signature in the program (member pointers are erased to System::Object).

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/metadata.h"

#include <cstddef>
#include <new>

namespace xk
{
    // Declared without a body: each table supplies the specialisation for its class.
    template <class T> struct Reg;
    template <class T> ClassDesc& RegDesc()
    {
        // desc is looked up when this template is instantiated, which lets the begin macros define
        // xk_desc() before the body of Reg<C> has been written.
        return Reg<T>::desc;
    }

    struct Registrar
    {
        // Takes the descriptor by mutable reference because nextPending and built are filled in at
        // run time; the rest of the table stays as the compiler laid it out.
        explicit Registrar(ClassDesc& desc);
    };

    // Type forwarding between images: class lookups in `from` that find nothing
    // continue in `to`, and `from` can be opened though it defines no class.
    // Use as a static object: static xk::ImageForward fwd{"A.dll", "B.dll"};
    struct ImageForward
    {
        ImageForward(const char* from, const char* to);
    };

    // The type records of one class as a plain value, a ref parameter and an out parameter.
    // TypeOfImpl chooses among them from the C++ spelling T, T& or Out<T>.
    const TypeInfo* ClassByValType(ClassInfo* klass);
    const TypeInfo* ClassByRefType(ClassInfo* klass);
    const TypeInfo* ClassOutType(ClassInfo* klass);
    // data points at the bare value, not at a header; the result is the header pointer of the new
    // box.
    void* BoxValue(ClassInfo* klass, const void* data);
    // The value inside a box of T (the box must hold a T: check with Is<T> first).
    template <class T> T& Unbox(const Ref<System::Object>& box)
    {
        // 16 skips the class pointer and the monitor word, 8 bytes each, which start at the header
        // pointer. The reference aliases the box, so writing through it changes the boxed value,
        // and it must not be used after the box is gone.
        return *reinterpret_cast<T*>(static_cast<char*>(box.raw()) + 16);
    }

    template <class T> struct TypeOfImpl
    {
        // ClassOf strips a Ref, so Ref<System::String> and System::String yield the same record.
        static const TypeInfo* get() { return ClassByValType(ClassOf<T>()); }
    };
    template <class T> struct TypeOfImpl<T&>
    {
        // Partial specialisation beats the general template here, so a Ref<T>& parameter is
        // described as a by-ref of T's class rather than as a plain reference.
        static const TypeInfo* get() { return ClassByRefType(ClassOf<T>()); }
    };
    template <class T> struct TypeOfImpl<Out<T>>
    {
        static const TypeInfo* get() { return ClassOutType(ClassOf<T>()); }
    };
    template <> struct TypeOfImpl<void>
    {
        // void has no descriptor and cannot be an object type, so VoidTag stands in for it
        // wherever a class is needed.
        static const TypeInfo* get() { return ClassByValType(ClassOf<VoidTag>()); }
    };
    // Tables store the address of this function instead of the record itself. Taking the address
    // is a constant expression, while the class record comes into being only when the function is
    // called.
    template <class T> const TypeInfo* TypeOfFn()
    {
        return TypeOfImpl<std::remove_cv_t<T>>::get();
    }

    // ---- argument decoding and results -------------------------------------------
    template <class T> struct ArgOf
    {
        // Value kinds arrive as a pointer to the value; the callee gets its own copy, so its
        // changes do not reach the caller.
        static T get(void* a) { return *static_cast<T*>(a); }
    };
    template <class T> struct ArgOf<Ref<T>>
    {
        // For a reference the slot is already the header pointer, not a pointer to one.
        // Dereferencing it as the general template does would read the object's class pointer
        // instead.
        static Ref<T> get(void* a) { return Ref<T>::FromRaw(a); }
    };
    template <class T> struct ArgOf<T&>
    {
        // The slot points at the caller's cell and the callee writes straight into it. This also
        // covers Ref<T>&, because a Ref is exactly one header pointer wide and can be read in
        // place from such a cell.
        static T& get(void* a) { return *static_cast<T*>(a); }
    };
    template <class T> struct ArgOf<Out<T>>
    {
        static Out<T> get(void* a) { return Out<T>{static_cast<T*>(a)}; }
    };

    // Runs the call passed as f and converts what it returns. Having the call inside a callable
    // lets the invokers treat void, value and reference results with one expression.
    template <class R> struct ResultOf
    {
        template <class F> static void* make(F&& f)
        {
            // The result needs an address for BoxValue, hence the local. An int32_t method
            // returning 7 comes back as the header pointer of a box holding 7.
            R r = f();
            return BoxValue(ClassOf<R>(), &r);
        }
    };
    template <> struct ResultOf<void>
    {
        template <class F> static void* make(F&& f)
        {
            f();
            // Null is also what a method returning a null Ref yields, so a caller that must tell
            // the two apart has to look at the signature's return type.
            return nullptr;
        }
    };
    template <class T> struct ResultOf<Ref<T>>
    {
        // References are not boxed; the header pointer is handed on unchanged.
        template <class F> static void* make(F&& f) { return f().raw(); }
    };

    // Converts the self argument to the C++ pointer that the erased member pointer expects. A null
    // self throws NullReferenceException before any member is touched. For structs self already
    // points at the value data, so it needs no adjustment.
    template <class Self> Self* SelfOf(void* self)
    {
        if (!self)
            ThrowNullReference();
        // Every managed class arrives here as System::Object, because MethodTraits erases them to
        // it. ToObject steps back 8 bytes from the header to the vptr.
        if constexpr (std::is_same_v<Self, System::Object>)
            return ToObject(self);
        else if constexpr (kIsInterface<Self>)
        {
            // An interface subobject usually lies at some other offset than the object itself, so
            // the cast has to be resolved from the dynamic type. An object that does not implement
            // the interface throws InvalidCastException.
            Self* p = dynamic_cast<Self*>(ToObject(self));
            if (!p)
                ThrowInvalidCast();
            return p;
        }
        else
            return static_cast<Self*>(self);
    }

    // Calls a non-const member through its erased pointer. One instantiation serves all managed
    // classes that have a method of the same signature, since Self is System::Object for each of
    // them.
    template <class Self, class R, class... P> struct SigInvoker
    {
        using Fn = R (Self::*)(P...);
        // The index sequence pairs each parameter type with its slot: for (int32_t, Ref<T>) the
        // call expands to ArgOf<int32_t>::get(args[0]) and ArgOf<Ref<T>>::get(args[1]). args must
        // hold at least as many slots as there are parameters; nothing here checks it. A pointer
        // to a virtual member still dispatches through the vptr, so an override in the object's
        // class runs.
        template <size_t... I> static void* call(Self* s, Fn fn, void** args, std::index_sequence<I...>)
        {
            return ResultOf<R>::make([&]() -> R { return (s->*fn)(ArgOf<P>::get(args[I])...); });
        }
        static void* invoke(const void* fn, void* self, void** args)
        {
            // fn is the address of a stored member pointer, not a code address: a member pointer
            // is wider than void* on the common C++ ABIs and could not be passed directly.
            return call(SelfOf<Self>(self), *static_cast<const Fn*>(fn), args, std::index_sequence_for<P...>{});
        }
    };
    // Const members have a distinct pointer type, so they need an invoker of their own; otherwise
    // it works as SigInvoker does.
    template <class Self, class R, class... P> struct SigInvokerConst
    {
        using Fn = R (Self::*)(P...) const;
        template <size_t... I> static void* call(const Self* s, Fn fn, void** args, std::index_sequence<I...>)
        {
            return ResultOf<R>::make([&]() -> R { return (s->*fn)(ArgOf<P>::get(args[I])...); });
        }
        static void* invoke(const void* fn, void* self, void** args)
        {
            return call(SelfOf<Self>(self), *static_cast<const Fn*>(fn), args, std::index_sequence_for<P...>{});
        }
    };
    template <class R, class... P> struct StaticInvoker
    {
        using Fn = R (*)(P...);
        template <size_t... I> static void* call(Fn fn, void** args, std::index_sequence<I...>)
        {
            return ResultOf<R>::make([&]() -> R { return fn(ArgOf<P>::get(args[I])...); });
        }
        // Statics ignore self, so null is accepted here, unlike in the member invokers.
        static void* invoke(const void* fn, void*, void** args)
        {
            return call(*static_cast<const Fn*>(fn), args, std::index_sequence_for<P...>{});
        }
    };

    // The parameter and return types of one signature, as constant data shared by every method
    // that has that signature.
    template <class R, class... P> struct SigTypes
    {
        // T& means a managed ref/out parameter (a pointer to the caller's cell);
        // const references have no managed meaning: pass by value.
        static_assert(((!std::is_reference_v<P> || !std::is_const_v<std::remove_reference_t<P>>)&&...),
                      "registered methods take parameters by value (T& only for ref/out)");
        // A zero-length array is not allowed, so a method without parameters gets one null entry.
        // desc.count is still 0 then, so readers must go by count and not by the array's size.
        static constexpr TypeFn params[sizeof...(P) ? sizeof...(P) : 1] = {&TypeOfFn<P>...};
        static constexpr SigDesc desc{&TypeOfFn<R>, params, int32_t(sizeof...(P))};
    };

    template <class F> struct MethodTraits;
    // Erases the class of a member pointer. Managed classes become System::Object, so void
    // A::Update() and void B::Update() share SigInvoker<System::Object, void>; structs and
    // interfaces keep their own class, as they do not derive from Object. The object passed at
    // call time must really be of the declaring class, because the erased type no longer shows it.
    template <class C, class R, class... P> struct MethodTraits<R (C::*)(P...)>
    {
        using Self = std::conditional_t<kIsManagedClass<C>, System::Object, C>;
        using Erased = R (Self::*)(P...);
        static constexpr bool kStatic = false;
        static constexpr Invoker invoker = &SigInvoker<Self, R, P...>::invoke;
        static constexpr const SigDesc* sig = &SigTypes<R, P...>::desc;
    };
    template <class C, class R, class... P> struct MethodTraits<R (C::*)(P...) const>
    {
        using Self = std::conditional_t<kIsManagedClass<C>, System::Object, C>;
        using Erased = R (Self::*)(P...) const;
        static constexpr bool kStatic = false;
        static constexpr Invoker invoker = &SigInvokerConst<Self, R, P...>::invoke;
        static constexpr const SigDesc* sig = &SigTypes<R, P...>::desc;
    };
    // Free functions and static members have no class to erase. kStatic makes MethodEntry add
    // MA_Static.
    template <class R, class... P> struct MethodTraits<R (*)(P...)>
    {
        using Erased = R (*)(P...);
        static constexpr bool kStatic = true;
        static constexpr Invoker invoker = &StaticInvoker<R, P...>::invoke;
        static constexpr const SigDesc* sig = &SigTypes<R, P...>::desc;
    };
    // A variable rather than a plain expression, so that the erased pointer has static storage
    // whose address can go into MemberDesc::fn. The static_cast from a derived to a base member
    // pointer applies any adjustment the class layout needs.
    template <auto M>
    inline constexpr
        typename MethodTraits<decltype(M)>::Erased kErased = static_cast<typename MethodTraits<decltype(M)>::Erased>(M);

    // ---- table entries -------------------------------------------------------------
    template <class Self> constexpr int32_t kFieldBias = std::is_polymorphic_v<Self> ? -kHeaderBias : 16;

    // offset must already be header-relative; the XK_FIELD macros add kFieldBias before calling
    // this.
    constexpr MemberDesc FieldEntry(const char* name, TypeFn type, int32_t offset, int32_t size, uint32_t flags,
                                    AttrListFn attrs = nullptr)
    {
        MemberDesc m{};
        m.kind = kMemField;
        m.name = name;
        m.type = type;
        m.offset = offset;
        m.size = size;
        m.flags = flags;
        m.attrs = attrs;
        return m;
    }
    constexpr MemberDesc StaticFieldEntry(const char* name, TypeFn type, const void* addr, uint32_t flags,
                                          AttrListFn attrs = nullptr)
    {
        MemberDesc m{};
        m.kind = kMemStaticField;
        m.name = name;
        m.type = type;
        m.staticAddr = addr;
        // The flag is added here, so a table entry gives just the access and other attributes.
        m.flags = flags | FA_Static;
        m.attrs = attrs;
        return m;
    }
    // M is a template argument, not a parameter, because both the invoker type and the address of
    // kErased<M> have to be fixed at compile time.
    template <auto M> constexpr MemberDesc MethodEntry(const char* name, uint32_t flags, AttrListFn attrs = nullptr)
    {
        using Tr = MethodTraits<decltype(M)>;
        MemberDesc m{};
        m.kind = kMemMethod;
        m.name = name;
        // Whether a method is static follows from its pointer type, so the table cannot disagree
        // with the declaration on it.
        m.flags = flags | (Tr::kStatic ? uint32_t(MA_Static) : 0u);
        m.fn = &kErased<M>;
        m.invoker = Tr::invoker;
        m.sig = Tr::sig;
        m.attrs = attrs;
        return m;
    }
    // Builds the entries that have no name or signature of their own; kind decides which of the
    // other fields carries meaning, and the rest stay null.
    constexpr MemberDesc KindEntry(uint8_t kind, ClassFn klass = nullptr, void (*plain)() = nullptr,
                                   AttrListFn attrs = nullptr)
    {
        MemberDesc m{};
        m.kind = kind;
        m.klass = klass;
        m.plain = plain;
        m.attrs = attrs;
        return m;
    }
    constexpr MemberDesc EnumValueEntry(const char* name, int64_t value)
    {
        MemberDesc m{};
        m.kind = kMemEnumValue;
        m.name = name;
        // Every underlying type is widened to int64_t. A uint64_t enumerator above the int64_t
        // maximum keeps its bits but reads as negative, so it has to be converted back through the
        // enum's underlying type.
        m.value = value;
        m.flags = FA_Public | FA_Static | FA_Literal;
        return m;
    }

    // mem is the C++ address where the vptr goes, not the header pointer. Without parentheses this
    // is default-initialisation: the vptr and the default member initialisers are written, but
    // members without an initialiser, klass_ and monitor_ among them, are not zeroed. The managed
    // ctor is not run here.
    template <class T> void RawConstruct(void* mem)
    {
        ::new (mem) T;
    }

    // Derives everything the C++ type can tell, so a table states just names, flags and members.
    // The order of the tests matters: enums first, then interfaces and managed classes, and of
    // what remains a non-zero typeCode means a primitive and zero a struct. It must stay
    // constexpr, as desc is declared constinit.
    template <class Self>
    constexpr ClassDesc MakeDesc(const char* image, const char* ns, const char* name, uint32_t flags, uint8_t typeCode,
                                 const MemberDesc* members, int32_t count)
    {
        ClassDesc d{};
        d.image = image;
        d.ns = ns;
        d.name = name;
        d.typeFlags = flags;
        d.typeCode = typeCode;
        d.members = members;
        d.memberCount = count;
        // sizeof an empty struct is 1, but a void value occupies nothing, so VoidTag reports 0.
        d.size = std::is_same_v<Self, VoidTag> ? 0 : uint32_t(sizeof(Self));
        if constexpr (std::is_enum_v<Self>)
        {
            d.kind = kKindEnum;
            d.typeFlags |= TA_Sealed;
            d.parent = &ClassOfFn<System::Enum>;
            d.enumBase = &TypeOfFn<std::underlying_type_t<Self>>;
        }
        else if constexpr (kIsInterface<Self>)
        {
            // parent stays null for interfaces; the interfaces a class implements are listed as
            // table entries instead.
            d.kind = kKindInterface;
            d.typeFlags |= TA_Interface | TA_Abstract;
        }
        else if constexpr (kIsManagedClass<Self>)
        {
            d.kind = kKindClass;
            // A class with pure virtual functions cannot be constructed, so rawConstruct stays
            // null. The test is on the C++ type; TA_Abstract in the table's flags has no influence
            // on it.
            if constexpr (!std::is_abstract_v<Self>)
                d.rawConstruct = &RawConstruct<Self>;
            // System::Object declares xk_base as void, which leaves the root without a parent.
            if constexpr (!std::is_void_v<typename Self::xk_base>)
                d.parent = &ClassOfFn<typename Self::xk_base>;
            // Keeps the static type of an exception class within reach of code that holds just its
            // descriptor, so that a C++ catch for that class can match.
            if constexpr (std::is_base_of_v<System::Exception, Self>)
                d.raise = &RaiseAs<Self>;
        }
        else if (typeCode != 0)
        {
            d.kind = kKindPrimitive;
            if constexpr (!std::is_same_v<Self, VoidTag>)
                d.parent = &ClassOfFn<System::ValueType>;
            else
                d.parent = &ClassOfFn<System::ValueType>;
            d.typeFlags |= TA_Sealed;
        }
        else
        {
            // rawConstruct stays null, because a boxed struct is constructed as System::ValueType
            // with its data after the header.
            d.kind = kKindStruct;
            d.typeFlags |= TA_Sealed;
            d.parent = &ClassOfFn<System::ValueType>;
        }
        return d;
    }
} // namespace xk

// Pastes its arguments as they are written, which is why XK_CAT goes through it: the extra step
// expands macro arguments first, so that XK_CAT(x, __LINE__) gives x followed by the number.
#define XK_CAT_(a, b) a##b
#define XK_CAT(a, b) XK_CAT_(a, b)

// Opens Reg<C> and its kMembers array and leaves both braces open for the closing macros. The
// leading empty entry keeps the array from having length zero, and it is counted: a class with two
// fields has a memberCount of 3. Code that walks the table must therefore skip kMemNone.
#define XK_BEGIN_TABLE_(C, Image, Ns, Name, Flags, Code)                                                               \
    template <> struct xk::Reg<C>                                                                                      \
    {                                                                                                                  \
        using Self = C;                                                                                                \
        static constexpr const char* kImage = Image;                                                                   \
        static constexpr const char* kNs = Ns;                                                                         \
        static constexpr const char* kName = Name;                                                                     \
        static constexpr uint32_t kFlags = Flags;                                                                      \
        static constexpr uint8_t kTypeCode = Code;                                                                     \
        static constexpr ::xk::MemberDesc kMembers[] = { ::xk::MemberDesc{},

// xk_self is inherited, so a class that forgot XK_CLASS would still name its base here; the
// static_assert catches that. The specialisation is declared before xk_desc() so that the function
// cannot bind to the primary template.
#define XK_BEGIN_CLASS(C, Image, Ns, Name, Flags)                                                                      \
    static_assert(std::is_same_v<C::xk_self, C>, "XK_CLASS missing in " #C);                                           \
    template <> struct xk::Reg<C>;                                                                                     \
    ::xk::ClassDesc& C::xk_desc()                                                                                      \
    {                                                                                                                  \
        return ::xk::RegDesc<C>();                                                                                     \
    }                                                                                                                  \
    XK_BEGIN_TABLE_(C, Image, Ns, Name, Flags, 0)
// The same macro serves all three, since MakeDesc works out the kind from the C++ type.
#define XK_BEGIN_STRUCT XK_BEGIN_CLASS
#define XK_BEGIN_INTERFACE XK_BEGIN_CLASS
// Descriptor specialisation for types without members of their own (primitives, enums).
#define XK_BEGIN_EXTERNAL_(C, Image, Ns, Name, Flags, Code)                                                            \
    template <> struct xk::Reg<C>;                                                                                     \
    template <>::xk::ClassDesc& xk::DescOf<C>()                                                                        \
    {                                                                                                                  \
        return ::xk::RegDesc<C>();                                                                                     \
    }                                                                                                                  \
    XK_BEGIN_TABLE_(C, Image, Ns, Name, Flags, Code)
// Code must be non-zero: with 0 MakeDesc would describe the type as a struct.
#define XK_BEGIN_PRIMITIVE(C, Ns, Name, Code) XK_BEGIN_EXTERNAL_(C, "mscorlib.dll", Ns, Name, ::xk::TA_Public, Code)
// Passes type code 0, which is harmless because MakeDesc recognises enums before it looks at the
// code.
#define XK_BEGIN_ENUM(E, Image, Ns, Name, Flags) XK_BEGIN_EXTERNAL_(E, Image, Ns, Name, Flags, 0)

// Closes the member list, or the internal calls after XK_INTERNAL_CALLS().
// Managed objects live in collected memory, where no destructor ever runs: a
// member that owns native memory (std::string, a container) would leak it, and
// one the collector cannot see into would let what it points to be collected.
#define XK_END_CLASS()                                                                                                 \
    }                                                                                                                  \
    ;                                                                                                                  \
    static_assert(std::is_trivially_destructible_v<Self>,                                                              \
                  "managed objects hold no members with destructors (std::string, containers)");                       \
    static_assert(::xk::MessageCheck::Ok<Self>(kMembers, int32_t(sizeof(kMembers) / sizeof(kMembers[0]))),             \
                  "an engine message declared in this class is missing from its table");                               \
    static inline constinit ::xk::ClassDesc desc = ::xk::MakeDesc<Self>(                                               \
        kImage, kNs, kName, kFlags, kTypeCode, kMembers, int32_t(sizeof(kMembers) / sizeof(kMembers[0])));             \
    static inline const ::xk::Registrar registrar{desc};                                                               \
    }                                                                                                                  \
    ;

// Ends the member list; the internal calls follow, each once, typed with ABI types
// (xk/icall.h). Self names the class.
#define XK_INTERNAL_CALLS()                                                                                            \
    }                                                                                                                  \
    ;                                                                                                                  \
    struct Calls                                                                                                       \
    {
// The signature is variadic because its commas would otherwise split it into several macro
// arguments. The object becomes a static member of Reg<C>::Calls.
#define XK_INTERNAL_CALL(Name, FullName, ...) static inline ::xk::InternalCall<__VA_ARGS__> Name{FullName};

// Wraps the attribute list in a captureless lambda; the unary plus turns it into the plain
// function pointer that AttrListFn requires. The array is static, so the returned pointer stays
// valid after the call.
#define XK_ATTRS(...)                                                                                                  \
    +[](int32_t* xk_n) -> const ::xk::AttrEntry*                                                                       \
    {                                                                                                                  \
        static const ::xk::AttrEntry xk_a[] = {__VA_ARGS__};                                                           \
        *xk_n = int32_t(sizeof(xk_a) / sizeof(xk_a[0]));                                                               \
        return xk_a;                                                                                                   \
    }
// Records how to make the attribute, not the attribute itself: each call of the second function
// evaluates the arguments again and allocates a new object, so no managed object exists while
// tables are set up.
#define XK_ATTR(T, ...)                                                                                                \
    ::xk::AttrEntry                                                                                                    \
    {                                                                                                                  \
        &::xk::ClassOfFn<T>, +[]() -> void* { return ::xk::New<T>(__VA_ARGS__).raw(); }                                \
    }

// Turns offsetof into a header-relative offset. In a managed class the vptr, klass_ and monitor_
// take 24 bytes, so the first field at C++ offset 24 becomes 24 - 8 = 16. A struct has no header,
// so its field at offset 4 becomes 4 + 16 = 20, its place inside a box. The optional last argument
// is an XK_ATTRS list.
#define XK_FIELD(f, flags, ...)                                                                                        \
    ::xk::FieldEntry(#f, &::xk::TypeOfFn<decltype(Self::f)>, int32_t(offsetof(Self, f)) + ::xk::kFieldBias<Self>,      \
                     int32_t(sizeof(decltype(Self::f))), flags __VA_OPT__(, ) __VA_ARGS__),
// A field registered with another type than its C++ declaration (inline arrays).
#define XK_FIELD_AS(f, T, flags, ...)                                                                                  \
    ::xk::FieldEntry(#f, &::xk::TypeOfFn<T>, int32_t(offsetof(Self, f)) + ::xk::kFieldBias<Self>, int32_t(sizeof(T)),  \
                     flags __VA_OPT__(, ) __VA_ARGS__),
// Stores the address of the C++ static itself, so the runtime and C++ code see the same variable.
#define XK_STATIC_FIELD(f, flags, ...)                                                                                 \
    ::xk::StaticFieldEntry(#f, &::xk::TypeOfFn<decltype(Self::f)>, &Self::f, flags __VA_OPT__(, ) __VA_ARGS__),
// Works for a name with a single meaning; &Self::m cannot be deduced as a template argument when m
// is overloaded, which is what the _SIG forms are for.
#define XK_METHOD(m, flags, ...) ::xk::MethodEntry<&Self::m>(#m, flags __VA_OPT__(, ) __VA_ARGS__),
#define XK_METHOD_SIG(m, Sig, flags, ...)                                                                              \
    ::xk::MethodEntry<::xk::Pick<Sig>::of(&Self::m)>(#m, flags __VA_OPT__(, ) __VA_ARGS__),
// An overload declared in the class itself, beside member templates of the same name.
#define XK_METHOD_OWN(m, Sig, flags, ...)                                                                              \
    ::xk::MethodEntry<::xk::PickOwn<Self, Sig>::of(&Self::m)>(#m, flags __VA_OPT__(, ) __VA_ARGS__),
// Registers m under a managed name that differs from its C++ name. Lookups, the message check
// included, see the given name.
#define XK_METHOD_AS(name, m, flags, ...) ::xk::MethodEntry<&Self::m>(name, flags __VA_OPT__(, ) __VA_ARGS__),
// The cast to the pointer type of Sig selects the overload. Pick cannot do this, because it
// accepts member pointers and a static method yields an ordinary function pointer.
#define XK_STATIC_METHOD_SIG(m, Sig, flags, ...)                                                                       \
    ::xk::MethodEntry<static_cast<std::add_pointer_t<Sig>>(&Self::m)>(#m, flags __VA_OPT__(, ) __VA_ARGS__),
// A class that declares no ctor registers the nearest inherited one, in the end Object's empty
// ctor. If it declares only a ctor with parameters, that hides the inherited ones and this entry
// does not compile.
#define XK_CTOR(...)                                                                                                   \
    ::xk::MethodEntry<::xk::Pick<void()>::of(&Self::ctor)>(                                                            \
        ".ctor", ::xk::MA_Public | ::xk::MA_SpecialName | ::xk::MA_RTSpecialName __VA_OPT__(, ) __VA_ARGS__),
#define XK_CTOR_SIG(Sig, ...)                                                                                          \
    ::xk::MethodEntry<::xk::Pick<Sig>::of(&Self::ctor)>(                                                               \
        ".ctor", ::xk::MA_Public | ::xk::MA_SpecialName | ::xk::MA_RTSpecialName __VA_OPT__(, ) __VA_ARGS__),
// InterfaceOf rejects at compile time an interface that the class does not derive from.
#define XK_IMPLEMENTS(I) ::xk::KindEntry(::xk::kMemInterface, ::xk::InterfaceOf<Self, I>()),
#define XK_NESTED_IN(O) ::xk::KindEntry(::xk::kMemNestedIn, &::xk::ClassOfFn<O>),
// Carries nothing but its kind; there is no function pointer for the finalizer in the table.
#define XK_FINALIZER() ::xk::KindEntry(::xk::kMemFinalizer),
// cctor must be a static void function without parameters, since its address is stored as a plain
// function pointer.
#define XK_CCTOR() ::xk::KindEntry(::xk::kMemCctor, nullptr, &Self::cctor),
#define XK_CLASS_ATTRS(...) ::xk::KindEntry(::xk::kMemClassAttrs, nullptr, nullptr, XK_ATTRS(__VA_ARGS__)),
// Self is the enum here, so the entry takes both its name and its value from the enumerator and
// cannot drift from the C++ declaration.
#define XK_ENUM_VALUE(v) ::xk::EnumValueEntry(#v, int64_t(Self::v)),

namespace xk
{
    // Picks one overload by signature, keeping the class that declares it (so the
    // result is a valid template argument even for inherited members).
    template <class Sig> struct Pick;
    // R and P are fixed by Sig and only C is deduced, so of() accepts the one overload that
    // matches and returns it with its declaring class. If a const and a non-const overload share
    // the signature, both versions of of() match and the call is ambiguous.
    template <class R, class... P> struct Pick<R(P...)>
    {
        template <class C> static constexpr auto of(R (C::*m)(P...)) { return m; }
        template <class C> static constexpr auto of(R (C::*m)(P...) const) { return m; }
    };
    // The same for a member the class declares itself among overloads that include
    // member templates (which Pick cannot deduce through).
    template <class C, class Sig> struct PickOwn;
    template <class C, class R, class... P> struct PickOwn<C, R(P...)>
    {
        // Nothing is deduced: the parameter has one exact type, so the compiler picks the overload
        // by ordinary address-of rules. It therefore has to be a non-const member declared in C
        // itself, not in a base.
        static constexpr auto of(R (C::*m)(P...)) { return m; }
    };

    // Drift check of class tables: every engine message (Update, Awake, OnEnable,
    // ...) that a class declares itself must be in its table, or the engine would
    // never call it. Inherited messages are the base table's business.
    constexpr bool NameEquals(const char* a, const char* b)
    {
        // Stops at the first difference or at the end of a; the final comparison then requires
        // both to have ended. For "Awake" and "Awake2" the loop leaves '\0' against '2', so the
        // result is false.
        while (*a && *a == *b)
            ++a, ++b;
        return *a == *b;
    }
    // Goes by the registered name alone and does not compare signatures. The kind is tested first
    // because other entries, the leading empty one for instance, have a null name.
    constexpr bool TableHasMethod(const MemberDesc* m, int32_t n, const char* name)
    {
        for (int32_t i = 0; i < n; ++i)
            if (m[i].kind == kMemMethod && NameEquals(m[i].name, name))
                return true;
        return false;
    }
    // Used inside decltype only, so it needs no body. For a member inherited from B, &S::Update
    // has type void (B::*)() and this yields B*, which is how the check tells an inherited handler
    // from one that S declares.
    template <class C, class R, class... P> C* DeclaringClassOf(R (C::*)(P...));
    template <class C, class R, class... P> C* DeclaringClassOf(R (C::*)(P...) const);
    // A static method of a message's name is no message handler.
    template <class R, class... P> void* DeclaringClassOf(R (*)(P...));

// Relies on S, m and n of the enclosing Ok. The tests are nested because &S::M may be named only
// once it is known to exist. Handlers are often private, and the friend declaration in XK_CLASS is
// what lets the first test see them; without it they would count as absent and pass unnoticed.
#define XK_MESSAGE_CHECK_(M)                                                                                           \
    if constexpr (requires { &S::M; })                                                                                 \
        if constexpr (std::is_same_v<decltype(DeclaringClassOf(&S::M)), S*>)                                           \
            if (!TableHasMethod(m, n, #M))                                                                             \
                return false;

    struct MessageCheck
    {
        // Evaluated in the static_assert of XK_END_CLASS, so a missing entry stops the build. A
        // new engine message needs a line in this list before it is checked.
        template <class S> static constexpr bool Ok(const MemberDesc* m, int32_t n)
        {
            // Enums and primitives have no member functions and pass straight through.
            if constexpr (std::is_class_v<S>)
            {
                // clang-format off
                XK_MESSAGE_CHECK_(Update)
                XK_MESSAGE_CHECK_(LateUpdate)
                XK_MESSAGE_CHECK_(FixedUpdate)
                XK_MESSAGE_CHECK_(Awake)
                XK_MESSAGE_CHECK_(Start)
                XK_MESSAGE_CHECK_(OnEnable)
                XK_MESSAGE_CHECK_(OnDisable)
                XK_MESSAGE_CHECK_(OnDestroy)
                XK_MESSAGE_CHECK_(OnGUI)
                XK_MESSAGE_CHECK_(OnValidate)
                XK_MESSAGE_CHECK_(Reset)
                XK_MESSAGE_CHECK_(OnRenderObject)
                XK_MESSAGE_CHECK_(OnRenderImage)
                XK_MESSAGE_CHECK_(OnDrawGizmos)
                XK_MESSAGE_CHECK_(OnAudioFilterRead)
                XK_MESSAGE_CHECK_(OnDidApplyAnimationProperties)
                XK_MESSAGE_CHECK_(OnApplicationPause)
                XK_MESSAGE_CHECK_(OnApplicationFocus)
                XK_MESSAGE_CHECK_(OnApplicationQuit)
                XK_MESSAGE_CHECK_(OnBecameVisible)
                XK_MESSAGE_CHECK_(OnBecameInvisible)
                XK_MESSAGE_CHECK_(OnTransformParentChanged)
                XK_MESSAGE_CHECK_(OnTransformChildrenChanged)
                XK_MESSAGE_CHECK_(OnBeforeTransformParentChanged)
                XK_MESSAGE_CHECK_(OnRectTransformDimensionsChange)
                XK_MESSAGE_CHECK_(OnCanvasGroupChanged)
                XK_MESSAGE_CHECK_(OnCanvasHierarchyChanged)
                XK_MESSAGE_CHECK_(OnCollisionEnter)
                XK_MESSAGE_CHECK_(OnCollisionExit)
                XK_MESSAGE_CHECK_(OnCollisionStay)
                XK_MESSAGE_CHECK_(OnTriggerEnter)
                XK_MESSAGE_CHECK_(OnTriggerExit)
                XK_MESSAGE_CHECK_(OnTriggerStay)
                XK_MESSAGE_CHECK_(OnCollisionEnter2D)
                XK_MESSAGE_CHECK_(OnCollisionExit2D)
                XK_MESSAGE_CHECK_(OnTriggerEnter2D)
                XK_MESSAGE_CHECK_(OnTriggerExit2D)
                XK_MESSAGE_CHECK_(OnMouseDown)
                XK_MESSAGE_CHECK_(OnMouseUp)
                XK_MESSAGE_CHECK_(OnMouseEnter)
                XK_MESSAGE_CHECK_(OnMouseExit)
                XK_MESSAGE_CHECK_(OnPreCull)
                XK_MESSAGE_CHECK_(OnPreRender)
                XK_MESSAGE_CHECK_(OnPostRender)
                XK_MESSAGE_CHECK_(OnWillRenderObject)
                XK_MESSAGE_CHECK_(OnParticleCollision)
                // clang-format on
            }
            return true;
        }
    };
#undef XK_MESSAGE_CHECK_

    // Builds a member pointer type from a class and a bare signature: MemberFnOf<Foo,
    // void(int32_t)> is void (Foo::*)(int32_t). Const members are not covered.
    template <class C, class Sig> struct MemberFnOfImpl;
    template <class C, class R, class... P> struct MemberFnOfImpl<C, R(P...)>
    {
        using type = R (C::*)(P...);
    };
    template <class C, class Sig> using MemberFnOf = typename MemberFnOfImpl<C, Sig>::type;

    // Returns the address of the class getter without calling it, so listing an interface does not
    // build its class record.
    template <class Self, class I> constexpr ClassFn InterfaceOf()
    {
        static_assert(std::is_base_of_v<I, Self>, "class does not derive from the interface it lists");
        return &ClassOfFn<I>;
    }
} // namespace xk
