#include "Runtime/Lighting/ReflectionProbe.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/ReflectionProbeCapture.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    // The reflection system that ticks realtime probes is installed at the first scene load and
    // again after a domain reload for as long as the probes' manager lives, and no longer.
    TEST(ReflectionProbeManagerLifetime, TheReflectionSystemsEngineCallbacksLiveWithTheManager)
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        const auto registered = [&callbacks]
        {
            return callbacks.beforeFirstSceneLoad.IsRegistered(&InstallBuiltinReflectionSystem) &&
                   callbacks.domainReloaded.IsRegistered(&InstallBuiltinReflectionSystem);
        };
        const auto unregistered = [&callbacks]
        {
            return !callbacks.beforeFirstSceneLoad.IsRegistered(&InstallBuiltinReflectionSystem) &&
                   !callbacks.domainReloaded.IsRegistered(&InstallBuiltinReflectionSystem);
        };
        const bool hadManager = GetReflectionProbes() != nullptr;
        if (hadManager)
            DestroyReflectionProbes();
        EXPECT_TRUE(unregistered()) << "no manager, no reflection system";
        CreateReflectionProbes();
        EXPECT_TRUE(registered());
        DestroyReflectionProbes();
        EXPECT_TRUE(unregistered());
        if (hadManager)
            CreateReflectionProbes();
    }

    class ReflectionProbeTest : public LightingTest::Fixture
    {
      protected:
        // Refreshes capture through the camera area, as the camera module wires it in the player.
        ScopedService<ReflectionProbeCaptureService> m_Capture{&GetReflectionProbeCaptureService()};

        void SetUp() override
        {
            Fixture::SetUp();
            Cubemap::RegisterClass();
            RegisterRenderTextureClass();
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
        first->SetBlendDistance(0.75f);
        ReflectionProbe* second = MakeProbe("Second", kReflectionProbeBaked);
        manager.RebuildCullingData();
        ASSERT_EQ(before + 2, manager.GetSamplingRecordCount());
        const ReflectionProbeRecord& record = manager.GetSamplingRecords()[first->cullingIndex];
        EXPECT_EQ(Vector3f(1, 2, 3), record.box.GetCenter());
        EXPECT_EQ(Vector3f(1, 2, 3), record.box.GetExtent());
        EXPECT_EQ(0.75f, record.blendDistance);
        EXPECT_EQ(cube->GetInstanceID(), ReflectionProbes::SampledTexture(record.samplingValues));
        const ReflectionProbeCullingData* source = GetReflectionProbeCullingSource();
        ASSERT_NE(nullptr, source);
        EXPECT_EQ(before + 2, source->probeCount);

        first->SetEnabled(false);
        EXPECT_EQ(-1, first->cullingIndex);
        EXPECT_EQ(before + 1, manager.GetSamplingRecordCount());
        EXPECT_EQ(0,
                  ReflectionProbes::SampledTexture(manager.GetSamplingRecords()[second->cullingIndex].samplingValues));
    }

    // A renderer whose anchor is a cube probe in use samples that probe alone, with its
    // importance, and keeps its own bounds; any other anchor moves the bounds to it.
    TEST_F(ReflectionProbeTest, AnAnchorThatIsAProbeIsTheProbeItsRenderersSample)
    {
        const bool madeAnchors = ReflectionProbeAnchorManager::Get() == nullptr;
        if (madeAnchors)
            ReflectionProbeAnchorManager::Initialize();
        ReflectionProbeAnchorManager& anchors = *ReflectionProbeAnchorManager::Get();
        ReflectionProbes& manager = *GetReflectionProbes();
        ReflectionProbe* probe = MakeProbe("Anchor probe", kReflectionProbeBaked);
        probe->SetImportance(7);
        probe->QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
        ReflectionProbe* disabled = MakeProbe("Disabled probe", kReflectionProbeBaked);
        disabled->QueryComponent<Transform>()->SetPosition(Vector3f(0, 6, 0));
        disabled->SetEnabled(false);
        GameObject* plain = GameObjectUtility::CreateGameObject("Plain anchor", "Transform", nullptr);
        m_Made.push_back(plain);
        plain->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 8));
        manager.RebuildCullingData();
        ASSERT_GE(probe->cullingIndex, 0);

        const AABB bounds(Vector3f(1, 1, 1), Vector3f(0.5f, 0.5f, 0.5f));
        struct Case
        {
            const char* name;
            int32_t anchor;
            Vector3f centre;
            int probeIndex;
            int importance;
        } cases[] = {
            {"no anchor", 0, Vector3f(1, 1, 1), -1, -1},
            {"a probe in use", probe->QueryComponent<Transform>()->GetInstanceID(), Vector3f(1, 1, 1),
             probe->cullingIndex, 7},
            {"a disabled probe", disabled->QueryComponent<Transform>()->GetInstanceID(), Vector3f(0, 6, 0), -1, -1},
            {"no probe", plain->QueryComponent<Transform>()->GetInstanceID(), Vector3f(0, 0, 8), -1, -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            anchors.AddAnchor(c.anchor);
            AABB out;
            int probeIndex = 0, importance = 0;
            anchors.GetProbeSamplingBounds(c.anchor, bounds, out, probeIndex, importance);
            EXPECT_EQ(c.centre, out.GetCenter());
            EXPECT_EQ(bounds.GetExtent(), out.GetExtent());
            EXPECT_EQ(c.probeIndex, probeIndex);
            EXPECT_EQ(c.importance, importance);

            // The render node carries the probe and its importance for per-object selection.
            RenderNode node;
            node.worldAABB = bounds;
            node.rendererData = RendererData();
            int32_t hint = -1;
            BaseRenderer::FillRenderNodeProbes(c.anchor, hint, -1, nullptr, node);
            EXPECT_EQ(c.probeIndex >= 0 ? uint16_t(c.probeIndex) : uint16_t(0xFFFF), node.reflectionProbeIndices[0]);
            if (c.probeIndex >= 0)
            {
                EXPECT_EQ(uint16_t(c.importance), node.reflectionProbeIndices[1]);
            }
            EXPECT_EQ(c.centre, node.reflectionProbeSamplePosition);
            anchors.RemoveAnchor(c.anchor);
        }
        if (madeAnchors)
            ReflectionProbeAnchorManager::Cleanup();
    }

    // A probe destroyed while its refresh is queued is not refreshed (its entry went with it),
    // and one disabled while queued neither; scheduling for a probe the manager does not hold
    // queues nothing.
    TEST_F(ReflectionProbeTest, QueuedRefreshOfAProbeThatWentIsDropped)
    {
        EnableRealtimeProbes();
        ReflectionProbes& manager = *GetReflectionProbes();
        ReflectionProbe* destroyed =
            MakeProbe("Destroyed", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        ReflectionProbe* disabled =
            MakeProbe("Disabled", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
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

    struct QueuedOperation
    {
        int kind;
        int faceMask;
        bool operator==(const QueuedOperation&) const = default;
    };

    std::vector<QueuedOperation> Queue(const dynamic_array<ReflectionProbeOperation>& operations)
    {
        std::vector<QueuedOperation> out;
        for (const ReflectionProbeOperation& operation : operations)
            out.push_back({operation.kind, operation.faceMask});
        return out;
    }

    // A refresh request queues its operations by time slicing mode: all faces at once renders,
    // filters and finishes (three updates), individual faces renders one face an update first
    // (eight updates), no time slicing runs a full refresh within the next update. Each update
    // runs one queued operation; only the finish reports a finished refresh.
    TEST_F(ReflectionProbeTest, RefreshRequestsQueueTheirOperationsByTimeSlicing)
    {
        EnableRealtimeProbes();
        ReflectionProbes& manager = *GetReflectionProbes();
        struct Case
        {
            const char* name;
            int timeSlicing;
            std::vector<QueuedOperation> queued;
            std::vector<QueuedOperation> immediate;
        } const cases[] = {
            {"all faces at once", 0, {{0, 63}, {1, 63}, {2, 63}}, {}},
            {"individual faces", 1, {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {0, 32}, {1, 63}, {2, 63}}, {}},
            {"no time slicing", 2, {}, {{3, 63}}},
            {"an unknown mode slices as all faces at once", 7, {{0, 63}, {1, 63}, {2, 63}}, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ReflectionProbe* probe = MakeProbe(c.name, kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
            const int32_t id = probe->RequestRefresh(c.timeSlicing, 0, false);
            EXPECT_TRUE(probe->refreshPending);
            EXPECT_EQ(c.queued, Queue(manager.GetQueuedOperations()));
            EXPECT_EQ(c.immediate, Queue(manager.GetImmediateOperations()));
            // A second request while pending is the same refresh.
            EXPECT_EQ(id, probe->RequestRefresh(c.timeSlicing, 0, false));
            EXPECT_EQ(c.queued.size(), manager.GetQueuedOperations().size());
            for (size_t update = 1; update <= c.queued.size(); ++update)
            {
                EXPECT_EQ(update == c.queued.size(), manager.Update()) << "update " << update;
                EXPECT_EQ(c.queued.size() - update, manager.GetQueuedOperations().size());
            }
            if (c.queued.empty())
            {
                EXPECT_FALSE(manager.Update());
            }
            EXPECT_TRUE(manager.GetImmediateOperations().empty());
            EXPECT_FALSE(probe->refreshPending);
            probe->SetEnabled(false);
        }
    }

    // A disabled probe's request is refused with a warning and leaves nothing pending, so the
    // request made once it is enabled again is queued instead of being taken for that one.
    TEST_F(ReflectionProbeTest, ADisabledProbesRequestLeavesTheNextOneToBeQueued)
    {
        EnableRealtimeProbes();
        ReflectionProbes& manager = *GetReflectionProbes();
        ReflectionProbe* probe = MakeProbe("Off", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        probe->SetEnabled(false);
        {
            LightingTest::LogCapture log;
            probe->RequestRefresh(0, 0, false);
            EXPECT_EQ(1u, log.Count("Attempting to update a disabled Reflection Probe. Action will be ignored."));
        }
        EXPECT_FALSE(probe->refreshPending);
        EXPECT_TRUE(manager.GetQueuedOperations().empty());
        probe->SetEnabled(true);
        probe->RequestRefresh(0, 0, false);
        EXPECT_TRUE(probe->refreshPending);
        EXPECT_EQ((std::vector<QueuedOperation>{{0, 63}, {1, 63}, {2, 63}}), Queue(manager.GetQueuedOperations()));
        probe->SetEnabled(false);
    }

    // A realtime GI runtime whose outputs are ready when the test says so.
    class ReadyWhenToldGI : public NullEnlighten
    {
      public:
        bool AreOutputsReady() const override { return ready; }
        bool ready = false;
    };

    void CountMarkerBegins(const ProfilerMarker*, uint16_t type, uint16_t, const ProfilerMarkerData*, void* user)
    {
        *static_cast<int*>(user) += type == kProfilerMarkerEventBegin ? 1 : 0;
    }

    // An on-awake probe's full refresh waits in the immediate list while a realtime GI runtime
    // has no outputs yet and runs in the first update after they are ready; a probe refreshed
    // by script does not wait, nor does any probe without a GI runtime. Each update runs in its
    // own marker.
    TEST_F(ReflectionProbeTest, AnOnAwakeProbeWaitsForTheRealtimeGIOutputs)
    {
        EnableRealtimeProbes();
        ReflectionProbes& manager = *GetReflectionProbes();
        ProfilerManager* profiler = GetProfilerManager();
        ASSERT_NE(nullptr, profiler);
        ProfilerMarker* marker = const_cast<ProfilerMarker*>(profiler->GetMarker("ReflectionProbes.Update"));
        ASSERT_NE(nullptr, marker);
        int updates = 0;
        ProfilerMarkerCallbackRecord record;
        record.callback = &CountMarkerBegins;
        record.userData = &updates;
        profiler->AddMarkerEventCallback(marker, &record);

        ReadyWhenToldGI gi;
        struct Case
        {
            const char* name;
            bool runtime;
            int refreshMode;
            size_t waitingAfterFirstUpdate;
        } const cases[] = {
            {"on awake, outputs not ready", true, kReflectionProbeRefreshOnAwake, 1},
            {"by script, outputs not ready", true, kReflectionProbeRefreshViaScripting, 0},
            {"on awake, no GI runtime", false, kReflectionProbeRefreshOnAwake, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            gi.ready = false;
            ScopedService<IEnlighten> installed(c.runtime ? &gi : nullptr);
            ReflectionProbe* probe = MakeProbe(c.name, kReflectionProbeRealtime, c.refreshMode);
            manager.ScheduleFullRefresh(*probe);
            ASSERT_EQ(1u, manager.GetImmediateOperations().size());
            manager.Update();
            EXPECT_EQ(c.waitingAfterFirstUpdate, manager.GetImmediateOperations().size());
            gi.ready = true;
            manager.Update();
            EXPECT_TRUE(manager.GetImmediateOperations().empty()) << "ready outputs: nothing waits";
            probe->SetEnabled(false);
        }
        profiler->RemoveMarkerEventCallback(marker, &record);
        EXPECT_EQ(6, updates);
    }

    // A forced request queues its operations again behind the first set, which stays queued; a
    // second full refresh of a probe already in the immediate list adds nothing; a disabled
    // probe's request is ignored with a warning.
    TEST_F(ReflectionProbeTest, ForcedAndRepeatedRequests)
    {
        EnableRealtimeProbes();
        ReflectionProbes& manager = *GetReflectionProbes();
        ReflectionProbe* probe = MakeProbe("Forced", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        probe->RequestRefresh(0, 0, false);
        probe->RequestRefresh(0, 0, true);
        EXPECT_EQ((std::vector<QueuedOperation>{{0, 63}, {1, 63}, {2, 63}, {0, 63}, {1, 63}, {2, 63}}),
                  Queue(manager.GetQueuedOperations()));
        manager.ScheduleFullRefresh(*probe);
        manager.ScheduleFullRefresh(*probe);
        EXPECT_EQ(1u, manager.GetImmediateOperations().size());

        ReflectionProbe* disabled = MakeProbe("Off", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        disabled->SetEnabled(false);
        LightingTest::LogCapture log;
        disabled->RequestRefresh(0, 0, false);
        EXPECT_EQ(1u, log.Count("Attempting to update a disabled Reflection Probe. Action will be ignored."));
        EXPECT_FALSE(disabled->refreshPending);
        EXPECT_EQ(6u, manager.GetQueuedOperations().size());

        // Disabling the probe takes every entry of its own off the lists.
        probe->SetEnabled(false);
        EXPECT_TRUE(manager.GetQueuedOperations().empty());
        EXPECT_TRUE(manager.GetImmediateOperations().empty());
    }

    // Records are pooled by configuration: two probes alike share one record when their
    // refreshes do not overlap, overlapping ones make a second, another resolution another; a
    // probe removed while its refresh is in flight gives its record back for the next probe.
    TEST_F(ReflectionProbeTest, RenderRecordsArePooledByConfiguration)
    {
        ReflectionProbes& manager = *GetReflectionProbes();
        manager.ReleaseUnusedRenderData(true);
        const size_t before = manager.GetRenderDataCount();
        ReflectionProbe* a = MakeProbe("A", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        ReflectionProbe* b = MakeProbe("B", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        ReflectionProbe* other = MakeProbe("Other", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        other->SetResolution(64);

        ReflectionProbeRenderData* first = manager.AcquireRenderData(*a);
        ASSERT_NE(nullptr, first);
        EXPECT_FALSE(first->available);
        ReflectionProbeRenderData* overlapping = manager.AcquireRenderData(*b);
        EXPECT_NE(first, overlapping);
        first->available = true;
        EXPECT_EQ(first, manager.AcquireRenderData(*b));
        overlapping->available = true;
        ReflectionProbeRenderData* different = manager.AcquireRenderData(*other);
        EXPECT_NE(first, different);
        EXPECT_NE(overlapping, different);
        EXPECT_EQ(before + 3, manager.GetRenderDataCount());

        // In flight for A, then A goes: its record is free for B.
        first->available = true;
        a->inFlight = manager.AcquireRenderData(*a);
        ReflectionProbeRenderData* inFlight = a->inFlight;
        a->SetEnabled(false);
        EXPECT_EQ(nullptr, a->inFlight);
        EXPECT_TRUE(inFlight->available);
        EXPECT_EQ(inFlight, manager.AcquireRenderData(*b));

        // Free records go when unused records are released; records in use stay.
        manager.ReleaseUnusedRenderData(true);
        EXPECT_EQ(before + 2, manager.GetRenderDataCount());

        // A new request forgets the render in flight: its record goes back to the pool instead
        // of being lost from it for good.
        ReflectionProbeRenderData* forgotten = manager.AcquireRenderData(*b);
        b->inFlight = forgotten;
        b->RequestRefresh(0, 0, true);
        EXPECT_EQ(nullptr, b->inFlight);
        EXPECT_TRUE(forgotten->available);
        b->SetEnabled(false);
    }

    // A manager that stops frees every render record, those still in use too, with their
    // textures: nothing renders after it, and nothing else would free them at exit.
    TEST_F(ReflectionProbeTest, AStoppingManagerFreesRecordsInUseWithTheirTextures)
    {
        DestroyReflectionProbes();
        CreateReflectionProbes();
        ReflectionProbes& manager = *GetReflectionProbes();
        ReflectionProbe* probe = MakeProbe("Busy", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        ReflectionProbeRenderData* record = manager.AcquireRenderData(*probe);
        ASSERT_NE(nullptr, record);
        ASSERT_FALSE(record->available);
        RenderTexture* capture = Object::Produce<RenderTexture>();
        capture->Reset();
        record->capture = capture;
        const int32_t captureID = capture->GetInstanceID();
        probe->inFlight = record;
        probe->SetEnabled(false);
        record->available = false;
        DestroyReflectionProbes();
        EXPECT_EQ(nullptr, Object::IDToPointer(captureID));
        CreateReflectionProbes();
    }

    // A card probe is captured once, orthographically, into its flat capture: from its near plane
    // back along its forward axis, as wide and tall as its scale. A probe of no known type
    // renders nothing and leaves the capture camera as it was.
    TEST_F(ReflectionProbeTest, ACardProbeIsCapturedOrthographicallyIntoItsFlatTexture)
    {
        RegisterCameraClass();
        ReflectionProbe* probe = MakeProbe("Card", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        probe->SetType(kReflectionProbeTypeCard);
        probe->SetNearClip(0.5f);
        probe->SetShadowDistance(-2.0f);
        Transform& probeTransform = *probe->QueryComponent<Transform>();
        probeTransform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        probeTransform.SetLocalScale(Vector3f(4.0f, 2.0f, 1.0f));
        RenderTexture* flat = MakeObject<RenderTexture>();
        flat->SetWidth(16);
        flat->SetHeight(16);
        flat->SetDimension(kTexDim2D);
        ReflectionProbeRenderData record;
        record.capture = flat;
        EnableRealtimeProbes();
        const float qualityShadowDistance = m_Quality->GetLevels()[m_Quality->GetCurrentIndex()].shadowDistance;

        LightingTest::LogCapture log;
        EXPECT_TRUE(RenderReflectionProbeRenderData(record, probe, 63, true));
        EXPECT_EQ(0u, log.Count("must be a cubemap"));
        Camera* camera = GetReflectionProbeCaptureCamera();
        ASSERT_NE(nullptr, camera);
        EXPECT_TRUE(camera->GetOrthographic());
        EXPECT_FLOAT_EQ(2.0f, camera->GetOrthographicSize());
        EXPECT_FLOAT_EQ(2.0f, camera->GetAspect());
        EXPECT_EQ(flat, camera->GetTargetTexture());
        Transform& cameraTransform = *camera->QueryComponent<Transform>();
        const Vector3f position = cameraTransform.GetPosition();
        EXPECT_NEAR(1.0f, position.x, 1e-5f);
        EXPECT_NEAR(2.0f, position.y, 1e-5f);
        EXPECT_NEAR(3.5f, position.z, 1e-5f);
        // Looking back along the probe's forward axis, upside down.
        const Vector3f looking = cameraTransform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f up = cameraTransform.TransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(-1.0f, looking.z, 1e-5f);
        EXPECT_NEAR(-1.0f, up.y, 1e-5f);
        EXPECT_FLOAT_EQ(qualityShadowDistance, m_Quality->GetLevels()[m_Quality->GetCurrentIndex()].shadowDistance);
        // The flat capture has no cube faces to filter, levels or not.
        flat->SetMipMap(true);
        record.output = flat;
        EXPECT_EQ(0, FinishReflectionProbeRenderData(record, {true, 63, 1, 1, false}));

        probe->SetType(2);
        camera->SetOrthographicSize(7.0f);
        EXPECT_FALSE(RenderReflectionProbeRenderData(record, probe, 63, true));
        EXPECT_FLOAT_EQ(7.0f, camera->GetOrthographicSize());
        camera->SetTargetTexture(nullptr);
    }

    // Capture textures take the probe's resolution inside 16..2048, warning when it is not.
    TEST_F(ReflectionProbeTest, CaptureTextureResolutionIsClamped)
    {
        struct Case
        {
            int resolution;
            int side;
            const char* warning;
        } const cases[] = {
            {8, 16, "The minimum cubemap resolution is 16. The Reflection Probe 'Sized' will use this resolution"},
            {4096, 2048,
             "The maximum cubemap resolution is 2048. The Reflection Probe 'Sized' will use this resolution"},
            {16, 16, nullptr},
            {2048, 2048, nullptr},
        };
        ReflectionProbe* probe = MakeProbe("Sized", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.resolution);
            probe->SetResolution(c.resolution);
            LightingTest::LogCapture log;
            EXPECT_EQ(c.side, ReflectionProbeTextureSize(*probe));
            EXPECT_EQ(c.warning != nullptr ? 1u : 0u,
                      log.Count(c.warning != nullptr ? c.warning : "cubemap resolution"));
        }
    }

    // The default reflection is what a renderer without probes samples, its decode values scaled
    // by the intensity; none leaves the black cube.
    TEST_F(ReflectionProbeTest, DefaultReflectionReachesTheDefaultSamples)
    {
        ReflectionProbes& manager = *GetReflectionProbes();
        Cubemap* cube = MakeObject<Cubemap>();
        manager.SetDefaultReflection(cube->GetInstanceID(), 2.0f);
        const ReflectionProbeSamples& samples = manager.GetDefaultSamples();
        for (const ReflectionProbeSample& sample : samples.samples)
        {
            EXPECT_EQ(cube->GetInstanceID(), ReflectionProbes::SampledTexture(sample.samplingValues));
            EXPECT_TRUE(std::isinf(sample.boxExtents.x));
        }
        float decode[4];
        GetTextureDecodeValues(cube->GetUsageMode(), GetActiveColorSpace(), decode);
        EXPECT_FLOAT_EQ(decode[0] * 2.0f, samples.samples[0].samplingValues[1]);
        manager.SetDefaultReflection(0, 1.0f);
        EXPECT_EQ(0, ReflectionProbes::SampledTexture(manager.GetDefaultSamples().samples[0].samplingValues));
    }

} // namespace
