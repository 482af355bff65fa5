// The exception family of the class library (one table per class).
#include "xk/exception.h"
#include "xk/invocation.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;

namespace System
{
    // Implements the exception classes on top of a small base that stores a message, an inner
    // exception and a stack trace text. Constructors are plain ctor methods that forward up the
    // class chain until Exception stores the values; texts are put together when get_Message or
    // ToString asks for them. Most classes come from one macro with a default message, while the
    // argument exceptions are written by hand because they also carry a parameter name. The tables
    // at the end register the classes and their constructor signatures for reflection, so they
    // must stay in step with the definitions.
    void Exception::ctor() {}
    // A null message is accepted and stored; get_Message then supplies a sentence with the class
    // name.
    void Exception::ctor(Ref<String> message)
    {
        _message = message;
    }
    // The inner exception may be null, which reads the same as having none.
    void Exception::ctor(Ref<String> message, Ref<Exception> innerException)
    {
        _message = message;
        _innerException = innerException;
    }
    Ref<String> Exception::get_Message()
    {
        // The test is for null, not for empty: an exception built with an empty string reports
        // that empty string, and only an unset message falls through to the generated sentence.
        if (_message.raw())
            return _message;
        return String::Concat(u"Exception of type '"_s, xk::ClassNameString(klass_), u"' was thrown."_s);
    }
    // Returns the stored text as it is, so the result is null while no trace has been recorded.
    Ref<String> Exception::get_StackTrace()
    {
        return _stackTraceString;
    }
    Ref<Exception> Exception::get_InnerException()
    {
        return _innerException;
    }
    // Gives the class name, a colon, the message and, if there is one, the trace on a new line.
    // The inner exception is not part of the text; a caller who wants it has to follow
    // get_InnerException.
    Ref<String> Exception::ToString()
    {
        Ref<String> text = String::Concat(xk::ClassNameString(klass_), u": "_s, get_Message());
        // An unset trace is left out together with its newline, so the text does not end in an
        // empty line.
        if (_stackTraceString.raw())
            text = String::Concat(text, u"\n"_s, _stackTraceString);
        return text;
    }

// Defines the three usual constructors of one class. xk_base is looked up inside the class being
// defined, so the macro needs no base argument, and Name may be qualified, as in IO::IOException.
// The default text serves the parameterless form alone: a null passed to the other two travels up
// as null and ends in the class name sentence of get_Message.
#define XK_DEFINE_EXCEPTION(Name, DefaultMessage)                                                                      \
    void Name::ctor()                                                                                                  \
    {                                                                                                                  \
        xk_base::ctor(DefaultMessage);                                                                                 \
    }                                                                                                                  \
    void Name::ctor(Ref<String> message)                                                                               \
    {                                                                                                                  \
        xk_base::ctor(message);                                                                                        \
    }                                                                                                                  \
    void Name::ctor(Ref<String> message, Ref<Exception> innerException)                                                \
    {                                                                                                                  \
        xk_base::ctor(message, innerException);                                                                        \
    }

    // Names are relative to namespace System. Each class listed here also needs a row in the
    // XK_EXCEPTION_TABLE list further down, which registers the same three constructors. A class
    // whose second string argument is a parameter name does not fit this macro.
    XK_DEFINE_EXCEPTION(SystemException, u"System error."_s)
    XK_DEFINE_EXCEPTION(NullReferenceException, u"Object reference not set to an instance of an object"_s)
    XK_DEFINE_EXCEPTION(InvalidOperationException, u"Operation is not valid due to the current state of the object."_s)
    XK_DEFINE_EXCEPTION(IndexOutOfRangeException, u"Index was outside the bounds of the array."_s)
    XK_DEFINE_EXCEPTION(InvalidCastException, u"Specified cast is not valid."_s)
    XK_DEFINE_EXCEPTION(NotSupportedException, u"Specified method is not supported."_s)
    XK_DEFINE_EXCEPTION(NotImplementedException, u"The method or operation is not implemented."_s)
    XK_DEFINE_EXCEPTION(FormatException, u"One of the identified items was in an invalid format."_s)
    XK_DEFINE_EXCEPTION(ArithmeticException, u"Overflow or underflow in the arithmetic operation."_s)
    XK_DEFINE_EXCEPTION(OverflowException, u"Arithmetic operation resulted in an overflow."_s)
    XK_DEFINE_EXCEPTION(DivideByZeroException, u"Attempted to divide by zero."_s)
    XK_DEFINE_EXCEPTION(OutOfMemoryException, u"Insufficient memory to continue the execution of the program."_s)
    XK_DEFINE_EXCEPTION(ArrayTypeMismatchException,
                        u"Attempted to access an element as a type incompatible with the array."_s)
    XK_DEFINE_EXCEPTION(MemberAccessException, u"Cannot access member."_s)
    XK_DEFINE_EXCEPTION(MissingMemberException, u"Cannot access member."_s)
    XK_DEFINE_EXCEPTION(MissingMethodException, u"Attempted to access a missing method."_s)
    XK_DEFINE_EXCEPTION(ObjectDisposedException, u"Cannot access a disposed object."_s)
    XK_DEFINE_EXCEPTION(Collections::Generic::KeyNotFoundException,
                        u"The given key was not present in the dictionary."_s)
    XK_DEFINE_EXCEPTION(Reflection::TargetInvocationException,
                        u"Exception has been thrown by the target of an invocation."_s)
    XK_DEFINE_EXCEPTION(IO::IOException, u"I/O error occurred."_s)
    XK_DEFINE_EXCEPTION(IO::FileNotFoundException, u"Unable to find the specified file."_s)
    XK_DEFINE_EXCEPTION(IO::DirectoryNotFoundException, u"Attempted to access a path that is not on the disk."_s)
    XK_DEFINE_EXCEPTION(IO::EndOfStreamException, u"Attempted to read past the end of the stream."_s)
    XK_DEFINE_EXCEPTION(Threading::SynchronizationLockException,
                        u"Object synchronization method was called from an unsynchronized block of code."_s)
    XK_DEFINE_EXCEPTION(Threading::ThreadStateException,
                        u"Thread was in an invalid state for the operation being executed."_s)

    void ArgumentException::ctor()
    {
        // No parameter name is set on this path, so get_Message adds no second line.
        SystemException::ctor(u"Value does not fall within the expected range."_s);
    }
    void ArgumentException::ctor(Ref<String> message)
    {
        SystemException::ctor(message);
    }
    // The second argument is a parameter name, not an inner exception as in the macro-made
    // classes. The message goes up the chain, while the name stays in this class.
    void ArgumentException::ctor(Ref<String> message, Ref<String> paramName)
    {
        SystemException::ctor(message);
        _paramName = paramName;
    }
    // Appends the parameter name on a line of its own. An ArgumentNullException built with "key"
    // reads "Value cannot be null.", then "Parameter name: key".
    Ref<String> ArgumentException::get_Message()
    {
        // The qualified call runs the base version, including its fallback for a null message; an
        // unqualified one would call this method again without end.
        Ref<String> m = Exception::get_Message();
        if (String::IsNullOrEmpty(_paramName))
            return m;
        return String::Concat(m, u"\nParameter name: "_s, _paramName);
    }
    // Null when the constructor used was not given a name.
    Ref<String> ArgumentException::get_ParamName()
    {
        return _paramName;
    }

    void ArgumentNullException::ctor()
    {
        ArgumentException::ctor(u"Value cannot be null."_s);
    }
    // A single string is the parameter name here, while ArgumentException takes a single string as
    // the message. Text meant as a message would show up after "Parameter name:".
    void ArgumentNullException::ctor(Ref<String> paramName)
    {
        ArgumentException::ctor(u"Value cannot be null."_s, paramName);
    }
    // The name comes first here and the message second, the reverse of ArgumentException, so the
    // two are swapped on the way up. Both have the same type, so the compiler does not notice a
    // mix-up.
    void ArgumentNullException::ctor(Ref<String> paramName, Ref<String> message)
    {
        ArgumentException::ctor(message, paramName);
    }

    void ArgumentOutOfRangeException::ctor()
    {
        ArgumentException::ctor(u"Specified argument was out of the range of valid values."_s);
    }
    // As in ArgumentNullException, the lone string names the parameter and the message is the
    // default one.
    void ArgumentOutOfRangeException::ctor(Ref<String> paramName)
    {
        ArgumentException::ctor(u"Specified argument was out of the range of valid values."_s, paramName);
    }
    // Takes name, then message, and swaps them for ArgumentException.
    void ArgumentOutOfRangeException::ctor(Ref<String> paramName, Ref<String> message)
    {
        ArgumentException::ctor(message, paramName);
    }
} // namespace System

// Registers the constructors that XK_DEFINE_EXCEPTION defines, so a change to the signatures there
// has to be repeated here. The argument exceptions have tables of their own because their
// two-argument constructor takes two strings. Message, trace and inner exception accessors are
// registered once, with System::Exception.
#define XK_EXCEPTION_TABLE(C, Ns, Name)                                                                                \
    XK_BEGIN_CLASS(C, "mscorlib.dll", Ns, Name, xk::TA_Public | xk::TA_Serializable)                                   \
    XK_CTOR()                                                                                                          \
    XK_CTOR_SIG(void(Ref<System::String>))                                                                             \
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::Exception>))                                                     \
    XK_END_CLASS()

// clang-format off
XK_BEGIN_CLASS(System::Exception, "mscorlib.dll", "System", "Exception", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(_message, xk::FA_Private)
    XK_FIELD(_innerException, xk::FA_Private)
    XK_FIELD(_stackTraceString, xk::FA_Private)
    XK_FIELD(_HResult, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::Exception>))
    XK_METHOD(get_Message, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_StackTrace, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_InnerException, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()

XK_EXCEPTION_TABLE(System::SystemException, "System", "SystemException")
XK_EXCEPTION_TABLE(System::NullReferenceException, "System", "NullReferenceException")
XK_EXCEPTION_TABLE(System::InvalidOperationException, "System", "InvalidOperationException")
XK_EXCEPTION_TABLE(System::IndexOutOfRangeException, "System", "IndexOutOfRangeException")
XK_EXCEPTION_TABLE(System::InvalidCastException, "System", "InvalidCastException")
XK_EXCEPTION_TABLE(System::NotSupportedException, "System", "NotSupportedException")
XK_EXCEPTION_TABLE(System::NotImplementedException, "System", "NotImplementedException")
XK_EXCEPTION_TABLE(System::FormatException, "System", "FormatException")
XK_EXCEPTION_TABLE(System::ArithmeticException, "System", "ArithmeticException")
XK_EXCEPTION_TABLE(System::OverflowException, "System", "OverflowException")
XK_EXCEPTION_TABLE(System::DivideByZeroException, "System", "DivideByZeroException")
XK_EXCEPTION_TABLE(System::OutOfMemoryException, "System", "OutOfMemoryException")
XK_EXCEPTION_TABLE(System::ArrayTypeMismatchException, "System", "ArrayTypeMismatchException")
XK_EXCEPTION_TABLE(System::MemberAccessException, "System", "MemberAccessException")
XK_EXCEPTION_TABLE(System::MissingMemberException, "System", "MissingMemberException")
XK_EXCEPTION_TABLE(System::MissingMethodException, "System", "MissingMethodException")
XK_EXCEPTION_TABLE(System::ObjectDisposedException, "System", "ObjectDisposedException")
XK_EXCEPTION_TABLE(System::Collections::Generic::KeyNotFoundException, "System.Collections.Generic", "KeyNotFoundException")
XK_EXCEPTION_TABLE(System::Reflection::TargetInvocationException, "System.Reflection", "TargetInvocationException")
XK_EXCEPTION_TABLE(System::IO::IOException, "System.IO", "IOException")
XK_EXCEPTION_TABLE(System::IO::FileNotFoundException, "System.IO", "FileNotFoundException")
XK_EXCEPTION_TABLE(System::IO::DirectoryNotFoundException, "System.IO", "DirectoryNotFoundException")
XK_EXCEPTION_TABLE(System::IO::EndOfStreamException, "System.IO", "EndOfStreamException")
XK_EXCEPTION_TABLE(System::Threading::SynchronizationLockException, "System.Threading", "SynchronizationLockException")
XK_EXCEPTION_TABLE(System::Threading::ThreadStateException, "System.Threading", "ThreadStateException")

XK_BEGIN_CLASS(System::ArgumentException, "mscorlib.dll", "System", "ArgumentException", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(_paramName, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>))
    XK_METHOD(get_Message, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_ParamName, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(System::ArgumentNullException, "mscorlib.dll", "System", "ArgumentNullException", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(System::ArgumentOutOfRangeException, "mscorlib.dll", "System", "ArgumentOutOfRangeException", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>))
XK_END_CLASS()
// clang-format on
