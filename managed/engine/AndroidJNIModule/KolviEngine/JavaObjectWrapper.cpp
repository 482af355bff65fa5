/*
 * Keeps Java objects and classes reachable from managed code through JNI global references, and
 * runs their constructors and methods by name. A wrapper starts from a class name or a raw
 * reference and fills classRef and objectRef with holders, whose pointers later calls read through
 * ToPointer. CallJavaCore works in a fixed order: resolve the method id, convert the arguments,
 * choose the JNI call from the result type, release the arguments. Disposal empties both fields,
 * so a call made afterwards raises the null-reference error instead of handing JNI a deleted
 * reference.
 */
#include "KolviEngine/JavaObjectWrapper.h"

#include "KolviEngine/AndroidJNIHelper.h"
#include "KolviEngine/CheckedJNI.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/JavaBridgeText.h"
#include "xk/corlib.h"
#include "xk/exception.h"
#include "xk/format.h"
#include "xk/reflection.h"
#include "xk/register.h"
#include "xk/string.h"

#include <string>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::JavaGlobalRef, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "JavaGlobalRef", xk::TA_NotPublic)
    XK_FIELD(released, xk::FA_Private)
    XK_FIELD(pointer, xk::FA_Private)
    XK_CTOR_SIG(void(void*))
    XK_FINALIZER()
    XK_METHOD(Dispose, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::JavaObjectWrapper, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "JavaObjectWrapper", xk::TA_NotPublic)
    XK_IMPLEMENTS(System::IDisposable)
    XK_FIELD(objectRef, xk::FA_Private)
    XK_FIELD(classRef, xk::FA_Private)
    XK_STATIC_FIELD(traceEnabled, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(void*))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<xk::Array<Ref<System::Object>>>))
    XK_FINALIZER()
    XK_METHOD(GetObjectPointer, xk::MA_Public)
    XK_METHOD(GetClassPointer, xk::MA_Public)
    XK_METHOD_SIG(Dispose, void(), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Dispose, void(bool), xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(FromLocalObject, xk::MA_Public | xk::MA_Static)
    XK_METHOD(FromLocalClass, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Trace, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::JavaClassWrapper, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "JavaClassWrapper", xk::TA_NotPublic)
    XK_CTOR()
    XK_CTOR_SIG(void(void*))
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        constexpr const char* kMsgNullObject = "JavaObjectWrapper: the Java object pointer is zero";
        constexpr const char* kMsgNullClass = "JavaClassWrapper: the Java class pointer is zero";
        constexpr const char* kTraceNewObject = "JavaObjectWrapper: new ";
        constexpr const char* kTraceNewClass = "JavaClassWrapper: class ";
        // CallJavaCore puts the result type's text between this and the next constant, hence the
        // space at the end here and at the start there.
        constexpr const char* kMsgBadResult = "JavaObjectWrapper: a Java call cannot return ";
        constexpr const char* kMsgBadResultEnd = " to managed code";
        constexpr const char* kMsgByteResult =
            "JavaObjectWrapper: a byte result is obsolete (Java bytes are signed); ask for sbyte";

        // Dots to slashes: Java class names reach FindClass in the slash form.
        Ref<System::String> SlashForm(Ref<System::String> className)
        {
            // A null name raises here, before FindClass is reached. The trace line in the callers
            // has already run by then.
            if (!className)
                xk::ThrowNullReference();
            // Works on a copy, so the caller's string keeps its dots: "java.lang.String" gives
            // "java/lang/String", and a name already in slash form comes out the same.
            std::u16string name(className->data(), size_t(className->get_Length()));
            for (char16_t& c : name)
                if (c == u'.')
                    c = u'/';
            return xk::NewString(name.data(), int32_t(name.size()));
        }
        // A null argument array stands for one null argument, not for no arguments, so it resolves
        // against one-parameter methods. To call a method without parameters, pass an empty array,
        // which goes through unchanged.
        Ref<xk::Array<Ref<System::Object>>> OneNullIfNone(Ref<xk::Array<Ref<System::Object>>> args)
        {
            return args ? args : xk::Array<Ref<System::Object>>::New(1);
        }
    } // namespace

    // ---- JavaGlobalRef ----

    void JavaGlobalRef::ctor(void* p)
    {
        released = false;
        // Takes a reference of its own and leaves p alone, so a caller that passed a local
        // reference still has to delete it.
        pointer = p ? AndroidJNI::NewGlobalRef(p) : nullptr;
    }

    void* JavaGlobalRef::ToPointer(Ref<JavaGlobalRef> holder)
    {
        if (!holder)
            xk::ThrowNullReference();
        return holder->pointer;
    }

    void JavaGlobalRef::Dispose()
    {
        if (released)
            return;
        // Set before the deletion, so that a second Dispose, or the finaliser after an explicit
        // Dispose, returns above and the global reference is not deleted twice.
        released = true;
        if (pointer)
            CheckedJNI::DeleteGlobalRef(pointer);
    }

    void JavaGlobalRef::Finalize()
    {
        Dispose();
    }

    // ---- JavaObjectWrapper ----

    void JavaObjectWrapper::ctor(Ref<System::String> className, Ref<xk::Array<Ref<System::Object>>> args)
    {
        ConstructByName(className, args);
    }

    void JavaObjectWrapper::ctor(void* jobject)
    {
        if (!jobject)
            javabridge_text::ThrowBridgeError(kMsgNullObject);
        // The class comes from the object itself, so it is the object's runtime class. Both
        // references are made global before the local class reference goes; jobject stays the
        // caller's to delete, which FromLocalObject does.
        void* jclass = CheckedJNI::GetObjectClass(jobject);
        objectRef = xk::New<JavaGlobalRef>(jobject);
        classRef = xk::New<JavaGlobalRef>(jclass);
        CheckedJNI::DeleteLocalRef(jclass);
    }

    void JavaObjectWrapper::ConstructByName(Ref<System::String> className, Ref<xk::Array<Ref<System::Object>>> args)
    {
        Trace(System::String::Concat(xk::NewStringUtf8(kTraceNewObject), className));
        args = OneNullIfNone(args);
        void* jclass = CheckedJNI::FindClass(SlashForm(className));
        // Must be set before the try block, because constructor lookup and NewObject both read the
        // class through GetClassPointer.
        classRef = xk::New<JavaGlobalRef>(jclass);
        // The global reference keeps the class; the local one would pile up on a thread that
        // never returns to Java.
        CheckedJNI::DeleteLocalRef(jclass);
        // Declared outside the try block so that the handler can tell whether the arguments were
        // converted: it is still null there when BuildArgArray itself raised, and then there is
        // nothing to release.
        JValues jniArgs;
        try
        {
            jniArgs = AndroidJNIHelper::BuildArgArray(args);
            void* constructor = _AndroidJNIHelper::ResolveConstructorID(GetClassPointer(), args);
            void* jobject = CheckedJNI::NewObject(GetClassPointer(), constructor, jniArgs);
            objectRef = xk::New<JavaGlobalRef>(jobject);
            CheckedJNI::DeleteLocalRef(jobject);
        }
        catch (...)
        {
            // A half-built wrapper lets go of its class at once instead of at finalisation.
            if (jniArgs)
                AndroidJNIHelper::ReleaseArgArray(args, jniArgs);
            Dispose(true);
            throw;
        }
        // Stands after the try block so that the success path releases once; inside it, an
        // exception from the release would lead the handler to release the same array again.
        AndroidJNIHelper::ReleaseArgArray(args, jniArgs);
    }

    void* JavaObjectWrapper::GetObjectPointer()
    {
        return JavaGlobalRef::ToPointer(objectRef);
    }

    void* JavaObjectWrapper::GetClassPointer()
    {
        return JavaGlobalRef::ToPointer(classRef);
    }

    void JavaObjectWrapper::Dispose()
    {
        // Disposal empties both fields, so a later finalisation finds nothing to release.
        Dispose(true);
    }

    // The flag is ignored: explicit disposal and finalisation release the same things. Either
    // field may be null, as after the parameterless constructor or a construction that failed
    // halfway. If a holder was finalised before its wrapper, its released flag turns the Dispose
    // call here into a no-op.
    void JavaObjectWrapper::Dispose(bool)
    {
        if (objectRef)
        {
            objectRef->Dispose();
            objectRef = nullptr;
        }
        if (classRef)
        {
            classRef->Dispose();
            classRef = nullptr;
        }
    }

    void JavaObjectWrapper::Finalize()
    {
        Dispose(true);
    }

    // Takes over p: the caller must not use or delete it afterwards, whether this returns or
    // raises. For zero the constructor raises, and the deletion in the handler skips it.
    Ref<JavaObjectWrapper> JavaObjectWrapper::FromLocalObject(void* p)
    {
        try
        {
            Ref<JavaObjectWrapper> wrapper = xk::New<JavaObjectWrapper>(p);
            CheckedJNI::DeleteLocalRef(p);
            return wrapper;
        }
        catch (...)
        {
            CheckedJNI::DeleteLocalRef(p);
            throw;
        }
    }

    // Same ownership rule as FromLocalObject, but p must refer to a Java class, since it becomes
    // the class reference directly.
    Ref<JavaClassWrapper> JavaObjectWrapper::FromLocalClass(void* p)
    {
        try
        {
            Ref<JavaClassWrapper> wrapper = xk::New<JavaClassWrapper>(p);
            CheckedJNI::DeleteLocalRef(p);
            return wrapper;
        }
        catch (...)
        {
            CheckedJNI::DeleteLocalRef(p);
            throw;
        }
    }

    // The switch is tested only here, so callers build their message text even while tracing is
    // off.
    void JavaObjectWrapper::Trace(Ref<System::String> message)
    {
        if (traceEnabled)
            Debug::Log(message);
    }

    // The result type takes part in method lookup as well as in choosing the call, so asking for
    // the wrong type can fail before any Java code runs. Value results come back boxed in exactly
    // the requested type, which FromBoxed relies on when it unboxes; a null result becomes T()
    // there for value types.
    Ref<System::Object> JavaObjectWrapper::CallJavaCore(Ref<System::Type> rt, Ref<System::String> methodName,
                                                        Ref<xk::Array<Ref<System::Object>>> args, bool isStatic)
    {
        args = OneNullIfNone(args);
        // Lookup and conversion come before the try block: if either raises, there is no converted
        // array for the handler to release.
        void* id = _AndroidJNIHelper::ResolveMethodID(rt, GetClassPointer(), methodName, args, isStatic);
        JValues jniArgs = AndroidJNIHelper::BuildArgArray(args);
        Ref<System::Object> result;
        try
        {
            void* target = isStatic ? GetClassPointer() : GetObjectPointer();
            // Compares for the exact type, so a class derived from JavaObjectWrapper is not
            // accepted as a result type.
            auto is = [&](Ref<System::Type> t) { return rt->Equals(t); };
// Each expansion ends in a bare else, which chains the uses into one if-else ladder where a single
// branch runs. The order matters: the general primitive test must follow all the typed cases, or
// it would catch int, bool and the rest and return null without calling Java.
#define KOLVI_TYPED_CALL(T, Kind)                                                                                      \
    if (is(xk::TypeOf<T>()))                                                                                           \
        result = xk::BoxArgument(isStatic ? CheckedJNI::CallStatic##Kind##Method(target, id, jniArgs)                  \
                                          : CheckedJNI::Call##Kind##Method(target, id, jniArgs));                      \
    else
            KOLVI_TYPED_CALL(int32_t, Int)
            KOLVI_TYPED_CALL(bool, Boolean)
            if (is(xk::TypeOf<uint8_t>()))
            {
                Debug::LogWarning(xk::NewStringUtf8(kMsgByteResult));
                // Java's byte is signed, so the call goes through the SByte form and the bits are
                // then reinterpreted: a Java result of -56 is boxed as 200.
                const int8_t value = isStatic ? CheckedJNI::CallStaticSByteMethod(target, id, jniArgs)
                                              : CheckedJNI::CallSByteMethod(target, id, jniArgs);
                result = xk::BoxArgument(uint8_t(value));
            }
            else
                KOLVI_TYPED_CALL(int8_t, SByte)
            KOLVI_TYPED_CALL(int16_t, Short)
            KOLVI_TYPED_CALL(int64_t, Long)
            KOLVI_TYPED_CALL(float, Float)
            KOLVI_TYPED_CALL(double, Double)
            KOLVI_TYPED_CALL(char16_t, Char)
            if (xk::IsPrimitive(rt))
                result = nullptr; // another primitive: no call, the default value
            else if (is(xk::TypeOf<System::String>()))
                result = isStatic ? CheckedJNI::CallStaticStringMethod(target, id, jniArgs)
                                  : CheckedJNI::CallStringMethod(target, id, jniArgs);
            else if (is(xk::TypeOf<JavaClassWrapper>()) || is(xk::TypeOf<JavaObjectWrapper>()) || rt->get_IsArray())
            {
                void* p = isStatic ? CheckedJNI::CallStaticObjectMethod(target, id, jniArgs)
                                   : CheckedJNI::CallObjectMethod(target, id, jniArgs);
                // A Java null must be caught here and returned as a managed null, because the
                // wrapper constructors raise on a zero pointer.
                if (!p)
                    result = nullptr;
                else if (is(xk::TypeOf<JavaClassWrapper>()))
                    result = FromLocalClass(p);
                else if (is(xk::TypeOf<JavaObjectWrapper>()))
                    result = FromLocalObject(p);
                else
                    result = _AndroidJNIHelper::FromJavaArray(rt, p);
            }
            else
                javabridge_text::ThrowBridgeError(kMsgBadResult + javabridge_text::TextOf(rt) + kMsgBadResultEnd);
#undef KOLVI_TYPED_CALL
        }
        catch (...)
        {
            AndroidJNIHelper::ReleaseArgArray(args, jniArgs);
            throw;
        }
        // Reached only when no exception left the try block, so the arguments are released once on
        // either path.
        AndroidJNIHelper::ReleaseArgArray(args, jniArgs);
        return result;
    }

    // ---- JavaClassWrapper ----

    void JavaClassWrapper::ctor(Ref<System::String> className)
    {
        Trace(System::String::Concat(xk::NewStringUtf8(kTraceNewClass), className));
        void* jclass = CheckedJNI::FindClass(SlashForm(className));
        classRef = xk::New<JavaGlobalRef>(jclass);
        // A holder of zero rather than a null field, so GetObjectPointer returns zero on a class
        // wrapper instead of raising.
        objectRef = xk::New<JavaGlobalRef>(nullptr);
        CheckedJNI::DeleteLocalRef(jclass);
    }

    void JavaClassWrapper::ctor(void* jclass)
    {
        if (!jclass)
            javabridge_text::ThrowBridgeError(kMsgNullClass);
        // jclass is itself the class to hold. Going through the base constructor would call
        // GetObjectClass on it and end up with java.lang.Class instead.
        classRef = xk::New<JavaGlobalRef>(jclass);
        objectRef = xk::New<JavaGlobalRef>(nullptr);
    }
} // namespace KolviEngine
