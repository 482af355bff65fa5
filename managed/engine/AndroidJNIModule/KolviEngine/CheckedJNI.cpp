#include "KolviEngine/CheckedJNI.h"

#include "KolviEngine/JavaBridgeText.h"

#include "xk/register.h"
#include "xk/string.h"
#include "xk/utf8.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::JavaCallException, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "JavaCallException", xk::TA_Public)
    XK_FIELD(javaTrace, xk::FA_Assembly)
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>))
    XK_METHOD(get_StackTrace, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CheckedJNI, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "CheckedJNI", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(RaisePendingJavaException, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void JavaCallException::ctor(Ref<System::String> message, Ref<System::String> javaStackTrace)
    {
        System::Exception::ctor(message);
        javaTrace = javaStackTrace;
    }

    Ref<System::String> JavaCallException::get_StackTrace()
    {
        Ref<System::String> managed = System::Exception::get_StackTrace();
        return System::String::Concat(javaTrace ? javaTrace : xk::NewStringUtf8(""),
                                      managed ? managed : xk::NewStringUtf8(""));
    }

    namespace
    {
        // The Java side of the check: the throwable's text, and a static method that renders
        // a throwable's stack trace as text.
        using javabridge_text::Utf8;
        constexpr const char* kThrowableClass = "java/lang/Throwable";
        constexpr const char* kTextMethod = "toString";
        constexpr const char* kTextSignature = "()Ljava/lang/String;";
        constexpr const char* kStackTraceClass = "android/util/Log";
        constexpr const char* kStackTraceMethod = "getStackTraceString";
        constexpr const char* kStackTraceSignature = "(Ljava/lang/Throwable;)Ljava/lang/String;";

        // A wrapped operation: the check runs after it whether it returned or threw; an
        // exception of the check replaces the operation's own.
        template <class F> auto Checked(F operation)
        {
            using R = decltype(operation());
            if constexpr (std::is_void_v<R>)
            {
                try
                {
                    operation();
                }
                catch (...)
                {
                    CheckedJNI::RaisePendingJavaException();
                    throw;
                }
                CheckedJNI::RaisePendingJavaException();
            }
            else
            {
                R result{};
                try
                {
                    result = operation();
                }
                catch (...)
                {
                    CheckedJNI::RaisePendingJavaException();
                    throw;
                }
                CheckedJNI::RaisePendingJavaException();
                return result;
            }
        }
    } // namespace

    std::string javabridge_text::TextOf(Ref<System::Object> value)
    {
        return xk::Utf8Of(value ? value->ToString() : nullptr);
    }

    void javabridge_text::ThrowBridgeError(const std::string& message)
    {
        xk::Throw(xk::New<System::Exception>(Utf8(message)));
    }

    void CheckedJNI::RaisePendingJavaException()
    {
        void* throwable = AndroidJNI::ExceptionOccurred();
        if (!throwable)
            return;
        AndroidJNI::ExceptionClear();
        void* throwableClass = AndroidJNI::FindClass(Utf8(kThrowableClass));
        void* traceClass = AndroidJNI::FindClass(Utf8(kStackTraceClass));
        auto release = [&]
        {
            DeleteLocalRef(throwable);
            DeleteLocalRef(throwableClass);
            DeleteLocalRef(traceClass);
        };
        try
        {
            void* text = AndroidJNI::GetMethodID(throwableClass, Utf8(kTextMethod), Utf8(kTextSignature));
            void* trace =
                AndroidJNI::GetStaticMethodID(traceClass, Utf8(kStackTraceMethod), Utf8(kStackTraceSignature));
            Ref<System::String> message = AndroidJNI::CallStringMethod(throwable, text, xk::Array<jvalue>::New(0));
            JValues args = xk::Array<jvalue>::New(1);
            (*args)[0].l = throwable;
            Ref<System::String> javaTrace = AndroidJNI::CallStaticStringMethod(traceClass, trace, args);
            xk::Throw(xk::New<JavaCallException>(message, javaTrace));
        }
        catch (...)
        {
            release();
            throw;
        }
    }

    void CheckedJNI::DeleteLocalRef(void* obj)
    {
        if (obj)
            AndroidJNI::DeleteLocalRef(obj);
    }
    void CheckedJNI::DeleteGlobalRef(void* obj)
    {
        if (obj)
            AndroidJNI::DeleteGlobalRef(obj);
    }
    void CheckedJNI::DeleteWeakGlobalRef(void* obj)
    {
        if (obj)
            AndroidJNI::DeleteWeakGlobalRef(obj);
    }

    void* CheckedJNI::NewStringFromStr(Ref<System::String> chars)
    {
        return Checked([&] { return AndroidJNI::NewStringFromStr(chars); });
    }
    Ref<System::String> CheckedJNI::GetStringChars(void* str)
    {
        return Checked([&] { return AndroidJNI::GetStringChars(str); });
    }
    void* CheckedJNI::GetObjectClass(void* obj)
    {
        return Checked([&] { return AndroidJNI::GetObjectClass(obj); });
    }
    void* CheckedJNI::GetStaticMethodID(void* clazz, Ref<System::String> name, Ref<System::String> sig)
    {
        return Checked([&] { return AndroidJNI::GetStaticMethodID(clazz, name, sig); });
    }
    void* CheckedJNI::GetMethodID(void* clazz, Ref<System::String> name, Ref<System::String> sig)
    {
        return Checked([&] { return AndroidJNI::GetMethodID(clazz, name, sig); });
    }
    void* CheckedJNI::FromReflectedMethod(void* refMethod)
    {
        return Checked([&] { return AndroidJNI::FromReflectedMethod(refMethod); });
    }
    void* CheckedJNI::FindClass(Ref<System::String> name)
    {
        return Checked([&] { return AndroidJNI::FindClass(name); });
    }
    void* CheckedJNI::NewObject(void* clazz, void* methodID, JValues args)
    {
        return Checked([&] { return AndroidJNI::NewObject(clazz, methodID, args); });
    }

#define KOLVI_CHECKED_CALL(Result, Name)                                                                               \
    Result CheckedJNI::Name(void* target, void* methodID, JValues args)                                                \
    {                                                                                                                  \
        return Checked([&] { return AndroidJNI::Name(target, methodID, args); });                                      \
    }
    KOLVI_CHECKED_CALL(void, CallStaticVoidMethod)
    KOLVI_CHECKED_CALL(void*, CallStaticObjectMethod)
    KOLVI_CHECKED_CALL(Ref<System::String>, CallStaticStringMethod)
    KOLVI_CHECKED_CALL(char16_t, CallStaticCharMethod)
    KOLVI_CHECKED_CALL(double, CallStaticDoubleMethod)
    KOLVI_CHECKED_CALL(float, CallStaticFloatMethod)
    KOLVI_CHECKED_CALL(int64_t, CallStaticLongMethod)
    KOLVI_CHECKED_CALL(int16_t, CallStaticShortMethod)
    KOLVI_CHECKED_CALL(int8_t, CallStaticSByteMethod)
    KOLVI_CHECKED_CALL(bool, CallStaticBooleanMethod)
    KOLVI_CHECKED_CALL(int32_t, CallStaticIntMethod)
    KOLVI_CHECKED_CALL(void*, CallObjectMethod)
    KOLVI_CHECKED_CALL(Ref<System::String>, CallStringMethod)
    KOLVI_CHECKED_CALL(char16_t, CallCharMethod)
    KOLVI_CHECKED_CALL(double, CallDoubleMethod)
    KOLVI_CHECKED_CALL(float, CallFloatMethod)
    KOLVI_CHECKED_CALL(int64_t, CallLongMethod)
    KOLVI_CHECKED_CALL(int16_t, CallShortMethod)
    KOLVI_CHECKED_CALL(int8_t, CallSByteMethod)
    KOLVI_CHECKED_CALL(bool, CallBooleanMethod)
    KOLVI_CHECKED_CALL(int32_t, CallIntMethod)
#undef KOLVI_CHECKED_CALL

#define KOLVI_CHECKED_FROM(Element, Name)                                                                              \
    Ref<xk::Array<Element>> CheckedJNI::Name(void* array)                                                              \
    {                                                                                                                  \
        return Checked([&] { return AndroidJNI::Name(array); });                                                       \
    }
    KOLVI_CHECKED_FROM(char16_t, FromCharArray)
    KOLVI_CHECKED_FROM(double, FromDoubleArray)
    KOLVI_CHECKED_FROM(float, FromFloatArray)
    KOLVI_CHECKED_FROM(int64_t, FromLongArray)
    KOLVI_CHECKED_FROM(int16_t, FromShortArray)
    KOLVI_CHECKED_FROM(uint8_t, FromByteArray)
    KOLVI_CHECKED_FROM(int8_t, FromSByteArray)
    KOLVI_CHECKED_FROM(bool, FromBooleanArray)
    KOLVI_CHECKED_FROM(int32_t, FromIntArray)
#undef KOLVI_CHECKED_FROM

#define KOLVI_CHECKED_TO(Element, Name)                                                                                \
    void* CheckedJNI::Name(Ref<xk::Array<Element>> array)                                                              \
    {                                                                                                                  \
        return Checked([&] { return AndroidJNI::Name(array); });                                                       \
    }
    KOLVI_CHECKED_TO(char16_t, ToCharArray)
    KOLVI_CHECKED_TO(double, ToDoubleArray)
    KOLVI_CHECKED_TO(float, ToFloatArray)
    KOLVI_CHECKED_TO(int64_t, ToLongArray)
    KOLVI_CHECKED_TO(int16_t, ToShortArray)
    KOLVI_CHECKED_TO(uint8_t, ToByteArray)
    KOLVI_CHECKED_TO(int8_t, ToSByteArray)
    KOLVI_CHECKED_TO(bool, ToBooleanArray)
    KOLVI_CHECKED_TO(int32_t, ToIntArray)
#undef KOLVI_CHECKED_TO

    void* CheckedJNI::ToObjectArray(Ref<xk::Array<void*>> array, void* arrayClass)
    {
        return Checked([&] { return AndroidJNI::ToObjectArray(array, arrayClass); });
    }
    void* CheckedJNI::GetObjectArrayElement(void* array, int32_t index)
    {
        return Checked([&] { return AndroidJNI::GetObjectArrayElement(array, index); });
    }
    int32_t CheckedJNI::GetArrayLength(void* array)
    {
        return Checked([&] { return AndroidJNI::GetArrayLength(array); });
    }
} // namespace KolviEngine
