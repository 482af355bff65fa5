// What a script's reflectionProbeChanged handler finds when the manager calls it: an added
// probe already listed and its first refresh not yet queued; a removed probe still listed,
// and what the handler queues for it dropped with the probe.
#include "KolviEngine/ReflectionProbe.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "xk/delegate.h"

#include <string>
#include <vector>

namespace reflection_probe_events_tests
{
    ReflectionProbe* s_Probe = nullptr;
    // One line per event: its kind, whether the probe was listed, whether a refresh was queued.
    std::vector<std::string> s_Heard;

    void Heard(xk::Ref<KolviEngine::ReflectionProbe>, KolviEngine::ReflectionProbeEvent event)
    {
        if (s_Probe == nullptr)
            return; // the probe's first add, inside AddComponent
        ReflectionProbes* manager = GetReflectionProbes();
        const bool listed = manager != nullptr && manager->IsEnabled(*s_Probe);
        s_Heard.push_back(
            std::string(event == KolviEngine::ReflectionProbeEvent::ReflectionProbeAdded ? "added" : "removed") +
            (listed ? " listed" : " unlisted") + (s_Probe->refreshPending ? " pending" : ""));
        // Work queued for a probe being removed must not outlive it.
        if (event == KolviEngine::ReflectionProbeEvent::ReflectionProbeRemoved && manager != nullptr)
            manager->ScheduleFullRefresh(*s_Probe);
    }

    class ReflectionProbeEventsTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            Cubemap::RegisterClass();
            RegisterRenderTextureClass();
            RegisterReflectionProbeClass();
            m_MadeManager = GetReflectionProbes() == nullptr;
            if (m_MadeManager)
                CreateReflectionProbes();
            m_Handler = xk::MakeDelegate<KolviEngine::ReflectionProbe::ChangedHandler>(&Heard);
            KolviEngine::ReflectionProbe::add_reflectionProbeChanged(m_Handler);
            s_Heard.clear();
        }
        void TearDown() override
        {
            KolviEngine::ReflectionProbe::remove_reflectionProbeChanged(m_Handler);
            m_Handler = nullptr;
            s_Probe = nullptr;
            if (m_MadeManager)
                DestroyReflectionProbes();
            ScriptingTest::TearDown();
        }

        bool m_MadeManager = false;
        xk::Ref<KolviEngine::ReflectionProbe::ChangedHandler> m_Handler;
    };

    TEST_F(ReflectionProbeEventsTest, HandlersHearAnAddedProbeListedAndARemovedOneBeforeItGoes)
    {
        GameObject* owner = MakeGameObject("Probe");
        s_Probe = static_cast<ReflectionProbe*>(GameObjectUtility::AddComponent(*owner, TypeOf<ReflectionProbe>()));
        ASSERT_NE(s_Probe, nullptr);
        s_Probe->SetMode(kReflectionProbeRealtime);
        s_Probe->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
        s_Probe->SetEnabled(false);
        s_Heard.clear();
        s_Probe->SetEnabled(true);
        ASSERT_TRUE(s_Probe->refreshPending);
        s_Probe->SetEnabled(false);
        EXPECT_EQ(s_Heard, (std::vector<std::string>{"added listed", "removed listed pending"}));
        // The refresh the handler queued while the probe left went with it.
        EXPECT_FALSE(s_Probe->refreshPending);
        EXPECT_FALSE(GetReflectionProbes()->IsEnabled(*s_Probe));
    }
} // namespace reflection_probe_events_tests
