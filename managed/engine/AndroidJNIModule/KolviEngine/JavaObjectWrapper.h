#pragma once
// Java objects held from managed code. JavaGlobalRef owns one JNI global reference and
// deletes it once (on Dispose or finalisation). JavaObjectWrapper owns a reference to one Java
// object and one to its class, and makes typed calls on them; JavaClassWrapper is the face of
// a Java class (its object reference is a holder of zero).
//
// Ownership: a wrapper owns its two holders, a holder its global reference. Local references
// the operations obtain are deleted before they return. A wrapper built by name whose
// construction fails after its class reference was taken releases that reference at once.
//
// Typed calls resolve the method id on every call (nothing is cached). A result type the
// bridge cannot convert raises the base exception type after the arguments were converted
// (and released). Java exceptions surface as JavaCallException.
//
// Thread: any.

#include "KolviEngine/AndroidJNI.h"
#include "xk/array.h"
#include "xk/interfaces.h"
#include "xk/register.h"
#include "xk/type.h"

namespace KolviEngine
{
    class JavaGlobalRef : public System::Object
    {
        XK_CLASS(JavaGlobalRef, System::Object)
      public:
        bool released;
        void* pointer;

        // Zero stays zero; otherwise a new global reference (no exception check).
        void ctor(void* p);
        // The reference; a null holder raises the null-reference error.
        static void* ToPointer(Ref<JavaGlobalRef> holder);
        void Dispose();
        void Finalize() override;
    };

    class JavaClassWrapper;

    class JavaObjectWrapper : public System::Object, public System::IDisposable
    {
        XK_CLASS(JavaObjectWrapper, System::Object)
      public:
        Ref<JavaGlobalRef> objectRef;
        Ref<JavaGlobalRef> classRef;
        static inline bool traceEnabled = false;

        // A new Java object of the class (dots or slashes) built from the arguments.
        void ctor(Ref<System::String> className, Ref<xk::Array<Ref<System::Object>>> args);
        // Holds the object and its class; zero raises the null-pointer message.
        void ctor(void* jobject);
        void ctor() {}

        void* GetObjectPointer();
        void* GetClassPointer();
        void Dispose() override;
        virtual void Dispose(bool disposing);
        void Finalize() override;

        // The wrapper of a local reference, which is deleted (also when the wrapper cannot be made).
        static Ref<JavaObjectWrapper> FromLocalObject(void* p);
        static Ref<JavaClassWrapper> FromLocalClass(void* p);
        static void Trace(Ref<System::String> message);

        // A method of the object (or, static, of its class) by name. TResult: bool, char16_t,
        // double, int16_t, int32_t, int64_t, float, int8_t, uint8_t, or a reference type
        // (System::String, JavaObjectWrapper, JavaClassWrapper, a one-dimensional array).
        template <class TResult>
        TResult CallJava(Ref<System::String> methodName, Ref<xk::Array<Ref<System::Object>>> args);
        template <class TResult>
        TResult CallJavaStatic(Ref<System::String> methodName, Ref<xk::Array<Ref<System::Object>>> args);

        // The static call's typed core, which the typed static call forwards to.
        template <class TResult>
        TResult CallJavaStaticCore(Ref<System::String> methodName, Ref<xk::Array<Ref<System::Object>>> args);

        // The untyped cores: the result boxed (or the reference), chosen by resultType.
        Ref<System::Object> CallJavaCore(Ref<System::Type> resultType, Ref<System::String> methodName,
                                         Ref<xk::Array<Ref<System::Object>>> args, bool isStatic);

      protected:
        void ConstructByName(Ref<System::String> className, Ref<xk::Array<Ref<System::Object>>> args);
    };

    class JavaClassWrapper : public JavaObjectWrapper
    {
        XK_CLASS(JavaClassWrapper, JavaObjectWrapper)
      public:
        void ctor(Ref<System::String> className);
        // Holds the class; zero raises the null-pointer message.
        void ctor(void* jclass);
        void ctor() {}
    };

    namespace javabridge_detail
    {
        template <class T> struct RefTarget
        {
            static constexpr bool isRef = false;
        };
        template <class U> struct RefTarget<xk::Ref<U>>
        {
            static constexpr bool isRef = true;
            using type = U;
        };
        template <class T> T FromBoxed(Ref<System::Object> value)
        {
            if constexpr (RefTarget<T>::isRef)
                return xk::Cast<typename RefTarget<T>::type>(value);
            else
                return value ? xk::Unbox<T>(value) : T();
        }
        template <class T> Ref<System::Type> TypeOfResult()
        {
            if constexpr (RefTarget<T>::isRef)
                return xk::TypeOf<typename RefTarget<T>::type>();
            else
                return xk::TypeOf<T>();
        }
    } // namespace javabridge_detail

    template <class TResult>
    TResult JavaObjectWrapper::CallJava(Ref<System::String> methodName, Ref<xk::Array<Ref<System::Object>>> args)
    {
        return javabridge_detail::FromBoxed<TResult>(
            CallJavaCore(javabridge_detail::TypeOfResult<TResult>(), methodName, args, false));
    }
    template <class TResult>
    TResult JavaObjectWrapper::CallJavaStatic(Ref<System::String> methodName, Ref<xk::Array<Ref<System::Object>>> args)
    {
        return CallJavaStaticCore<TResult>(methodName, args);
    }
    template <class TResult>
    TResult JavaObjectWrapper::CallJavaStaticCore(Ref<System::String> methodName,
                                                  Ref<xk::Array<Ref<System::Object>>> args)
    {
        return javabridge_detail::FromBoxed<TResult>(
            CallJavaCore(javabridge_detail::TypeOfResult<TResult>(), methodName, args, true));
    }
} // namespace KolviEngine
