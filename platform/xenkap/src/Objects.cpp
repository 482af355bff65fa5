// Allocation of objects, boxes and arrays; the root classes' managed virtuals.
#include "Gc.h"
#include "Records.h"

#include "xk/array.h"
#include "xk/threading.h"
#include "xk/string.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace xk
{
    namespace
    {
        // From this size on the collector is asked to heed only pointers near the start of a
        // block, so a stray value that looks like an address inside a large array is less likely
        // to keep it alive. In return, live code must hold a pointer to the start.
        constexpr size_t kLargeBlock = 64 * 1024;

        void FinalizeThunk(void* obj, void*)
        {
            // The collector calls this from C code, which an exception must not unwind through; it
            // is raised as unhandled instead.
            try
            {
                static_cast<System::Object*>(obj)->Finalize();
            }
            catch (...)
            {
                RaiseCurrentExceptionAsUnhandled();
            }
        }

        void* Allocate(size_t size, bool scanned)
        {
            // Both branches return zeroed memory, which callers rely on for default field values.
            // GC_MALLOC clears the block itself, while the atomic variants don't, hence the
            // memset. Unscanned blocks must hold no references, as the collector would miss them.
            void* mem;
            if (scanned)
            {
                mem = size >= kLargeBlock ? GC_MALLOC_IGNORE_OFF_PAGE(size) : GC_MALLOC(size);
                if (mem)
                    ExposeToLeakCheck(mem, size);
            }
            else
            {
                mem = size >= kLargeBlock ? GC_MALLOC_ATOMIC_IGNORE_OFF_PAGE(size) : GC_MALLOC_ATOMIC(size);
                if (mem)
                    std::memset(mem, 0, size);
            }
            if (!mem)
                throw std::bad_alloc();
            return mem;
        }
    } // namespace

    void* AllocObject(ClassInfo* klass)
    {
        // A class that can't be instantiated has no construct function.
        if (!klass->rawConstruct)
            ThrowInvalidOperation("Cannot create an instance of an abstract class or interface.");
        void* mem = Allocate(klass->allocSize, true);
        klass->rawConstruct(mem);
        auto* obj = static_cast<System::Object*>(mem);
        // The header is filled in after rawConstruct, which runs the C++ constructor over the same
        // memory and could overwrite it.
        obj->klass_ = klass;
        obj->monitor_ = nullptr;
        // The no-order form lets objects that refer to each other in a cycle be finalized too; a
        // finalizer may therefore find that the objects it refers to have already been finalized.
        if (klass->hasFinalizer)
            GC_register_finalizer_no_order(mem, &FinalizeThunk, nullptr, nullptr, nullptr);
        return mem;
    }

    void* CloneObjectMembers(const System::Object* source)
    {
        ClassInfo* klass = source->klass_;
        // Strings and arrays are longer than their class's allocSize, which would cut the copy
        // short.
        if (klass->isArray || klass == CorlibClass("System", "String") || klass->valueType || !klass->rawConstruct)
            ThrowNotSupported("Only instances of classes are cloned member by member.");
        void* mem = Allocate(klass->allocSize, true);
        // Sets up the C++ object, including its virtual table, which the copy below doesn't touch.
        klass->rawConstruct(mem);
        // Everything after the object header: the C++ members are the managed fields (plain
        // values and references), copied as they stand.
        std::memcpy(static_cast<char*>(mem) + sizeof(System::Object),
                    reinterpret_cast<const char*>(source) + sizeof(System::Object),
                    klass->allocSize - sizeof(System::Object));
        auto* obj = static_cast<System::Object*>(mem);
        obj->klass_ = klass;
        // The clone starts with no monitor of its own, even if the source is locked at that
        // moment.
        obj->monitor_ = nullptr;
        if (klass->hasFinalizer)
            GC_register_finalizer_no_order(mem, &FinalizeThunk, nullptr, nullptr, nullptr);
        return mem;
    }

    void* BoxValue(ClassInfo* klass, const void* data)
    {
        // For a reference class `data` points to a reference, and boxing just returns that
        // reference.
        if (!klass->valueType)
            return data ? *static_cast<void* const*>(data) : nullptr;
        // A value without references goes into unscanned memory. When `data` is null the box keeps
        // its zeroes, the type's default value.
        void* mem = Allocate(klass->allocSize, ClassHasReferences(klass));
        klass->rawConstruct(mem);
        auto* obj = static_cast<System::Object*>(mem);
        obj->klass_ = klass;
        obj->monitor_ = nullptr;
        if (data)
            std::memcpy(static_cast<char*>(mem) + sizeof(System::Object), data, klass->elementSize);
        return HeaderOf(obj);
    }

    void* NewArray(ClassInfo* elementClass, int64_t length)
    {
        if (length < 0)
            ThrowOverflow();
        ClassInfo* arrayClass = ArrayClassOf(elementClass, 1);
        // Tested together with the length below: a length within the 32-bit range can't make this
        // product wrap. A hundred 8-byte elements add 800 bytes to the array's header.
        uint64_t bytes = uint64_t(length) * elementClass->elementSize;
        if (length > INT32_MAX || bytes > (uint64_t(1) << 40))
            throw std::bad_alloc();
        size_t size = sizeof(System::Array) + size_t(bytes);
        // Scanned if the elements are references or hold some; an array of plain numbers isn't.
        void* mem = Allocate(size, ClassHasReferences(elementClass) || !elementClass->valueType);
        auto* a = ::new (mem) System::Array;
        a->klass_ = arrayClass;
        a->monitor_ = nullptr;
        a->bounds_ = nullptr;
        a->length_ = uintptr_t(length);
        return HeaderOf(a);
    }

    Ref<String> AllocString(int32_t length)
    {
        if (length < 0)
            ThrowOverflow();
        // One unit more than the length, for the terminating zero: five characters take 12 bytes
        // after the string's header.
        size_t size = offsetof(String, chars_) + sizeof(char16_t) * (size_t(length) + 1);
        void* mem = Allocate(size, false);
        auto* s = ::new (mem) String;
        s->klass_ = ClassOf<String>();
        s->monitor_ = nullptr;
        s->length_ = length;
        s->chars_[length] = 0;
        return Ref<String>(s);
    }

    int32_t IdentityHash(const void* header)
    {
        // The address can serve as an identity because the collector doesn't move objects. The low
        // three bits are dropped, as alignment leaves them equal in all objects.
        return int32_t(uint32_t(reinterpret_cast<uintptr_t>(header) >> 3));
    }

    void* BoxedData(void* header)
    {
        // Expects the header address, not the C++ object pointer; callers holding an object go
        // through HeaderOf first.
        return static_cast<char*>(header) + 16;
    }
} // namespace xk

namespace
{
    // A value type's own override of Equals(object), GetHashCode() or ToString(), as
    // its table registers it; boxed values dispatch to it with the boxed data as `this`.
    const xk::MethodInfo* OwnOverride(const xk::ClassInfo* klass, const char* name, bool takesObject)
    {
        // Enums and primitives have no override looked up and take the built-in behaviour.
        if (klass->kind != xk::kKindStruct)
            return nullptr;
        for (const xk::MethodInfo& m : klass->methods)
        {
            // The parameter count tells overloads apart, so a ToString that takes a format is
            // passed over.
            if ((m.flags & xk::MA_Static) || std::strcmp(m.name, name) != 0 ||
                m.params.size() != (takesObject ? 1u : 0u))
                continue;
            // An Equals that takes the struct's own type isn't the override; only the one taking
            // Object by value is.
            if (takesObject && (m.params[0]->byRef || m.params[0]->klass != xk::ClassOf<System::Object>()))
                continue;
            return &m;
        }
        return nullptr;
    }

    void* BoxedSelf(System::Object* box)
    {
        return xk::BoxedData(xk::HeaderOf(box));
    }
} // namespace

namespace System
{
    bool Object::Equals(Ref<Object> other)
    {
        // Identity only: the same header means the same object, and null is never equal.
        return other.raw() == xk::HeaderOf(this);
    }
    Ref<Object> Object::MemberwiseClone()
    {
        return Ref<Object>::FromRaw(xk::HeaderOf(static_cast<System::Object*>(xk::CloneObjectMembers(this))));
    }

    int32_t Object::GetHashCode()
    {
        return xk::IdentityHash(xk::HeaderOf(this));
    }
    Ref<String> Object::ToString()
    {
        return xk::NewStringUtf8(xk::ClassFullName(klass_).c_str());
    }
    void Object::Finalize() {}

    bool ValueType::Equals(Ref<Object> other)
    {
        if (const xk::MethodInfo* own = OwnOverride(klass_, "Equals", true))
        {
            void* args[] = {other.raw()};
            // The invoker returns its result boxed, so the bool is read from behind the box's
            // header.
            return *static_cast<const bool*>(xk::BoxedData(own->invoker(own->fn, BoxedSelf(this), args)));
        }
        // Without an override, two values are equal if they have exactly the same class and the
        // same bytes; references inside a struct thus compare by identity.
        if (!other.raw() || other->klass_ != klass_)
            return false;
        return std::memcmp(xk::BoxedData(xk::HeaderOf(this)), xk::BoxedData(other.raw()), klass_->elementSize) == 0;
    }
    int32_t ValueType::GetHashCode()
    {
        if (const xk::MethodInfo* own = OwnOverride(klass_, "GetHashCode", false))
            return *static_cast<const int32_t*>(xk::BoxedData(own->invoker(own->fn, BoxedSelf(this), nullptr)));
        // Runs over the same bytes that the default Equals compares, so values it finds equal also
        // hash equal.
        const auto* p = static_cast<const uint8_t*>(xk::BoxedData(xk::HeaderOf(this)));
        uint32_t h = 2166136261u;
        for (uint32_t i = 0; i < klass_->elementSize; ++i)
            h = (h ^ p[i]) * 16777619u;
        return int32_t(h);
    }
    Ref<String> ValueType::ToString()
    {
        if (const xk::MethodInfo* own = OwnOverride(klass_, "ToString", false))
            return Ref<String>::FromRaw(own->invoker(own->fn, BoxedSelf(this), nullptr));
        const void* d = xk::BoxedData(xk::HeaderOf(this));
        char buf[64];
        switch (klass_->typeCode)
        {
        case xk::ET_Boolean:
            return xk::NewStringUtf8(*static_cast<const bool*>(d) ? "True" : "False");
        case xk::ET_Char:
            // A char is a single UTF-16 unit, passed on directly with a length of 1 because no
            // terminator follows it in the box.
            return xk::NewString(static_cast<const char16_t*>(d), 1);
        case xk::ET_I1:
            std::snprintf(buf, sizeof buf, "%d", int(*static_cast<const int8_t*>(d)));
            break;
        case xk::ET_U1:
            std::snprintf(buf, sizeof buf, "%u", unsigned(*static_cast<const uint8_t*>(d)));
            break;
        case xk::ET_I2:
            std::snprintf(buf, sizeof buf, "%d", int(*static_cast<const int16_t*>(d)));
            break;
        case xk::ET_U2:
            std::snprintf(buf, sizeof buf, "%u", unsigned(*static_cast<const uint16_t*>(d)));
            break;
        case xk::ET_I4:
            std::snprintf(buf, sizeof buf, "%" PRId32, *static_cast<const int32_t*>(d));
            break;
        case xk::ET_U4:
            std::snprintf(buf, sizeof buf, "%" PRIu32, *static_cast<const uint32_t*>(d));
            break;
        case xk::ET_I8:
            std::snprintf(buf, sizeof buf, "%" PRId64, *static_cast<const int64_t*>(d));
            break;
        case xk::ET_U8:
            std::snprintf(buf, sizeof buf, "%" PRIu64, *static_cast<const uint64_t*>(d));
            break;
        case xk::ET_R4:
            // Seven digits hide the noise of widening to double: 0.1f prints as 0.1, where fifteen
            // digits would show 0.100000001490116.
            std::snprintf(buf, sizeof buf, "%.7g", double(*static_cast<const float*>(d)));
            break;
        case xk::ET_R8:
            std::snprintf(buf, sizeof buf, "%.15g", *static_cast<const double*>(d));
            break;
        case xk::ET_I:
            std::snprintf(buf, sizeof buf, "%" PRIdPTR, *static_cast<const intptr_t*>(d));
            break;
        default:
            // Structs without an override end up here and print their full class name.
            return Object::ToString();
        }
        return xk::NewStringUtf8(buf);
    }

    Ref<String> Enum::ToString()
    {
        const void* d = xk::BoxedData(xk::HeaderOf(this));
        int64_t v = 0;
        switch (klass_->elementSize)
        {
        case 1:
            // The underlying type decides how the byte is read: 0xFF is -1 for a signed base and
            // 255 otherwise.
            v = klass_->enumBase->typeCode == xk::ET_I1 ? *static_cast<const int8_t*>(d)
                                                        : *static_cast<const uint8_t*>(d);
            break;
        case 2:
            v = klass_->enumBase->typeCode == xk::ET_I2 ? *static_cast<const int16_t*>(d)
                                                        : *static_cast<const uint16_t*>(d);
            break;
        case 4:
            v = klass_->enumBase->typeCode == xk::ET_I4 ? *static_cast<const int32_t*>(d)
                                                        : *static_cast<const uint32_t*>(d);
            break;
        default:
            v = *static_cast<const int64_t*>(d);
            break;
        }
        // The first constant with this value gives the name, so of two constants sharing a value
        // the one declared earlier is printed. A value that matches none prints as a number: with
        // constants 1 and 2, a combined 3 gives "3".
        for (const xk::FieldInfo& f : klass_->fields)
            if ((f.flags & xk::FA_Literal) && f.constValue == v)
                return xk::NewStringUtf8(f.name);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%" PRId64, v);
        return xk::NewStringUtf8(buf);
    }
} // namespace System
