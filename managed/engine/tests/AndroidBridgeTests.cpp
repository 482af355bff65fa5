// The Android bridge over a fake Java environment put into the internal-call registry (this
// binary registers no other native side for the raw layer): a few classes and objects,
// strings by handle, a pending-exception switch and counters of the local and global
// references alive. It shows the exception check turning a pending Java exception into a
// JavaCallException and releasing what it made, the signatures and argument conversions, the
// wrappers' references, typed calls and proxies reporting back to Java.
#include "KolviEngine/AndroidJNIHelper.h"
#include "KolviEngine/CheckedJNI.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/ILogHandler.h"
#include "xk/corlib.h"
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/format.h"
#include "xk/icall.h"
#include "xk/invocation.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <deque>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace android_bridge_tests
{
    using namespace KolviEngine;
    using xk::Ref;

    // Gives null a visible text, so that logging or comparing a missing string does not fail by
    // itself.
    std::string Utf8(Ref<System::String> text)
    {
        return text ? xk::Utf8Of(text) : "(null)";
    }
    Ref<System::String> S(const char* text)
    {
        return xk::NewStringUtf8(text);
    }

    // The fake Java machine. Handles are small numbers: classes from 0x100, method ids from
    // 0x10000, other objects (strings, arrays, instances, the throwable) from 0x100000.
    struct FakeJava
    {
        // Stands for the exception state of a Java thread: a failing fake call sets it, and only
        // ExceptionClear or a Reset takes it away. While it is set, FindClass and the method
        // lookups answer null.
        bool pending = false;
        // A balance, not a set of handles: every new local adds one and every deletion subtracts
        // one, whichever handle is given. Zero means that as many were deleted as made.
        int locals = 0;
        int globals = 0;
        int weaks = 0;
        std::map<std::string, uintptr_t> classes;
        // Name and signature joined, such as "size()I". The position in the list is the method id
        // less 0x10000, so entries must not be removed or reordered.
        std::vector<std::string> methods;
        std::map<uintptr_t, std::string> strings;
        // From an instance's handle to the class handle given to NewObject. That handle may carry
        // a global-reference bit, which FakeGetObjectClass strips when it reads the entry.
        std::map<uintptr_t, uintptr_t> classOf;
        // Only ever grows within one state, so two different objects cannot share a handle, and
        // equal handles prove the same object.
        uintptr_t nextObject = 0x100000;
        std::vector<std::string> calls;
        struct Report
        {
            uintptr_t proxy;
            bool methodNotFound;
        };
        std::vector<Report> reports;
        // The handle that ExceptionOccurred gave last. The fake toString and getStackTraceString
        // answer with the exception's texts only when they are asked about this one.
        uintptr_t throwable = 0;

        // A new state; the method ids handed out stay valid (the bridge keeps some for good).
        void Reset()
        {
            // Moved out first, because the assignment below replaces every member. An id of
            // 0x10002 kept by the bridge must still name the third entry afterwards.
            std::vector<std::string> kept = std::move(methods);
            *this = FakeJava();
            methods = std::move(kept);
        }
        void* NewLocal()
        {
            ++locals;
            return reinterpret_cast<void*>(nextObject++);
        }
        std::string MethodName(void* id)
        {
            // The subtraction is unsigned, so a null id or one below 0x10000 wraps to a huge index
            // and falls to "?" instead of reading outside the list.
            const uintptr_t i = reinterpret_cast<uintptr_t>(id) - 0x10000;
            return i < methods.size() ? methods[i] : "?";
        }
    };
    FakeJava g_Java;

    // Classes the fake knows; any other name is a ClassNotFoundException.
    const char* const kKnownClasses[] = {
        "java/lang/Throwable",
        "android/util/Log",
        "java/lang/String",
        "java/lang/Object",
        "com/kolvi/Widget",
        "com/kolvi/Gadget",
        "java/lang/Runnable",
        "com/kolvi/bridge/ReflectionHelper",
        "com/kolvi/bridge/ProxyInvocationHandler",
        "java/lang/Byte",
    };

    void* FakeFindClass(Ref<System::String> name)
    {
        const std::string n = Utf8(name);
        g_Java.calls.push_back("FindClass " + n);
        // Logged but not served: with an exception pending the lookup fails whatever the name is,
        // which is how a test makes a call fail beforehand.
        if (g_Java.pending)
            return nullptr;
        // The position in the table is the handle: java/lang/Object is 0x103, com/kolvi/Widget
        // 0x104. Other code here writes these two numbers out, so new names belong at the end of
        // the table.
        for (size_t i = 0; i < std::size(kKnownClasses); ++i)
            if (n == kKnownClasses[i])
            {
                // Finding the same class twice gives the same handle but counts two local
                // references, and each needs its own deletion.
                ++g_Java.locals;
                return reinterpret_cast<void*>(0x100 + i);
            }
        // An unknown name fails as in Java: null comes back and an exception waits to be picked
        // up.
        g_Java.pending = true;
        return nullptr;
    }
    void* FakeExceptionOccurred()
    {
        if (!g_Java.pending)
            return nullptr;
        // Each ask makes a new local reference that the caller must delete. The exception stays
        // pending until it is cleared separately.
        void* t = g_Java.NewLocal();
        g_Java.throwable = reinterpret_cast<uintptr_t>(t);
        return t;
    }
    void FakeExceptionClear()
    {
        g_Java.pending = false;
    }
    // Serves both the instance and the static lookup. Every name is found, and each lookup appends
    // an entry, so asking twice for one method gives two ids.
    void* FakeMethodId(void*, Ref<System::String> name, Ref<System::String> sig)
    {
        if (g_Java.pending)
            return nullptr;
        g_Java.methods.push_back(Utf8(name) + Utf8(sig));
        // The entry is already appended, hence the minus one: the first method gets 0x10000.
        return reinterpret_cast<void*>(0x10000 + g_Java.methods.size() - 1);
    }
    Ref<System::String> FakeCallString(void* obj, void* id, Ref<xk::Array<jvalue>>)
    {
        const std::string m = g_Java.MethodName(id);
        // The stored text has the signature after the name, so the test is for a prefix: rfind
        // with position 0 matches only at the start.
        if (reinterpret_cast<uintptr_t>(obj) == g_Java.throwable && m.rfind("toString", 0) == 0)
            return S("java.lang.IllegalStateException: the widget is gone");
        // A class object names its class the Java way, with dots.
        if (m.rfind("getName", 0) == 0)
            return S("com.kolvi.Widget");
        // For other methods the object is taken as a Java string and answers its own text, or an
        // empty one if the handle is unknown.
        auto it = g_Java.strings.find(reinterpret_cast<uintptr_t>(obj));
        return S(it != g_Java.strings.end() ? it->second.c_str() : "");
    }
    Ref<System::String> FakeCallStaticString(void*, void* id, Ref<xk::Array<jvalue>> args)
    {
        // The trace is given only for exactly one argument that is the current throwable, so a
        // bridge passing something else would get an empty trace and fail the test.
        if (g_Java.MethodName(id).rfind("getStackTraceString", 0) == 0 && args && args->get_Length() == 1 &&
            reinterpret_cast<uintptr_t>((*args)[0].l) == g_Java.throwable)
            return S("java.lang.IllegalStateException\n\tat com.kolvi.Widget.poke(Widget.java:7)\n");
        return S("");
    }
    void FakeDeleteLocal(void*)
    {
        --g_Java.locals;
    }
    void* FakeNewGlobal(void* p)
    {
        ++g_Java.globals;
        // A global reference is the same handle with bit 40 set: 0x104 becomes 0x10000000104. The
        // low bits still tell which object it is. This needs a 64-bit uintptr_t.
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) | (uintptr_t(1) << 40));
    }
    void FakeDeleteGlobal(void*)
    {
        --g_Java.globals;
    }
    void* FakeNewWeak(void* p)
    {
        ++g_Java.weaks;
        // Bit 41 marks a weak reference, so that it differs from both the local and the global
        // handle of the same object.
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) | (uintptr_t(1) << 41));
    }
    void FakeDeleteWeak(void*)
    {
        --g_Java.weaks;
    }
    void* FakeNewLocalRef(void* p)
    {
        // Null gives null and counts nothing, so a caller has no local to delete for it.
        if (!p)
            return nullptr;
        ++g_Java.locals;
        // Clears both marker bits, so a local made from a global or weak reference equals the
        // original handle. The proxy test relies on this when it compares two pointers.
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(3) << 40));
    }
    void* FakeNewObject(void* clazz, void* id, Ref<xk::Array<jvalue>> args)
    {
        // Logged before the outcome is decided, so a constructor that fails is in the log too.
        g_Java.calls.push_back("NewObject " + g_Java.MethodName(id));
        // A constructor given the text "fail" throws in Java.
        if (args && args->get_Length() == 1 && g_Java.strings[reinterpret_cast<uintptr_t>((*args)[0].l)] == "fail")
        {
            // No local is counted for the failed construction, because no object came into being.
            g_Java.pending = true;
            return nullptr;
        }
        void* o = g_Java.NewLocal();
        g_Java.classOf[reinterpret_cast<uintptr_t>(o)] = reinterpret_cast<uintptr_t>(clazz);
        return o;
    }
    void* FakeGetObjectClass(void* obj)
    {
        // The class handle is not new, but the reference to it is, and the caller has to delete
        // it.
        ++g_Java.locals;
        const uintptr_t plain = reinterpret_cast<uintptr_t>(obj) & ~(uintptr_t(3) << 40);
        auto it = g_Java.classOf.find(plain);
        // The stored class may itself be a global reference, so its marker bits go as well. An
        // object with no recorded class counts as java/lang/Object, 0x103.
        return reinterpret_cast<void*>(it != g_Java.classOf.end() ? it->second & ~(uintptr_t(3) << 40) : 0x103);
    }
    void* FakeNewString(Ref<System::String> text)
    {
        void* s = g_Java.NewLocal();
        // The text is kept under the handle, where GetStringChars, the string calls and the "fail"
        // check of NewObject find it.
        g_Java.strings[reinterpret_cast<uintptr_t>(s)] = Utf8(text);
        return s;
    }
    Ref<System::String> FakeGetStringChars(void* s)
    {
        auto it = g_Java.strings.find(reinterpret_cast<uintptr_t>(s));
        return S(it != g_Java.strings.end() ? it->second.c_str() : "");
    }
    void* FakeCallStaticObject(void*, void* id, Ref<xk::Array<jvalue>>)
    {
        const std::string m = g_Java.MethodName(id);
        g_Java.calls.push_back("CallStaticObjectMethod " + m);
        // The reflection helper throws in Java (no such method): resolution falls back to the
        // direct lookup.
        if (m.rfind("getConstructorID", 0) == 0 || m.rfind("getMethodID", 0) == 0)
        {
            // The exception is left pending along with the null, so the bridge has to clear it
            // before the direct lookup can succeed: FakeMethodId refuses while it is set.
            g_Java.pending = true;
            return nullptr;
        }
        // Any other static call, such as newProxyInstance, yields a new object with a handle of
        // its own.
        return g_Java.NewLocal();
    }
    void FakeCallStaticVoid(void*, void* id, Ref<xk::Array<jvalue>> args)
    {
        // The first argument is the proxy object and the third the method-not-found flag; the
        // second is not recorded.
        if (g_Java.MethodName(id).rfind("setNativeExceptionOnProxy", 0) == 0)
            g_Java.reports.push_back({reinterpret_cast<uintptr_t>((*args)[0].l), (*args)[2].z});
    }
    void* FakeFromReflected(void*)
    {
        return nullptr;
    }
    int32_t FakeCallInt(void*, void* id, Ref<xk::Array<jvalue>> args)
    {
        // The answer depends on the argument, which shows that it arrived: no argument gives 42,
        // an argument of 8 gives 50. Any other method gives 0.
        return g_Java.MethodName(id).rfind("size", 0) == 0 ? 42 + (args->get_Length() ? (*args)[0].i : 0) : 0;
    }
    // Java's class object of any instance; other object results are null.
    void* FakeCallObject(void*, void* id, Ref<xk::Array<jvalue>>)
    {
        // The class object made here is not tied to an instance; FakeCallString answers getName
        // with "com.kolvi.Widget" for any object.
        return g_Java.MethodName(id).rfind("getClass", 0) == 0 ? g_Java.NewLocal() : nullptr;
    }
    int32_t FakeCallBool(void*, void*, Ref<xk::Array<jvalue>>)
    {
        return 1;
    }
    void* FakeToObjectArray(Ref<xk::Array<void*>>, void* elementClass)
    {
        // Written in decimal, which is how ArraysOfWrappersTakeTheirCommonClass reads it back.
        g_Java.calls.push_back("ToObjectArray " + std::to_string(reinterpret_cast<uintptr_t>(elementClass)));
        return g_Java.NewLocal();
    }
    void* FakeToIntArray(Ref<xk::Array<int32_t>>)
    {
        return g_Java.NewLocal();
    }
    int32_t FakeArrayLength(void*)
    {
        return 0;
    }

    // The cast drops the function's type, so the compiler does not compare a fake's parameters
    // with what the bridge calls. They must be kept in step by hand.
    template <class F> void Fake(const char* method, F* function)
    {
        // The runtime keeps the name's pointer: the names stay where a deque put them (it
        // never moves what it holds) until the process ends.
        static std::deque<std::string> s_Names;
        s_Names.push_back(std::string("KolviEngine.AndroidJNI::") + method);
        xk::AddInternalCall(s_Names.back().c_str(), reinterpret_cast<const void*>(function));
    }

    class LogRecorder : public System::Object, public ILogHandler
    {
        XK_CLASS(LogRecorder, System::Object)
      public:
        void LogFormatted(LogType, Ref<KolviEngine::Object>, Ref<System::String> format,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
            // Keeps the format string only; the arguments are not filled in, so tests count lines
            // rather than match a full message.
            lines().push_back(Utf8(format));
        }
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override {}
        static std::vector<std::string>& lines()
        {
            // Shared by all recorders, so a test can read the lines without holding the instance
            // that was installed; SetUp empties it.
            static std::vector<std::string> s_Lines;
            return s_Lines;
        }
    };

    // A Java interface implemented in managed code: one method answers, one throws.
    class Listener : public JavaInterfaceProxy
    {
        XK_CLASS(Listener, JavaInterfaceProxy)
      public:
        // Has no initialiser: the count depends on a new managed object's fields starting at zero.
        int32_t heard;
        // Names the Java interface that the proxy stands for. The class must be one the fake
        // knows, or its lookup would raise.
        void ctor() { JavaInterfaceProxy::ctor(S("com.kolvi.Widget")); }
        void onPoke() { ++heard; }
        // Throws from inside a served call, to show that the exception is turned into a report and
        // does not travel on into the Java side.
        void onBreak() { xk::ThrowInvalidOperation("the listener broke"); }
    };

    // Installs the fake functions once for the suite and gives each test a fresh Java state, a
    // recording logger and counters at zero.
    class AndroidBridge : public ::testing::Test
    {
      protected:
        static void SetUpTestSuite()
        {
            Fake("FindClass", &FakeFindClass);
            Fake("ExceptionOccurred", &FakeExceptionOccurred);
            Fake("ExceptionClear", &FakeExceptionClear);
            Fake("GetMethodID", &FakeMethodId);
            // Shares its function with the instance lookup, so static and instance methods draw
            // their ids from one list.
            Fake("GetStaticMethodID", &FakeMethodId);
            Fake("CallStringMethod", &FakeCallString);
            Fake("CallStaticStringMethod", &FakeCallStaticString);
            Fake("DeleteLocalRef", &FakeDeleteLocal);
            Fake("NewGlobalRef", &FakeNewGlobal);
            Fake("DeleteGlobalRef", &FakeDeleteGlobal);
            Fake("NewWeakGlobalRef", &FakeNewWeak);
            Fake("DeleteWeakGlobalRef", &FakeDeleteWeak);
            Fake("NewLocalRef", &FakeNewLocalRef);
            Fake("NewObject", &FakeNewObject);
            Fake("GetObjectClass", &FakeGetObjectClass);
            Fake("NewStringFromStr", &FakeNewString);
            Fake("GetStringChars", &FakeGetStringChars);
            Fake("CallStaticObjectMethod", &FakeCallStaticObject);
            Fake("CallStaticVoidMethod", &FakeCallStaticVoid);
            Fake("FromReflectedMethod", &FakeFromReflected);
            Fake("CallIntMethod", &FakeCallInt);
            Fake("CallObjectMethod", &FakeCallObject);
            Fake("CallBooleanMethod", &FakeCallBool);
            Fake("ToObjectArray", &FakeToObjectArray);
            Fake("ToIntArray", &FakeToIntArray);
            Fake("GetArrayLength", &FakeArrayLength);
        }
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            Debug::s_Logger = nullptr;
            // The handler goes on the logger fetched after the reset, and TearDown drops that
            // logger again, so no recorder stays behind for other tests.
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
                ->set_handler(Ref<ILogHandler>(xk::New<LogRecorder>().get()));
            // Comes before the warm-up call: the ids the bridge keeps from it must be in a state
            // that lives on, and Reset preserves the method list from then on.
            g_Java.Reset();
            // The reflection helper's table is made once per process; make it now so that
            // every test counts from the same references.
            AndroidJNIHelper::ResolveMethodID(reinterpret_cast<void*>(0x104), S("warm"), S("()V"), false);
            // Zeroed after the warm-up, because on the first test it leaves references that are
            // kept for the process. Without this the first test would start from other numbers
            // than the rest.
            g_Java.locals = 0;
            g_Java.globals = 0;
            g_Java.calls.clear();
            LogRecorder::lines().clear();
        }
        void TearDown() override { Debug::s_Logger = nullptr; }
    };

    TEST_F(AndroidBridge, APendingJavaExceptionBecomesAJavaCallExceptionAndItsReferencesGo)
    {
        // Raised by hand, so the exception is already there when the lookup runs and the class
        // name plays no part.
        g_Java.pending = true;
        try
        {
            CheckedJNI::FindClass(S("com.kolvi.Anything"));
            FAIL() << "no exception";
        }
        catch (const xk::Thrown<JavaCallException>& e)
        {
            EXPECT_EQ(Utf8(e.get()->get_Message()), "java.lang.IllegalStateException: the widget is gone");
            const std::string trace = Utf8(e.get()->get_StackTrace());
            // Only the start is compared: the Java trace comes first, and more text may follow it.
            EXPECT_EQ(trace.rfind("java.lang.IllegalStateException\n\tat com.kolvi.Widget.poke(Widget.java:7)\n", 0),
                      0u)
                << trace;
        }
        EXPECT_FALSE(g_Java.pending) << "cleared before the managed exception";
        EXPECT_EQ(g_Java.locals, 0) << "throwable, its class and the trace class deleted";
        // Without a pending exception the same operation answers what the raw layer gave.
        EXPECT_NE(CheckedJNI::FindClass(S("com/kolvi/Widget")), nullptr);
        // The class just found is still held by the test, so one is the new base for the checks
        // that follow.
        EXPECT_EQ(g_Java.locals, 1);
        // A class the fake does not know raises in Java, and so here, at that very call.
        EXPECT_THROW(CheckedJNI::FindClass(S("com/kolvi/Missing")), xk::Thrown<JavaCallException>);
        // The failed lookup left nothing behind: what was made to describe the exception has been
        // deleted, and only the earlier class remains.
        EXPECT_EQ(g_Java.locals, 1);
        // Deleting zero calls nothing.
        CheckedJNI::DeleteLocalRef(nullptr);
        EXPECT_EQ(g_Java.locals, 1);
    }

    TEST_F(AndroidBridge, SignaturesOfValuesAndTypes)
    {
        struct Case
        {
            const char* what;
            Ref<System::Object> value;
            const char* signature;
        };
        // A plain value signs by its own type, while a type object signs as the type it names.
        // Null has no type to go by and signs as java/lang/Object; an unsigned 32-bit value gives
        // the empty string.
        const Case cases[] = {
            {"null", nullptr, "Ljava/lang/Object;"},
            {"the object wrapper type", xk::TypeOf<JavaObjectWrapper>(), "Ljava/lang/Object;"},
            {"int", xk::BoxArgument(int32_t(1)), "I"},
            {"bool", xk::BoxArgument(true), "Z"},
            {"sbyte", xk::BoxArgument(int8_t(1)), "B"},
            {"short", xk::BoxArgument(int16_t(1)), "S"},
            {"long", xk::BoxArgument(int64_t(1)), "J"},
            {"float", xk::BoxArgument(1.0f), "F"},
            {"double", xk::BoxArgument(1.0), "D"},
            {"char", xk::BoxArgument(u'x'), "C"},
            {"unsigned 32-bit", xk::BoxArgument(uint32_t(1)), ""},
            {"string", S("text"), "Ljava/lang/String;"},
            {"the class wrapper type", xk::TypeOf<JavaClassWrapper>(), "Ljava/lang/Class;"},
            {"the runnable type", xk::TypeOf<JavaRunnableCallback>(), "Ljava/lang/Runnable;"},
            {"int array", xk::Array<int32_t>::New(2), "[I"},
            {"jagged int array", xk::Array<Ref<xk::Array<int32_t>>>::New(1), "[[I"},
            {"string array type", xk::TypeOf<xk::Array<Ref<System::String>>>(), "[Ljava/lang/String;"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Utf8(_AndroidJNIHelper::SignatureOf(c.value)), c.signature) << c.what;
        // None of the cases above may warn. This also makes the single line counted below belong
        // to the byte array.
        EXPECT_TRUE(LogRecorder::lines().empty());
        // A byte warns (Java bytes are signed) and signs like an sbyte; its array too.
        EXPECT_EQ(Utf8(_AndroidJNIHelper::SignatureOf(xk::Array<uint8_t>::New(1))), "[B");
        EXPECT_EQ(LogRecorder::lines().size(), 1u);

        ObjectArgs args = xk::Array<Ref<System::Object>>::New(2);
        (*args)[0] = xk::BoxArgument(int32_t(3));
        (*args)[1] = S("x");
        // A constructor signature always ends in V; a method takes its ending from the template
        // argument, so the same arguments with bool end in Z.
        EXPECT_EQ(Utf8(_AndroidJNIHelper::ConstructorSignatureOf(args)), "(ILjava/lang/String;)V");
        EXPECT_EQ(Utf8(_AndroidJNIHelper::MethodSignatureOf<bool>(args)), "(ILjava/lang/String;)Z");
        EXPECT_EQ(
            Utf8(_AndroidJNIHelper::MethodSignatureOf<Ref<System::String>>(xk::Array<Ref<System::Object>>::New(0))),
            "()Ljava/lang/String;");
        ObjectArgs unsignedOnly = xk::Array<Ref<System::Object>>::New(1);
        (*unsignedOnly)[0] = xk::BoxArgument(uint32_t(9));
        // The unsigned argument adds its empty signature, so nothing is left between the brackets.
        EXPECT_EQ(Utf8(_AndroidJNIHelper::ConstructorSignatureOf(unsignedOnly)), "()V");
        // A wrapped object signs as its class, in the slash form JNI looks methods up by (the
        // class object reports its name with dots).
        Ref<JavaObjectWrapper> widget = xk::New<JavaObjectWrapper>(S("com.kolvi.Widget"), nullptr);
        // The wrapper is asked for its class at run time, and the dotted name "com.kolvi.Widget"
        // has to come back with slashes between L and the semicolon.
        EXPECT_EQ(Utf8(_AndroidJNIHelper::SignatureOf(widget)), "Lcom/kolvi/Widget;");
        widget->Dispose();
        // JNI has no multi-dimensional arrays: such a type is refused, not signed as its row.
        try
        {
            // Asks the runtime for the int array class of rank 2, which is a different type from
            // the jagged array accepted above.
            _AndroidJNIHelper::SignatureOf(xk::TypeObjectOf(xk_class_get_array_class(xk::ClassOf<int32_t>(), 2)));
            FAIL() << "no exception";
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            // Looks for the telling phrase only, so the rest of the message may change.
            EXPECT_NE(Utf8(e.get()->get_Message()).find("only one-dimensional arrays"), std::string::npos)
                << Utf8(e.get()->get_Message());
        }
        // A type the bridge has no signature for.
        try
        {
            // A bare object is neither a primitive, a string, an array nor a wrapper, and the
            // message must name its type.
            _AndroidJNIHelper::SignatureOf(xk::New<System::Object>());
            FAIL() << "no exception";
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            EXPECT_NE(Utf8(e.get()->get_Message()).find("no JNI signature for System.Object"), std::string::npos)
                << Utf8(e.get()->get_Message());
        }
    }

    TEST_F(AndroidBridge, ArgumentsBecomeJValuesAndTheirLocalReferencesAreReleased)
    {
        // One argument of each sort, so that the release afterwards has to tell the slots holding
        // Java references from those holding plain numbers.
        ObjectArgs args = xk::Array<Ref<System::Object>>::New(8);
        (*args)[0] = S("hello");
        (*args)[1] = xk::BoxArgument(int32_t(-7));
        (*args)[2] = xk::Array<int32_t>::New(3);
        (*args)[3] = xk::BoxArgument(uint8_t(200));
        (*args)[4] = xk::BoxArgument(uint32_t(5));
        (*args)[5] = nullptr;
        (*args)[6] = xk::BoxArgument(2.5);
        (*args)[7] = xk::BoxArgument(u'Q');
        JValues jni = AndroidJNIHelper::BuildArgArray(args);
        ASSERT_EQ(jni->get_Length(), 8);
        EXPECT_EQ(g_Java.strings[reinterpret_cast<uintptr_t>((*jni)[0].l)], "hello");
        EXPECT_EQ((*jni)[1].i, -7);
        EXPECT_NE((*jni)[2].l, nullptr);
        // 200 does not fit a signed byte: the bits stay the same and read as 200 - 256 = -56.
        EXPECT_EQ((*jni)[3].b, -56) << "the byte's bits read as signed";
        EXPECT_EQ(LogRecorder::lines().size(), 1u) << "one deprecation warning";
        // Reads the widest member of the union, so a zero shows that the whole slot was left
        // alone.
        EXPECT_EQ((*jni)[4].j, 0) << "an unsigned value writes nothing";
        EXPECT_EQ((*jni)[5].j, 0);
        EXPECT_EQ((*jni)[6].d, 2.5);
        EXPECT_EQ((*jni)[7].c, u'Q');
        // Two of the eight arguments needed a Java object: the string and the int array.
        EXPECT_EQ(g_Java.locals, 2);
        // Takes the managed arguments along with the converted ones, because a jvalue is a union
        // without a tag and does not say whether it holds a reference.
        AndroidJNIHelper::ReleaseArgArray(args, jni);
        EXPECT_EQ(g_Java.locals, 0) << "the string and the array, nothing else";
        // A type without a conversion.
        ObjectArgs odd = xk::Array<Ref<System::Object>>::New(1);
        (*odd)[0] = xk::New<System::Object>();
        EXPECT_THROW(AndroidJNIHelper::BuildArgArray(odd), xk::Thrown<System::Exception>);
    }

    TEST_F(AndroidBridge, WrappersHoldGlobalReferencesAndReleaseThemOnce)
    {
        {
            Ref<JavaObjectWrapper> widget = xk::New<JavaObjectWrapper>(S("com.kolvi.Widget"), nullptr);
            EXPECT_NE(g_Java.calls.end(),
                      std::find(g_Java.calls.begin(), g_Java.calls.end(), "FindClass com/kolvi/Widget"));
            // One null argument: the constructor of one object, found directly after the
            // reflection helper found none.
            EXPECT_NE(std::find(g_Java.calls.begin(), g_Java.calls.end(), "NewObject <init>(Ljava/lang/Object;)V"),
                      g_Java.calls.end());
            // One global reference for the object and one for its class; the locals they were made
            // from are already gone, as the next check shows.
            EXPECT_EQ(g_Java.globals, 2);
            EXPECT_EQ(g_Java.locals, 0);
            // With no argument the fake adds nothing to its 42.
            EXPECT_EQ(widget->CallJava<int32_t>(S("size"), xk::Array<Ref<System::Object>>::New(0)), 42);
            ObjectArgs one = xk::Array<Ref<System::Object>>::New(1);
            (*one)[0] = xk::BoxArgument(int32_t(8));
            // The boxed 8 arrives as the first jvalue: 42 + 8 = 50.
            EXPECT_EQ(widget->CallJava<int32_t>(S("size"), one), 50);
            EXPECT_TRUE(widget->CallJava<bool>(S("isReady"), xk::Array<Ref<System::Object>>::New(0)));
            // Java answered null, and a null object becomes a null wrapper instead of a wrapper
            // around zero, which the constructor would refuse.
            EXPECT_FALSE(widget->CallJava<Ref<JavaObjectWrapper>>(S("child"), xk::Array<Ref<System::Object>>::New(0)));
            EXPECT_EQ(g_Java.locals, 0);
            widget->Dispose();
            EXPECT_EQ(g_Java.globals, 0);
            widget->Dispose();
            EXPECT_EQ(g_Java.globals, 0) << "a second disposal deletes nothing";
            // After disposal the wrapper has no pointer to give, so asking for it raises instead
            // of returning a stale handle.
            EXPECT_THROW(widget->GetObjectPointer(), xk::Thrown<System::NullReferenceException>);
        }
        // A wrapper of zero is refused; a class wrapper holds the class and a holder of zero.
        EXPECT_THROW(xk::New<JavaObjectWrapper>(static_cast<void*>(nullptr)), xk::Thrown<System::Exception>);
        Ref<JavaClassWrapper> gadget = xk::New<JavaClassWrapper>(S("com/kolvi/Gadget"));
        EXPECT_NE(gadget->GetClassPointer(), nullptr);
        EXPECT_EQ(gadget->GetObjectPointer(), nullptr);
        // The class alone takes a global reference; the holder of zero takes none.
        EXPECT_EQ(g_Java.globals, 1);
        gadget->Dispose();
        // Construction that fails in Java after the class was taken lets go of the class at
        // once, not at finalisation.
        ObjectArgs failing = xk::Array<Ref<System::Object>>::New(1);
        (*failing)[0] = S("fail");
        g_Java.methods.reserve(64);
        EXPECT_THROW(xk::New<JavaObjectWrapper>(S("com.kolvi.Gadget"), failing), xk::Thrown<JavaCallException>);
        // Checked without a collection in between, so the reference must have been given back on
        // the failing path itself.
        EXPECT_EQ(g_Java.globals, 0);
        EXPECT_EQ(g_Java.locals, 0);
    }

    TEST_F(AndroidBridge, ArraysOfWrappersTakeTheirCommonClass)
    {
        // Makes one wrapper per name (null stays null), converts the array and returns the element
        // class handle that the fake was given.
        auto elementClassOf = [](std::initializer_list<const char*> classes)
        {
            Ref<xk::Array<Ref<JavaObjectWrapper>>> wrappers =
                xk::Array<Ref<JavaObjectWrapper>>::New(int32_t(classes.size()));
            int32_t i = 0;
            for (const char* name : classes)
                (*wrappers)[i++] =
                    name ? xk::New<JavaObjectWrapper>(S(name), xk::Array<Ref<System::Object>>::New(0)) : nullptr;
            // Drops what building the wrappers logged, so only the conversion is searched below.
            g_Java.calls.clear();
            void* array = _AndroidJNIHelper::ToJavaArray(wrappers);
            // The array is a local reference owned by the caller. Deleting it here lets the last
            // check of the test expect zero.
            CheckedJNI::DeleteLocalRef(array);
            for (const std::string& call : g_Java.calls)
                if (call.rfind("ToObjectArray ", 0) == 0)
                    return std::stoull(call.substr(14));
            return 0ull;
        };
        // The mask removes the global-reference bit: 0x10000000104 and 0x104 both give 0x104, the
        // handle of com/kolvi/Widget.
        EXPECT_EQ(elementClassOf({"com.kolvi.Widget", "com.kolvi.Widget"}) & 0xfff, 0x104u);
        // Widget and Gadget differ, so the common class falls back to java/lang/Object. The null
        // between them has no say in the choice.
        EXPECT_EQ(elementClassOf({"com.kolvi.Widget", nullptr, "com.kolvi.Gadget"}), 0x103u) << "java/lang/Object";
        // With nothing but nulls there is no class to take.
        EXPECT_EQ(elementClassOf({nullptr, nullptr}), 0u);
        EXPECT_EQ(g_Java.locals, 0);
    }

    TEST_F(AndroidBridge, ProxyCallsAreServedOrReportedToJava)
    {
        Ref<Listener> listener = xk::New<Listener>();
        // Java passes the method name as a Java string handle, so the test makes one the same way.
        void* poke = FakeNewString(S("onPoke"));
        // The method returns nothing, so null is the ordinary answer here. The failures below also
        // answer null, and only the reports tell them apart.
        EXPECT_EQ(_AndroidJNIHelper::ServeJavaProxyCall(listener, poke, nullptr), nullptr);
        EXPECT_EQ(listener->heard, 1);
        EXPECT_TRUE(g_Java.reports.empty());
        // A managed method that throws: reported with method-not-found false.
        void* broke = FakeNewString(S("onBreak"));
        // The exception ends inside this call. HandleJavaCall, called directly at the end of the
        // test, lets it out wrapped in a TargetInvocationException.
        EXPECT_EQ(_AndroidJNIHelper::ServeJavaProxyCall(listener, broke, nullptr), nullptr);
        // An ASSERT, because the following lines index the list.
        ASSERT_EQ(g_Java.reports.size(), 1u);
        EXPECT_FALSE(g_Java.reports[0].methodNotFound);
        EXPECT_NE(g_Java.reports[0].proxy, 0u) << "the proxy's Java object";
        // No method of that name: reported with method-not-found true.
        void* none = FakeNewString(S("onNothing"));
        EXPECT_EQ(_AndroidJNIHelper::ServeJavaProxyCall(listener, none, nullptr), nullptr);
        // The count is cumulative, so the new report is the second entry.
        ASSERT_EQ(g_Java.reports.size(), 2u);
        EXPECT_TRUE(g_Java.reports[1].methodNotFound);
        // The proxy's Java object lives: the second ask gives a new local reference to it,
        // not a new proxy.
        const size_t made = std::count(g_Java.calls.begin(), g_Java.calls.end(),
                                       "CallStaticObjectMethod newProxyInstance(JLjava/lang/Class;)Ljava/lang/Object;");
        void* first = listener->GetProxyPointer();
        void* second = listener->GetProxyPointer();
        // Each call gives a new local reference, but the fake strips its markers back to the
        // object's own handle. A second proxy would have received another handle.
        EXPECT_EQ(first, second);
        EXPECT_EQ(size_t(std::count(g_Java.calls.begin(), g_Java.calls.end(),
                                    "CallStaticObjectMethod newProxyInstance(JLjava/lang/Class;)Ljava/lang/Object;")),
                  made);
        // A thrown error from the handler reaches a direct caller as a target-invocation error.
        EXPECT_THROW(listener->HandleJavaCall(S("onBreak"), xk::Array<Ref<System::Object>>::New(0)),
                     xk::Thrown<System::Reflection::TargetInvocationException>);
    }

    // Boxing hands a wrapper back as itself, boxes a byte through Java's byte class and refuses a
    // primitive that has no Java box before any Java call.
    TEST_F(AndroidBridge, BoxingKeepsAWrapperItselfAndRefusesAPrimitiveWithoutABox)
    {
        // Null passes through in both directions and no Java object is made for it.
        EXPECT_FALSE(_AndroidJNIHelper::BoxToJava(nullptr));
        EXPECT_FALSE(_AndroidJNIHelper::UnboxFromJava(nullptr));
        Ref<JavaObjectWrapper> widget = xk::New<JavaObjectWrapper>(S("com.kolvi.Widget"), nullptr);
        EXPECT_EQ(_AndroidJNIHelper::BoxToJava(widget).raw(), widget.raw()) << "the same instance, not a copy";
        // The wrapper's construction logged calls too; without clearing, the searches below could
        // match those.
        g_Java.calls.clear();
        Ref<JavaObjectWrapper> boxed = _AndroidJNIHelper::BoxToJava(xk::BoxArgument(uint8_t(200)));
        ASSERT_TRUE(boxed);
        EXPECT_NE(std::find(g_Java.calls.begin(), g_Java.calls.end(), "FindClass java/lang/Byte"), g_Java.calls.end());
        // The constructor is chosen by the signature B, so the unsigned managed byte goes into
        // Java's signed byte class.
        EXPECT_NE(std::find(g_Java.calls.begin(), g_Java.calls.end(), "NewObject <init>(B)V"), g_Java.calls.end());
        g_Java.calls.clear();
        EXPECT_THROW(_AndroidJNIHelper::BoxToJava(xk::BoxArgument(uint32_t(5))), xk::Thrown<System::Exception>);
        // The refusal must come before any class lookup, or a half-finished boxing would leave
        // references behind.
        EXPECT_TRUE(g_Java.calls.empty());
        boxed->Dispose();
        widget->Dispose();
        // Both wrappers have to be disposed for this: each holds global references of its own.
        EXPECT_EQ(g_Java.globals, 0);
        EXPECT_EQ(g_Java.locals, 0);
    }
} // namespace android_bridge_tests

// clang-format off
XK_BEGIN_CLASS(android_bridge_tests::LogRecorder, "KolviBridgeTests.dll", "", "LogRecorder", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(android_bridge_tests::Listener, "KolviBridgeTests.dll", "", "Listener", xk::TA_Public)
    XK_FIELD(heard, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(onPoke, xk::MA_Public)
    XK_METHOD(onBreak, xk::MA_Public)
XK_END_CLASS()
// clang-format on
