#pragma once
// Reflection over registered methods: System.Reflection.MethodInfo (a handle of a
// method found by name, or of the function a delegate calls), method lookup by name and
// parameter types, types by (assembly-qualified) name, and delegates bound to a target
// and a method.
//
// Only methods listed in class tables (XK_METHOD...) can be found by name. A delegate
// made in C++ (xk::MakeDelegate) has a method handle too: it stands for the member or
// function pointer (or the closure) it calls, so two delegates of the same member on
// the same target report equal methods.
//
// Thread-safe.

#include "xk/delegate.h"
#include "xk/type.h"

namespace System::Reflection
{
    enum BindingFlags : int32_t
    {
        Instance = 4,
        Static = 8,
        Public = 16,
        NonPublic = 32,
    };

    class MethodInfo : public Object
    {
        XK_CLASS(MethodInfo, Object)
      public:
        void* _impl = nullptr;  // the registered method, when there is one
        void* _fnPtr = nullptr; // otherwise what a C++-made delegate calls
        void* _fnAdj = nullptr;
        void* _thunk = nullptr;
        void* _closure = nullptr;

        Ref<String> get_Name();
        bool get_IsStatic();
        Ref<Type> get_DeclaringType();
        // Parameter types in order (empty for a method known only by its pointer).
        Ref<xk::Array<Ref<Type>>> GetParameterTypes();
        bool Equals(Ref<Object> other) override;
        int32_t GetHashCode() override;
        Ref<String> ToString() override;
    };
} // namespace System::Reflection

namespace xk
{
    // The method of `type` (its own or a non-private inherited one) called `name` with
    // exactly types->Length parameters, each of which can take a value of the matching
    // type; an exact match is preferred, then the first in declaration order. flags
    // select instance and/or static, public and/or non-public members. Null when none.
    Ref<System::Reflection::MethodInfo> FindMethod(Ref<System::Type> type, Ref<System::String> name, int32_t flags,
                                                   Ref<Array<Ref<System::Type>>> types);
    // "Namespace.Name" or "Namespace.Name, Assembly[, Version=..., ...]"; without an
    // assembly only the class library is searched. Null when not found.
    Ref<System::Type> GetTypeByName(Ref<System::String> name);
    // bool, char, the integer and floating-point types and the pointer-sized integers.
    bool IsPrimitive(Ref<System::Type> type);
    // A delegate of delegateType calling `method` on `target` (null target for statics).
    // A wrong delegate type raises ArgumentException; a null method or (instance) target
    // ArgumentNullException.
    Ref<System::Delegate> CreateDelegate(Ref<System::Type> delegateType, Ref<System::Object> target,
                                         Ref<System::Reflection::MethodInfo> method);
    // The method a (single or last) delegate calls.
    Ref<System::Reflection::MethodInfo> MethodOf(Ref<System::Delegate> d);
} // namespace xk
