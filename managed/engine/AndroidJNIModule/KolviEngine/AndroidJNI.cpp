/*
 * Exposes the JNI operations to managed code as static methods and registers them with the
 * runtime. The tables list the members of the class and tie each engine call to its textual
 * managed signature and its C++ type; the wrappers below reach those calls by name through XK_CALL
 * and hand over handles and arguments unchanged. Boolean, short, signed byte and char results come
 * back from the engine as int32_t and are narrowed here, so for them the public type and the
 * registered type differ on purpose. CreateJavaString is the one method with no engine call of its
 * own. A change to a parameter or return type has to be made in the signature string, the C++ type
 * and the wrapper together.
 */
#include "KolviEngine/AndroidJNI.h"

#include "xk/attributes.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::jvalue, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "jvalue", xk::TA_Public | xk::TA_Sealed)
    // The runtime lays out fields one after another: the union is its 8-byte member, the other
    // members are views of the same bytes.
    XK_FIELD(j, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AndroidJNI, "KolviEngine.AndroidJNIModule.dll", "KolviEngine", "AndroidJNI", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(AttachCurrentThread, xk::MA_Public)
    XK_METHOD(FindClass, xk::MA_Public)
    XK_METHOD(FromReflectedMethod, xk::MA_Public)
    XK_METHOD(ExceptionOccurred, xk::MA_Public)
    XK_METHOD(ExceptionClear, xk::MA_Public)
    XK_METHOD(NewGlobalRef, xk::MA_Public)
    XK_METHOD(DeleteGlobalRef, xk::MA_Public)
    XK_METHOD(NewWeakGlobalRef, xk::MA_Public)
    XK_METHOD(DeleteWeakGlobalRef, xk::MA_Public)
    XK_METHOD(NewLocalRef, xk::MA_Public)
    XK_METHOD(DeleteLocalRef, xk::MA_Public)
    XK_METHOD(NewObject, xk::MA_Public)
    XK_METHOD(GetObjectClass, xk::MA_Public)
    XK_METHOD(GetMethodID, xk::MA_Public)
    XK_METHOD(GetStaticMethodID, xk::MA_Public)
    XK_METHOD(CreateJavaString, xk::MA_Public)
    XK_METHOD(NewStringFromStr, xk::MA_Public)
    XK_METHOD(GetStringChars, xk::MA_Public)
    XK_METHOD(CallStringMethod, xk::MA_Public)
    XK_METHOD(CallObjectMethod, xk::MA_Public)
    XK_METHOD(CallIntMethod, xk::MA_Public)
    XK_METHOD(CallBooleanMethod, xk::MA_Public)
    XK_METHOD(CallShortMethod, xk::MA_Public)
    XK_METHOD(CallSByteMethod, xk::MA_Public)
    XK_METHOD(CallCharMethod, xk::MA_Public)
    XK_METHOD(CallFloatMethod, xk::MA_Public)
    XK_METHOD(CallDoubleMethod, xk::MA_Public)
    XK_METHOD(CallLongMethod, xk::MA_Public)
    XK_METHOD(CallStaticStringMethod, xk::MA_Public)
    XK_METHOD(CallStaticObjectMethod, xk::MA_Public)
    XK_METHOD(CallStaticIntMethod, xk::MA_Public)
    XK_METHOD(CallStaticBooleanMethod, xk::MA_Public)
    XK_METHOD(CallStaticShortMethod, xk::MA_Public)
    XK_METHOD(CallStaticSByteMethod, xk::MA_Public)
    XK_METHOD(CallStaticCharMethod, xk::MA_Public)
    XK_METHOD(CallStaticFloatMethod, xk::MA_Public)
    XK_METHOD(CallStaticDoubleMethod, xk::MA_Public)
    XK_METHOD(CallStaticLongMethod, xk::MA_Public)
    XK_METHOD(CallStaticVoidMethod, xk::MA_Public)
    XK_METHOD(ToBooleanArray, xk::MA_Public)
    // JNI bytes are signed: scripts are steered to the signed pair, and the unsigned one still works.
    XK_METHOD(ToByteArray, xk::MA_Public, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"AndroidJNI.ToByteArray is obsolete. Use AndroidJNI.ToSByteArray method instead"_s)))
    XK_METHOD(ToSByteArray, xk::MA_Public)
    XK_METHOD(ToCharArray, xk::MA_Public)
    XK_METHOD(ToShortArray, xk::MA_Public)
    XK_METHOD(ToIntArray, xk::MA_Public)
    XK_METHOD(ToLongArray, xk::MA_Public)
    XK_METHOD(ToFloatArray, xk::MA_Public)
    XK_METHOD(ToDoubleArray, xk::MA_Public)
    XK_METHOD(ToObjectArray, xk::MA_Public)
    XK_METHOD(FromBooleanArray, xk::MA_Public)
    XK_METHOD(FromByteArray, xk::MA_Public, XK_ATTRS(XK_ATTR(System::ObsoleteAttribute, u"AndroidJNI.FromByteArray is obsolete. Use AndroidJNI.FromSByteArray method instead"_s)))
    XK_METHOD(FromSByteArray, xk::MA_Public)
    XK_METHOD(FromCharArray, xk::MA_Public)
    XK_METHOD(FromShortArray, xk::MA_Public)
    XK_METHOD(FromIntArray, xk::MA_Public)
    XK_METHOD(FromLongArray, xk::MA_Public)
    XK_METHOD(FromFloatArray, xk::MA_Public)
    XK_METHOD(FromDoubleArray, xk::MA_Public)
    XK_METHOD(GetArrayLength, xk::MA_Public)
    XK_METHOD(NewObjectArray, xk::MA_Public)
    XK_METHOD(GetObjectArrayElement, xk::MA_Public)
    XK_METHOD(SetObjectArrayElement, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(AttachCurrentThread, "KolviEngine.AndroidJNI::AttachCurrentThread()", int32_t())
    XK_INTERNAL_CALL(FindClass, "KolviEngine.AndroidJNI::FindClass(System.String)", void*(Ref<System::String>))
    XK_INTERNAL_CALL(FromReflectedMethod, "KolviEngine.AndroidJNI::FromReflectedMethod(System.IntPtr)", void*(void*))
    XK_INTERNAL_CALL(ExceptionOccurred, "KolviEngine.AndroidJNI::ExceptionOccurred()", void*())
    XK_INTERNAL_CALL(ExceptionClear, "KolviEngine.AndroidJNI::ExceptionClear()", void())
    XK_INTERNAL_CALL(NewGlobalRef, "KolviEngine.AndroidJNI::NewGlobalRef(System.IntPtr)", void*(void*))
    XK_INTERNAL_CALL(DeleteGlobalRef, "KolviEngine.AndroidJNI::DeleteGlobalRef(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(NewWeakGlobalRef, "KolviEngine.AndroidJNI::NewWeakGlobalRef(System.IntPtr)", void*(void*))
    XK_INTERNAL_CALL(DeleteWeakGlobalRef, "KolviEngine.AndroidJNI::DeleteWeakGlobalRef(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(NewLocalRef, "KolviEngine.AndroidJNI::NewLocalRef(System.IntPtr)", void*(void*))
    XK_INTERNAL_CALL(DeleteLocalRef, "KolviEngine.AndroidJNI::DeleteLocalRef(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(NewObject, "KolviEngine.AndroidJNI::NewObject(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", void*(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(GetObjectClass, "KolviEngine.AndroidJNI::GetObjectClass(System.IntPtr)", void*(void*))
    XK_INTERNAL_CALL(GetMethodID, "KolviEngine.AndroidJNI::GetMethodID(System.IntPtr,System.String,System.String)", void*(void*, Ref<System::String>, Ref<System::String>))
    XK_INTERNAL_CALL(GetStaticMethodID, "KolviEngine.AndroidJNI::GetStaticMethodID(System.IntPtr,System.String,System.String)", void*(void*, Ref<System::String>, Ref<System::String>))
    XK_INTERNAL_CALL(NewStringFromStr, "KolviEngine.AndroidJNI::NewStringFromStr(System.String)", void*(Ref<System::String>))
    XK_INTERNAL_CALL(GetStringChars, "KolviEngine.AndroidJNI::GetStringChars(System.IntPtr)", Ref<System::String>(void*))
    XK_INTERNAL_CALL(CallStringMethod, "KolviEngine.AndroidJNI::CallStringMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", Ref<System::String>(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallObjectMethod, "KolviEngine.AndroidJNI::CallObjectMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", void*(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallIntMethod, "KolviEngine.AndroidJNI::CallIntMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallBooleanMethod, "KolviEngine.AndroidJNI::CallBooleanMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallShortMethod, "KolviEngine.AndroidJNI::CallShortMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallSByteMethod, "KolviEngine.AndroidJNI::CallSByteMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallCharMethod, "KolviEngine.AndroidJNI::CallCharMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallFloatMethod, "KolviEngine.AndroidJNI::CallFloatMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", float(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallDoubleMethod, "KolviEngine.AndroidJNI::CallDoubleMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", double(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallLongMethod, "KolviEngine.AndroidJNI::CallLongMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int64_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticStringMethod, "KolviEngine.AndroidJNI::CallStaticStringMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", Ref<System::String>(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticObjectMethod, "KolviEngine.AndroidJNI::CallStaticObjectMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", void*(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticIntMethod, "KolviEngine.AndroidJNI::CallStaticIntMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticBooleanMethod, "KolviEngine.AndroidJNI::CallStaticBooleanMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticShortMethod, "KolviEngine.AndroidJNI::CallStaticShortMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticSByteMethod, "KolviEngine.AndroidJNI::CallStaticSByteMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticCharMethod, "KolviEngine.AndroidJNI::CallStaticCharMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int32_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticFloatMethod, "KolviEngine.AndroidJNI::CallStaticFloatMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", float(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticDoubleMethod, "KolviEngine.AndroidJNI::CallStaticDoubleMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", double(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticLongMethod, "KolviEngine.AndroidJNI::CallStaticLongMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", int64_t(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(CallStaticVoidMethod, "KolviEngine.AndroidJNI::CallStaticVoidMethod(System.IntPtr,System.IntPtr,KolviEngine.jvalue[])", void(void*, void*, Ref<xk::Array<KolviEngine::jvalue>>))
    XK_INTERNAL_CALL(ToBooleanArray, "KolviEngine.AndroidJNI::ToBooleanArray(System.Boolean[])", void*(Ref<xk::Array<bool>>))
    XK_INTERNAL_CALL(ToByteArray, "KolviEngine.AndroidJNI::ToByteArray(System.Byte[])", void*(Ref<xk::Array<uint8_t>>))
    XK_INTERNAL_CALL(ToSByteArray, "KolviEngine.AndroidJNI::ToSByteArray(System.SByte[])", void*(Ref<xk::Array<int8_t>>))
    XK_INTERNAL_CALL(ToCharArray, "KolviEngine.AndroidJNI::ToCharArray(System.Char[])", void*(Ref<xk::Array<char16_t>>))
    XK_INTERNAL_CALL(ToShortArray, "KolviEngine.AndroidJNI::ToShortArray(System.Int16[])", void*(Ref<xk::Array<int16_t>>))
    XK_INTERNAL_CALL(ToIntArray, "KolviEngine.AndroidJNI::ToIntArray(System.Int32[])", void*(Ref<xk::Array<int32_t>>))
    XK_INTERNAL_CALL(ToLongArray, "KolviEngine.AndroidJNI::ToLongArray(System.Int64[])", void*(Ref<xk::Array<int64_t>>))
    XK_INTERNAL_CALL(ToFloatArray, "KolviEngine.AndroidJNI::ToFloatArray(System.Single[])", void*(Ref<xk::Array<float>>))
    XK_INTERNAL_CALL(ToDoubleArray, "KolviEngine.AndroidJNI::ToDoubleArray(System.Double[])", void*(Ref<xk::Array<double>>))
    XK_INTERNAL_CALL(ToObjectArray, "KolviEngine.AndroidJNI::ToObjectArray(System.IntPtr[],System.IntPtr)", void*(Ref<xk::Array<void*>>, void*))
    XK_INTERNAL_CALL(FromBooleanArray, "KolviEngine.AndroidJNI::FromBooleanArray(System.IntPtr)", Ref<xk::Array<bool>>(void*))
    XK_INTERNAL_CALL(FromByteArray, "KolviEngine.AndroidJNI::FromByteArray(System.IntPtr)", Ref<xk::Array<uint8_t>>(void*))
    XK_INTERNAL_CALL(FromSByteArray, "KolviEngine.AndroidJNI::FromSByteArray(System.IntPtr)", Ref<xk::Array<int8_t>>(void*))
    XK_INTERNAL_CALL(FromCharArray, "KolviEngine.AndroidJNI::FromCharArray(System.IntPtr)", Ref<xk::Array<char16_t>>(void*))
    XK_INTERNAL_CALL(FromShortArray, "KolviEngine.AndroidJNI::FromShortArray(System.IntPtr)", Ref<xk::Array<int16_t>>(void*))
    XK_INTERNAL_CALL(FromIntArray, "KolviEngine.AndroidJNI::FromIntArray(System.IntPtr)", Ref<xk::Array<int32_t>>(void*))
    XK_INTERNAL_CALL(FromLongArray, "KolviEngine.AndroidJNI::FromLongArray(System.IntPtr)", Ref<xk::Array<int64_t>>(void*))
    XK_INTERNAL_CALL(FromFloatArray, "KolviEngine.AndroidJNI::FromFloatArray(System.IntPtr)", Ref<xk::Array<float>>(void*))
    XK_INTERNAL_CALL(FromDoubleArray, "KolviEngine.AndroidJNI::FromDoubleArray(System.IntPtr)", Ref<xk::Array<double>>(void*))
    XK_INTERNAL_CALL(GetArrayLength, "KolviEngine.AndroidJNI::GetArrayLength(System.IntPtr)", int32_t(void*))
    XK_INTERNAL_CALL(NewObjectArray, "KolviEngine.AndroidJNI::NewObjectArray(System.Int32,System.IntPtr,System.IntPtr)", void*(int32_t, void*, void*))
    XK_INTERNAL_CALL(GetObjectArrayElement, "KolviEngine.AndroidJNI::GetObjectArrayElement(System.IntPtr,System.Int32)", void*(void*, int32_t))
    XK_INTERNAL_CALL(SetObjectArrayElement, "KolviEngine.AndroidJNI::SetObjectArrayElement(System.IntPtr,System.Int32,System.IntPtr)", void(void*, int32_t, void*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // The result is a JNI status code and not a handle, so zero here means success (JNI_OK),
    // whereas zero from the lookups below means nothing was found.
    int32_t AndroidJNI::AttachCurrentThread()
    {
        return XK_CALL(AttachCurrentThread)();
    }

    // JNI expects the slash-separated form of the name, such as java/lang/String, and not the
    // dotted one. The handle is a local reference: to keep the class beyond the current native
    // frame or share it between threads, pass it through NewGlobalRef first.
    void* AndroidJNI::FindClass(Ref<System::String> name)
    {
        return XK_CALL(FindClass)(name);
    }

    // Takes a handle to a java.lang.reflect Method or Constructor object and gives the method id
    // that the Call methods and NewObject accept. The id is not an object reference, so it must
    // not go to the Delete...Ref methods.
    void* AndroidJNI::FromReflectedMethod(void* refMethod)
    {
        return XK_CALL(FromReflectedMethod)(refMethod);
    }

    // Only reports the pending Java exception: it stays pending until ExceptionClear runs. The
    // handle is a local reference of its own and remains usable after the clearing, so the usual
    // order is to fetch it here, clear, and then ask it for its message.
    void* AndroidJNI::ExceptionOccurred()
    {
        return XK_CALL(ExceptionOccurred)();
    }

    // Has to run before further ordinary JNI calls once an exception is pending, since JNI permits
    // just a small set of functions in that state. Fetch the exception with ExceptionOccurred
    // beforehand if its details matter, because clearing drops the pending one.
    void AndroidJNI::ExceptionClear()
    {
        XK_CALL(ExceptionClear)();
    }

    // A global reference keeps its object alive across native frames and threads until
    // DeleteGlobalRef is called with the returned handle. The handle passed in is a separate
    // reference and still has to be released in its own way.
    void* AndroidJNI::NewGlobalRef(void* obj)
    {
        return XK_CALL(NewGlobalRef)(obj);
    }

    // Takes a handle made by NewGlobalRef. Local and weak handles have their own release methods,
    // and JNI does not allow the kinds to be mixed.
    void AndroidJNI::DeleteGlobalRef(void* obj)
    {
        XK_CALL(DeleteGlobalRef)(obj);
    }

    // A weak reference does not keep its object alive, so the object may be collected between two
    // uses. Turn the handle into a strong one with NewLocalRef and check that result for zero
    // before working with it.
    void* AndroidJNI::NewWeakGlobalRef(void* obj)
    {
        return XK_CALL(NewWeakGlobalRef)(obj);
    }

    // The weak handle itself takes up a slot even after its object has been collected, so it still
    // needs this call.
    void AndroidJNI::DeleteWeakGlobalRef(void* obj)
    {
        XK_CALL(DeleteWeakGlobalRef)(obj);
    }

    // Besides duplicating a reference, this is the way to promote a weak global one: the result is
    // zero if the object is already gone, and otherwise it holds the object for the life of the
    // local reference.
    void* AndroidJNI::NewLocalRef(void* obj)
    {
        return XK_CALL(NewLocalRef)(obj);
    }

    // Local references are freed by the VM when a native method returns to Java. A long loop, or a
    // native thread that stays attached, does not reach that point, so it has to release them here
    // or the local reference table can fill up.
    void AndroidJNI::DeleteLocalRef(void* obj)
    {
        XK_CALL(DeleteLocalRef)(obj);
    }

    // The id must be that of a constructor, which GetMethodID finds under the name <init> with a
    // signature returning V. Arguments go one per element in declared order: for (IJ)V, element 0
    // carries the int in its i member at byte 0 and element 1 the long in its j member at byte 8.
    void* AndroidJNI::NewObject(void* clazz, void* methodID, JValues args)
    {
        return XK_CALL(NewObject)(clazz, methodID, args);
    }

    // Gives the runtime class of the object, which may be a subclass of the type the caller had in
    // mind. It is a new local reference, separate from the one passed in.
    void* AndroidJNI::GetObjectClass(void* obj)
    {
        return XK_CALL(GetObjectClass)(obj);
    }

    // The signature picks between overloads and must match exactly, return type included: a method
    // taking an int and a String and returning a boolean is (ILjava/lang/String;)Z. The id stays
    // valid while its class is loaded, so it can be looked up once and reused.
    void* AndroidJNI::GetMethodID(void* clazz, Ref<System::String> name, Ref<System::String> sig)
    {
        return XK_CALL(GetMethodID)(clazz, name, sig);
    }

    // Static and instance ids are not interchangeable: an id from here goes with the CallStatic
    // methods and a class handle, one from GetMethodID with the instance calls and an object
    // handle.
    void* AndroidJNI::GetStaticMethodID(void* clazz, Ref<System::String> name, Ref<System::String> sig)
    {
        return XK_CALL(GetStaticMethodID)(clazz, name, sig);
    }

    void* AndroidJNI::NewStringFromStr(Ref<System::String> chars)
    {
        return XK_CALL(NewStringFromStr)(chars);
    }

    // The text arrives as a managed string, so unlike with the JNI function of the same name there
    // is no character buffer for the caller to release.
    Ref<System::String> AndroidJNI::GetStringChars(void* str)
    {
        return XK_CALL(GetStringChars)(str);
    }

    Ref<System::String> AndroidJNI::CallStringMethod(void* obj, void* methodID, JValues args)
    {
        return XK_CALL(CallStringMethod)(obj, methodID, args);
    }

    // The returned object is a local reference owned by the caller. Zero can mean that Java
    // returned null or that the method threw, and ExceptionOccurred tells the two apart.
    void* AndroidJNI::CallObjectMethod(void* obj, void* methodID, JValues args)
    {
        return XK_CALL(CallObjectMethod)(obj, methodID, args);
    }

    int32_t AndroidJNI::CallIntMethod(void* obj, void* methodID, JValues args)
    {
        return XK_CALL(CallIntMethod)(obj, methodID, args);
    }

    bool AndroidJNI::CallBooleanMethod(void* obj, void* methodID, JValues args)
    {
        // The comparison with zero accepts every nonzero int as true. Narrowing to a byte first
        // would go wrong for a value such as 256, whose low byte is 0.
        return XK_CALL(CallBooleanMethod)(obj, methodID, args) != 0;
    }

    int16_t AndroidJNI::CallShortMethod(void* obj, void* methodID, JValues args)
    {
        // Keeps the low 16 bits and reads them as signed: 65535 becomes -1, while -1 stays -1, so
        // the result is the same whether the engine extended the value with its sign or with
        // zeros.
        return int16_t(XK_CALL(CallShortMethod)(obj, methodID, args));
    }

    int8_t AndroidJNI::CallSByteMethod(void* obj, void* methodID, JValues args)
    {
        // Keeps the low 8 bits as a signed value, as Java's byte is: 200 becomes -56. A caller
        // that wants the unsigned number has to convert it back itself.
        return int8_t(XK_CALL(CallSByteMethod)(obj, methodID, args));
    }

    char16_t AndroidJNI::CallCharMethod(void* obj, void* methodID, JValues args)
    {
        // Java's char is an unsigned UTF-16 unit, so the low 16 bits are kept without a sign: -1
        // becomes 0xFFFF. A character beyond U+FFFF needs two units and cannot be returned by one
        // call.
        return char16_t(XK_CALL(CallCharMethod)(obj, methodID, args));
    }

    // The engine call is declared to return float, so nothing is converted here. Float arguments
    // likewise belong in the f member of their element: the value is not widened to double as it
    // would be in a C variable argument list.
    float AndroidJNI::CallFloatMethod(void* obj, void* methodID, JValues args)
    {
        return XK_CALL(CallFloatMethod)(obj, methodID, args);
    }

    double AndroidJNI::CallDoubleMethod(void* obj, void* methodID, JValues args)
    {
        return XK_CALL(CallDoubleMethod)(obj, methodID, args);
    }

    // The full 64 bits pass through. The method must really return a long: a value such as
    // 4294967296 has no 32-bit form, and its low half is 0.
    int64_t AndroidJNI::CallLongMethod(void* obj, void* methodID, JValues args)
    {
        return XK_CALL(CallLongMethod)(obj, methodID, args);
    }

    Ref<System::String> AndroidJNI::CallStaticStringMethod(void* clazz, void* methodID, JValues args)
    {
        return XK_CALL(CallStaticStringMethod)(clazz, methodID, args);
    }

    // Takes the class in place of an object, and the result is again a local reference for the
    // caller to release.
    void* AndroidJNI::CallStaticObjectMethod(void* clazz, void* methodID, JValues args)
    {
        return XK_CALL(CallStaticObjectMethod)(clazz, methodID, args);
    }

    int32_t AndroidJNI::CallStaticIntMethod(void* clazz, void* methodID, JValues args)
    {
        return XK_CALL(CallStaticIntMethod)(clazz, methodID, args);
    }

    bool AndroidJNI::CallStaticBooleanMethod(void* clazz, void* methodID, JValues args)
    {
        // Registered as an int result like the instance form, hence the same test against zero in
        // place of a cast.
        return XK_CALL(CallStaticBooleanMethod)(clazz, methodID, args) != 0;
    }

    int16_t AndroidJNI::CallStaticShortMethod(void* clazz, void* methodID, JValues args)
    {
        // Same narrowing as in CallShortMethod: an int of 40000 comes out as -25536.
        return int16_t(XK_CALL(CallStaticShortMethod)(clazz, methodID, args));
    }

    int8_t AndroidJNI::CallStaticSByteMethod(void* clazz, void* methodID, JValues args)
    {
        // Same narrowing as in CallSByteMethod: 128 comes out as -128, and values from -128 to 127
        // are unchanged.
        return int8_t(XK_CALL(CallStaticSByteMethod)(clazz, methodID, args));
    }

    char16_t AndroidJNI::CallStaticCharMethod(void* clazz, void* methodID, JValues args)
    {
        // Same narrowing as in CallCharMethod: values from 0 to 65535 are unchanged, and higher
        // bits are dropped.
        return char16_t(XK_CALL(CallStaticCharMethod)(clazz, methodID, args));
    }

    float AndroidJNI::CallStaticFloatMethod(void* clazz, void* methodID, JValues args)
    {
        return XK_CALL(CallStaticFloatMethod)(clazz, methodID, args);
    }

    double AndroidJNI::CallStaticDoubleMethod(void* clazz, void* methodID, JValues args)
    {
        return XK_CALL(CallStaticDoubleMethod)(clazz, methodID, args);
    }

    int64_t AndroidJNI::CallStaticLongMethod(void* clazz, void* methodID, JValues args)
    {
        return XK_CALL(CallStaticLongMethod)(clazz, methodID, args);
    }

    // With no result to inspect, a failure inside the Java method shows up only as a pending
    // exception, which the caller has to look for with ExceptionOccurred.
    void AndroidJNI::CallStaticVoidMethod(void* clazz, void* methodID, JValues args)
    {
        XK_CALL(CallStaticVoidMethod)(clazz, methodID, args);
    }

    // Like the other To...Array methods, this takes a managed array and gives a handle to a Java
    // one. The handle is an object reference, so it counts as a local reference to be released.
    void* AndroidJNI::ToBooleanArray(Ref<xk::Array<bool>> array)
    {
        return XK_CALL(ToBooleanArray)(array);
    }

    // Java sees these elements as signed bytes: 200 on this side reads as -56 there, with the same
    // bits.
    void* AndroidJNI::ToByteArray(Ref<xk::Array<uint8_t>> array)
    {
        return XK_CALL(ToByteArray)(array);
    }

    void* AndroidJNI::ToSByteArray(Ref<xk::Array<int8_t>> array)
    {
        return XK_CALL(ToSByteArray)(array);
    }

    // Elements are UTF-16 units, so a character outside the basic plane, such as U+1F600, takes up
    // two of them.
    void* AndroidJNI::ToCharArray(Ref<xk::Array<char16_t>> array)
    {
        return XK_CALL(ToCharArray)(array);
    }

    void* AndroidJNI::ToShortArray(Ref<xk::Array<int16_t>> array)
    {
        return XK_CALL(ToShortArray)(array);
    }

    void* AndroidJNI::ToIntArray(Ref<xk::Array<int32_t>> array)
    {
        return XK_CALL(ToIntArray)(array);
    }

    void* AndroidJNI::ToLongArray(Ref<xk::Array<int64_t>> array)
    {
        return XK_CALL(ToLongArray)(array);
    }

    void* AndroidJNI::ToFloatArray(Ref<xk::Array<float>> array)
    {
        return XK_CALL(ToFloatArray)(array);
    }

    void* AndroidJNI::ToDoubleArray(Ref<xk::Array<double>> array)
    {
        return XK_CALL(ToDoubleArray)(array);
    }

    // The elements are object handles, and a raw pointer says nothing of its Java type, so the
    // class has to be given alongside them.
    void* AndroidJNI::ToObjectArray(Ref<xk::Array<void*>> array, void* arrayClass)
    {
        return XK_CALL(ToObjectArray)(array, arrayClass);
    }

    // The From...Array methods go the other way, from a Java array handle to a managed array. The
    // element type must be the one the Java array has, since the handle does not carry it. The
    // result can be null, so check it before taking its length.
    Ref<xk::Array<bool>> AndroidJNI::FromBooleanArray(void* array)
    {
        return XK_CALL(FromBooleanArray)(array);
    }

    // The unsigned view of Java's bytes: an element of -1 is read as 255.
    Ref<xk::Array<uint8_t>> AndroidJNI::FromByteArray(void* array)
    {
        return XK_CALL(FromByteArray)(array);
    }

    Ref<xk::Array<int8_t>> AndroidJNI::FromSByteArray(void* array)
    {
        return XK_CALL(FromSByteArray)(array);
    }

    Ref<xk::Array<char16_t>> AndroidJNI::FromCharArray(void* array)
    {
        return XK_CALL(FromCharArray)(array);
    }

    Ref<xk::Array<int16_t>> AndroidJNI::FromShortArray(void* array)
    {
        return XK_CALL(FromShortArray)(array);
    }

    Ref<xk::Array<int32_t>> AndroidJNI::FromIntArray(void* array)
    {
        return XK_CALL(FromIntArray)(array);
    }

    Ref<xk::Array<int64_t>> AndroidJNI::FromLongArray(void* array)
    {
        return XK_CALL(FromLongArray)(array);
    }

    Ref<xk::Array<float>> AndroidJNI::FromFloatArray(void* array)
    {
        return XK_CALL(FromFloatArray)(array);
    }

    Ref<xk::Array<double>> AndroidJNI::FromDoubleArray(void* array)
    {
        return XK_CALL(FromDoubleArray)(array);
    }

    // Works for primitive and object arrays alike. A result of zero does not by itself prove that
    // an empty array exists.
    int32_t AndroidJNI::GetArrayLength(void* array)
    {
        return XK_CALL(GetArrayLength)(array);
    }

    // In JNI the last argument is the starting value of every slot, so the slots share one object;
    // pass zero to start with nulls. The class is that of the elements and not of the array.
    void* AndroidJNI::NewObjectArray(int32_t size, void* clazz, void* obj)
    {
        return XK_CALL(NewObjectArray)(size, clazz, obj);
    }

    // Each call gives a fresh local reference, so a loop over a large array should release every
    // element with DeleteLocalRef before fetching the next.
    void* AndroidJNI::GetObjectArrayElement(void* array, int32_t index)
    {
        return XK_CALL(GetObjectArrayElement)(array, index);
    }

    // JNI reports an index out of range or an object of the wrong class as a pending Java
    // exception, and this method has no result to show it. The array holds its own reference, so
    // the caller may release its handle to the object afterwards.
    void AndroidJNI::SetObjectArrayElement(void* array, int32_t index, void* obj)
    {
        XK_CALL(SetObjectArrayElement)(array, index, obj);
    }

    // Calls the wrapper and not XK_CALL, because the class table lists this method but the
    // internal call table has no entry for it.
    void* AndroidJNI::CreateJavaString(Ref<System::String> chars)
    {
        return NewStringFromStr(chars);
    }
} // namespace KolviEngine
