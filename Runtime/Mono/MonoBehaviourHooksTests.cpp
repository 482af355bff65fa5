/*
 * Checks how a MonoBehaviour hooks into rendering, the immediate-mode GUI, audio filters and
 * animation, with fake services in place of the engine modules. The fixture installs the fakes
 * before each test and puts the previous services back afterwards. The fakes forward to free
 * functions that record into file-level counters and a filter list, which SetUp resets. Script
 * messages and, when g_LogHookCalls is set, some of the hook calls go to one shared event log, so
 * a test can compare their order as a single joined string. Tests that compare the log clear it
 * first, so that messages from creating the component do not count.
 */
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Modules/Animation/Bindings/MonoBehaviourAnimationBinding.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Transform/Transform.h"

#include <vector>

namespace
{
    ScriptingClassPtr HookClass(const char* name)
    {
        return LookupScriptingClass("KolviTestScripts.dll", "KolviTests", name);
    }

    // Filters in the order they were added. RemoveFilter only counts and erases nothing here, so
    // the size is the number of additions since SetUp.
    std::vector<MonoBehaviourImageFilter> g_Filters;
    int g_RemovedFilters = 0;
    // When set, the fake hooks add their calls to the script event log.
    bool g_LogHookCalls = false;
    void LogHookCall(const char* text)
    {
        if (g_LogHookCalls)
            TestScriptEvents().push_back(text);
    }
    void AddFilter(GameObject&, const MonoBehaviourImageFilter& filter)
    {
        g_Filters.push_back(filter);
        LogHookCall("addImageFilter");
    }
    void RemoveFilter(GameObject&, const MonoBehaviourImageFilter&)
    {
        ++g_RemovedFilters;
        LogHookCall("removeImageFilter");
    }

    // Plays the module's part: finds the managed object by instance ID and invokes the given
    // method on it. The -1 for a missing state lies outside the service's 0 or 1, so a DoGUI
    // result of 1 also shows that the behaviour passed its state.
    int32_t CallOnGUIThroughTheModule(int32_t, MonoBehaviourGUIState* state, int32_t, int32_t,
                                      ScriptingMethodPtr method, int32_t instanceID)
    {
        if (state == nullptr)
            return -1;
        ScriptingInvocation invocation(Scripting::GetManagedWrapperForInstanceID(instanceID), method);
        // The exception is caught in a local and dropped, so the result is 1 even when the script
        // throws.
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        return 1;
    }
    int g_LinkedGUI = 0;
    void LinkOnGUI(BehaviourListNode&)
    {
        ++g_LinkedGUI;
    }
    int32_t LayoutFlag(ScriptingClassPtr)
    {
        // Differs from the null service's 0, so a test can tell that the flag came from this
        // service.
        return 5;
    }

    struct FakeFilter
    {
        // Starts bypassed, so a test that finds false knows that SetBypass(false) was called.
        bool bypass = true;
    };
    int g_CreatedFilters = 0;
    int g_ReleasedFilters = 0;
    void* CreateFilter(MonoBehaviour&)
    {
        ++g_CreatedFilters;
        return new FakeFilter();
    }
    void* FilterHandle(void* filter)
    {
        return filter;
    }
    void* FilterDSP(void* filter)
    {
        return filter;
    }
    void SetBypass(void* handle, bool bypass)
    {
        static_cast<FakeFilter*>(handle)->bypass = bypass;
        LogHookCall(bypass ? "bypass" : "unbypass");
    }
    // Deletes the filter, so a pointer that a test still holds dangles afterwards; only the
    // counter may be read then.
    void ReleaseFilter(void* filter)
    {
        ++g_ReleasedFilters;
        delete static_cast<FakeFilter*>(filter);
    }

    // Any game object with a Transform counts as carrying a camera here.
    class FakeRenderService : public MonoBehaviourRenderService
    {
      public:
        explicit FakeRenderService(BehaviourList& list) : m_List(list) {}
        BehaviourList* OnRenderObjectList() override { return &m_List; }
        const Kolvi::Type* CameraType() override { return TypeOf<Transform>(); }
        void AddImageFilter(GameObject& go, const MonoBehaviourImageFilter& filter) override { AddFilter(go, filter); }
        void RemoveImageFilter(GameObject& go, const MonoBehaviourImageFilter& filter) override
        {
            RemoveFilter(go, filter);
        }

      private:
        BehaviourList& m_List;
    };

    class FakeGUIService : public MonoBehaviourGUIService
    {
      public:
        int32_t GUILayoutFlag(ScriptingClassPtr scriptClass) override { return LayoutFlag(scriptClass); }
        // The leading :: reaches the free function above. A plain LinkOnGUI would name this method
        // and call itself without end.
        void LinkOnGUI(BehaviourListNode& node) override { ::LinkOnGUI(node); }
        int32_t CallOnGUI(int32_t c, MonoBehaviourGUIState* state, int32_t a, int32_t b, ScriptingMethodPtr method,
                          int32_t instanceID) override
        {
            return CallOnGUIThroughTheModule(c, state, a, b, method, instanceID);
        }
    };

    // The audio module's script filters, as fakes: the filter is its own DSP handle.
    class FakeAudioService : public NullAudio
    {
      public:
        AudioCustomFilter* CreateScriptFilter(MonoBehaviour* behaviour) override
        {
            // The pointer only carries a FakeFilter's address through the service's types. Nothing
            // here dereferences it as an AudioCustomFilter, and SetBypass and ReleaseFilter cast
            // it back.
            return static_cast<AudioCustomFilter*>(::CreateFilter(*behaviour));
        }
        ak::DSP* GetOrCreateScriptFilterDSP(AudioCustomFilter* filter) override
        {
            return static_cast<ak::DSP*>(::FilterHandle(filter));
        }
        ak::DSP* GetScriptFilterDSP(AudioCustomFilter* filter) override
        {
            return static_cast<ak::DSP*>(::FilterDSP(filter));
        }
        int32_t SetDSPBypass(ak::DSP* handle, bool bypass) override
        {
            ::SetBypass(handle, bypass);
            return 0;
        }
        void DestroyScriptFilter(AudioCustomFilter* filter) override { ::ReleaseFilter(filter); }
    };

    // Swaps the three services for fakes that live in the fixture itself, so they must be
    // uninstalled before the fixture is destroyed.
    class BehaviourHooksTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            // MakeCamera and FakeRenderService::CameraType both rely on the Transform type.
            RegisterTransformModule();
            g_Filters.clear();
            g_RemovedFilters = 0;
            g_LinkedGUI = 0;
            g_CreatedFilters = 0;
            g_ReleasedFilters = 0;
            g_LogHookCalls = false;
            // Taken before the Set calls below, which replace what Get returns.
            m_PreviousRender = &MonoBehaviourRenderService::Get();
            m_PreviousGUI = &MonoBehaviourGUIService::Get();
            m_PreviousAudio = &IAudio::Get();
            MonoBehaviourRenderService::Set(&m_Render);
            MonoBehaviourGUIService::Set(&m_GUI);
            IAudio::Set(&m_Audio);
        }

        void TearDown() override
        {
            // The base tear-down runs while the fakes are still installed, so a behaviour
            // destroyed there reaches the same services it was created with. Restoring first would
            // send its removals and filter releases to other implementations.
            ScriptingTest::TearDown();
            MonoBehaviourRenderService::Set(m_PreviousRender);
            MonoBehaviourGUIService::Set(m_PreviousGUI);
            IAudio::Set(m_PreviousAudio);
        }

        // The Transform is what makes this object count as a camera, because the fake service
        // names that type as the camera type.
        GameObject* MakeCamera(const char* name)
        {
            GameObject* go = MakeGameObject(name);
            go->AddComponentInternal(Object::Produce<Transform>());
            return go;
        }

        // Declared before m_Render, which keeps a reference to it, so the list is destroyed after
        // the service that uses it.
        BehaviourList m_RenderObjects;
        FakeRenderService m_Render{m_RenderObjects};
        FakeGUIService m_GUI;
        FakeAudioService m_Audio;
        MonoBehaviourRenderService* m_PreviousRender = nullptr;
        MonoBehaviourGUIService* m_PreviousGUI = nullptr;
        IAudio* m_PreviousAudio = nullptr;
    };

    TEST_F(BehaviourHooksTest, ImageEffectStageFollowsTheMethodsAttributes)
    {
        GameObject* camera = MakeCamera("Camera");
        MonoBehaviour* opaque = AddScriptComponent(*camera, HookClass("OpaqueEffect"));
        MonoBehaviour* plain = AddScriptComponent(*camera, HookClass("PlainEffect"));
        ASSERT_EQ(g_Filters.size(), 2u);
        EXPECT_EQ(g_Filters[0].behaviour, opaque);
        // The filters arrive in the order the components were added: stage 0 (opaque) for
        // OpaqueEffect, then the default stage 1 for PlainEffect.
        EXPECT_EQ(g_Filters[0].stage, 0);
        EXPECT_EQ(g_Filters[0].transformsToLDR, 0);
        EXPECT_EQ(g_Filters[1].behaviour, plain);
        EXPECT_EQ(g_Filters[1].stage, 1);
        EXPECT_EQ(g_Filters[1].callback, &MonoBehaviour::RenderImageFilter);
        // Two filters were added but one is removed: disabling a behaviour withdraws its own
        // filter and leaves the other component's in place.
        plain->SetEnabled(false);
        EXPECT_EQ(g_RemovedFilters, 1);
    }

    TEST_F(BehaviourHooksTest, ImageEffectWithoutCameraRegistersNothing)
    {
        // Unlike MakeCamera this adds no Transform, so the behaviour finds no camera to give its
        // filter to, although the script is the same PlainEffect that registers one elsewhere.
        GameObject* go = MakeGameObject("NoCamera");
        AddScriptComponent(*go, HookClass("PlainEffect"));
        EXPECT_TRUE(g_Filters.empty());
    }

    TEST_F(BehaviourHooksTest, RenderImageFilterRunsStartFirstAndPassesTheWrappers)
    {
        GameObject* camera = MakeCamera("Camera");
        MonoBehaviour* plain = AddScriptComponent(*camera, HookClass("PlainEffect"));
        TestScriptEvents().clear();
        // The camera object merely serves as a non-null source and destination. No frame has run
        // yet, so this first call has to run Start itself; the second call must not repeat it, and
        // shows that null objects reach the script as null.
        MonoBehaviour::RenderImageFilter(plain, camera, camera);
        MonoBehaviour::RenderImageFilter(plain, nullptr, nullptr);
        EXPECT_EQ(TestScriptEventsJoined(), "PE.Start PE.OnRenderImage:dst PE.OnRenderImage:null");
    }

    TEST_F(BehaviourHooksTest, OnGUIAndOnRenderObjectRunStartFirst)
    {
        GameObject* go = MakeGameObject("Hooks");
        MonoBehaviour* user = AddScriptComponent(*go, HookClass("RenderHooksUser"));
        EXPECT_EQ(g_LinkedGUI, 1);
        EXPECT_EQ(user->GetGUILayoutFlag(), 5);
        EXPECT_TRUE(user->GetOnRenderObjectNode().IsInList());
        TestScriptEvents().clear();
        // DoGUI comes before any frame and therefore triggers Start. CallOnRenderObject then finds
        // the behaviour started, so the log holds a single RH.Start. The result 1 comes from the
        // fake module entry.
        EXPECT_EQ(user->DoGUI(1, 2, 3), 1);
        user->CallOnRenderObject();
        EXPECT_EQ(TestScriptEventsJoined(), "RH.Start RH.OnGUI RH.OnRenderObject");
        // The same pointer twice means the state is created once and then kept; -1 is the member's
        // initial value, not a zeroed one.
        EXPECT_EQ(user->GetOrCreateGUIState(), user->GetOrCreateGUIState());
        EXPECT_EQ(user->GetOrCreateGUIState()->value3, -1);
        user->SetEnabled(false);
        EXPECT_FALSE(user->GetOnRenderObjectNode().IsInList());
    }

    TEST_F(BehaviourHooksTest, WithoutTheGUIModuleOnGUIIsNeverCalled)
    {
        // Takes the fake out after SetUp installed it. Had the behaviour still reached it, the
        // link count would be 1 and DoGUI would return 1.
        MonoBehaviourGUIService::Set(nullptr);
        GameObject* go = MakeGameObject("Stripped");
        MonoBehaviour* user = AddScriptComponent(*go, HookClass("RenderHooksUser"));
        EXPECT_EQ(g_LinkedGUI, 0);
        EXPECT_EQ(user->DoGUI(0, 0, 0), 0);
    }

    TEST_F(BehaviourHooksTest, AudioFilterCreatedWhenActive_BypassedWhenDisabled_ReleasedWhenDestroyed)
    {
        // LifecycleA gets no filter even though the installed service would create one for whoever
        // asks.
        GameObject* plainGo = MakeGameObject("NoFilter");
        MonoBehaviour* plain = AddScriptComponent(*plainGo, HookClass("LifecycleA"));
        EXPECT_EQ(plain->GetOrCreateAudioCustomFilter(), nullptr);

        GameObject* go = GameObjectUtility::CreateGameObject("Audio", nullptr);
        // Deactivated before the component is added, so that adding the script and activating it
        // are separate steps. The filter must appear only with the second one.
        go->SetActive(false);
        MonoBehaviour* user = AddScriptComponent(*go, HookClass("AudioFilterUser"));
        EXPECT_EQ(g_CreatedFilters, 0);
        EXPECT_EQ(user->GetAudioCustomFilterDSP(), nullptr);
        go->SetActive(true);
        EXPECT_EQ(g_CreatedFilters, 1);
        // The cast holds because the fake hands out the FakeFilter itself as the DSP handle.
        FakeFilter* filter = static_cast<FakeFilter*>(user->GetAudioCustomFilterDSP());
        ASSERT_NE(filter, nullptr);
        EXPECT_FALSE(filter->bypass);
        user->SetEnabled(false);
        EXPECT_TRUE(filter->bypass);
        EXPECT_EQ(g_ReleasedFilters, 0);
        user->SetEnabled(true);
        EXPECT_FALSE(filter->bypass);
        // Enabling again lifts the bypass on the existing filter; a count of 2 would mean that a
        // new one had been made.
        EXPECT_EQ(g_CreatedFilters, 1);
        // This frees the filter, so the check below reads the counter and no longer touches the
        // pointer.
        GameObjectUtility::DestroyObjectHighLevel(go);
        EXPECT_EQ(g_ReleasedFilters, 1);
    }

    TEST_F(BehaviourHooksTest, ImageEffectAndAudioFilterJoinAfterOnEnableAndLeaveAroundOnDisable)
    {
        GameObject* go = MakeCamera("Ordered");
        // While the object is inactive Awake and OnEnable wait, so both fall into the logged
        // SetActive(true) below.
        go->SetActive(false);
        MonoBehaviour* behaviour = AddScriptComponent(*go, HookClass("HookOrder"));
        TestScriptEvents().clear();
        g_LogHookCalls = true;
        go->SetActive(true);
        // On the way in both hooks follow OnEnable, so the script is set up before it filters
        // anything. On the way out the image filter leaves before OnDisable, while the audio
        // bypass comes after it.
        EXPECT_EQ(TestScriptEventsJoined(), "HO.Awake HO.OnEnable addImageFilter unbypass");
        TestScriptEvents().clear();
        behaviour->SetEnabled(false);
        EXPECT_EQ(TestScriptEventsJoined(), "removeImageFilter HO.OnDisable bypass");
    }

    TEST_F(BehaviourHooksTest, BehaviourDisabledByItsAwakeNeverJoinsRenderingOrAudio)
    {
        GameObject* go = MakeCamera("Failing");
        go->SetActive(false);
        // The script ends up disabled by its own Awake, in the middle of activation. The steps
        // that follow Awake have to look at the enabled state again instead of relying on what it
        // was when activation began.
        MonoBehaviour* behaviour = AddScriptComponent(*go, HookClass("FailingEffect"));
        go->SetActive(true);
        EXPECT_FALSE(behaviour->GetEnabled());
        EXPECT_TRUE(g_Filters.empty());
        // Whether an audio filter exists at this point is left open. If there is one, it must
        // still be bypassed.
        auto* filter = static_cast<FakeFilter*>(behaviour->GetAudioCustomFilterDSP());
        if (filter != nullptr)
        {
            EXPECT_TRUE(filter->bypass);
        }
    }

    // Values within 0.001 of zero on either side mean disabled: 0.0005 and -0.0005 switch off,
    // while 0.002 and -0.5 switch on. Reading back gives exactly 1 or 0, not the value written.
    TEST_F(BehaviourHooksTest, AnimatingEnabledUsesTheThreshold)
    {
        GameObject* go = MakeGameObject("Animated");
        MonoBehaviour* behaviour = AddScriptComponent(*go, HookClass("LifecycleA"));
        MonoBehaviourPropertyBinding binding;
        BoundCurve bind;
        bind.targetObject = behaviour;
        const struct
        {
            float value;
            bool enabled;
        } cases[] = {{0.0005f, false}, {-0.5f, true}, {0.0f, false}, {1.0f, true}, {-0.0005f, false}, {0.002f, true}};
        for (const auto& c : cases)
        {
            binding.SetFloatValue(bind, c.value);
            EXPECT_EQ(behaviour->GetEnabled(), c.enabled) << c.value;
            EXPECT_EQ(binding.GetFloatValue(bind), c.enabled ? 1.0f : 0.0f) << c.value;
        }
        GenericBinding generic;
        EXPECT_TRUE(binding.GenerateBinding(core::string("m_Enabled"), false, generic));
        // The attribute name alone is not enough: the same name is refused for an object reference
        // curve, and another name is refused on a value curve.
        EXPECT_FALSE(binding.GenerateBinding(core::string("m_Enabled"), true, generic));
        EXPECT_FALSE(binding.GenerateBinding(core::string("m_Name"), false, generic));
        const Kolvi::Type* valueType = binding.BindValue(*behaviour, generic, bind);
        ASSERT_NE(valueType, nullptr);
        EXPECT_STREQ(valueType->GetName(), "bool");
        EXPECT_EQ(binding.GetPPtrValue(bind), 0);
    }

} // namespace
