// The native side of KolviEngine.AndroidJNI. This platform has no Android runtime: every call
// is a stub that ignores its arguments (no string converted, no array read) and answers a
// neutral value: nothing, a 32-bit 0, 0.0, a new empty managed string, or a 64-bit 0 (a zero
// handle, 0 for a long, a null array).
#include "Runtime/Export/ExportBindings.h"

#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <cstdint>

namespace
{
    using Handle = void*;
    using Array = ScriptingArrayPtr;
    using String = ScriptingStringPtr;

    // In JNI a result of 0 is JNI_OK, so a caller that checks the attach sees success and goes on
    // to the calls below, which then give it neutral values.
    int32_t AndroidJNI_AttachCurrentThread()
    {
        return 0;
    }
    // In JNI a null class means the lookup failed and an exception is pending. Here the lookup
    // gives null for any name while ExceptionOccurred reports nothing, so a caller has to test the
    // handle itself to notice.
    Handle AndroidJNI_FindClass(String)
    {
        return nullptr;
    }
    // The zero handle answers for a reflected method or constructor alike, since the argument is
    // never looked at.
    Handle AndroidJNI_FromReflectedMethod(Handle)
    {
        return nullptr;
    }
    // Null means no exception is pending. No stub in this file records one, so this answer stays
    // consistent with the rest, even right after a lookup that gave null.
    Handle AndroidJNI_ExceptionOccurred()
    {
        return nullptr;
    }
    // With no pending exception ever stored there is no state to reset, and calling it at any time
    // or repeatedly changes nothing.
    void AndroidJNI_ExceptionClear() {}
    // The new reference is null even for a non-null argument, so the result must not be taken as
    // an alias of the handle passed in.
    Handle AndroidJNI_NewGlobalRef(Handle)
    {
        return nullptr;
    }
    // Pairs with NewGlobalRef, which hands out only null: nothing is counted or owned, so a delete
    // may be missing, repeated or given any value without effect.
    void AndroidJNI_DeleteGlobalRef(Handle) {}
    // Under JNI a weak reference may turn null once its object is collected; here it is null from
    // the start, so code written for that case already copes.
    Handle AndroidJNI_NewWeakGlobalRef(Handle)
    {
        return nullptr;
    }
    void AndroidJNI_DeleteWeakGlobalRef(Handle) {}
    // Local references follow the same rule as global ones: no table or frame of references is
    // kept, and the matching delete has nothing to release.
    Handle AndroidJNI_NewLocalRef(Handle)
    {
        return nullptr;
    }
    void AndroidJNI_DeleteLocalRef(Handle) {}
    // Class, constructor ID and argument array are all left untouched, so no constructor runs and
    // the array may be null.
    Handle AndroidJNI_NewObject(Handle, Handle, Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_GetObjectClass(Handle)
    {
        return nullptr;
    }
    // Name and signature strings are not parsed, so a malformed signature gives the same null ID
    // as a correct one.
    Handle AndroidJNI_GetMethodID(Handle, String, String)
    {
        return nullptr;
    }
    // Kept apart from GetMethodID although the body is the same, because each managed name is
    // registered with a function of its own.
    Handle AndroidJNI_GetStaticMethodID(Handle, String, String)
    {
        return nullptr;
    }
    // The text is dropped rather than stored: after NewStringFromStr of "abc" the handle is null,
    // and GetStringChars on it cannot give "abc" back.
    Handle AndroidJNI_NewStringFromStr(String)
    {
        return nullptr;
    }
    String AndroidJNI_GetStringChars(Handle)
    {
        // Gives a string object where the handle and array stubs give null, so managed code can
        // read its length without a null check. The stubs returning a string are the ones here
        // that call into the scripting runtime; the rest only return a constant or do nothing.
        return ScriptingStringNew("");
    }
    String AndroidJNI_CallStringMethod(Handle, Handle, Array)
    {
        return ScriptingStringNew("");
    }
    // The null result can be passed on to any other stub here, since none of them dereferences a
    // handle.
    Handle AndroidJNI_CallObjectMethod(Handle, Handle, Array)
    {
        return nullptr;
    }
    int32_t AndroidJNI_CallIntMethod(Handle, Handle, Array)
    {
        return 0;
    }
    // The boolean travels as int32_t, and 0 reads as false, so a yes or no question put to a Java
    // object is answered no.
    int32_t AndroidJNI_CallBooleanMethod(Handle, Handle, Array)
    {
        return 0;
    }
    // The 16-bit result is widened to int32_t, which leaves all 32 bits defined for the caller;
    // the signed byte and the char stubs do the same.
    int32_t AndroidJNI_CallShortMethod(Handle, Handle, Array)
    {
        return 0;
    }
    int32_t AndroidJNI_CallSByteMethod(Handle, Handle, Array)
    {
        return 0;
    }
    // Zero stands for the NUL character, not for the digit '0'.
    int32_t AndroidJNI_CallCharMethod(Handle, Handle, Array)
    {
        return 0;
    }
    float AndroidJNI_CallFloatMethod(Handle, Handle, Array)
    {
        // The integer 0 converts to the declared return type, here 0.0f, so the value comes back
        // as a float and not as an integer.
        return 0;
    }
    double AndroidJNI_CallDoubleMethod(Handle, Handle, Array)
    {
        return 0;
    }
    // Declared 64 bits wide so that the whole result is zero; a 32-bit return type would leave the
    // upper half undefined for a caller that reads a long.
    int64_t AndroidJNI_CallLongMethod(Handle, Handle, Array)
    {
        return 0;
    }
    // From here the calls take a class handle first, as JNI does for static methods, where the
    // earlier group takes an object. Both are plain void pointers, so the compiler cannot tell a
    // static stub from its instance twin.
    String AndroidJNI_CallStaticStringMethod(Handle, Handle, Array)
    {
        return ScriptingStringNew("");
    }
    Handle AndroidJNI_CallStaticObjectMethod(Handle, Handle, Array)
    {
        return nullptr;
    }
    int32_t AndroidJNI_CallStaticIntMethod(Handle, Handle, Array)
    {
        return 0;
    }
    int32_t AndroidJNI_CallStaticBooleanMethod(Handle, Handle, Array)
    {
        return 0;
    }
    int32_t AndroidJNI_CallStaticShortMethod(Handle, Handle, Array)
    {
        return 0;
    }
    int32_t AndroidJNI_CallStaticSByteMethod(Handle, Handle, Array)
    {
        return 0;
    }
    int32_t AndroidJNI_CallStaticCharMethod(Handle, Handle, Array)
    {
        return 0;
    }
    float AndroidJNI_CallStaticFloatMethod(Handle, Handle, Array)
    {
        return 0;
    }
    double AndroidJNI_CallStaticDoubleMethod(Handle, Handle, Array)
    {
        return 0;
    }
    int64_t AndroidJNI_CallStaticLongMethod(Handle, Handle, Array)
    {
        return 0;
    }
    // Nothing is returned and no exception is recorded, so a caller gets no sign that the Java
    // method did not run.
    void AndroidJNI_CallStaticVoidMethod(Handle, Handle, Array) {}
    // The conversions to Java arrays copy no elements. ToIntArray of {1, 2, 3} gives a null
    // handle, for which GetArrayLength answers 0 and FromIntArray a null array.
    Handle AndroidJNI_ToBooleanArray(Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_ToByteArray(Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_ToSByteArray(Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_ToCharArray(Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_ToShortArray(Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_ToIntArray(Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_ToLongArray(Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_ToFloatArray(Array)
    {
        return nullptr;
    }
    Handle AndroidJNI_ToDoubleArray(Array)
    {
        return nullptr;
    }
    // Takes the element class as a second argument, which the primitive conversions do not need
    // because their element type is fixed by the function.
    Handle AndroidJNI_ToObjectArray(Array, Handle)
    {
        return nullptr;
    }
    // The conversions back return a null managed array, not one of length zero, so managed code
    // must test for null before reading the length or looping.
    Array AndroidJNI_FromBooleanArray(Handle)
    {
        return nullptr;
    }
    Array AndroidJNI_FromByteArray(Handle)
    {
        return nullptr;
    }
    Array AndroidJNI_FromSByteArray(Handle)
    {
        return nullptr;
    }
    Array AndroidJNI_FromCharArray(Handle)
    {
        return nullptr;
    }
    Array AndroidJNI_FromShortArray(Handle)
    {
        return nullptr;
    }
    Array AndroidJNI_FromIntArray(Handle)
    {
        return nullptr;
    }
    Array AndroidJNI_FromLongArray(Handle)
    {
        return nullptr;
    }
    Array AndroidJNI_FromFloatArray(Handle)
    {
        return nullptr;
    }
    Array AndroidJNI_FromDoubleArray(Handle)
    {
        return nullptr;
    }
    // Zero agrees with the null handles the array stubs hand out, so a loop bounded by this length
    // never runs its body.
    int32_t AndroidJNI_GetArrayLength(Handle)
    {
        return 0;
    }
    // The requested length is not checked or remembered: after asking for 5 elements the length
    // query still answers 0.
    Handle AndroidJNI_NewObjectArray(int32_t, Handle, Handle)
    {
        return nullptr;
    }
    // The index is not range checked, so a negative or too large one gives null where JNI would
    // raise an out-of-bounds exception.
    Handle AndroidJNI_GetObjectArrayElement(Handle, int32_t)
    {
        return nullptr;
    }
    // The stored element is dropped, so reading the same index afterwards still gives null.
    void AndroidJNI_SetObjectArrayElement(Handle, int32_t, Handle) {}
} // namespace

// The stubs have internal linkage, and this function is where their addresses leave the file. The
// entries follow the order of the definitions above, which makes a stub without an entry easy to
// spot.
void RegisterAndroidJNIBindings()
{
    // The name is plain text that the compiler does not compare with the function beside it, so a
    // misspelled name still builds. A new stub needs both its definition and a line here.
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::AttachCurrentThread", &AndroidJNI_AttachCurrentThread);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FindClass", &AndroidJNI_FindClass);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromReflectedMethod", &AndroidJNI_FromReflectedMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ExceptionOccurred", &AndroidJNI_ExceptionOccurred);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ExceptionClear", &AndroidJNI_ExceptionClear);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::NewGlobalRef", &AndroidJNI_NewGlobalRef);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::DeleteGlobalRef", &AndroidJNI_DeleteGlobalRef);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::NewWeakGlobalRef", &AndroidJNI_NewWeakGlobalRef);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::DeleteWeakGlobalRef", &AndroidJNI_DeleteWeakGlobalRef);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::NewLocalRef", &AndroidJNI_NewLocalRef);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::DeleteLocalRef", &AndroidJNI_DeleteLocalRef);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::NewObject", &AndroidJNI_NewObject);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::GetObjectClass", &AndroidJNI_GetObjectClass);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::GetMethodID", &AndroidJNI_GetMethodID);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::GetStaticMethodID", &AndroidJNI_GetStaticMethodID);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::NewStringFromStr", &AndroidJNI_NewStringFromStr);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::GetStringChars", &AndroidJNI_GetStringChars);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStringMethod", &AndroidJNI_CallStringMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallObjectMethod", &AndroidJNI_CallObjectMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallIntMethod", &AndroidJNI_CallIntMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallBooleanMethod", &AndroidJNI_CallBooleanMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallShortMethod", &AndroidJNI_CallShortMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallSByteMethod", &AndroidJNI_CallSByteMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallCharMethod", &AndroidJNI_CallCharMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallFloatMethod", &AndroidJNI_CallFloatMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallDoubleMethod", &AndroidJNI_CallDoubleMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallLongMethod", &AndroidJNI_CallLongMethod);
    // Static and instance stubs of one result type share a signature, so swapping the two
    // addresses would compile without a warning; check the name against the function when editing.
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticStringMethod",
                                    &AndroidJNI_CallStaticStringMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticObjectMethod",
                                    &AndroidJNI_CallStaticObjectMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticIntMethod", &AndroidJNI_CallStaticIntMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticBooleanMethod",
                                    &AndroidJNI_CallStaticBooleanMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticShortMethod", &AndroidJNI_CallStaticShortMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticSByteMethod", &AndroidJNI_CallStaticSByteMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticCharMethod", &AndroidJNI_CallStaticCharMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticFloatMethod", &AndroidJNI_CallStaticFloatMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticDoubleMethod",
                                    &AndroidJNI_CallStaticDoubleMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticLongMethod", &AndroidJNI_CallStaticLongMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::CallStaticVoidMethod", &AndroidJNI_CallStaticVoidMethod);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToBooleanArray", &AndroidJNI_ToBooleanArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToByteArray", &AndroidJNI_ToByteArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToSByteArray", &AndroidJNI_ToSByteArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToCharArray", &AndroidJNI_ToCharArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToShortArray", &AndroidJNI_ToShortArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToIntArray", &AndroidJNI_ToIntArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToLongArray", &AndroidJNI_ToLongArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToFloatArray", &AndroidJNI_ToFloatArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToDoubleArray", &AndroidJNI_ToDoubleArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::ToObjectArray", &AndroidJNI_ToObjectArray);
    // ToIntArray and FromIntArray run in opposite directions, and their argument and result types
    // are swapped, so the pair must not be crossed.
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromBooleanArray", &AndroidJNI_FromBooleanArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromByteArray", &AndroidJNI_FromByteArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromSByteArray", &AndroidJNI_FromSByteArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromCharArray", &AndroidJNI_FromCharArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromShortArray", &AndroidJNI_FromShortArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromIntArray", &AndroidJNI_FromIntArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromLongArray", &AndroidJNI_FromLongArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromFloatArray", &AndroidJNI_FromFloatArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::FromDoubleArray", &AndroidJNI_FromDoubleArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::GetArrayLength", &AndroidJNI_GetArrayLength);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::NewObjectArray", &AndroidJNI_NewObjectArray);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::GetObjectArrayElement", &AndroidJNI_GetObjectArrayElement);
    Scripting::RegisterInternalCall("KolviEngine.AndroidJNI::SetObjectArrayElement", &AndroidJNI_SetObjectArrayElement);
}
