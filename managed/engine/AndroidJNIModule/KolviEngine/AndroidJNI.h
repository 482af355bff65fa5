#pragma once
// KolviEngine.AndroidJNI: the lowest layer of the Android bridge, one static method per JNI
// operation, each bound to its engine internal call. Handles (classes, objects, method ids,
// arrays) are raw pointers, zero meaning none; arguments go as arrays of jvalue. Nothing is
// validated or translated here: the exception-checking layer above does that.
//
// On this platform no Java virtual machine exists: every internal call is a stub answering
// zero, null, false, 0.0 or a new empty string (Runtime/Export/AndroidJNI).
//
// Thread: any (the stubs keep no state); the first call of each method resolves its internal
// call, without a lock (racing threads store the same pointer).

#include "xk/array.h"
#include "xk/string.h"

namespace KolviEngine
{
    using xk::Ref;

    // The JNI argument union: 8 bytes, one member per primitive kind and one for an object
    // reference; a narrower member takes the low-order bytes of its element.
    struct jvalue
    {
        XK_STRUCT(jvalue)
        union
        {
            bool z;
            int8_t b;
            char16_t c;
            int16_t s;
            int32_t i;
            int64_t j;
            float f;
            double d;
            void* l;
        };
        jvalue() : j(0) {}
    };
    static_assert(sizeof(jvalue) == 8, "jvalue arrays have an 8-byte stride");

    using JValues = Ref<xk::Array<jvalue>>;

    class AndroidJNI : public System::Object
    {
        XK_CLASS(AndroidJNI, System::Object)
      public:
        static int32_t AttachCurrentThread();
        static void* FindClass(Ref<System::String> name);
        static void* FromReflectedMethod(void* refMethod);
        static void* ExceptionOccurred();
        static void ExceptionClear();
        static void* NewGlobalRef(void* obj);
        static void DeleteGlobalRef(void* obj);
        static void* NewWeakGlobalRef(void* obj);
        static void DeleteWeakGlobalRef(void* obj);
        static void* NewLocalRef(void* obj);
        static void DeleteLocalRef(void* obj);
        static void* NewObject(void* clazz, void* methodID, JValues args);
        static void* GetObjectClass(void* obj);
        static void* GetMethodID(void* clazz, Ref<System::String> name, Ref<System::String> sig);
        static void* GetStaticMethodID(void* clazz, Ref<System::String> name, Ref<System::String> sig);
        // The public way to make a Java string: NewStringFromStr with the same text.
        static void* CreateJavaString(Ref<System::String> chars);
        static void* NewStringFromStr(Ref<System::String> chars);
        static Ref<System::String> GetStringChars(void* str);

        static Ref<System::String> CallStringMethod(void* obj, void* methodID, JValues args);
        static void* CallObjectMethod(void* obj, void* methodID, JValues args);
        static int32_t CallIntMethod(void* obj, void* methodID, JValues args);
        static bool CallBooleanMethod(void* obj, void* methodID, JValues args);
        static int16_t CallShortMethod(void* obj, void* methodID, JValues args);
        static int8_t CallSByteMethod(void* obj, void* methodID, JValues args);
        static char16_t CallCharMethod(void* obj, void* methodID, JValues args);
        static float CallFloatMethod(void* obj, void* methodID, JValues args);
        static double CallDoubleMethod(void* obj, void* methodID, JValues args);
        static int64_t CallLongMethod(void* obj, void* methodID, JValues args);

        static Ref<System::String> CallStaticStringMethod(void* clazz, void* methodID, JValues args);
        static void* CallStaticObjectMethod(void* clazz, void* methodID, JValues args);
        static int32_t CallStaticIntMethod(void* clazz, void* methodID, JValues args);
        static bool CallStaticBooleanMethod(void* clazz, void* methodID, JValues args);
        static int16_t CallStaticShortMethod(void* clazz, void* methodID, JValues args);
        static int8_t CallStaticSByteMethod(void* clazz, void* methodID, JValues args);
        static char16_t CallStaticCharMethod(void* clazz, void* methodID, JValues args);
        static float CallStaticFloatMethod(void* clazz, void* methodID, JValues args);
        static double CallStaticDoubleMethod(void* clazz, void* methodID, JValues args);
        static int64_t CallStaticLongMethod(void* clazz, void* methodID, JValues args);
        static void CallStaticVoidMethod(void* clazz, void* methodID, JValues args);

        static void* ToBooleanArray(Ref<xk::Array<bool>> array);
        // Obsolete: JNI bytes are signed (ToSByteArray).
        static void* ToByteArray(Ref<xk::Array<uint8_t>> array);
        static void* ToSByteArray(Ref<xk::Array<int8_t>> array);
        static void* ToCharArray(Ref<xk::Array<char16_t>> array);
        static void* ToShortArray(Ref<xk::Array<int16_t>> array);
        static void* ToIntArray(Ref<xk::Array<int32_t>> array);
        static void* ToLongArray(Ref<xk::Array<int64_t>> array);
        static void* ToFloatArray(Ref<xk::Array<float>> array);
        static void* ToDoubleArray(Ref<xk::Array<double>> array);
        static void* ToObjectArray(Ref<xk::Array<void*>> array, void* arrayClass);

        static Ref<xk::Array<bool>> FromBooleanArray(void* array);
        // Obsolete: JNI bytes are signed (FromSByteArray).
        static Ref<xk::Array<uint8_t>> FromByteArray(void* array);
        static Ref<xk::Array<int8_t>> FromSByteArray(void* array);
        static Ref<xk::Array<char16_t>> FromCharArray(void* array);
        static Ref<xk::Array<int16_t>> FromShortArray(void* array);
        static Ref<xk::Array<int32_t>> FromIntArray(void* array);
        static Ref<xk::Array<int64_t>> FromLongArray(void* array);
        static Ref<xk::Array<float>> FromFloatArray(void* array);
        static Ref<xk::Array<double>> FromDoubleArray(void* array);

        static int32_t GetArrayLength(void* array);
        static void* NewObjectArray(int32_t size, void* clazz, void* obj);
        static void* GetObjectArrayElement(void* array, int32_t index);
        static void SetObjectArrayElement(void* array, int32_t index, void* obj);
    };
} // namespace KolviEngine
