// The Android bridge's lowest layer over its real registrations: this platform has no Android
// runtime, so every call answers its neutral value through the managed class's own members.
#include "KolviEngine/AndroidJNI.h"
#include "KolviEngine/AndroidJNIHelper.h"
#include "KolviEngine/CheckedJNI.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "xk/attributes.h"
#include "xk/embed/xenkap.h"
#include "xk/utf8.h"

#include <algorithm>
#include <set>
#include <string>

namespace androidjni_bindings_tests
{
    using namespace KolviEngine;
    using xk::Ref;

    // Drives the managed AndroidJNI class, and the wrappers built on it, through their own members
    // and checks that calls without a Java side come back as zero, null or empty text. The fixture
    // adds the AndroidJNI registrations once for the whole suite, on top of the runtime that
    // ScriptingTest brings up. The tests then climb the layers: the raw calls, the memory layout
    // of their argument union, the object, class and proxy wrappers, and last the method order and
    // attributes that scripts see by reflection.
    class AndroidJNIBindingsTest : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            // This static function hides the base's one of the same name, so the base set-up runs
            // only because it is called here. It comes first because the bindings are registered
            // with the runtime it starts.
            ScriptingTest::SetUpTestSuite();
            RegisterAndroidJNIBindings();
        }
    };

    TEST_F(AndroidJNIBindingsTest, EveryCallAnswersItsNeutralValue)
    {
        // The handle points at nothing. A call that read through it would crash the test instead
        // of answering.
        void* const handle = reinterpret_cast<void*>(uintptr_t(0x1234));
        JValues args = xk::Array<jvalue>::New(2);
        EXPECT_EQ(AndroidJNI::AttachCurrentThread(), 0);
        EXPECT_EQ(AndroidJNI::FindClass(xk::NewStringUtf8("java/lang/String")), nullptr);
        // A null name gives the same answer as a real one, without a throw.
        EXPECT_EQ(AndroidJNI::FindClass(nullptr), nullptr);
        EXPECT_EQ(AndroidJNI::ExceptionOccurred(), nullptr);
        // There is no result to compare; reaching the next line is the check.
        AndroidJNI::ExceptionClear();
        EXPECT_EQ(AndroidJNI::NewGlobalRef(handle), nullptr);
        EXPECT_EQ(AndroidJNI::NewObject(handle, handle, args), nullptr);
        EXPECT_EQ(AndroidJNI::GetMethodID(handle, xk::NewStringUtf8("length"), xk::NewStringUtf8("()I")), nullptr);
        EXPECT_EQ(AndroidJNI::CreateJavaString(xk::NewStringUtf8("text")), nullptr);
        // Strings are empty, never null, and new each time.
        Ref<System::String> chars = AndroidJNI::GetStringChars(handle);
        // ASSERT rather than EXPECT, because the next line dereferences the string.
        ASSERT_TRUE(chars);
        EXPECT_EQ(chars->get_Length(), 0);
        Ref<System::String> called = AndroidJNI::CallStringMethod(handle, handle, args);
        ASSERT_TRUE(called);
        EXPECT_EQ(called->get_Length(), 0);
        // Compares object addresses, not text. Both references are still held here, so the second
        // string cannot have reused the first one's memory.
        EXPECT_NE(called.raw(), chars.raw());
        // A null argument array is accepted as well as a filled one.
        ASSERT_TRUE(AndroidJNI::CallStaticStringMethod(handle, handle, nullptr));
        EXPECT_EQ(AndroidJNI::CallIntMethod(handle, handle, args), 0);
        EXPECT_FALSE(AndroidJNI::CallBooleanMethod(handle, handle, args));
        EXPECT_EQ(AndroidJNI::CallCharMethod(handle, handle, args), u'\0');
        EXPECT_EQ(AndroidJNI::CallLongMethod(handle, handle, args), 0);
        EXPECT_EQ(AndroidJNI::CallDoubleMethod(handle, handle, args), 0.0);
        EXPECT_EQ(AndroidJNI::CallStaticFloatMethod(handle, handle, args), 0.0f);
        AndroidJNI::CallStaticVoidMethod(handle, handle, nullptr);
        // Arrays: a zero handle out, a null array back, loops over lengths run zero times.
        EXPECT_EQ(AndroidJNI::ToIntArray(xk::Array<int32_t>::New(3)), nullptr);
        EXPECT_EQ(AndroidJNI::ToObjectArray(xk::Array<void*>::New(1), handle), nullptr);
        // A false Ref means no array object at all; an array of length zero would be true and fail
        // here.
        EXPECT_FALSE(AndroidJNI::FromIntArray(handle));
        EXPECT_FALSE(AndroidJNI::FromSByteArray(handle));
        EXPECT_EQ(AndroidJNI::GetArrayLength(handle), 0);
        EXPECT_EQ(AndroidJNI::NewObjectArray(4, handle, nullptr), nullptr);
        EXPECT_EQ(AndroidJNI::GetObjectArrayElement(handle, 0), nullptr);
        AndroidJNI::SetObjectArrayElement(handle, 0, handle);
    }

    // A jvalue is the 8-byte JNI union: narrower members take the low bytes of their element and
    // leave the rest as it was.
    TEST_F(AndroidJNIBindingsTest, AJvalueIsTheEightByteUnion)
    {
        // Both elements belong to one managed array, so the test covers the element stride as well
        // as the union itself.
        JValues values = xk::Array<jvalue>::New(2);
        // Elements of a new array start out zeroed, so an argument that nobody fills in reads as
        // 0.
        EXPECT_EQ(values->at_unchecked(0).j, 0);
        // Sets all 64 bits first, so that bytes left alone by the narrower write below show up as
        // FF.
        values->at_unchecked(0).j = -1;
        values->at_unchecked(0).i = 5;
        // The int member replaces the low four bytes with 00000005 and the upper four keep
        // FFFFFFFF from the -1. Code that reuses an element therefore has to read it through the
        // member it last wrote.
        EXPECT_EQ(uint64_t(values->at_unchecked(0).j), 0xFFFFFFFF00000005ull);
        values->at_unchecked(1).d = 1.5;
        EXPECT_EQ(values->at_unchecked(1).d, 1.5);
        // The distance between neighbours is measured in bytes, so padding added to the union
        // would show here.
        EXPECT_EQ(reinterpret_cast<const char*>(&values->at_unchecked(1)) -
                      reinterpret_cast<const char*>(&values->at_unchecked(0)),
                  8);
    }
    // The bridge above the raw layer runs to its end on the stubs: every call of the chain
    // answers its neutral value and no Java exception is ever raised.
    TEST_F(AndroidJNIBindingsTest, TheBridgeRunsToCompletionOnTheStubs)
    {
        // Makes a new argument array of length zero for each call, so no call shares an array with
        // another.
        auto none = [] { return xk::Array<Ref<System::Object>>::New(0); };
        Ref<System::String> name = xk::NewStringUtf8("com.kolvi.Widget");
        // The wrapper takes null in place of constructor arguments, and construction has to finish
        // even though no Java object results.
        Ref<JavaObjectWrapper> widget = xk::New<JavaObjectWrapper>(name, nullptr);
        EXPECT_EQ(widget->GetObjectPointer(), nullptr);
        EXPECT_EQ(widget->GetClassPointer(), nullptr);
        Ref<JavaClassWrapper> gadget = xk::New<JavaClassWrapper>(name);
        EXPECT_EQ(gadget->GetClassPointer(), nullptr);
        Ref<System::String> size = xk::NewStringUtf8("size");
        // The template argument is the Java return type, so each instantiation below takes its own
        // path through the bridge and needs its own line.
        EXPECT_EQ(widget->CallJava<int32_t>(size, none()), 0);
        EXPECT_FALSE(widget->CallJava<bool>(size, none()));
        EXPECT_EQ(widget->CallJava<int16_t>(size, none()), 0);
        EXPECT_EQ(widget->CallJava<int8_t>(size, none()), 0);
        EXPECT_EQ(widget->CallJava<char16_t>(size, none()), u'\0');
        EXPECT_EQ(widget->CallJava<int64_t>(size, none()), 0);
        EXPECT_EQ(widget->CallJava<float>(size, none()), 0.0f);
        EXPECT_EQ(widget->CallJava<double>(size, none()), 0.0);
        Ref<System::String> text = widget->CallJava<Ref<System::String>>(size, none());
        // Text comes back as an empty string object, whereas the wrapper and array results below
        // come back null.
        ASSERT_TRUE(text);
        EXPECT_EQ(text->get_Length(), 0);
        EXPECT_FALSE(widget->CallJava<Ref<JavaObjectWrapper>>(size, none()));
        EXPECT_FALSE(widget->CallJava<Ref<xk::Array<int32_t>>>(size, none()));
        EXPECT_EQ(gadget->CallJavaStatic<int32_t>(size, none()), 0);
        EXPECT_FALSE(gadget->CallJavaStatic<Ref<JavaObjectWrapper>>(size, none()));
        // An unsigned result resolves and converts but calls nothing.
        EXPECT_EQ(widget->CallJava<uint32_t>(size, none()), 0u);
        // Arrays both ways.
        EXPECT_FALSE(AndroidJNIHelper::FromJavaArray<Ref<xk::Array<int32_t>>>(nullptr));
        Ref<xk::Array<Ref<System::String>>> strings =
            AndroidJNIHelper::FromJavaArray<Ref<xk::Array<Ref<System::String>>>>(nullptr);
        // A null Java array turns into an empty string array but into a null int array, as the
        // line before this pair shows. Callers can loop over the first without a null check, not
        // over the second.
        ASSERT_TRUE(strings);
        EXPECT_EQ(strings->get_Length(), 0);
        // Signed and unsigned elements are both tried, since the element type is what the
        // conversion is chosen by.
        EXPECT_EQ(_AndroidJNIHelper::ToJavaArray(xk::Array<int32_t>::New(3)), nullptr);
        EXPECT_EQ(_AndroidJNIHelper::ToJavaArray(xk::Array<uint32_t>::New(3)), nullptr);
        // Resolution, proxies and helper classes.
        EXPECT_EQ(AndroidJNIHelper::ResolveConstructorID(nullptr, xk::NewStringUtf8("()V")), nullptr);
        EXPECT_EQ(AndroidJNIHelper::ResolveMethodID<int32_t>(nullptr, size, none(), true), nullptr);
        Ref<JavaInterfaceProxy> proxy = xk::New<JavaInterfaceProxy>(xk::NewStringUtf8("java.lang.Runnable"));
        EXPECT_EQ(proxy->GetProxyPointer(), nullptr);
        EXPECT_EQ(proxy->GetProxyPointer(), nullptr) << "a new try each time";
        // The failed attempts leave the cached reference null, which is why the second call above
        // tries again instead of returning a stored result.
        EXPECT_EQ(proxy->proxyRef, nullptr);
        EXPECT_EQ(AndroidJNIHelper::MakeJavaRunnable(xk::New<JavaRunnableCallback>()), nullptr);
        // What needs a Java object to answer fails as a missing one would.
        EXPECT_THROW(_AndroidJNIHelper::UnboxFromJava(widget), xk::Thrown<System::NullReferenceException>);
        EXPECT_THROW(_AndroidJNIHelper::SignatureOf(proxy), xk::Thrown<System::Exception>);
        // With no exception pending this returns normally; a throw would fail the test.
        CheckedJNI::RaisePendingJavaException();
        // Disposing has to cope with wrappers whose object and class pointers are both null.
        widget->Dispose();
        gadget->Dispose();
        // An exception caught and logged inside the bridge would still leave a neutral result, so
        // the checks above could pass. The log count is what reveals it.
        EXPECT_EQ(CountExceptionLogs(), 0);
    }
    // Scripts see the members in the class's own order, and the unsigned byte pair warns them
    // towards the signed one (JNI bytes are signed) while still working.
    TEST_F(AndroidJNIBindingsTest, MembersInTheirOrderAndTheObsoleteBytePair)
    {
        xk::ClassInfo* klass = xk::ClassOf<AndroidJNI>();
        std::vector<std::string> names;
        // The iterator starts null and carries the position between calls; a null method ends the
        // loop.
        void* iter = nullptr;
        while (xk::MethodInfo* m = xk_class_iterate_methods(klass, &iter))
            names.push_back(xk_method_get_name(m));
        // Gives the index of the first method with that name, or the size of the list when there
        // is none. A missing name therefore breaks the sequence check below instead of passing
        // unnoticed.
        auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
        const char* const order[] = {"GetMethodID", "GetStaticMethodID", "CreateJavaString", "NewStringFromStr",
                                     "GetStringChars"};
        // Starts at 1 because each name is compared with the one before it: five names make four
        // comparisons.
        for (size_t i = 1; i < std::size(order); ++i)
            EXPECT_EQ(at(order[i]), at(order[i - 1]) + 1) << order[i] << " follows " << order[i - 1];
        EXPECT_EQ(names.back(), "SetObjectArrayElement");

        struct Case
        {
            const char* method;
            const char* message; // null: not obsolete
        };
        // The signed pair is listed too, so the test also fails if the attribute spreads to the
        // replacements.
        const Case cases[] = {
            {"ToByteArray", "AndroidJNI.ToByteArray is obsolete. Use AndroidJNI.ToSByteArray method instead"},
            {"FromByteArray", "AndroidJNI.FromByteArray is obsolete. Use AndroidJNI.FromSByteArray method instead"},
            {"ToSByteArray", nullptr},
            {"FromSByteArray", nullptr},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.method);
            xk::MethodInfo* method = xk_class_find_method(klass, c.method, -1, 0, nullptr);
            ASSERT_NE(method, nullptr);
            xk::AttrInfo* attributes = xk_custom_attrs_from_method(method);
            void* found =
                attributes ? xk_custom_attrs_get_attr(attributes, xk::ClassOf<System::ObsoleteAttribute>()) : nullptr;
            // Released before the checks, so neither the continue nor a failed ASSERT below can
            // skip it.
            if (attributes)
                xk_custom_attrs_free(attributes);
            if (c.message == nullptr)
            {
                EXPECT_EQ(found, nullptr);
                continue;
            }
            ASSERT_NE(found, nullptr);
            Ref<System::ObsoleteAttribute> obsolete = Ref<System::ObsoleteAttribute>::FromRaw(found);
            // The managed message is converted to UTF-8 so that it can be compared with the
            // literal in the table.
            EXPECT_EQ(xk::Utf8Of(obsolete->_message), c.message);
        }
        // Both still work.
        EXPECT_EQ(AndroidJNI::ToByteArray(xk::Array<uint8_t>::New(2)), nullptr);
        // The array read back is null here too, as it is for the signed variant.
        EXPECT_FALSE(AndroidJNI::FromByteArray(nullptr));
    }
} // namespace androidjni_bindings_tests
