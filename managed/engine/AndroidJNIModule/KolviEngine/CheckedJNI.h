#pragma once
// KolviEngine.CheckedJNI: the JNI operations that can leave a Java exception pending, each
// followed (also when it throws) by RaisePendingJavaException, so that a Java exception
// surfaces as a JavaCallException at the call that caused it. The check itself calls the raw
// layer (AndroidJNI) directly, never itself, and deletes the three local references it made
// (throwable, its class and the stack-trace class) whatever happens.
//
// On this platform the raw layer's stubs never report a pending exception, so every checking
// operation returns exactly what its stub returned.
//
// Thread: any; a pending exception belongs to the calling thread.

#include "KolviEngine/AndroidJNI.h"
#include "xk/exception.h"

namespace KolviEngine
{
    // A Java exception as a managed one: its message is the Java exception's text, its stack
    // trace the Java stack trace followed by the managed one.
    class JavaCallException : public System::Exception
    {
        XK_CLASS(JavaCallException, System::Exception)
      public:
        Ref<System::String> javaTrace;

        void ctor(Ref<System::String> message, Ref<System::String> javaStackTrace);
        Ref<System::String> get_StackTrace();
    };

    class CheckedJNI : public System::Object
    {
        XK_CLASS(CheckedJNI, System::Object)
      public:
        // Raises JavaCallException when a Java exception is pending; clears it first.
        static void RaisePendingJavaException();
        // Skip zero; no exception check.
        static void DeleteLocalRef(void* obj);
        static void DeleteGlobalRef(void* obj);
        static void DeleteWeakGlobalRef(void* obj);

        static void* NewStringFromStr(Ref<System::String> chars);
        static Ref<System::String> GetStringChars(void* str);
        static void* GetObjectClass(void* obj);
        static void* GetStaticMethodID(void* clazz, Ref<System::String> name, Ref<System::String> sig);
        static void* GetMethodID(void* clazz, Ref<System::String> name, Ref<System::String> sig);
        static void* FromReflectedMethod(void* refMethod);
        static void* FindClass(Ref<System::String> name);
        static void* NewObject(void* clazz, void* methodID, JValues args);

        static void CallStaticVoidMethod(void* clazz, void* methodID, JValues args);
        static void* CallStaticObjectMethod(void* clazz, void* methodID, JValues args);
        static Ref<System::String> CallStaticStringMethod(void* clazz, void* methodID, JValues args);
        static char16_t CallStaticCharMethod(void* clazz, void* methodID, JValues args);
        static double CallStaticDoubleMethod(void* clazz, void* methodID, JValues args);
        static float CallStaticFloatMethod(void* clazz, void* methodID, JValues args);
        static int64_t CallStaticLongMethod(void* clazz, void* methodID, JValues args);
        static int16_t CallStaticShortMethod(void* clazz, void* methodID, JValues args);
        static int8_t CallStaticSByteMethod(void* clazz, void* methodID, JValues args);
        static bool CallStaticBooleanMethod(void* clazz, void* methodID, JValues args);
        static int32_t CallStaticIntMethod(void* clazz, void* methodID, JValues args);

        static void* CallObjectMethod(void* obj, void* methodID, JValues args);
        static Ref<System::String> CallStringMethod(void* obj, void* methodID, JValues args);
        static char16_t CallCharMethod(void* obj, void* methodID, JValues args);
        static double CallDoubleMethod(void* obj, void* methodID, JValues args);
        static float CallFloatMethod(void* obj, void* methodID, JValues args);
        static int64_t CallLongMethod(void* obj, void* methodID, JValues args);
        static int16_t CallShortMethod(void* obj, void* methodID, JValues args);
        static int8_t CallSByteMethod(void* obj, void* methodID, JValues args);
        static bool CallBooleanMethod(void* obj, void* methodID, JValues args);
        static int32_t CallIntMethod(void* obj, void* methodID, JValues args);

        static Ref<xk::Array<char16_t>> FromCharArray(void* array);
        static Ref<xk::Array<double>> FromDoubleArray(void* array);
        static Ref<xk::Array<float>> FromFloatArray(void* array);
        static Ref<xk::Array<int64_t>> FromLongArray(void* array);
        static Ref<xk::Array<int16_t>> FromShortArray(void* array);
        static Ref<xk::Array<uint8_t>> FromByteArray(void* array);
        static Ref<xk::Array<int8_t>> FromSByteArray(void* array);
        static Ref<xk::Array<bool>> FromBooleanArray(void* array);
        static Ref<xk::Array<int32_t>> FromIntArray(void* array);

        static void* ToObjectArray(Ref<xk::Array<void*>> array, void* arrayClass);
        static void* ToCharArray(Ref<xk::Array<char16_t>> array);
        static void* ToDoubleArray(Ref<xk::Array<double>> array);
        static void* ToFloatArray(Ref<xk::Array<float>> array);
        static void* ToLongArray(Ref<xk::Array<int64_t>> array);
        static void* ToShortArray(Ref<xk::Array<int16_t>> array);
        static void* ToByteArray(Ref<xk::Array<uint8_t>> array);
        static void* ToSByteArray(Ref<xk::Array<int8_t>> array);
        static void* ToBooleanArray(Ref<xk::Array<bool>> array);
        static void* ToIntArray(Ref<xk::Array<int32_t>> array);

        static void* GetObjectArrayElement(void* array, int32_t index);
        static int32_t GetArrayLength(void* array);
    };
} // namespace KolviEngine
