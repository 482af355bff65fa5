#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/ScriptingServices.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreManagedProxies.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingArguments.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/LateInternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/ILogHandler.h"
#include "KolviEngine/Logger.h"
#include "xk/exception.h"
#include "xk/register.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
    ScriptingClassPtr CallsMissingClass()
    {
        return LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "CallsMissing");
    }

    // A script's log handler that fails on every exception it is handed.
    class FailingLogHandler : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(FailingLogHandler, System::Object)
      public:
        void LogFormatted(KolviEngine::LogType, xk::Ref<KolviEngine::Object>, xk::Ref<System::String>,
                          xk::Ref<xk::Array<xk::Ref<System::Object>>>) override
        {
        }
        void LogException(xk::Ref<System::Exception>, xk::Ref<KolviEngine::Object>) override
        {
            xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("handler failed")));
        }
    };
} // namespace

// clang-format off
XK_BEGIN_CLASS(FailingLogHandler, "KolviTestScripts.dll", "KolviTests", "FailingLogHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

TEST_F(ScriptingTest, ClassTable_MissingEntriesLogAndLeaveNullSlots)
{
    typedef ScriptingClassTableEntry E;
    const ScriptingClassTableEntry entries[] = {
        {E::kClassLogged, "KolviTests", "NoSuchClass", nullptr},
        {E::kMethodLogged, "KolviTests", "LifecycleA", "NoSuchMethod"},
        {E::kClassQuiet, "KolviTests", "AlsoMissing", nullptr},
        {E::kMethodQuiet, "KolviTests", "LifecycleA", "AlsoMissing"},
        {E::kClassLogged, "KolviTests", "LifecycleA", nullptr},
        {E::kMethodLogged, "KolviTests", "LifecycleA", "Update"},
    };
    void* slots[6] = {};
    FillScriptingClassTable(slots, entries, 6, "KolviTestScripts.dll");
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(slots[3], nullptr);
    EXPECT_NE(slots[4], nullptr);
    EXPECT_NE(slots[5], nullptr);
    ASSERT_EQ(Logs().size(), 2u);
    EXPECT_EQ(Logs()[0].message, "Unable to find type [KolviTestScripts.dll]KolviTests.NoSuchClass");
    EXPECT_EQ(Logs()[1].message, "Unable to find method NoSuchMethod in [KolviTestScripts.dll]KolviTests.LifecycleA");
}

// The core table holds the callbacks and classes the engine reaches by name (the camera,
// display, scene and reflection-probe events, the stream and playable helpers among them);
// every one of them the core image defines is found there, and nothing of the table is missing.
TEST_F(ScriptingTest, CoreTable_FindsTheEngineCallbacksOfTheCoreImage)
{
    struct Case
    {
        const char* ns;
        const char* className;
        const char* methodName;
    };
    const Case cases[] = {
        {"KolviEngine", "BootConfigData", "WrapBootConfigData"},
        {"KolviEngine", "Camera", "FireOnPostRender"},
        {"KolviEngine", "Camera", "FireOnPreCull"},
        {"KolviEngine", "Camera", "FireOnPreRender"},
        {"KolviEngine", "ComputeShader", "FindKernel"},
        {"KolviEngine", "CullingGroup", "SendEvents"},
        {"KolviEngine", "Display", "FireDisplaysUpdated"},
        {"KolviEngine", "Display", "RecreateDisplayList"},
        {"KolviEngine.Experimental.GlobalIllumination", "Lightmapping", "ResetDelegate"},
        {"KolviEngine.Experimental.GlobalIllumination", "Lightmapping", "SetDelegate"},
        {"KolviEngine.Experimental.GlobalIllumination", "Lightmapping", "GetDelegate"},
        {"KolviEngine", "LowerResBlitTexture", "LowerResBlitTextureDontStripMe"},
        {"KolviEngine", "ManagedStreamHelpers", "ManagedStreamLength"},
        {"KolviEngine", "ManagedStreamHelpers", "ManagedStreamRead"},
        {"KolviEngine", "ManagedStreamHelpers", "ManagedStreamSeek"},
        {"KolviEngine", "Mesh", nullptr},
        {"KolviEngine", "MeshFilter", "DontStripMeshFilter"},
        {"KolviEngine", "MeshRenderer", "DontStripMeshRenderer"},
        {"KolviEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal"},
        {"KolviEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback"},
        {"KolviEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal"},
        {"KolviEngine.Playables", "INotificationReceiver", "OnNotify"},
        {"KolviEngine.Playables", "IPlayableBehaviour", "OnBehaviourPause"},
        {"KolviEngine.Playables", "IPlayableBehaviour", "OnBehaviourPlay"},
        {"KolviEngine.Playables", "IPlayableBehaviour", "OnGraphStart"},
        {"KolviEngine.Playables", "IPlayableBehaviour", "OnGraphStop"},
        {"KolviEngine.Playables", "IPlayableBehaviour", "OnPlayableCreate"},
        {"KolviEngine.Playables", "IPlayableBehaviour", "OnPlayableDestroy"},
        {"KolviEngine.Playables", "IPlayableBehaviour", "PrepareFrame"},
        {"KolviEngine.Playables", "IPlayableBehaviour", "ProcessFrame"},
        {"KolviEngine.Playables", "PlayableAsset", "Internal_CreatePlayable"},
        {"KolviEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration"},
        {"KolviEngine.Profiling.Memory.Experimental", "MemoryProfiler", "PrepareMetadata"},
        {"KolviEngine.Profiling.Memory.Experimental", "MemoryProfiler", "FinalizeSnapshot"},
        {"KolviEngine", "PreloadData", "PreloadDataDontStripMe"},
        {"KolviEngine", "ReflectionProbe", "CallReflectionProbeEvent"},
        {"KolviEngine", "ReflectionProbe", "CallSetDefaultReflection"},
        {"KolviEngine", "Resolution", nullptr},
        {"KolviEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged"},
        {"KolviEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded"},
        {"KolviEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded"},
        {"KolviEngine", "ScriptingUtility", "IsManagedCodeWorking"},
        {"KolviEngine.Rendering", "RenderPipelineManager", "CleanupRenderPipeline"},
        {"KolviEngine", "Transform", nullptr},
    };
    size_t count = 0;
    const ScriptingClassTableEntry* entries = GetCoreScriptingClassEntries(&count);
    ASSERT_EQ(count, sizeof(CoreScriptingClasses) / sizeof(void*));
    std::vector<void*> slots(count, nullptr);
    FillScriptingClassTable(slots.data(), entries, count, "KolviEngine.CoreModule.dll");
    auto same = [](const char* a, const char* b)
    { return a == nullptr || b == nullptr ? a == b : std::strcmp(a, b) == 0; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + "::" + (c.methodName ? c.methodName : ""));
        size_t found = count;
        for (size_t i = 0; i < count && found == count; ++i)
            if (same(entries[i].ns, c.ns) && same(entries[i].className, c.className) &&
                same(entries[i].methodName, c.methodName))
                found = i;
        ASSERT_LT(found, count) << "not in the table";
        EXPECT_NE(slots[found], nullptr);
    }
    EXPECT_EQ(CountLogsContaining("Unable to find"), 0);
}

// A module's table built in a domain that did not load the module's image (the tests' domain
// leaves the audio module out) finds nothing there and tells nothing: its classes are out of
// reach, not missing. Every rebuild pass refills it, and none may log.
TEST_F(ScriptingTest, ClassTable_AnImageTheDomainDidNotLoadLeavesNullSlotsQuietly)
{
    typedef ScriptingClassTableEntry E;
    const ScriptingClassTableEntry entries[] = {
        {E::kClassLogged, "KolviEngine", "AudioClip", nullptr},
        {E::kMethodLogged, "KolviEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged"},
        {E::kClassLogged, "KolviEngine", "NoSuchClass", nullptr},
    };
    void* slots[3] = {&slots, &slots, &slots};
    for (const char* image : {"KolviEngine.AudioModule.dll", "NoSuchImage.dll"})
    {
        FillScriptingClassTable(slots, entries, 3, image);
        EXPECT_EQ(slots[0], nullptr) << image;
        EXPECT_EQ(slots[1], nullptr) << image;
        EXPECT_EQ(slots[2], nullptr) << image;
    }
    EXPECT_EQ(Logs().size(), 0u);
}

TEST_F(ScriptingTest, Lookup_NestedPathAndAssemblyNames)
{
    EXPECT_EQ(LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "LifecycleA/Missing"), nullptr);
    EXPECT_EQ(Logs().size(), 0u);
    EXPECT_EQ(LookupScriptingClassOrLogError("KolviTestScripts.dll", "KolviTests", "LifecycleA/Missing"), nullptr);
    EXPECT_EQ(CountLogsContaining("Unable to find type [KolviTestScripts.dll]KolviTests.LifecycleA/Missing"), 1);
    // Bare assembly names resolve like stored ones.
    EXPECT_EQ(LookupScriptingClass("KolviTestScripts", "KolviTests", "LifecycleA"),
              LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "LifecycleA"));
    EXPECT_NE(LookupScriptingClass("mscorlib.dll", "System", "Object"), nullptr);
    EXPECT_EQ(LookupScriptingClass("NotLoaded.dll", "KolviTests", "LifecycleA"), nullptr);
}

// Only the first assembly ("KolviEngine.dll") falls back, and only to assemblies typed 2 or 4;
// a name the runtime could open but the list leaves out finds nothing.
TEST_F(ScriptingTest, Lookup_OnlyTheFirstAssemblyFallsBackToTheTypedOnes)
{
    struct Case
    {
        const char* assembly;
        const char* ns;
        const char* name;
        bool found;
    } const cases[] = {
        {"KolviEngine.dll", "KolviEngine", "Object", true},
        {"KolviEngine", "KolviEngine", "Object", true},
        // In the test scripts (typed 2): reached from the first assembly only.
        {"KolviEngine.dll", "KolviTests", "LifecycleA", true},
        {"KolviEngine.CoreModule.dll", "KolviTests", "LifecycleA", false},
        // In the GUI module (typed 0): not reached by the fallback.
        {"KolviEngine.dll", "KolviEngine", "GUIStyle", false},
        {"KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIStyle", true},
        // Not listed.
        {"KolviEngine.AudioModule.dll", "KolviEngine", "AudioSource", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookupScriptingClass(c.assembly, c.ns, c.name) != nullptr, c.found)
            << c.assembly << " " << c.ns << "." << c.name;
}

TEST_F(ScriptingTest, CommonClasses_AllPresentAfterRebuild)
{
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ASSERT_NE(common, nullptr);
    const void* const* slots = reinterpret_cast<const void* const*>(common);
    for (size_t i = 0; i < sizeof(CommonScriptingClasses) / sizeof(void*); ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

TEST_F(ScriptingTest, UnregisteredInternalCall_RaisesMissingMethodAtEveryCall)
{
    ScriptingMethodPtr run = ScriptingClassFindMethodByName(CallsMissingClass(), "Run");
    ASSERT_NE(run, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        ScriptingInvocation invocation(run);
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(invocation.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "MissingMethodException");
    }
    EXPECT_EQ(Logs().size(), 0u);
}

TEST_F(ScriptingTest, Invocation_ChecksAndResults)
{
    ScriptingMethodPtr add = ScriptingClassFindMethodByName(CallsMissingClass(), "Add");
    ASSERT_NE(add, nullptr);
    ScriptingInvocation good(add);
    good.Arguments().AddInt(2);
    good.Arguments().AddInt(40);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(good.InvokeReturningInt(&exception), 42);

    ScriptingInvocation shortOfArguments(add);
    shortOfArguments.Arguments().AddInt(2);
    EXPECT_EQ(shortOfArguments.CheckedInvoke(), nullptr);
    EXPECT_EQ(Logs().size(), 0u);

    ScriptingInvocation missing(CallsMissingClass(), "NotThere");
    EXPECT_EQ(missing.CheckedInvoke(), nullptr);
    EXPECT_EQ(CountLogsContaining("Failed to call function because it was null"), 1);

    ScriptingInvocation surplus(add);
    surplus.Arguments().AddInt(1);
    surplus.Arguments().AddInt(2);
    surplus.Arguments().AddInt(3);
    EXPECT_EQ(surplus.AdjustArgumentsToMethod(), 2);
    EXPECT_EQ(surplus.Arguments().GetCount(), 2);
}

TEST_F(ScriptingTest, Invocation_StructMethodReceivesTheUnboxedDataAsItsReceiver)
{
    ScriptingClassPtr span = LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "Span");
    ASSERT_NE(span, nullptr);
    ASSERT_TRUE(ScriptingClassIsValueType(span));
    ScriptingInvocation invocation(span, "Length");
    ASSERT_NE(invocation.method, nullptr);
    // The managed struct's fields: from, to.
    int32_t data[2] = {3, 10};
    invocation.valueTarget = data;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(invocation.InvokeReturningInt(&exception), 7);
    EXPECT_EQ(exception, nullptr);
}

// A script's log handler that raises is not offered its own exception (it would raise again,
// and again, without end): both exceptions are written natively, the handler's first.
TEST_F(ScriptingTest, LogException_AHandlerThatRaisesIsAnsweredNatively)
{
    ASSERT_NE(GetCoreScriptingClasses().debug_CallOverridenDebugHandler, nullptr);
    KolviEngine::Debug::s_Logger = nullptr;
    xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
        ->set_handler(xk::Ref<KolviEngine::ILogHandler>(xk::New<FailingLogHandler>().get()));
    Logs().clear();
    Scripting::LogException(Scripting::CreateArgumentException("%s", "the script's own"), 0, nullptr, true);
    KolviEngine::Debug::s_Logger = nullptr;
    ASSERT_EQ(Logs().size(), 2u);
    EXPECT_EQ(Logs()[0].exceptionClassName, "InvalidOperationException");
    EXPECT_NE(Logs()[0].message.find("handler failed"), std::string::npos) << Logs()[0].message;
    EXPECT_EQ(Logs()[1].exceptionClassName, "ArgumentException");
    EXPECT_NE(Logs()[1].message.find("the script's own"), std::string::npos) << Logs()[1].message;
}

TEST_F(ScriptingTest, Invocation_ThrowingMethodLogsOnlyWhenAsked)
{
    ScriptingMethodPtr run = ScriptingClassFindMethodByName(CallsMissingClass(), "Run");
    for (bool log : {true, false})
    {
        Logs().clear();
        ScriptingInvocation invocation(run);
        invocation.logException = log;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_FALSE(invocation.InvokeReturningBool(&exception));
        EXPECT_NE(exception, nullptr);
        EXPECT_EQ(CountExceptionLogs(), log ? 1 : 0);
    }
}

// A record whose method lookup found nothing (no receiver, no class, no such name), and a
// typed read of a call that returns nothing: nothing is called and nothing is read, so a
// failed table slot or a void method cannot take the engine down.
TEST_F(ScriptingTest, Invocation_NullMethodReceiverOrResultCallsAndReadsNothing)
{
    struct Case
    {
        const char* what;
        ScriptingInvocation invocation;
    } cases[] = {
        {"no receiver", ScriptingInvocation(ScriptingObjectPtr(nullptr), "Add")},
        {"no class", ScriptingInvocation(ScriptingClassPtr(nullptr), "Add")},
        {"no such method", ScriptingInvocation(CallsMissingClass(), "NotThere")},
    };
    for (Case& c : cases)
    {
        EXPECT_EQ(c.invocation.method, nullptr) << c.what;
        ScriptingExceptionPtr exception = ScriptingStringNew("stale");
        EXPECT_EQ(c.invocation.Invoke(&exception), nullptr) << c.what;
        EXPECT_EQ(exception, nullptr) << c.what;
        EXPECT_FALSE(c.invocation.InvokeReturningBool(&exception)) << c.what;
        EXPECT_EQ(c.invocation.InvokeReturningInt(&exception), 0) << c.what;
    }
    EXPECT_EQ(Logs().size(), 0u);

    // A constructor returns nothing: the typed reads give false and 0.
    ScriptingObjectPtr object = ScriptingObjectNew(CallsMissingClass());
    ASSERT_NE(object, nullptr);
    ScriptingInvocation construct(object, ".ctor");
    ASSERT_NE(construct.method, nullptr);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_FALSE(construct.InvokeReturningBool(&exception));
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(construct.InvokeReturningInt(&exception), 0);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ScriptingTest, Arguments_CopyNormalisesBooleansAndLimitsCount)
{
    ScriptingArguments args;
    for (int i = 0; i < ScriptingArguments::kMaxArgs; ++i)
        args.AddInt(i);
    EXPECT_EQ(args.GetCount(), 12);
    EXPECT_EQ(*static_cast<int32_t*>(args.arguments[11]), 11);

    ScriptingArguments flags;
    flags.AddBoolean(true);
    flags.values[0].b = 2;
    ScriptingArguments copy(flags);
    EXPECT_EQ(copy.values[0].b, 1);
    EXPECT_TRUE(copy.GetBooleanAt(0));
    EXPECT_EQ(copy.arguments[0], &copy.values[0]);
}

TEST_F(ScriptingTest, StringConversion_StackUpTo499UnitsAndSurrogatePairs)
{
    EXPECT_TRUE(ScriptingStringToCoreString(nullptr).empty());
    EXPECT_TRUE(ScriptingStringToCoreString(ScriptingStringNew("")).empty());

    std::string text499(499, 'x');
    const uint64_t before = ScriptingStringConversionHeapBlocks();
    EXPECT_EQ(ScriptingStringToCoreString(ScriptingStringNew(text499.c_str())).size(), 499u);
    EXPECT_EQ(ScriptingStringConversionHeapBlocks(), before);
    std::string text500(500, 'y');
    EXPECT_EQ(ScriptingStringToCoreString(ScriptingStringNew(text500.c_str())).size(), 500u);
    EXPECT_EQ(ScriptingStringConversionHeapBlocks(), before + 1);

    const char* clef = "\xF0\x9D\x84\x9E"; // U+1D11E, a surrogate pair in UTF-16
    ScriptingStringPtr s = ScriptingStringNew(clef);
    EXPECT_EQ(ScriptingStringGetLength(s), 2);
    EXPECT_STREQ(ScriptingStringToCoreString(s).c_str(), clef);
}

TEST_F(ScriptingTest, GCHandle_NullAndDoubleRelease)
{
    ScriptingGCHandle handle;
    handle.Acquire(nullptr, ScriptingGCHandle::kStrong);
    EXPECT_EQ(handle.GetHandle(), ScriptingGCHandle::kInvalid);
    EXPECT_EQ(handle.Resolve(), nullptr);

    ScriptingObjectPtr object = ScriptingStringNew("kept");
    handle.AcquireStrong(object);
    EXPECT_EQ(handle.Resolve(), object);
    handle.ReleaseAndClear();
    handle.ReleaseAndClear();
    EXPECT_EQ(handle.GetHandle(), ScriptingGCHandle::kInvalid);
    EXPECT_EQ(handle.GetWeakness(), ScriptingGCHandle::kNone);
}

// The owner frees its handle when it goes or takes another; a move hands the handle on
// and leaves the source empty, so no handle is freed twice.
TEST_F(ScriptingTest, GCHandle_OwnerFreesOnceAndMovesHandOn)
{
    ScriptingObjectPtr first = ScriptingStringNew("first");
    ScriptingObjectPtr second = ScriptingStringNew("second");
    uint64_t firstHandle = 0;
    {
        ScriptingGCHandle owner;
        owner.AcquireStrong(first);
        firstHandle = owner.GetHandle();
        ScriptingGCHandle moved(std::move(owner));
        EXPECT_EQ(owner.GetHandle(), ScriptingGCHandle::kInvalid);
        EXPECT_EQ(owner.Resolve(), nullptr);
        EXPECT_EQ(moved.Resolve(), first);
        EXPECT_EQ(ScriptingGCHandle::GetTarget(firstHandle), first);

        ScriptingGCHandle other;
        other.AcquireWeak(second);
        uint64_t secondHandle = other.GetHandle();
        other = std::move(moved); // the weak handle on `second` is freed
        EXPECT_EQ(ScriptingGCHandle::GetTarget(secondHandle), nullptr);
        EXPECT_EQ(other.Resolve(), first);
        EXPECT_EQ(other.GetWeakness(), ScriptingGCHandle::kStrong);

        // Re-acquiring frees the handle held before.
        other.AcquireWeak(second);
        EXPECT_EQ(ScriptingGCHandle::GetTarget(firstHandle), nullptr);
        EXPECT_EQ(other.Resolve(), second);
        firstHandle = other.GetHandle();
    }
    EXPECT_EQ(ScriptingGCHandle::GetTarget(firstHandle), nullptr); // freed with its owner

    // A raw handle kept outside an owner goes back into one to be freed.
    ScriptingGCHandle owner;
    owner.AcquireStrong(first);
    uint64_t raw = owner.Detach();
    EXPECT_EQ(owner.GetHandle(), ScriptingGCHandle::kInvalid);
    EXPECT_EQ(ScriptingGCHandle::GetTarget(raw), first);
    ScriptingGCHandle adopted = ScriptingGCHandle::Adopt(raw, ScriptingGCHandle::kStrong);
    EXPECT_EQ(adopted.Resolve(), first);
    adopted.ReleaseAndClear();
    EXPECT_EQ(ScriptingGCHandle::GetTarget(raw), nullptr);
    EXPECT_EQ(ScriptingGCHandle::Adopt(ScriptingGCHandle::kInvalid, ScriptingGCHandle::kWeak).GetWeakness(),
              ScriptingGCHandle::kNone);
}

TEST_F(ScriptingTest, FindMethod_FlagsAndBaseClasses)
{
    ScriptingClassPtr klass = CallsMissingClass();
    EXPECT_EQ(ScriptingClassFindMethod(klass, "Add", 2, kScriptingMethodInstanceOnly, nullptr), nullptr);
    EXPECT_NE(ScriptingClassFindMethod(klass, "Add", 2, kScriptingMethodStaticOnly, nullptr), nullptr);
    EXPECT_EQ(ScriptingClassFindMethod(klass, "Add", -1, kScriptingMethodNoArguments, nullptr), nullptr);
    // ToString lives in System.Object: found through the base unless flag 8.
    EXPECT_NE(ScriptingClassFindMethod(klass, "ToString", -1, kScriptingMethodAny, nullptr), nullptr);
    EXPECT_EQ(ScriptingClassFindMethod(klass, "ToString", -1, kScriptingMethodThisClassOnly, nullptr), nullptr);
}

// Argument types narrow only the class's own methods and only with a real count; base
// classes are searched by name and count alone.
TEST_F(ScriptingTest, FindMethod_ArgumentTypesOnlyNarrowTheOwnMethods)
{
    ScriptingClassPtr klass = CallsMissingClass();
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ASSERT_NE(common, nullptr);
    ScriptingTypePtr ints[] = {ScriptingClassGetType(common->int32), ScriptingClassGetType(common->int32)};
    ScriptingTypePtr floats[] = {ScriptingClassGetType(common->floatSingle),
                                 ScriptingClassGetType(common->floatSingle)};
    ScriptingMethodPtr add = ScriptingClassFindMethodByName(klass, "Add", 2);
    ScriptingMethodPtr objectEquals = ScriptingClassFindMethod(common->systemObject, "Equals", 1, 0, nullptr);
    ASSERT_NE(add, nullptr);
    ASSERT_NE(objectEquals, nullptr);
    struct Case
    {
        const char* name;
        int count;
        int flags;
        ScriptingTypePtr* types;
        ScriptingMethodPtr expected;
    } const cases[] = {
        {"Add", 2, kScriptingMethodAny, ints, add},
        {"Add", 2, kScriptingMethodAny, floats, nullptr},
        // Count -1: the types are not looked at.
        {"Add", -1, kScriptingMethodAny, floats, add},
        // Only in System.Object, whose Equals takes an object: found without the types.
        {"Equals", 1, kScriptingMethodAny, floats, objectEquals},
        {"Equals", 1, kScriptingMethodThisClassOnly, floats, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptingClassFindMethod(klass, c.name, c.count, c.flags, c.types), c.expected)
            << c.name << " " << c.count << " " << c.flags;

    // Array wrappers: a null array has no elements, and the element size comes from the class.
    EXPECT_EQ(ScriptingArrayLength(nullptr), 0);
    ScriptingArrayPtr array = ScriptingArrayNew(common->int32, 1, 3);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(ScriptingArrayLength(array), 3);
    EXPECT_EQ(ScriptingArrayClassGetElementSize(ScriptingObjectGetClass(array)), 4);
}

namespace
{
    int g_Observed = 0;
    void Observe(const char* name, const void*)
    {
        if (std::strcmp(name, "KolviTests.Observed::Call") == 0)
            ++g_Observed;
    }
    void ObservedCall() {}
} // namespace

TEST_F(ScriptingTest, InternalCallObservers_SeeLaterRegistrations)
{
    g_Observed = 0;
    Scripting::RegisterInternalCall("KolviTests.Observed::Call", &ObservedCall);
    Scripting::AddInternalCallObserver(&Observe);
    Scripting::RegisterInternalCall("KolviTests.Observed::Call", &ObservedCall);
    EXPECT_EQ(g_Observed, 1);
    EXPECT_EQ(ScriptingRuntime::ResolveInternalCall("KolviTests.Observed::Call(System.Int32)"),
              (const void*)&ObservedCall);
    Scripting::ClearInternalCallObservers();
}

namespace
{
    struct LateRegistrars
    {
        static int32_t First() { return 1; }
        static int32_t Second() { return 2; }
        static int& Calls(int which)
        {
            static int calls[4] = {};
            return calls[which];
        }
        static void RegisterFirst()
        {
            ++Calls(0);
            Scripting::RegisterInternalCall("KolviTests.LatePass::Shared", &First);
        }
        static void RegisterSecond()
        {
            ++Calls(1);
            Scripting::RegisterInternalCall("KolviTests.LatePass::Shared", &Second);
        }
        static void RegisterFourth() { ++Calls(3); }
        static void RegisterThird()
        {
            ++Calls(2);
            AddInternalCallRegistrar(&RegisterFourth);
        }
    };
} // namespace

// The script classes add registrars after the runtime started: the late pass calls only
// those, in the order added, and a call two registrars name keeps the later one's
// function, as a whole pass would leave it. A registrar added by a registrar waits for
// the next pass.
TEST_F(ScriptingTest, ALatePassCallsOnlyTheRegistrarsAddedSinceTheLastPass)
{
    static bool s_Added = false;
    const bool fresh = !s_Added;
    s_Added = true;
    const void* const second = reinterpret_cast<const void*>(&LateRegistrars::Second);
    AddInternalCallRegistrar(&LateRegistrars::RegisterFirst);
    RegisterAllInternalCalls();
    int before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = LateRegistrars::Calls(i);
    AddInternalCallRegistrar(&LateRegistrars::RegisterSecond);
    AddInternalCallRegistrar(&LateRegistrars::RegisterThird);
    RegisterInternalCallsAddedSinceLastPass();
    EXPECT_EQ(before[0], LateRegistrars::Calls(0)) << "a registrar of the last pass runs again";
    if (fresh)
    {
        EXPECT_EQ(before[1] + 1, LateRegistrars::Calls(1));
        EXPECT_EQ(before[2] + 1, LateRegistrars::Calls(2));
        EXPECT_EQ(before[3], LateRegistrars::Calls(3)) << "added during the pass";
        RegisterInternalCallsAddedSinceLastPass();
        EXPECT_EQ(before[3] + 1, LateRegistrars::Calls(3));
    }
    EXPECT_EQ(second, ScriptingRuntime::ResolveInternalCall("KolviTests.LatePass::Shared"));
    for (int i = 0; i < 4; ++i)
        before[i] = LateRegistrars::Calls(i);
    RegisterInternalCallsAddedSinceLastPass();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before[i], LateRegistrars::Calls(i)) << "nothing new: registrar " << i;
    RegisterAllInternalCalls();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before[i] + 1, LateRegistrars::Calls(i)) << "a whole pass: registrar " << i;
    EXPECT_EQ(second, ScriptingRuntime::ResolveInternalCall("KolviTests.LatePass::Shared"));
}

namespace
{
    void WrongShape(ScriptingObjectPtr) {}
    int32_t Twin()
    {
        return 0;
    }
} // namespace

TEST_F(ScriptingTest, WiringReport_ListsUnregisteredMismatchedAndConflictingDeclarations)
{
    Scripting::RegisterInternalCall("KolviTests.CallsMissing::WrongShape", &WrongShape);
    Scripting::RegisterInternalCall("KolviTests.CallsMissing::Twin", &Twin);
    Scripting::RegisterInternalCall("KolviTests.CallsMissing::Fine", &Twin);
    std::vector<std::string> lines;
    Scripting::ReportUnboundInternalCalls(
        [](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); }, &lines);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("KolviTests.CallsMissing::NobodyRegisteredThis()"));
    EXPECT_TRUE(has("KolviTests.CallsMissing::WrongShape(System.Int32): declared i(i), registered v(p)"));
    EXPECT_TRUE(has("KolviTests.CallsMissing::Twin(): declared i() and v(p)"));
    // Registered with the declared signature: not reported.
    EXPECT_FALSE(has("KolviTests.CallsMissing::Fine()"));
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
}

TEST(ScriptingStackTrace, PostprocessRules)
{
    struct Case
    {
        const char* raw;
        const char* expected;
    };
    const Case cases[] = {
        {"  at Game.Player.Update () [0x0001a] in /proj/Assets/Player:42\n",
         "Game.Player.Update () (at Assets/Player:42)\n"},
        {"KolviEngine.A:F () (at x:1)\nKolviEngine.B:G () (at y:2)\nKolviEngine.C:H () (at z:3)\nGame.U:V ()\n",
         "KolviEngine.C:H ()\nGame.U:V ()\n"},
        {"Game.W:X () [0x00010]  in <filename unknown>:0\n(wrapper managed-to-native) Game.N:M ()\nGame.Y:Z ()\n",
         "Game.W:X () \nGame.Y:Z ()\n"},
        {"Game.A:B ()\n[Game.cs line 3]\n", "Game.A:B ()\n"},
        {"Game.A:B ()\nKolviEditor.EditorGUIUtility:RenderGameViewCameras ()\nGame.C:D ()\n", "Game.A:B ()\n"},
    };
    for (const Case& c : cases)
    {
        core::string out;
        PostprocessStacktrace(c.raw, "/proj", out);
        EXPECT_STREQ(out.c_str(), c.expected) << c.raw;
    }
    core::string untouched("keep");
    PostprocessStacktrace(nullptr, "/proj", untouched);
    EXPECT_STREQ(untouched.c_str(), "keep");
}

TEST_F(ScriptingTest, ClassProxies_LookedUpByTheRebuildAndResetByTheClear)
{
    Scripting::ManagedClassProxy* object = Scripting::FindCoreManagedProxy("::Scripting::KolviEngine::ObjectProxy");
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->klass, nullptr);
    ASSERT_NE(object->array.Resolve(), nullptr);
    EXPECT_EQ(ScriptingArrayLength(object->array.Resolve()), 0);
    EXPECT_EQ(Scripting::GetObjectProxyCachedPtrField().offset, 16);

    CommonScriptingClasses& common = *GetCommonScriptingClasses();
    ClearScriptingClasses(common);
    EXPECT_EQ(object->klass, nullptr);
    EXPECT_EQ(object->array.GetHandle(), ScriptingGCHandle::kInvalid);
    EXPECT_EQ(Scripting::GetObjectProxyCachedPtrField().offset, -1);
    RebuildScriptingClasses(common, 0);
    EXPECT_NE(object->klass, nullptr);
    EXPECT_EQ(Scripting::GetObjectProxyCachedPtrField().offset, 16);
    EXPECT_EQ(Logs().size(), 0u);
}

// Every class the core table names (but its interfaces) has a proxy, in the registry's order:
// a base class directly before its first derived class, Vector3 before the Bounds it types.
TEST_F(ScriptingTest, ClassProxies_CoverTheCoreClassesInRegistryOrder)
{
    size_t count = 0;
    Scripting::ManagedClassProxy* proxies = Scripting::GetCoreManagedProxies(&count);
    EXPECT_EQ(count, 314u);
    auto at = [&](const char* name)
    {
        for (size_t i = 0; i < count; ++i)
            if (std::strcmp(proxies[i].registrationName, name) == 0)
                return i;
        return count;
    };
    const std::pair<const char*, const char*> adjacent[] = {
        {"::Scripting::KolviEngine::YieldInstructionProxy", "::Scripting::KolviEngine::AsyncOperationProxy"},
        {"::Scripting::KolviEngine::ObjectProxy", "::Scripting::KolviEngine::ComponentProxy"},
        {"::Scripting::KolviEngine::ComponentProxy", "::Scripting::KolviEngine::BehaviourProxy"},
        {"::Scripting::KolviEngine::Vector3Proxy", "::Scripting::KolviEngine::BoundsProxy"},
        {"::Scripting::KolviEngine::TextureProxy", "::Scripting::KolviEngine::CubemapProxy"},
        {"::Scripting::KolviEngine::RenderTextureProxy", "::Scripting::KolviEngine::CustomRenderTextureProxy"},
        {"::Scripting::KolviEngine::RendererProxy", "::Scripting::KolviEngine::MeshRendererProxy"},
        {"::Scripting::KolviEngine::ScriptableObjectProxy",
         "::Scripting::KolviEngine::Networking::PlayerConnection::PlayerConnectionProxy"},
        {"::Scripting::KolviEngine::Profiling::SamplerProxy",
         "::Scripting::KolviEngine::Profiling::CustomSamplerProxy"},
        {"::Scripting::KolviEngine::TransformProxy", "::Scripting::KolviEngine::RectTransformProxy"},
    };
    for (const auto& pair : adjacent)
    {
        SCOPED_TRACE(pair.second);
        ASSERT_LT(at(pair.first), count);
        EXPECT_EQ(at(pair.second), at(pair.first) + 1);
    }
    // Nested types look up their bare name, generic ones their arity; value types other than
    // the mirrored ones are made with element size 1.
    struct Case
    {
        const char* name;
        const char* ns;
        const char* className;
        int elementSize;
    };
    const Case cases[] = {
        {"::Scripting::Kolvi::Profiling::ProfilerMarker::AutoScopeProxy", "", "AutoScope", 1},
        {"::Scripting::KolviEngine::Events::KolviEvent_1Proxy", "KolviEngine.Events", "KolviEvent`1",
         int(sizeof(void*))},
        {"::Scripting::KolviEngine::Experimental::PlayerLoop::EarlyUpdate::"
         "PhysicsResetInterpolatedTransformPositionProxy",
         "", "PhysicsResetInterpolatedTransformPosition", 1},
        {"::Scripting::KolviEngine::Playables::PlayableProxy", "KolviEngine.Playables", "Playable", 1},
        {"::Scripting::KolviEngine::Vector3Proxy", "KolviEngine", "Vector3", int(sizeof(float) * 3)},
        {"::Scripting::KolviEngine::MaterialProxy", "KolviEngine", "Material", int(sizeof(void*))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t i = at(c.name);
        ASSERT_LT(i, count);
        EXPECT_STREQ(proxies[i].ns, c.ns);
        EXPECT_STREQ(proxies[i].className, c.className);
        EXPECT_EQ(proxies[i].elementSize, c.elementSize);
    }
    // The core image's own classes are found by the rebuild pass.
    for (const char* name : {"::Scripting::KolviEngine::TransformProxy", "::Scripting::KolviEngine::MeshProxy",
                             "::Scripting::KolviEngine::CameraProxy", "::Scripting::KolviEngine::MaterialProxy"})
    {
        SCOPED_TRACE(name);
        ASSERT_LT(at(name), count);
        EXPECT_NE(proxies[at(name)].klass, nullptr);
    }
}

TEST_F(ScriptingTest, Wrappers_CreatedOnceConnectedAndClearedOnDestroy)
{
    GameObject* go = GameObjectUtility::CreateGameObject("Wrapped", nullptr);
    ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(go);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Scripting::GetManagedWrapperForObject(go), wrapper);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(wrapper), go);
    EXPECT_TRUE(ScriptingClassIsSubclassOf(
        ScriptingObjectGetClass(wrapper), LookupScriptingClass("KolviEngine.CoreModule.dll", "KolviEngine", "Object")));
    const int32_t id = go->GetInstanceID();
    EXPECT_EQ(Scripting::GetInstanceIDFromManagedWrapper(wrapper), id);
    EXPECT_EQ(Scripting::GetManagedWrapperForInstanceID(id), wrapper);
    GameObjectUtility::DestroyObjectHighLevel(go);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(wrapper), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromManagedWrapper(wrapper), 0);
}

TEST_F(ScriptingTest, Wrappers_BehaviourWithoutScriptGetsNone)
{
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    EXPECT_EQ(Scripting::GetManagedWrapperForObject(behaviour), nullptr);
    Object::DestroyAndFree(behaviour);
}

TEST_F(ScriptingTest, CachedManagedObject_MadeOnceAndPointsBackAtItsRecord)
{
    ScriptingClassPtr holder = LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "CachedHolder");
    ASSERT_NE(holder, nullptr);
    ScriptingGCHandle record;
    ScriptingObjectPtr first = Scripting::GetOrCreateCachedManagedObject(record, holder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(record.GetWeakness(), ScriptingGCHandle::kStrong);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(first), static_cast<void*>(&record));
    EXPECT_EQ(Scripting::GetOrCreateCachedManagedObject(record, holder), first);

    // A record whose target is gone gets a fresh object.
    record.ReleaseAndClear();
    ScriptingObjectPtr second = Scripting::GetOrCreateCachedManagedObject(record, holder);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(record.GetHandle(), ScriptingGCHandle::kInvalid);
    record.ReleaseAndClear();

    EXPECT_EQ(Scripting::GetOrCreateCachedManagedObject(record, nullptr), nullptr);
    EXPECT_EQ(record.GetHandle(), ScriptingGCHandle::kInvalid);
}

TEST_F(ScriptingTest, ClassForNativeType_NearestAncestorWithAClassBelowObject)
{
    ScriptingManager& manager = GetScriptingManager();
    const Kolvi::Type* root = TypeOf<Object>();
    EXPECT_EQ(manager.FindClassForNativeType(nullptr), nullptr);
    EXPECT_EQ(manager.FindClassForNativeType(root), nullptr);
    const Kolvi::Type* behaviour = Kolvi::Type::FindTypeByName("MonoBehaviour");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(manager.FindClassForNativeType(behaviour), manager.GetClassForNativeTypeExact(behaviour));
}

TEST_F(ScriptingTest, NativeTypeOfManagedClasses)
{
    const Kolvi::Type* monoBehaviour = Kolvi::Type::FindTypeByName("MonoBehaviour");
    EXPECT_EQ(Scripting::FindNativeTypeForManagedClass(
                  LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "LifecycleA")),
              monoBehaviour);
    EXPECT_EQ(Scripting::FindNativeTypeForManagedClass(
                  LookupScriptingClass("KolviEngine.CoreModule.dll", "KolviEngine", "ScriptableObject")),
              monoBehaviour);
    EXPECT_EQ(Scripting::FindNativeTypeForManagedClass(LookupScriptingClass("mscorlib.dll", "System", "Object")),
              nullptr);
}

TEST_F(ScriptingTest, Exceptions_KolviExceptionAndLongMessagesCut)
{
    ScriptingExceptionPtr kolvi = Scripting::CreateKolviException("code %d", 7);
    ASSERT_NE(kolvi, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(kolvi)), "KolviException");

    std::string longText(6000, 'm');
    ScriptingExceptionPtr argument = Scripting::CreateArgumentException("%s", longText.c_str());
    ASSERT_NE(argument, nullptr);
    ExceptionInformation info;
    Scripting::ExtractExceptionInformation(argument, info);
    const std::string message(info.message.c_str());
    EXPECT_NE(message.find(std::string(5119, 'm')), std::string::npos);
    EXPECT_EQ(message.find(std::string(5120, 'm')), std::string::npos);
}

TEST_F(ScriptingTest, CollectorBudget_NotIncrementalReturnsAtOnceAndKeepsTheSlice)
{
    ASSERT_FALSE(ScriptingGCIsIncremental());
    const int64_t slice = ScriptingGCGetMaxTimeSlice();
    EXPECT_FALSE(ScriptingGCCollectIncrementalWithBudget(5000000));
    EXPECT_EQ(ScriptingGCGetMaxTimeSlice(), slice);
}

// The time manager's share of a frame goes through the budgeted collection: a budget past the
// signed range is not turned negative, and the collector's own slice duration stays.
TEST_F(ScriptingTest, IdleCollect_KeepsTheCollectorsSliceForAnyBudget)
{
    const int64_t slice = ScriptingGCGetMaxTimeSlice();
    for (const uint64_t budget : {uint64_t(0), uint64_t(1000000), uint64_t(INT64_MAX) + 1, UINT64_MAX})
    {
        IdleCollectService::Get().CollectFor(budget);
        EXPECT_EQ(ScriptingGCGetMaxTimeSlice(), slice) << budget;
    }
}

TEST_F(ScriptingTest, EngineThreadsAreAttachedAndCanAllocateManagedStrings)
{
    struct Result
    {
        bool attached = false;
        core::string text;
    } result;
    Thread worker;
    worker.Run(
        [](void* userData) -> void*
        {
            Result* r = static_cast<Result*>(userData);
            ScriptingThreadAttachScope scope(ScriptingGetDomain());
            r->attached = ScriptingThreadIsAttached();
            r->text = ScriptingStringToCoreString(ScriptingStringNew("from a worker"));
            return nullptr;
        },
        &result);
    worker.WaitForExit();
    EXPECT_TRUE(result.attached);
    EXPECT_STREQ(result.text.c_str(), "from a worker");
}
