#include "Runtime/Lighting/ReflectionProbe.h"

#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TransferUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    class ReflectionProbeTest : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            Fixture::SetUp();
            Cubemap::RegisterClass();
            RegisterReflectionProbeClass();
            // The render-settings class makes the manager at engine start-up.
            m_MadeManager = GetReflectionProbes() == nullptr;
            if (m_MadeManager)
                CreateReflectionProbes();
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
        }
        void TearDown() override
        {
            Fixture::TearDown();
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            if (m_Quality != nullptr)
                Object::DestroyAndFree(m_Quality);
            for (Object* object : m_Objects)
                Object::DestroyAndFree(object);
            if (m_MadeManager)
                DestroyReflectionProbes();
        }

        ReflectionProbe* MakeProbe(const char* name, int mode, int refreshMode = kReflectionProbeRefreshOnAwake)
        {
            GameObject* owner = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            m_Made.push_back(owner);
            ReflectionProbe* probe =
                static_cast<ReflectionProbe*>(GameObjectUtility::AddComponent(*owner, TypeOf<ReflectionProbe>()));
            probe->SetMode(mode);
            probe->SetRefreshMode(refreshMode);
            // Enabling again puts the probe in the manager with its mode.
            probe->SetEnabled(false);
            probe->SetEnabled(true);
            return probe;
        }

        void EnableRealtimeProbes()
        {
            m_Quality = Object::Produce<QualitySettings>();
            m_Quality->Reset();
            for (QualitySetting& level : m_Quality->GetLevels())
                level.realtimeReflectionProbes = true;
            SetManagerInContext(kQualitySettings, m_Quality);
        }

        template <class T> T* MakeObject()
        {
            T* object = Object::Produce<T>();
            object->Reset();
            m_Objects.push_back(object);
            return object;
        }

        bool m_MadeManager = false;
        Object* m_PreviousQuality = nullptr;
        QualitySettings* m_Quality = nullptr;
        std::vector<Object*> m_Objects;
    };
} // namespace

TEST_F(ReflectionProbeTest, ConsistencyCheckKeepsStoredValuesInTheirRanges)
{
    struct Case
    {
        const char* name;
        std::function<void(ReflectionProbe&)> set;
        std::function<float(const ReflectionProbe&)> get;
        float expect;
    } const cases[] = {
        {"resolution 2 or less becomes 2", [](ReflectionProbe& p) { p.SetResolution(-5); },
         [](const ReflectionProbe& p) { return float(p.GetResolution()); }, 2.0f},
        {"a resolution above 2 stays", [](ReflectionProbe& p) { p.SetResolution(17); },
         [](const ReflectionProbe& p) { return float(p.GetResolution()); }, 17.0f},
        {"near clip 0.01 or less becomes 0.01", [](ReflectionProbe& p) { p.SetNearClip(-1.0f); },
         [](const ReflectionProbe& p) { return p.GetNearClip(); }, 0.01f},
        {"far clip not past the near clip", [](ReflectionProbe& p) { p.SetFarClip(0.1f); },
         [](const ReflectionProbe& p) { return p.GetFarClip(); }, 0.3f + 0.00001f},
        {"negative shadow distance becomes 0", [](ReflectionProbe& p) { p.SetShadowDistance(-3.0f); },
         [](const ReflectionProbe& p) { return p.GetShadowDistance(); }, 0.0f},
        {"negative intensity becomes 0", [](ReflectionProbe& p) { p.SetIntensityMultiplier(-2.0f); },
         [](const ReflectionProbe& p) { return p.GetIntensityMultiplier(); }, 0.0f},
        {"negative blend distance becomes 0", [](ReflectionProbe& p) { p.SetBlendDistance(-0.5f); },
         [](const ReflectionProbe& p) { return p.GetBlendDistance(); }, 0.0f},
        {"negative importance becomes 0", [](ReflectionProbe& p) { p.SetImportance(-4); },
         [](const ReflectionProbe& p) { return float(p.GetImportance()); }, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReflectionProbe* probe = MakeObject<ReflectionProbe>();
        c.set(*probe);
        probe->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expect, c.get(*probe));
    }
    // The stored form reads back what was written.
    ReflectionProbe* stored = MakeObject<ReflectionProbe>();
    stored->SetResolution(64);
    stored->SetImportance(3);
    stored->SetBoxSize(Vector3f(1, 2, 3));
    std::vector<uint8_t> bytes;
    WriteObjectToVector(*stored, bytes);
    ReflectionProbe* read = MakeObject<ReflectionProbe>();
    ReadObjectFromVector(*read, bytes);
    EXPECT_EQ(64, read->GetResolution());
    EXPECT_EQ(3, read->GetImportance());
    EXPECT_EQ(Vector3f(0.5f, 1, 1.5f), read->GetExtents());
}

TEST_F(ReflectionProbeTest, TextureFollowsTheMode)
{
    Cubemap* baked = MakeObject<Cubemap>();
    Cubemap* custom = MakeObject<Cubemap>();
    struct Case
    {
        const char* name;
        int mode;
        int32_t expect;
    } const cases[] = {
        {"baked", kReflectionProbeBaked, baked->GetInstanceID()},
        {"custom", kReflectionProbeCustom, custom->GetInstanceID()},
        // Without a finished capture a realtime probe shows its baked texture.
        {"realtime before a capture", kReflectionProbeRealtime, baked->GetInstanceID()},
        {"an unknown mode", 7, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReflectionProbe* probe = MakeObject<ReflectionProbe>();
        probe->SetMode(c.mode);
        probe->SetBakedTexture(PPtr<Texture>(baked));
        probe->SetCustomBakedTexture(PPtr<Texture>(custom));
        LightingTest::LogCapture log;
        EXPECT_EQ(c.expect, probe->GetTexture());
        EXPECT_EQ(c.mode == 7 ? 1u : 0u, log.Count("Unknown probe mode: 7"));
    }
}

// A custom probe takes cube textures only: a 2D texture is refused with one error.
TEST_F(ReflectionProbeTest, CustomProbeRefusesATextureThatIsNoCube)
{
    Texture2D* flat = MakeObject<Texture2D>();
    // The error is logged once per message in a process: each run names its probe anew.
    static int s_Run = 0;
    const std::string name = "Flat " + std::to_string(++s_Run);
    ReflectionProbe* probe = MakeProbe(name.c_str(), kReflectionProbeCustom);
    probe->SetCustomBakedTexture(PPtr<Texture>(flat));
    LightingTest::LogCapture log;
    probe->CheckConsistency();
    EXPECT_EQ(0, probe->GetTexture());
    EXPECT_EQ(1u, log.Count("Cannot assign a custom reflection texture to Reflection Probe \"" + name + "\""));
}

// The manager publishes every enabled probe's box and texture in list order, and a removed
// probe's entry goes (the last takes its place).
TEST_F(ReflectionProbeTest, ManagerPublishesEnabledProbesToCulling)
{
    ReflectionProbes& manager = *GetReflectionProbes();
    const size_t before = manager.GetProbeCount();
    Cubemap* cube = MakeObject<Cubemap>();
    ReflectionProbe* first = MakeProbe("First", kReflectionProbeBaked);
    first->SetBakedTexture(PPtr<Texture>(cube));
    first->SetBoxSize(Vector3f(-2, 4, 6));
    first->QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
    ReflectionProbe* second = MakeProbe("Second", kReflectionProbeBaked);
    manager.RebuildCullingData();
    ASSERT_EQ(before + 2, manager.GetSamplingRecordCount());
    const ReflectionProbeRecord& record = manager.GetSamplingRecords()[first->cullingIndex];
    EXPECT_EQ(Vector3f(1, 2, 3), record.box.GetCenter());
    EXPECT_EQ(Vector3f(1, 2, 3), record.box.GetExtent());
    EXPECT_EQ(cube->GetInstanceID(), ReflectionProbes::SampledTexture(record.samplingValues));
    const ReflectionProbeCullingData* source = GetReflectionProbeCullingSource();
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(before + 2, source->probeCount);

    first->SetEnabled(false);
    EXPECT_EQ(-1, first->cullingIndex);
    EXPECT_EQ(before + 1, manager.GetSamplingRecordCount());
    EXPECT_EQ(0, ReflectionProbes::SampledTexture(manager.GetSamplingRecords()[second->cullingIndex].samplingValues));
}

// A probe destroyed while its refresh is queued is not refreshed (its entry went with it),
// and one disabled while queued neither; scheduling for a probe the manager does not hold
// queues nothing.
TEST_F(ReflectionProbeTest, QueuedRefreshOfAProbeThatWentIsDropped)
{
    EnableRealtimeProbes();
    ReflectionProbes& manager = *GetReflectionProbes();
    ReflectionProbe* destroyed = MakeProbe("Destroyed", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
    ReflectionProbe* disabled = MakeProbe("Disabled", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
    manager.ScheduleFullRefresh(*destroyed);
    manager.ScheduleFullRefresh(*disabled);
    EXPECT_TRUE(destroyed->refreshPending);
    GameObjectUtility::DestroyObjectHighLevel(m_Made[0]);
    m_Made.erase(m_Made.begin());
    disabled->SetEnabled(false);
    EXPECT_FALSE(disabled->refreshPending);
    manager.ScheduleFullRefresh(*disabled);
    EXPECT_FALSE(disabled->refreshPending);
    // Nothing is left to run: no refresh finishes.
    EXPECT_FALSE(manager.Update());
}
