#pragma once
// System.Type: one object per class, made on first request and never collected.

#include "xk/array.h"
#include "xk/object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace System
{
    class Type : public Object
    {
        XK_CLASS(Type, Object)
      public:
        void* _impl; // the class record

        Ref<String> get_Name();
        Ref<String> get_FullName();
        Ref<String> get_Namespace();
        Ref<Type> get_BaseType();
        bool get_IsValueType();
        bool get_IsEnum();
        bool get_IsInterface();
        bool get_IsAbstract();
        bool get_IsArray();
        bool IsSubclassOf(Ref<Type> other);
        bool IsAssignableFrom(Ref<Type> other);
        Ref<Type> GetElementType();
        bool Equals(Ref<Object> other) override;
        Ref<String> ToString() override;
    };
} // namespace System

namespace xk
{
    Ref<System::Type> TypeObjectOf(ClassInfo* klass); // null for null
    ClassInfo* ClassOfTypeObject(const Ref<System::Type>& type);
    // The current managed frames, innermost first (one line each).
    Ref<System::String> CurrentStackTrace();

    // One frame of the calling thread's managed stack. A frame the runtime pushed without a
    // method (a named native frame) has a null className.
    struct StackFrameInfo
    {
        // The namespace of the method's declaring class (of its outermost class when nested);
        // null or empty for none.
        const char* classNamespace = nullptr;
        const char* className = nullptr;
        const char* methodName = nullptr;
        // Short type names (no namespace), in declaration order.
        std::vector<std::string> parameterTypeNames;
        // Null when the frame has no source location.
        const char* fileName = nullptr;
        int32_t lineNumber = 0;
    };
    // The calling thread's managed frames, innermost first.
    std::vector<StackFrameInfo> CurrentStackFrames();
    // First attribute of the class (or its bases when inherit) that is attrClass or
    // derives from it, newly constructed; null when none.
    Ref<System::Object> GetClassAttribute(ClassInfo* klass, ClassInfo* attrClass, bool inherit);
    // Every such attribute, newly constructed, in declaration order (the class's own first).
    Ref<Array<Ref<System::Object>>> GetClassAttributes(ClassInfo* klass, ClassInfo* attrClass, bool inherit);
    // The name of the assembly that defines the class, without extension; null for null.
    Ref<System::String> AssemblyNameOf(ClassInfo* klass);
    // Reflection call by name: the first instance method of that name with as many
    // parameters as args has (0 or 1 used here) in the class or its bases;
    // arguments are converted from objects. Exceptions propagate. A missing method
    // raises MissingMethodException.
    Ref<System::Object> InvokeByName(Ref<System::Object> target, Ref<System::String> name, Ref<System::Object> arg);

    template <class T> Ref<System::Type> TypeOf()
    {
        return TypeObjectOf(ClassOf<T>());
    }
} // namespace xk
