#pragma once
// Managed exceptions. A managed exception travels as the C++ exception
// xk::Thrown<T>, where Thrown<T> derives from Thrown<Base-of-T>, so
// `catch (const xk::Thrown<System::ArgumentException>& e)` catches every
// subclass. The thrown C++ object lives in malloc'd exception storage, which the
// collector does not scan, so it holds a strong GC handle on the managed object.
// Exceptions are caught only at the native-to-managed boundary (RuntimeInvoke)
// and at thread entries; they may unwind through managed code and bindings only.

#include "xk/object.h"

namespace System
{
    class Exception : public Object
    {
        XK_CLASS(Exception, Object)
      public:
        Ref<String> _message;
        Ref<Exception> _innerException;
        Ref<String> _stackTraceString;
        int32_t _HResult = int32_t(0x80131500);

        void ctor();
        void ctor(Ref<String> message);
        void ctor(Ref<String> message, Ref<Exception> innerException);
        virtual Ref<String> get_Message();
        Ref<String> get_StackTrace();
        Ref<Exception> get_InnerException();
        Ref<String> ToString() override;
    };

// The exception family. Each class has ctor(), ctor(message) and
// ctor(message, inner); the parameterless one sets the class library's default
// message.
#define XK_DECLARE_EXCEPTION(Name, BaseName)                                                                           \
    class Name : public BaseName                                                                                       \
    {                                                                                                                  \
        XK_CLASS(Name, BaseName)                                                                                       \
      public:                                                                                                          \
        void ctor();                                                                                                   \
        void ctor(Ref<String> message);                                                                                \
        void ctor(Ref<String> message, Ref<Exception> innerException);                                                 \
    };

    XK_DECLARE_EXCEPTION(SystemException, Exception)
    XK_DECLARE_EXCEPTION(NullReferenceException, SystemException)
    XK_DECLARE_EXCEPTION(InvalidOperationException, SystemException)
    XK_DECLARE_EXCEPTION(IndexOutOfRangeException, SystemException)
    XK_DECLARE_EXCEPTION(InvalidCastException, SystemException)
    XK_DECLARE_EXCEPTION(NotSupportedException, SystemException)
    XK_DECLARE_EXCEPTION(NotImplementedException, SystemException)
    XK_DECLARE_EXCEPTION(FormatException, SystemException)
    XK_DECLARE_EXCEPTION(ArithmeticException, SystemException)
    XK_DECLARE_EXCEPTION(OverflowException, ArithmeticException)
    XK_DECLARE_EXCEPTION(DivideByZeroException, ArithmeticException)
    XK_DECLARE_EXCEPTION(OutOfMemoryException, SystemException)
    XK_DECLARE_EXCEPTION(ArrayTypeMismatchException, SystemException)
    XK_DECLARE_EXCEPTION(MemberAccessException, SystemException)
    XK_DECLARE_EXCEPTION(MissingMemberException, MemberAccessException)
    XK_DECLARE_EXCEPTION(MissingMethodException, MissingMemberException)
    XK_DECLARE_EXCEPTION(ObjectDisposedException, InvalidOperationException)

    class ArgumentException : public SystemException
    {
        XK_CLASS(ArgumentException, SystemException)
      public:
        Ref<String> _paramName;
        void ctor();
        void ctor(Ref<String> message);
        void ctor(Ref<String> message, Ref<String> paramName);
        Ref<String> get_Message() override;
        Ref<String> get_ParamName();
    };

    class ArgumentNullException : public ArgumentException
    {
        XK_CLASS(ArgumentNullException, ArgumentException)
      public:
        void ctor();
        void ctor(Ref<String> paramName);
        void ctor(Ref<String> paramName, Ref<String> message);
    };

    class ArgumentOutOfRangeException : public ArgumentException
    {
        XK_CLASS(ArgumentOutOfRangeException, ArgumentException)
      public:
        void ctor();
        void ctor(Ref<String> paramName);
        void ctor(Ref<String> paramName, Ref<String> message);
    };

    namespace Collections::Generic
    {
        XK_DECLARE_EXCEPTION(KeyNotFoundException, SystemException)
    }
    namespace IO
    {
        XK_DECLARE_EXCEPTION(IOException, SystemException)
        XK_DECLARE_EXCEPTION(FileNotFoundException, IOException)
        XK_DECLARE_EXCEPTION(DirectoryNotFoundException, IOException)
        XK_DECLARE_EXCEPTION(EndOfStreamException, IOException)
    } // namespace IO
    namespace Threading
    {
        XK_DECLARE_EXCEPTION(SynchronizationLockException, SystemException)
        XK_DECLARE_EXCEPTION(ThreadStateException, SystemException)
    } // namespace Threading
} // namespace System

namespace xk
{
    class ThrownBase
    {
      public:
        explicit ThrownBase(System::Object* exception);
        ThrownBase(const ThrownBase& other);
        ThrownBase& operator=(const ThrownBase& other);
        ~ThrownBase();
        System::Object* object() const;
        void* header() const { return HeaderOf(object()); }

      private:
        uint32_t handle_;
    };

    template <class T> class Thrown : public Thrown<typename T::xk_base>
    {
      public:
        using Thrown<typename T::xk_base>::Thrown;
        T* get() const { return static_cast<T*>(this->object()); }
    };
    template <> class Thrown<System::Exception> : public ThrownBase
    {
      public:
        using ThrownBase::ThrownBase;
        System::Exception* get() const { return static_cast<System::Exception*>(object()); }
    };

    template <class T> [[noreturn]] void RaiseAs(void* cppObject)
    {
        throw Thrown<T>(static_cast<System::Object*>(cppObject));
    }

    // Throws the exception as its own class (Thrown<dynamic class>); records the
    // current managed stack text when the exception has none yet. A null
    // exception raises NullReferenceException.
    [[noreturn]] void Raise(System::Object* exception);
    template <class T> [[noreturn]] void Throw(const Ref<T>& exception)
    {
        Raise(exception.get());
    }
    // "Namespace.Outer/Inner" of a class as a managed string.
    Ref<System::String> ClassNameString(const ClassInfo* klass);
    [[noreturn]] void ThrowIndexOutOfRange();
    [[noreturn]] void ThrowArgumentNull(const char* paramName);
    [[noreturn]] void ThrowArgumentOutOfRange(const char* paramName);
    [[noreturn]] void ThrowArgument(const char* message);
    [[noreturn]] void ThrowInvalidOperation(const char* message);
    [[noreturn]] void ThrowOverflow();
    [[noreturn]] void ThrowNotSupported(const char* message);
} // namespace xk

#define XK_CATCH(T, e) catch (const ::xk::Thrown<T>& e)
