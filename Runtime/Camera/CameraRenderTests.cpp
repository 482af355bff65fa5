/*
 * Drives cameras, camera stacks, image effects and stereo eyes against a recording graphics
 * device, then checks the log of device calls, the shader values left behind and the order in
 * which callbacks ran. Message handlers and other captureless callbacks cannot hold a test's
 * locals, so they reach them through file-level hooks and log pointers, which are null while no
 * test uses them. The base fixture makes the recorder current, saves the graphics caps and owns
 * the extra cameras; the stereo fixture adds render textures, their pool and a fake headset on
 * top. Small scope objects swap in managers, devices and profiler callbacks and put the former
 * ones back even when an assertion returns early. Hooks, caps and devices are shared process
 * state, so what is set up first is undone last.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/RenderLoop/ForwardShaderRenderLoop.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/CanvasLoopService.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/PluginInterface/PluginInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
    // What the cameras' OnPreCull, OnPreRender and OnPostRender do in a test (null: nothing).
    std::function<void(Camera&)> s_OnPreCull;
    std::function<void(Camera&)> s_OnPreRender;
    std::function<void(Camera&)> s_OnPostRender;

    // Registers one captureless handler per message, and each looks its hook up at the moment the
    // message arrives. A test can therefore set, replace or clear a hook at any time, between two
    // renders too, without registering again; an empty hook is skipped, since calling an empty
    // std::function throws.
    void RegisterCameraTestHandlers()
    {
        GetMessageHandler().RegisterMessageCallback(TypeOf<Camera>(), kPreCull,
                                                    [](void* receiver, int32_t, MessageData&)
                                                    {
                                                        if (s_OnPreCull)
                                                            s_OnPreCull(*static_cast<Camera*>(receiver));
                                                    });
        GetMessageHandler().RegisterMessageCallback(TypeOf<Camera>(), kPreRender,
                                                    [](void* receiver, int32_t, MessageData&)
                                                    {
                                                        if (s_OnPreRender)
                                                            s_OnPreRender(*static_cast<Camera*>(receiver));
                                                    });
        GetMessageHandler().RegisterMessageCallback(TypeOf<Camera>(), kPostRender,
                                                    [](void* receiver, int32_t, MessageData&)
                                                    {
                                                        if (s_OnPostRender)
                                                            s_OnPostRender(*static_cast<Camera*>(receiver));
                                                    });
    }

    // The fixture's camera with a recording device current and the render manager's
    // lists holding only the cameras a test makes.
    class CameraRenderTest : public CameraTestFixture
    {
      protected:
        void SetUp() override
        {
            // The base fixture goes first because the lines below use its camera. The previous
            // device is read before the recorder takes its place, and the caps are copied before
            // the first change to them, so TearDown has the untouched values to put back.
            CameraTestFixture::SetUp();
            RegisterCameraTestHandlers();
            m_Previous = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Recorder);
            m_SavedCaps = GetGraphicsCaps();
            // With this on, a clear of part of the target can go to the device as a clear. The
            // empty-pass test turns it off to get a clear drawn as a quad instead.
            GetGraphicsCaps().canClearPartialViewport = true;
            // The same 100 x 50 that MakeCamera gives its cameras, so a viewport half as wide is
            // 50 pixels wide in the expectations.
            m_Recorder.SetViewport(RectInt(0, 0, 100, 50));
            // Mode 2 is the solid colour clear of the skybox test's table, so a render needs no
            // skybox material and its clear can be found in the recorder's log.
            m_Camera->SetClearFlags(2);
        }
        void TearDown() override
        {
            // The hooks capture locals of the test body by reference, and those are gone once
            // TearDown runs. They are emptied before any camera is destroyed, so nothing below can
            // call into a dead frame.
            s_OnPreCull = nullptr;
            s_OnPreRender = nullptr;
            s_OnPostRender = nullptr;
            // Cameras go while the recorder is still the current device. Each pointer here must
            // still be alive, so a test that destroys one of these objects itself has to take it
            // out of the list first.
            for (GameObject* object : m_Extra)
                GameObjectUtility::DestroyObjectHighLevel(object);
            // Undoes every change a test made to the caps in one assignment, which is why tests
            // set flags and format tables without restoring them. It runs before the device is
            // switched back, mirroring SetUp, where the caps were saved after the switch.
            GetGraphicsCaps() = m_SavedCaps;
            SetGfxDevice(m_Previous);
            CameraTestFixture::TearDown();
        }

        // Makes a game object with a transform and a camera of the fixture's size, clearing to a
        // solid colour. The object belongs to m_Extra and is destroyed in TearDown; the caller
        // gets a plain pointer. The order of calls matters to a test with equal depths, because
        // such cameras keep the order in which they were enabled.
        Camera* MakeCamera(const char* name, float depth)
        {
            GameObject* object = GameObjectUtility::CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Extra.push_back(object);
            Camera* camera = object->QueryComponent<Camera>();
            camera->SetTargetSizeOverride(100, 50);
            camera->SetDepth(depth);
            camera->SetClearFlags(2);
            return camera;
        }

        // Counts the recorded lines that start with the prefix. The count runs from the recorder's
        // last ClearLog, not from the last render, so a test with two renders and no ClearLog
        // between them sees the sum of both.
        int CountOperations(const char* prefix) const
        {
            int count = 0;
            // rfind with position 0 can match only at the start of the line, so it works as a
            // starts-with test: "Clear" matches a line beginning "Clear" but not one that has the
            // word further on.
            for (const std::string& line : m_Recorder.GetOperations())
                count += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return count;
        }

        // Culls and renders as two direct calls, with the default pass context and cull results
        // that live for this call only. This path does not go through CustomRender, so it prepares
        // no canvases and takes no snapshot of the device; tests of those things call CustomRender
        // instead.
        void RenderOnce(Camera* camera, uint32_t flags = Camera::kRenderFlagSetRenderTarget)
        {
            CullResults cullResults;
            Camera::StandaloneCull(camera, cullResults, 0);
            Camera::Render(camera, cullResults, GetDefaultPassContext(), nullptr, flags,
                           &Camera::DefaultPerformRenderFunction());
        }

        // A member, so it outlives the locals of a test body that refer to it, and TearDown has
        // put the previous device back before it is destroyed.
        GfxDeviceRecorder m_Recorder;
        GfxDevice* m_Previous = nullptr;
        GraphicsCaps m_SavedCaps;
        // The game objects made by MakeCamera, owned by the fixture.
        std::vector<GameObject*> m_Extra;
    };

    TEST_F(CameraRenderTest, RenderClearsWithTheBackgroundColour)
    {
        m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1));
        RenderOnce(m_Camera);
        // One matching line is enough: the flag is only ever raised, so further clears with other
        // flags in the same render do not undo it.
        bool found = false;
        for (const std::string& line : m_Recorder.GetOperations())
            if (line.rfind("Clear", 0) == 0)
                found = found || line.find("clearFlags=7") != std::string::npos;
        EXPECT_TRUE(found);
        EXPECT_FALSE(m_Camera->IsRendering());
    }

    TEST_F(CameraRenderTest, InvalidCamerasAndReentryAreRefused)
    {
        GfxLogCapture log;
        // A zero-wide viewport renders nothing and says nothing.
        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
        // The viewport is 0 wide and 1 high, so one empty side is enough to make the camera
        // invalid. The log must stay empty as well: this refusal is silent, unlike the re-entry
        // below.
        RenderOnce(m_Camera);
        EXPECT_EQ(0, CountOperations("Clear"));
        EXPECT_TRUE(log.Messages().empty());
        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));

        // Rendering the camera from its own OnPreRender is refused with a warning.
        int nested = 0;
        s_OnPreRender = [&](Camera& camera)
        {
            // Only the first call renders again. Were the nested render let through, it would send
            // OnPreRender once more, and without the counter the test would recurse until the
            // stack ran out instead of failing.
            if (nested++ == 0)
                RenderOnce(&camera);
        };
        RenderOnce(m_Camera);
        EXPECT_EQ(1, log.Count("Attempting to render from camera 'Eye' that is currently being used to render."));
        // The refused inner render must not disturb the outer one's bookkeeping: when the outer
        // render ends, the camera counts as idle again.
        EXPECT_FALSE(m_Camera->IsRendering());
    }

    // A script that makes the camera invalid in OnPreRender stops that render; the camera
    // must render normally afterwards instead of being refused as "being used to render".
    TEST_F(CameraRenderTest, InvalidAfterPreRenderDoesNotLeaveTheCameraRendering)
    {
        GfxLogCapture log;
        // The viewport is emptied after the cull has already succeeded, so the check made before
        // the render cannot catch it; the camera has to be checked a second time once the callback
        // returns. The lambda captures nothing and works on the camera it is given.
        s_OnPreRender = [](Camera& camera) { camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 0)); };
        RenderOnce(m_Camera);
        EXPECT_EQ(
            1,
            log.Count("After executing OnPreRender callback, Camera 'Eye' is no longer valid to use for rendering."));
        // No clear in the log shows that the render stopped between the callback and its first
        // drawing.
        EXPECT_EQ(0, CountOperations("Clear"));
        EXPECT_FALSE(m_Camera->IsRendering());

        // The hook goes before the second render, or it would empty the viewport again and that
        // render would stop in the same place.
        s_OnPreRender = nullptr;
        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
        log.Clear();
        RenderOnce(m_Camera);
        EXPECT_EQ(0, log.Count("currently being used to render"));
        // Only the message log was emptied above, not the recorder's, so this 1 covers both
        // renders: 0 from the one that stopped and 1 from this one.
        EXPECT_EQ(1, CountOperations("Clear"));
    }

    TEST_F(CameraRenderTest, FrameLoopRendersByDepthAndDefersChanges)
    {
        RenderManager& manager = GetRenderManager();
        // The fixture's camera is taken out of the manager's lists so that the expected orders and
        // counts hold only the four cameras made below.
        manager.RemoveCamera(m_Camera);
        Camera* late = MakeCamera("Late", 5);
        Camera* first = MakeCamera("First", -1);
        Camera* same = MakeCamera("Same", 5);
        Camera* enabledLater = MakeCamera("EnabledLater", 0);
        // The camera starts off, so the first walk begins with three: First at -1, then Late and
        // Same at 5. Its depth of 0 would place it second, and its absence from the first order
        // shows that enabling it took effect only afterwards.
        enabledLater->SetEnabled(false);
        std::vector<std::string> order;
        s_OnPreRender = [&](Camera& camera) { order.push_back(camera.GetName()); };
        // First is drawn first, so the change arrives while two cameras are still to come, the
        // moment at which a direct insertion would alter the list being walked. In the second walk
        // the call finds the camera already enabled and changes nothing.
        s_OnPostRender = [&](Camera& camera)
        {
            if (&camera == first)
                enabledLater->SetEnabled(true);
        };
        manager.RenderCameras(0);
        EXPECT_EQ((std::vector<std::string>{"First", "Late", "Same"}), order)
            << "equal depths keep the order they were enabled in; a camera enabled during the pass waits";
        // Once the walk has ended the waiting camera is counted: the three that were drawn and
        // EnabledLater make 4.
        EXPECT_EQ(4, manager.GetCameraCount());
        order.clear();
        manager.RenderCameras(1);
        EXPECT_TRUE(order.empty()) << "display 1 renders no camera";
        manager.RenderCameras(0);
        // EnabledLater at depth 0 now falls between First at -1 and the two at 5, and Late still
        // precedes Same.
        EXPECT_EQ((std::vector<std::string>{"First", "EnabledLater", "Late", "Same"}), order);
        (void)late;
        (void)same;
    }

    // Render textures made on the given recording device for the rest of a test: the texture map
    // and the buffer pools are set up, and at the end of the scope (an assertion's return too)
    // torn down with the real device put back.
    class ScopedRecordedRenderTextures
    {
      public:
        explicit ScopedRecordedRenderTextures(GfxDevice& device) : m_Previous(GetRealGfxDeviceAlt())
        {
            // The device is swapped before the texture map and the pools are set up, so what they
            // do from the start goes to the given device. The caller's device must outlive this
            // object; the fixture's recorder does, being a member while this is a local.
            SetRealGfxDevice(&device);
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
        }
        ~ScopedRecordedRenderTextures()
        {
            // The reverse of the constructor: the pools go first, then the map, and the former
            // device returns only when neither is left. Textures and rendering states a test made
            // must be released before this runs, so they are declared later or released by hand.
            RenderBufferManager::Cleanup();
            RenderTextureMap::Cleanup();
            SetRealGfxDevice(m_Previous);
        }
        // A copy would run the cleanup a second time and put the device back twice.
        ScopedRecordedRenderTextures(const ScopedRecordedRenderTextures&) = delete;
        ScopedRecordedRenderTextures& operator=(const ScopedRecordedRenderTextures&) = delete;

      private:
        // The device that was real before; kept to be put back, not owned.
        GfxDevice* m_Previous;
    };

    // How deep the frame walk is inside one profiler marker, and how many times it opened it,
    // counted from construction until Stop() or the end of the scope. A missing marker (or no
    // profiler) counts nothing and says so through Found().
    class MarkerDepth
    {
      public:
        // Members are initialised in the order they are declared, so m_Profiler is ready when
        // m_Marker uses it. The const_cast is there because the lookup gives a const marker while
        // adding a callback takes one that is not.
        explicit MarkerDepth(const char* name)
            : m_Profiler(GetProfilerManager()),
              m_Marker(m_Profiler != nullptr ? const_cast<ProfilerMarker*>(m_Profiler->GetMarker(name)) : nullptr)
        {
            // The profiler is handed the address of m_Record, and the record holds the address of
            // this object. Neither may move while the callback is registered, hence the deleted
            // copies below.
            m_Record.callback = &MarkerDepth::OnEvent;
            m_Record.userData = this;
            if (m_Marker != nullptr)
                m_Profiler->AddMarkerEventCallback(m_Marker, &m_Record);
        }
        ~MarkerDepth() { Stop(); }
        MarkerDepth(const MarkerDepth&) = delete;
        MarkerDepth& operator=(const MarkerDepth&) = delete;

        bool Found() const { return m_Marker != nullptr; }
        // Unregisters the callback and forgets the marker, so the destructor's own call after an
        // explicit one does nothing. The counters keep their values and can be read afterwards,
        // but Found() turns false, so it has to be asked before.
        void Stop()
        {
            if (m_Marker != nullptr)
                m_Profiler->RemoveMarkerEventCallback(m_Marker, &m_Record);
            m_Marker = nullptr;
        }

        // The current nesting: 0 outside the marker, 1 inside it, 2 when it was opened again
        // within itself. A balanced run ends at 0.
        int open = 0;
        // Every opening since construction; it never goes down. Two separate steps and one nested
        // pair both give 2, so the tests read it together with open.
        int begun = 0;

      private:
        // Static because the record takes a plain function pointer; the object comes back through
        // the user pointer. Begin, begin, end, end takes open through 1, 2, 1, 0 and leaves begun
        // at 2. Every event type other than begin is counted as a close.
        static void OnEvent(const ProfilerMarker*, uint16_t type, uint16_t, const ProfilerMarkerData*, void* user)
        {
            MarkerDepth& depth = *static_cast<MarkerDepth*>(user);
            depth.open += type == kProfilerMarkerEventBegin ? 1 : -1;
            depth.begun += type == kProfilerMarkerEventBegin ? 1 : 0;
        }

        ProfilerManager* m_Profiler;
        ProfilerMarker* m_Marker;
        ProfilerMarkerCallbackRecord m_Record;
    };

    // Each camera of the walk renders inside its own marker, and what was queued for it alone
    // is gone after its render: a Camera.Render of it later in the frame draws it no second time.
    TEST_F(CameraRenderTest, EachCameraRendersInsideItsMarkerAndDropsWhatWasQueuedForIt)
    {
        RenderManager& manager = GetRenderManager();
        manager.RemoveCamera(m_Camera);
        Camera* a = MakeCamera("A", 0);
        Camera* b = MakeCamera("B", 1);
        MarkerDepth depth("Camera.Render");
        ASSERT_TRUE(depth.Found());

        // The manager of queued renderers may or may not exist already. The test makes one only
        // when there is none and destroys only the one it made, so a manager set up elsewhere is
        // left alone.
        const bool ownManager = GetIntermediateRendererManager() == nullptr;
        if (ownManager)
            CreateIntermediateRendererManager();
        IntermediateRendererManager& intermediate = *GetIntermediateRendererManager();
        // Puts one unit-sized renderer in the list kept under the camera's instance ID. The lambda
        // returns nothing because ASSERT_TRUE leaves by a plain return, and that return ends only
        // the lambda, not the test. After Add the test no longer frees the renderer itself.
        const auto queueFor = [&](Camera* camera)
        {
            IntermediateRenderer* renderer = KOLVI_NEW(IntermediateRenderer, kMemRenderer)();
            renderer->Initialize(Matrix4x4f::identity, AABB(Vector3f::zero, Vector3f(1, 1, 1)), 0, 0, 0, false);
            ASSERT_TRUE(intermediate.GetIntermediateRenderers(camera->GetInstanceID()).Add(renderer));
        };
        queueFor(a);
        queueFor(b);
        std::vector<std::string> order;
        s_OnPreRender = [&](Camera& camera)
        {
            // Joins the name with the marker's nesting at that moment: "A in 1" is a camera inside
            // exactly one open marker. A walk sharing one marker over both cameras would give the
            // same strings, so the later check that it was begun twice is needed too.
            order.push_back(std::string(camera.GetName()) + " in " + std::to_string(depth.open));
            // Looking from B's callback catches the moment between the two renders; a queue
            // emptied only at the end of the walk would still hold A's renderer here.
            if (&camera == b)
            {
                EXPECT_EQ(0u, intermediate.GetIntermediateRenderers(a->GetInstanceID()).GetCount())
                    << "A's renderers go after A's render, before B renders";
            }
        };
        manager.RenderCameras(0);
        depth.Stop();
        EXPECT_EQ((std::vector<std::string>{"A in 1", "B in 1"}), order);
        EXPECT_EQ(2, depth.begun);
        EXPECT_EQ(0, depth.open);
        EXPECT_EQ(0u, intermediate.GetIntermediateRenderers(b->GetInstanceID()).GetCount());
        if (ownManager)
            DestroyIntermediateRendererManager();
    }

    // A camera destroyed while the walk runs stays listed until the walk ends: the script list
    // has a null entry for it, and as many entries as the count says.
    TEST_F(CameraRenderTest, AllCamerasWritesACameraDestroyedDuringTheWalkAsNull)
    {
        RenderManager& manager = GetRenderManager();
        manager.RemoveCamera(m_Camera);
        Camera* a = MakeCamera("A", 0);
        Camera* b = MakeCamera("B", 1);
        std::vector<Camera*> seen;
        // No count can be -1, so a callback that never ran is told apart from one that saw an
        // empty list.
        int countSeen = -1;
        s_OnPostRender = [&](Camera& camera)
        {
            // Only A's callback acts. B sits at depth 1 and has not been drawn yet, so the walk
            // still has the destroyed camera ahead of it and must step over it.
            if (&camera != a)
                return;
            // Taken out of the fixture's list first, or TearDown would destroy the object a second
            // time through a dangling pointer. Both lines need B's game object, so they run while
            // B is still alive.
            m_Extra.erase(std::find(m_Extra.begin(), m_Extra.end(), b->GetGameObjectPtr()));
            GameObjectUtility::DestroyObjectHighLevel(b->GetGameObjectPtr());
            manager.GetAllCameras(seen);
            countSeen = manager.GetCameraCount();
        };
        manager.RenderCameras(0);
        EXPECT_EQ((std::vector<Camera*>{a, nullptr}), seen);
        EXPECT_EQ(2, countSeen);
        // The same vector is filled again and must end up with one entry, so the call replaces
        // what the vector held and does not append to it.
        manager.GetAllCameras(seen);
        EXPECT_EQ((std::vector<Camera*>{a}), seen) << "the removal applied after the walk";
    }

    TEST_F(CameraRenderTest, CustomRenderRestoresTheDeviceAndDropsNestedRenders)
    {
        m_Camera->SetEnabled(false);
        // Numbers unlike anything the camera would set, for the viewport here and the view below,
        // so that finding them again after the render can only mean they were put back.
        m_Recorder.SetViewport(RectInt(3, 4, 5, 6));
        Matrix4x4f view;
        view.SetTranslate(Vector3f(7, 8, 9));
        m_Recorder.SetViewMatrix(view);
        int preRenders = 0;
        // No counter guards the nested call. The test relies on it being dropped before it sends
        // OnPreRender; otherwise the two would call each other without end.
        s_OnPreRender = [&](Camera& camera)
        {
            ++preRenders;
            Camera::CustomRender(&camera, Camera::kRenderFlagSetRenderTarget, nullptr, "", nullptr);
        };
        Camera::CustomRender(m_Camera, Camera::kRenderFlagSetRenderTarget, nullptr, "", nullptr);
        EXPECT_EQ(1, preRenders) << "a disabled camera still renders on demand; the nested render is dropped";
        // The second sign that the inner render did nothing: it would have added a clear of its
        // own.
        EXPECT_EQ(1, CountOperations("Clear"));
        EXPECT_EQ(RectInt(3, 4, 5, 6), m_Recorder.GetViewport());
        ExpectMatrix(view, m_Recorder.GetViewMatrix(), "view restored");
        EXPECT_FALSE(m_Camera->IsCustomRendering());
    }

    // What happens around a camera's render, in order, as the hooks of the other subsystems see it.
    std::vector<std::string>* s_HookLog = nullptr;
    // Goes through the pointer because its callers are captureless lambdas and service overrides;
    // with no log set the call does nothing, so hooks left registered do no harm.
    void LogHook(const char* what)
    {
        if (s_HookLog != nullptr)
            s_HookLog->push_back(what);
    }
    // Notes the two canvas steps of a render and leaves the rest to the do-nothing service it
    // derives from.
    class HookLogCanvasLoop : public NullCanvasLoopService
    {
      public:
        void PlaceCameraCanvases() override { LogHook("place canvases"); }
        void UpdateCanvases() override { LogHook("update canvases"); }
    };

    // An on-demand render lets the canvases build their geometry for its camera before the
    // cull (the frame's emission served the frame loop's cameras only), unless its camera's
    // type leaves them alone; every render tells the before-render hooks as it starts. What
    // was queued for the camera goes with its on-demand render.
    TEST_F(CameraRenderTest, OnDemandRendersPrepareCanvasesAndEveryRenderCallsItsHooks)
    {
        // Declared before the scope that installs it, so it is destroyed after that scope has
        // ended and the installed service never dangles.
        HookLogCanvasLoop canvases;
        const ScopedService<CanvasLoopService> canvasScope(&canvases);
        std::vector<std::string> log;
        s_HookLog = &log;
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        // The unary plus turns a captureless lambda into a plain function pointer. Keeping the
        // lambda in a variable matters: Unregister at the end needs the same function, and a
        // second lambda with the same body would be a different one.
        const auto preCull = [](Camera*) { LogHook("pre-cull array"); };
        const auto beforeRender = [](Camera*) { LogHook("before-render array"); };
        callbacks.cameraPreCull.Register(+preCull);
        callbacks.beforeCameraRender.Register(+beforeRender);
        s_OnPreCull = [](Camera&) { LogHook("OnPreCull"); };
        s_OnPreRender = [](Camera&) { LogHook("OnPreRender"); };

        const bool ownManager = GetIntermediateRendererManager() == nullptr;
        if (ownManager)
            CreateIntermediateRendererManager();
        IntermediateRendererManager& intermediate = *GetIntermediateRendererManager();
        IntermediateRenderer* renderer = KOLVI_NEW(IntermediateRenderer, kMemRenderer)();
        renderer->Initialize(Matrix4x4f::identity, AABB(Vector3f::zero, Vector3f(1, 1, 1)), 0, 0, 0, false);
        ASSERT_TRUE(intermediate.GetIntermediateRenderers(m_Camera->GetInstanceID()).Add(renderer));

        Camera::CustomRender(m_Camera, Camera::kRenderFlagSetRenderTarget, nullptr, "", nullptr);
        // Six entries fix the whole order: both canvas steps come before the cull, the registered
        // pre-cull callbacks before the camera's own OnPreCull, and the before-render callbacks
        // before OnPreRender.
        EXPECT_EQ((std::vector<std::string>{"place canvases", "update canvases", "pre-cull array", "OnPreCull",
                                            "before-render array", "OnPreRender"}),
                  log);
        EXPECT_EQ(0u, intermediate.GetIntermediateRenderers(m_Camera->GetInstanceID()).GetCount())
            << "drawn once by the on-demand render";

        log.clear();
        // For this type the canvas steps and the registered pre-cull callbacks both drop out,
        // while the camera's own messages and the before-render callbacks stay, so three of the
        // six entries remain.
        m_Camera->SetCameraType(Camera::kCameraTypeNoCanvasPreparation);
        Camera::CustomRender(m_Camera, Camera::kRenderFlagSetRenderTarget, nullptr, "", nullptr);
        EXPECT_EQ((std::vector<std::string>{"OnPreCull", "before-render array", "OnPreRender"}), log);

        log.clear();
        // Another type, which does not opt out of canvas preparation. The three missing entries
        // below are therefore due to the way RenderOnce renders and not to the type.
        m_Camera->SetCameraType(1);
        RenderOnce(m_Camera);
        EXPECT_EQ((std::vector<std::string>{"OnPreCull", "before-render array", "OnPreRender"}), log)
            << "the frame loop's render prepares no canvases of its own";

        // The callback lists are shared by the whole process, so the lambdas must leave them
        // before the next test. The log pointer is cleared as well because the vector it names is
        // about to go out of scope.
        callbacks.cameraPreCull.Unregister(+preCull);
        callbacks.beforeCameraRender.Unregister(+beforeRender);
        s_HookLog = nullptr;
        if (ownManager)
            DestroyIntermediateRendererManager();
    }

    // An on-demand render shows in the profiler as its own step, with its culling and its
    // drawing inside it, each opened once and closed again; a nested one adds nothing.
    TEST_F(CameraRenderTest, CustomRenderShowsItsCullingAndDrawingInTheProfiler)
    {
        const char* const names[3] = {"Camera.CustomRender", "Culling", "Drawing"};
        // The elements are built in place, since C++17 constructs an array element directly from
        // such an expression. That is needed here: the type cannot be copied, and the profiler
        // keeps the address of each element's record.
        MarkerDepth depths[3] = {MarkerDepth(names[0]), MarkerDepth(names[1]), MarkerDepth(names[2])};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(depths[i].Found()) << names[i];
        int openDuringPreRender = -1;
        // Runs once, inside the outer render, and starts a second render of the same camera. The
        // nesting is read before that call, so it tells about the outer render alone.
        s_OnPreRender = [&](Camera& camera)
        {
            openDuringPreRender = depths[0].open;
            Camera::CustomRender(&camera, Camera::kRenderFlagSetRenderTarget, nullptr, "", nullptr);
        };
        Camera::CustomRender(m_Camera, Camera::kRenderFlagSetRenderTarget, nullptr, "", nullptr);
        for (MarkerDepth& depth : depths)
            depth.Stop();
        EXPECT_EQ(1, openDuringPreRender) << "the render runs inside its marker";
        // Together the three counts show where the nested call gives up: CustomRender was begun
        // twice, Culling and Drawing once each, so the inner call ends after its marker opens and
        // before it culls.
        EXPECT_EQ(2, depths[0].begun) << "the nested render's marker opens and closes at once";
        EXPECT_EQ(1, depths[1].begun);
        EXPECT_EQ(1, depths[2].begun);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(0, depths[i].open) << names[i];
    }

    // The GUI layer draws inside its own step of the profiler, and only when it draws: an
    // enabled layer on a render without a replacement shader.
    TEST_F(CameraRenderTest, TheGUILayerDrawsInsideItsMarker)
    {
        // The layer's classes have to be registered before a component of that type can be added.
        RegisterGUILayerClasses();
        GUILayer* layer =
            static_cast<GUILayer*>(GameObjectUtility::AddComponent(m_Camera->GetGameObject(), TypeOf<GUILayer>()));
        ASSERT_NE(nullptr, layer);
        MarkerDepth depth("Camera.GUILayer");
        ASSERT_TRUE(depth.Found());
        RenderOnce(m_Camera);
        // The count runs on over all three renders. It reaches 1 here and must still be 1 after
        // each of the next two, which is how the test shows that they never opened the marker.
        EXPECT_EQ(1, depth.begun);
        RenderOnce(m_Camera, Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagReplacementShader);
        EXPECT_EQ(1, depth.begun) << "a replacement-shader render draws no GUI layer";
        layer->SetEnabled(false);
        RenderOnce(m_Camera);
        EXPECT_EQ(1, depth.begun) << "a disabled layer draws nothing";
        depth.Stop();
        EXPECT_EQ(0, depth.open);
    }

    // A camera's cull puts back the current camera its OnPreCull changed; when OnPreCull destroyed
    // the camera that was current, none is current afterwards and the cull goes on.
    TEST_F(CameraRenderTest, CullingPutsBackTheCurrentCameraItsPreCullChanged)
    {
        Camera* other = MakeCamera("Other", 1);
        Camera* third = MakeCamera("Third", 2);
        // The order of the rows is fixed: the second destroys the camera that both rows make
        // current, so it has to come last.
        struct Case
        {
            const char* name;
            bool destroyCurrent;
        } const cases[] = {{"another camera made current", false}, {"the current camera destroyed", true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Another camera than the one being culled is current, so "put back" means this one;
            // m_Camera as the result would be wrong in both rows.
            GetRenderManager().SetCurrentCamera(other);
            // Set anew in each round because it refers to that round's row. It ignores cameras
            // other than the fixture's, so the change happens only during the cull under test.
            s_OnPreCull = [&](Camera& camera)
            {
                if (&camera != m_Camera)
                    return;
                if (c.destroyCurrent)
                {
                    // The fixture must not destroy the object again in TearDown, so it leaves the
                    // list before it is destroyed.
                    m_Extra.erase(std::find(m_Extra.begin(), m_Extra.end(), other->GetGameObjectPtr()));
                    GameObjectUtility::DestroyObjectHighLevel(other->GetGameObjectPtr());
                }
                else
                    GetRenderManager().SetCurrentCamera(third);
            };
            // The ID is read before the cull, since in the second row the pointer dangles
            // afterwards and cannot be asked for anything. Looking the ID up then proves that the
            // camera is really gone.
            const int32_t otherID = other->GetInstanceID();
            CullResults cullResults;
            Camera::StandaloneCull(m_Camera, cullResults, 0);
            EXPECT_TRUE(cullResults.isCulled);
            if (c.destroyCurrent)
            {
                EXPECT_EQ(nullptr, Object::IDToPointer(otherID));
                EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCamera());
            }
            else
                EXPECT_EQ(other, GetRenderManager().GetCurrentCamera());
        }
    }

    TEST_F(CameraRenderTest, StacksGroupAdjacentCamerasOfOneTarget)
    {
        RenderManager& manager = GetRenderManager();
        manager.RemoveCamera(m_Camera);
        Camera* a = MakeCamera("A", 0);
        Camera* b = MakeCamera("B", 1);
        Camera* c = MakeCamera("C", 2);
        std::vector<CameraStack> stacks;
        CameraStack::FindStacks(manager.GetOnScreenCameras(), stacks);
        ASSERT_EQ(1u, stacks.size());
        EXPECT_EQ(3u, stacks[0].cameras.size());

        // Full, half, full: B differs from both neighbours, and A and C are not joined across it,
        // because only cameras that follow one another share a stack. That makes three stacks of
        // one camera each.
        b->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
        // The vector still holds the stack of the first search; a size of 3 and not 4 shows that
        // the search replaces the old contents.
        CameraStack::FindStacks(manager.GetOnScreenCameras(), stacks);
        EXPECT_EQ(3u, stacks.size()) << "a different viewport between equal ones splits them";

        struct Case
        {
            const char* name;
            bool hdr, msaa, forceIntoTexture;
            CameraStackTargetType expected;
        } cases[] = {
            {"forward LDR with MSAA", false, true, false, kStackTargetBackBuffer},
            {"forced into a texture", false, true, true, kStackTargetIntermediate},
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            a->SetHDR(k.hdr);
            a->SetAllowMSAA(k.msaa);
            a->SetForceIntoRenderTexture(k.forceIntoTexture);
            // A fresh state for each row, set up for one camera without a search for stacks, so
            // nothing carries over from the row before.
            CameraStackRenderingState state;
            state.SetupSingleCamera(*a);
            EXPECT_EQ(k.expected, state.GetTargetType());
        }
        (void)c;
    }

    // A camera that allows dynamic resolution, on a device that supports it, makes its stack
    // draw into a texture of the stack's own that scales with the resolution; a stack notes
    // whether a camera of it has command buffers.
    TEST_F(CameraRenderTest, DynamicResolutionAndCommandBuffersAreFlagsOfTheStack)
    {
        RenderManager& manager = GetRenderManager();
        manager.RemoveCamera(m_Camera);
        Camera* a = MakeCamera("A", 0);
        a->SetAllowMSAA(true);
        a->SetAllowDynamicResolution(true);
        RegisterRenderTextureClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        std::vector<CameraStack> stacks;
        // Unsupported first, supported second. The caps and the stacks of the last round stay in
        // force after the loop, and the command buffer checks below start from them.
        for (const bool supported : {false, true})
        {
            SCOPED_TRACE(supported ? "supported" : "not supported");
            GetGraphicsCaps().supportsDynamicResolution = supported;
            CameraStack::FindStacks(manager.GetOnScreenCameras(), stacks);
            ASSERT_EQ(1u, stacks.size());
            EXPECT_EQ(supported, stacks[0].flags.dynamicResolution);
            CameraStackRenderingState state;
            state.SetupSingleCamera(*a);
            EXPECT_EQ(supported ? kStackTargetIntermediate : kStackTargetBackBuffer, state.GetTargetType());
            EXPECT_EQ(supported, state.DynamicResolutionApplies());
            if (supported)
            {
                // Only the supported round has a texture of the stack's own to look at; in the
                // other the camera draws to the back buffer.
                RenderTexture* target = state.GetStackTarget();
                ASSERT_NE(nullptr, target);
                EXPECT_TRUE(target->GetRenderTextureDesc().HasFlag(kRTFlagDynamicallyScalable));
            }
            // Gives the stack's texture back while the pool still exists, and before the next
            // round sets up a state of its own.
            state.Release();
        }
        EXPECT_FALSE(stacks[0].flags.commandBuffers);
        // Only a buffer that asks the stack for its own target (bit 0 of its camera-stack
        // flags) counts, at whichever event it is attached.
        RenderingCommandBuffer* plain = KOLVI_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        // The test drops its own reference right after adding the buffer. The camera's events keep
        // it alive from then on, which is why the buffers can be removed later through the events
        // alone.
        a->GetRenderEvents().AddCommandBuffer(kCameraEventAfterEverything, plain, ~0u);
        plain->Release();
        CameraStack::FindStacks(manager.GetOnScreenCameras(), stacks);
        EXPECT_FALSE(stacks[0].flags.commandBuffers);
        EXPECT_FALSE(a->HasCommandBufferFlag());
        RenderingCommandBuffer* flagged = KOLVI_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        // The flag is set before the buffer is added, so the camera finds it in place when it
        // takes the buffer. The plain buffer above left this at its default, and the stack's flag
        // stayed off.
        flagged->cameraStackFlags = 1;
        a->GetRenderEvents().AddCommandBuffer(kCameraEventBeforeDepthTexture, flagged, ~0u);
        flagged->Release();
        // The stacks have to be searched for again, because their flags are taken at the time of
        // the search and do not follow the camera.
        CameraStack::FindStacks(manager.GetOnScreenCameras(), stacks);
        EXPECT_TRUE(stacks[0].flags.commandBuffers);
        EXPECT_TRUE(a->HasCommandBufferFlag());
        // With the flagged buffer gone the camera's own flag drops as well; it reflects the
        // buffers attached now, not those once attached.
        a->GetRenderEvents().RemoveAllCommandBuffers();
        EXPECT_FALSE(a->HasCommandBufferFlag());
    }

    // A camera render given a pass context of its own runs the buffers at its events with that
    // context: a global a buffer sets lands where the render's own draws read it, and the
    // default context is left as it was.
    TEST_F(CameraRenderTest, EventBuffersRunWithThePassContextTheRenderWasGiven)
    {
        // Each event gets a global of its own, so a buffer that ran with the wrong context, or not
        // at all, is named by its row.
        struct Row
        {
            CameraEvent event;
            const char* name;
        };
        const Row rows[] = {
            {kCameraEventBeforeDepthTexture, "_BeforeDepth"},     {kCameraEventAfterDepthTexture, "_AfterDepth"},
            {kCameraEventBeforeHaloAndLensFlares, "_BeforeHalo"}, {kCameraEventAfterHaloAndLensFlares, "_AfterHalo"},
            {kCameraEventBeforeImageEffects, "_BeforeEffects"},   {kCameraEventAfterImageEffects, "_AfterEffects"},
            {kCameraEventAfterEverything, "_AfterEverything"},
        };
        // The depth texture needs a device that makes one, in a format it renders to.
        GetGraphicsCaps().hasDepthTextures = true;
        // The table holds a bit mask for each format, and this leaves one bit set in every entry:
        // any format can be rendered to, so the choice of format cannot fail the texture creation.
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        RegisterRenderTextureClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit);
        for (const Row& row : rows)
        {
            RenderingCommandBuffer* buffer = KOLVI_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
            // The value is the event's number plus 1, so an event numbered 0 stores 1, and a
            // global that was never written cannot be taken for a match.
            buffer->AddSetGlobalFloat(FastPropertyName(row.name).index, float(row.event) + 1);
            m_Camera->GetRenderEvents().AddCommandBuffer(row.event, buffer, ~0u);
            buffer->Release();
        }
        ShaderPassContext passContext;
        // Starts as a copy of the default context, so the render finds the globals it would
        // normally see. From here on the two are separate, and what the buffers write can land in
        // only one of them.
        passContext.CopyFrom(GetDefaultPassContext());
        CullResults cullResults;
        Camera::StandaloneCull(m_Camera, cullResults, 0);
        Camera::Render(m_Camera, cullResults, passContext, nullptr, Camera::kRenderFlagSetRenderTarget,
                       &Camera::DefaultPerformRenderFunction());
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            // The search gives a negative index when the name is missing, and reading a value at
            // such an index would be meaningless, hence the assertion before it.
            const int index = passContext.properties.FindPropertyIndex(FastPropertyName(row.name), kShaderPropFloat);
            ASSERT_GE(index, 0);
            EXPECT_EQ(float(row.event) + 1, passContext.properties.GetFloat(index));
            // The other half of the proof: the value must not also be in the default context, as
            // it would be if the buffers had run with that one.
            EXPECT_FALSE(GetDefaultPassContext().properties.HasProperty(FastPropertyName(row.name)));
        }
        m_Camera->GetRenderEvents().RemoveAllCommandBuffers();
        m_Camera->SetDepthTextureMode(0);
    }

    // A cube render draws each face inside its own profiler step, with the cube's samples, the
    // triangles' winding turned round for the faces' mirrored views and a path that can draw
    // them (vertex lit falls back to forward); the camera and the device get back what they had.
    TEST_F(CameraRenderTest, CubemapFacesRenderWindingTurnedRoundByAForwardOrDeferredPath)
    {
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        RegisterRenderTextureClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        RenderTexture* cube = Object::Produce<RenderTexture>();
        cube->Reset();
        cube->SetWidth(16);
        cube->SetHeight(16);
        cube->SetDimension(kTexDimCUBE);
        cube->SetAntiAliasing(2);
        MarkerDepth depth("Camera.RenderToCubemap");
        ASSERT_TRUE(depth.Found());
        // What the device and the camera look like from inside one face's render, copied at that
        // moment because all of it is put back before RenderToCubemap returns.
        struct Face
        {
            int path;
            bool backface;
            int open;
            int samples;
        };
        std::vector<Face> faces;
        s_OnPreRender = [&](Camera& camera)
        {
            const RenderTexture* target = RenderTexture::GetActive(0);
            // Without an active target the sample count is noted as 0, which cannot pass for the
            // expected 2, so a face drawn elsewhere shows up as a failure and not as a crash.
            faces.push_back(Face{camera.GetRenderingPath(), m_Recorder.GetUserBackfaceMode(), depth.open,
                                 target != nullptr ? int(target->GetRenderTextureDesc().antiAliasing) : 0});
        };
        // Path 0 is vertex lit and has to be replaced by 1 for the faces, while path 1 stays as it
        // is. Both rounds expect 1 inside the faces and the path that was set, 0 or 1, once the
        // call has returned.
        for (const int path : {0, 1})
        {
            SCOPED_TRACE(path);
            faces.clear();
            m_Camera->SetRenderingPath(path);
            // The mask 63 is 111111 in binary: one bit for each of the six faces, hence six
            // entries below.
            EXPECT_TRUE(m_Camera->RenderToCubemap(cube, 63));
            ASSERT_EQ(6u, faces.size());
            for (const Face& face : faces)
            {
                EXPECT_EQ(1, face.path);
                EXPECT_TRUE(face.backface);
                EXPECT_EQ(1, face.open) << "inside the cube render's step";
                EXPECT_EQ(2, face.samples) << "the cube's own sample count";
            }
            EXPECT_EQ(path, m_Camera->GetRenderingPath());
            EXPECT_FALSE(m_Recorder.GetUserBackfaceMode());
        }
        // The marker opens once for each call, not once for each face: two calls with six faces
        // apiece give 2 and not 12.
        EXPECT_EQ(2, depth.begun);
        EXPECT_EQ(0, depth.open);
        depth.Stop();
        // The cube is freed while the texture map and pools are still up, since their scope ends
        // only after this line.
        Object::DestroyAndFree(cube);
    }

    // What a script queued for the camera is drawn by the first face of a cube render only: each
    // face drops it after its render, so neither the next face nor the frame loop draws it again.
    TEST_F(CameraRenderTest, CubemapRenderDrawsQueuedRenderersInTheFirstFaceOnly)
    {
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        RegisterRenderTextureClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        RenderTexture* cube = Object::Produce<RenderTexture>();
        cube->Reset();
        cube->SetWidth(16);
        cube->SetHeight(16);
        cube->SetDimension(kTexDimCUBE);
        const bool ownManager = GetIntermediateRendererManager() == nullptr;
        if (ownManager)
            CreateIntermediateRendererManager();
        IntermediateRendererManager& intermediate = *GetIntermediateRendererManager();
        IntermediateRenderer* renderer = KOLVI_NEW(IntermediateRenderer, kMemRenderer)();
        renderer->Initialize(Matrix4x4f::identity, AABB(Vector3f::zero, Vector3f(1, 1, 1)), 0, 0, 0, false);
        // The queue is looked up by this number, so the hook can ask for it without touching the
        // camera.
        const int32_t cameraID = m_Camera->GetInstanceID();
        ASSERT_TRUE(intermediate.GetIntermediateRenderers(cameraID).Add(renderer));
        std::vector<int> queuedPerFace;
        // Counts what is queued just before a face draws, that is, what this face is going to
        // draw.
        s_OnPreRender = [&](Camera&)
        { queuedPerFace.push_back(int(intermediate.GetIntermediateRenderers(cameraID).GetCount())); };

        // The mask 0x7 has its three lowest bits set, so three faces are drawn and three counts
        // are noted. The single renderer is there for the first and gone for the other two: 1, 0,
        // 0.
        EXPECT_TRUE(m_Camera->RenderToCubemap(cube, 0x7));
        EXPECT_EQ((std::vector<int>{1, 0, 0}), queuedPerFace);
        EXPECT_EQ(0u, intermediate.GetIntermediateRenderers(cameraID).GetCount());

        if (ownManager)
            DestroyIntermediateRendererManager();
        Object::DestroyAndFree(cube);
    }

    // The render manager keeps its stacks from frame to frame: a search into a vector that holds
    // the last frame's stacks gives what a search into an empty one gives, as the cameras change.
    TEST_F(CameraRenderTest, StacksFoundIntoAKeptVectorMatchAFreshSearch)
    {
        RenderManager& manager = GetRenderManager();
        manager.RemoveCamera(m_Camera);
        Camera* a = MakeCamera("A", 0);
        Camera* b = MakeCamera("B", 1);
        Camera* c = MakeCamera("C", 2);
        // The steps build on each other: every change is made on top of what the steps before it
        // left. Restoring steps such as "the viewport back" are there to leave entries in the kept
        // vector that the next search has to overwrite.
        struct Step
        {
            const char* name;
            std::function<void()> change;
            size_t stacks;
        } steps[] = {
            {"one target", [] {}, 1},
            {"a split viewport", [&] { b->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1)); }, 3},
            {"the viewport back", [&] { b->SetNormalizedViewportRect(Rectf(0, 0, 1, 1)); }, 1},
            {"the last camera forced into a texture", [&] { c->SetForceIntoRenderTexture(true); }, 1},
            {"no longer forced", [&] { c->SetForceIntoRenderTexture(false); }, 1},
            {"the first camera off", [&] { a->SetEnabled(false); }, 1},
            {"every camera off",
             [&]
             {
                 b->SetEnabled(false);
                 c->SetEnabled(false);
             },
             0},
            {"two cameras on again, split",
             [&]
             {
                 // A covers the full viewport and C its right half, so they cannot share a stack;
                 // B is still off. That gives the expected 2.
                 a->SetEnabled(true);
                 c->SetEnabled(true);
                 c->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
             },
             2},
        };
        // Kept over all the steps and never cleared by the test. Its size goes 1, 3, 1 and later 0
        // and 2, so entries are added, dropped and reused.
        std::vector<CameraStack> kept;
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.name);
            step.change();
            // Switching a camera on or off is only noted at first. The pending changes must be
            // applied here, or both searches would see the cameras of the step before and agree
            // for the wrong reason.
            manager.ProcessPendingCameraChanges();
            std::vector<CameraStack> fresh;
            CameraStack::FindStacks(manager.GetOnScreenCameras(), fresh);
            CameraStack::FindStacks(manager.GetOnScreenCameras(), kept);
            EXPECT_EQ(step.stacks, fresh.size());
            // An assertion that stops the test, because the loop below uses one index for both
            // vectors.
            ASSERT_EQ(fresh.size(), kept.size());
            for (size_t i = 0; i < fresh.size(); ++i)
            {
                EXPECT_EQ(fresh[i].cameras, kept[i].cameras) << "stack " << i;
                EXPECT_TRUE(fresh[i].target == kept[i].target) << "stack " << i;
                // Flags are the likeliest leftovers in a reused entry: when C is forced into a
                // texture and then released, the number of stacks stays 1 and only the flags tell
                // the two steps apart.
                const CameraStackFlags& f = fresh[i].flags;
                const CameraStackFlags& k = kept[i].flags;
                EXPECT_EQ(f.forceIntermediate, k.forceIntermediate) << "stack " << i;
                EXPECT_EQ(f.countedImageFilter, k.countedImageFilter) << "stack " << i;
                EXPECT_EQ(f.hdr, k.hdr) << "stack " << i;
                EXPECT_EQ(f.deferred, k.deferred) << "stack " << i;
                EXPECT_EQ(f.msaa, k.msaa) << "stack " << i;
            }
        }
    }

    TEST_F(CameraRenderTest, ImageEffectsKeepOneEntryInComponentOrder)
    {
        ImageFilterLists lists = m_Camera->GetImageFilterLists();
        auto callback = [](Object*, Object*, Object*) {};
        ImageFilterEntry onCamera;
        onCamera.component = m_Camera; // the second component of the game object
        onCamera.callback = callback;
        onCamera.counted = 1;
        // The same callback on another component. It must count as an entry of its own, so an
        // entry is known by more than its callback.
        ImageFilterEntry onTransform = onCamera;
        onTransform.component = m_Transform; // the first
        onTransform.counted = 0;
        ImageFilterEntry opaque = onCamera;
        // A lambda of its own, so this entry has another callback than the one it was copied from;
        // stage 0 sends it to the after-opaque list.
        opaque.callback = [](Object*, Object*, Object*) { (void)0; };
        opaque.stage = 0;
        opaque.counted = 0;

        // Added as camera, camera, transform. The list must come out as transform, camera, so the
        // position follows the order of the components on the game object and not the order of
        // adding.
        ImageFilters::AddImageEffect(lists, onCamera);
        ImageFilters::AddImageEffect(lists, onCamera);
        ImageFilters::AddImageEffect(lists, onTransform);
        ImageFilters::AddImageEffect(lists, opaque);
        ASSERT_EQ(2u, m_Camera->GetFinalImageFilters().size()) << "added twice, kept once";
        EXPECT_EQ(m_Transform, m_Camera->GetFinalImageFilters()[0].component);
        EXPECT_EQ(m_Camera, m_Camera->GetFinalImageFilters()[1].component);
        EXPECT_EQ(1u, m_Camera->GetAfterOpaqueImageFilters().size());
        EXPECT_TRUE(m_Camera->HasCountedImageFilters());
        // The entry on the transform was added as not counted, so with the camera's entry gone
        // there is no counted one left, though the final list still has one entry.
        ImageFilters::RemoveImageEffect(lists, onCamera);
        EXPECT_FALSE(m_Camera->HasCountedImageFilters()) << "removing the counted entry drops the count";
        ImageFilters::RemoveImageEffect(lists, opaque);
        EXPECT_EQ(1u, m_Camera->GetFinalImageFilters().size());
        EXPECT_TRUE(m_Camera->GetAfterOpaqueImageFilters().empty());
    }

    // Graphics settings in the manager context, tier 1 active, for the life of the object.
    struct ScopedTierSettings
    {
        // The former manager is read before the new settings take its place. Only the manager is
        // put back by this object; the active tier lives in the caps, which the fixture restores
        // in TearDown.
        ScopedTierSettings() : previous(GetManagerFromContext(kGraphicsSettings))
        {
            RegisterGraphicsSettingsClass();
            settings = Object::Produce<GraphicsSettings>();
            settings->Reset();
            SetManagerInContext(kGraphicsSettings, settings);
            GetGraphicsCaps().activeTier = 1;
        }
        ~ScopedTierSettings()
        {
            // The former manager returns before the settings are freed, so the context never
            // points at a destroyed object.
            SetManagerInContext(kGraphicsSettings, previous);
            Object::DestroyAndFree(settings);
        }
        // The index matches the active tier set in the constructor, so a change made through this
        // reference is what the camera reads next. It returns a reference; a copy would change
        // nothing.
        TierGraphicsSettings& Tier() { return settings->GetTierSettings(1); }
        Object* previous;
        GraphicsSettings* settings;
    };

    TEST_F(CameraRenderTest, TheActiveTierGivesThePathAndTheHDROfCamerasThatLeaveThemToIt)
    {
        // Leaves the half-float format as the only one that can be rendered to, so whether the
        // stack is HDR depends on the tier and the camera and not on a missing format.
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 0;
        GetGraphicsCaps().formatUsage[kFormatRGBA16_SFloat] = 1u << kUsageRender;
        ScopedTierSettings tiers;
        // The camera allows HDR in every row, yet the first two expect a stack without it: the
        // tier has to allow it as well.
        m_Camera->SetHDR(true);
        // A camera path of -1 leaves the choice to the tier, so rows one and two resolve to the
        // tier's 1 and 0. In the third the camera asks for 1 itself and gets it over the tier's 0.
        struct Case
        {
            int tierPath, cameraPath;
            bool tierHDR;
            int resolvedPath;
            bool stackHDR;
        } cases[] = {
            {1, -1, false, 1, false},
            {0, -1, false, 0, false}, // vertex lit from the tier
            {0, 1, true, 1, true},    // the camera's own path wins
        };
        for (const Case& c : cases)
        {
            tiers.Tier().renderingPath = c.tierPath;
            tiers.Tier().useHDR = c.tierHDR;
            tiers.Tier().hdrMode = 1;
            m_Camera->SetRenderingPath(c.cameraPath);
            EXPECT_EQ(c.resolvedPath, m_Camera->GetResolvedRenderingPath()) << "tier path " << c.tierPath;
            // The flags are gathered by hand as a stack does it: each camera is added, then Finish
            // settles the result, so they are read only after that call.
            CameraStackFlags flags;
            flags.Add(*m_Camera);
            flags.Finish();
            EXPECT_EQ(c.stackHDR, flags.hdr) << "tier HDR " << c.tierHDR;
        }
    }

    TEST_F(CameraRenderTest, TargetFormatFollowsTheTiersHDRModeAndWhatTheDeviceRenders)
    {
        ScopedTierSettings tiers;
        GetGraphicsCaps().InitializeDefaultFormats(0, 0);
        // Rows one to three choose between the float formats: mode 2 takes the packed one when it
        // can be rendered to and the half-float one otherwise. Rows four to six fall back to 8
        // bits because no float format is available, the tier has HDR off, or the caller does not
        // allow it. The last three, without the keep flag, try the two ten-bit orders in turn
        // before 8 bits.
        struct Case
        {
            bool useHDR;
            int hdrMode;
            bool allowHDR;
            TargetFormatFlags keep;
            std::vector<GraphicsFormat> renderable;
            GraphicsFormat expected;
        } cases[] = {
            {true, 1, true, kKeepDefaultTargetFormat, {kFormatRGBA16_SFloat}, kFormatRGBA16_SFloat},
            {true,
             2,
             true,
             kKeepDefaultTargetFormat,
             {kFormatRG11B10_UFloat, kFormatRGBA16_SFloat},
             kFormatRG11B10_UFloat},
            {true, 2, true, kKeepDefaultTargetFormat, {kFormatRGBA16_SFloat}, kFormatRGBA16_SFloat},
            {true, 1, true, kKeepDefaultTargetFormat, {}, kFormatRGBA8_UNorm},
            {false, 1, true, kKeepDefaultTargetFormat, {kFormatRGBA16_SFloat}, kFormatRGBA8_UNorm},
            {true, 1, false, kKeepDefaultTargetFormat, {kFormatRGBA16_SFloat}, kFormatRGBA8_UNorm},
            {false, 0, false, kTargetFormatNoFlags, {kFormatRGB10A2_UNorm, kFormatBGR10A2_UNorm}, kFormatRGB10A2_UNorm},
            {false, 0, false, kTargetFormatNoFlags, {kFormatBGR10A2_UNorm}, kFormatBGR10A2_UNorm},
            {false, 0, false, kTargetFormatNoFlags, {}, kFormatRGBA8_UNorm},
        };
        for (const Case& c : cases)
        {
            // Emptied for every row; otherwise a format that an earlier row made available would
            // still be there and the fallback rows would never fall back.
            for (uint32_t& usage : GetGraphicsCaps().formatUsage)
                usage = 0;
            for (GraphicsFormat format : c.renderable)
                GetGraphicsCaps().formatUsage[format] = 1u << kUsageRender;
            tiers.Tier().useHDR = c.useHDR;
            tiers.Tier().hdrMode = c.hdrMode;
            EXPECT_EQ(c.expected, m_Camera->GetTargetGraphicsFormat(c.allowHDR, false, c.keep))
                << "HDR " << c.useHDR << " mode " << c.hdrMode << " allowed " << c.allowHDR;
        }

        // The stack's intermediate texture takes it: an HDR camera on an HDR tier renders into
        // the tier's format.
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        // Set again because the last row of the table left the tier with HDR off and mode 0.
        tiers.Tier().useHDR = true;
        tiers.Tier().hdrMode = 1;
        m_Camera->SetHDR(true);
        RegisterRenderTextureClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        {
            CameraStackRenderingState state;
            state.SetupSingleCamera(*m_Camera);
            ASSERT_EQ(kStackTargetIntermediate, state.GetTargetType());
            RenderTexture* target = state.GetStackTarget();
            ASSERT_NE(nullptr, target);
            EXPECT_EQ(kFormatRGBA16_SFloat, GraphicsFormat(target->GetRenderTextureDesc().colorFormat));
            // Released inside the scope of the recorded textures, so the stack's texture goes back
            // to a pool that still exists.
            state.Release();
        }
    }

    // The depth-normals texture comes from the graphics settings' shader: without one nothing
    // is made; with one the texture is cleared to the neutral normal, published to shaders for
    // the render and given back to the pool when the render ends.
    TEST_F(CameraRenderTest, DepthNormalsTextureNeedsTheSettingsShaderAndLivesForTheRender)
    {
        ScopedTierSettings tiers;
        GetGraphicsCaps().hasDepthTextures = true;
        GetGraphicsCaps().InitializeDefaultFormats(0, 0);
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        RegisterRenderTextureClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthNormalsBit);
        RenderTexture* during = nullptr;
        // The texture lives only while the render runs, so it has to be fetched from a callback
        // inside it. Type 4 is the depth-normals texture and type 3, used in later tests, the
        // depth one.
        s_OnPostRender = [&](Camera& camera) { during = camera.GetBuiltinRenderTexture(4); };

        RenderOnce(m_Camera);
        EXPECT_EQ(nullptr, during) << "no depth-normals shader in the settings";

        RegisterShaderClass();
        Shader* shader = Object::Produce<Shader>();
        ASSERT_NE(nullptr, shader);
        // From here on the settings point at the test's shader without owning it, so the pointer
        // has to be cleared before the shader is freed at the end.
        tiers.settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = shader;
        // Drops the calls of the first render, so the clear looked for below can only come from
        // the second.
        m_Recorder.ClearLog();
        RenderOnce(m_Camera);
        ASSERT_NE(nullptr, during);
        EXPECT_STREQ("Camera DepthNormalsTexture", during->GetName());
        bool clearedToNeutralNormal = false;
        for (const std::string& line : m_Recorder.GetOperations())
            clearedToNeutralNormal = clearedToNeutralNormal ||
                                     (line.rfind("Clear", 0) == 0 && line.find("(0.5,0.5,1,1)") != std::string::npos);
        EXPECT_TRUE(clearedToNeutralNormal);
        // Both names must carry the ID of the texture seen during the render. They are read after
        // it has ended, so the published values stay in the default context although the camera
        // has given the texture up.
        for (const char* name : {"_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture"})
        {
            const ShaderTextureValue* published =
                GetDefaultPassContext().properties.FindTexture(FastPropertyName(name));
            ASSERT_NE(nullptr, published) << name;
            EXPECT_EQ(int32_t(during->GetTextureID().m_ID), published->texture.textureID) << name;
        }
        EXPECT_EQ(nullptr, m_Camera->GetBuiltinRenderTexture(4)) << "back in the pool once the render ended";

        // The settings object is freed only when the test's scope ends, after the shader. Clearing
        // the pointer first keeps it from referring to a dead shader in between.
        tiers.settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = nullptr;
        Object::DestroyAndFree(shader);
    }

    // An on-demand render from inside another camera's render puts the depth textures that
    // camera published back, not the on-demand camera's own (released when it ends).
    TEST_F(CameraRenderTest, CustomRenderPutsBackTheDepthTexturesItFoundPublished)
    {
        ScopedTierSettings tiers;
        GetGraphicsCaps().hasDepthTextures = true;
        GetGraphicsCaps().InitializeDefaultFormats(0, 0);
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        RegisterRenderTextureClass();
        RegisterShaderClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        Shader* shader = Object::Produce<Shader>();
        tiers.settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = shader;
        m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit | Camera::kDepthTexDepthNormalsBit);
        // A reference to the live sheet of the default context, so every lookup below shows the
        // state at that moment.
        ShaderPropertySheet& globals = GetDefaultPassContext().properties;
        const FastPropertyName depthName("_CameraDepthTexture"), normalsName("_CameraDepthNormalsTexture");
        // Made-up IDs that stand for another camera's textures. The two differ in dimension as
        // well, so the checks at the end show that the whole entry came back and not just its ID.
        globals.SetTextureByID(depthName, 9001, kTexDim2D, 0);
        globals.SetTextureByID(normalsName, 9002, kTexDim2DArray, 0);
        int32_t depthDuring = 0, normalsDuring = 0;
        // Notes the published IDs from inside the render, the only time at which the on-demand
        // camera's own textures should be in place.
        s_OnPostRender = [&](Camera&)
        {
            depthDuring = globals.FindTexture(depthName)->texture.textureID;
            normalsDuring = globals.FindTexture(normalsName)->texture.textureID;
        };
        Camera::CustomRender(m_Camera, Camera::kRenderFlagSetRenderTarget, nullptr, "", nullptr);
        EXPECT_NE(9001, depthDuring) << "the on-demand camera draws with its own depth texture";
        EXPECT_NE(9002, normalsDuring);
        EXPECT_EQ(9001, globals.FindTexture(depthName)->texture.textureID);
        EXPECT_EQ(int32_t(kTexDim2D), globals.FindTexture(depthName)->texture.dimension);
        EXPECT_EQ(9002, globals.FindTexture(normalsName)->texture.textureID);
        EXPECT_EQ(int32_t(kTexDim2DArray), globals.FindTexture(normalsName)->texture.dimension);

        // Without the snapshot the camera's own values stay.
        Camera::CustomRender(m_Camera, Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagDontRestoreRenderState,
                             nullptr, "", nullptr);
        // Compared with the restoring render above, only the extra flag differs. The entry no
        // longer holds 9002 afterwards, so the earlier return to 9002 was the work of the
        // snapshot.
        EXPECT_NE(9002, globals.FindTexture(normalsName)->texture.textureID);

        m_Camera->SetDepthTextureMode(0);
        tiers.settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = nullptr;
        Object::DestroyAndFree(shader);
    }

    // A command buffer that notes its event's name when it runs.
    class CameraEventLog : public RenderingCommandBuffer
    {
      public:
        // Keeps a reference to the caller's log, so the log must outlive every render that may run
        // the buffer. The tests remove the buffers from the camera before their log goes out of
        // scope.
        CameraEventLog(std::vector<std::string>& log, int event)
            : RenderingCommandBuffer(kMemRenderer), m_Log(log), m_Event(event)
        {
        }
        // Replaces the whole execution: nothing recorded in the base is played and nothing reaches
        // the device, so attaching this buffer does not change the calls a render makes.
        void Execute(ShaderPassContext&, RenderNodeQueue*) override { m_Log.push_back(GetCameraEventName(m_Event)); }

      private:
        std::vector<std::string>& m_Log;
        int m_Event;
    };

    // The skybox's command buffers run around a skybox the camera draws, and only then.
    TEST_F(CameraRenderTest, SkyboxEventsSurroundADrawnSkyboxOnly)
    {
        RegisterShaderClass();
        RegisterMaterialClass();
        RegisterRenderSettingsClass();
        // The former settings are remembered before the test's own take their place, and come back
        // before those are freed.
        Object* previousSettings = GetManagerFromContext(kRenderSettings);
        RenderSettings* settings = Object::Produce<RenderSettings>();
        settings->Reset();
        SetManagerInContext(kRenderSettings, settings);
        Shader* shader = Object::Produce<Shader>();
        Material* sky = Material::CreateMaterialFromShader(shader, 0);

        std::vector<std::string> log;
        for (int event : {int(kCameraEventBeforeSkybox), int(kCameraEventAfterSkybox)})
        {
            CameraEventLog* buffer = KOLVI_NEW(CameraEventLog, kMemRenderer)(log, event);
            m_Camera->GetRenderEvents().AddCommandBuffer(event, buffer, 0xFFFFFFFFu);
            buffer->Release();
        }
        // Only the first row meets both conditions, clear mode 1 and a material. Each of the
        // others misses one of them, so neither condition alone is enough to run the buffers.
        struct Case
        {
            const char* name;
            unsigned clearFlags;
            bool material;
            std::vector<std::string> expected;
        } const cases[] = {
            {"skybox clear with a material", 1, true, {"BeforeSkybox", "AfterSkybox"}},
            {"skybox clear without a material", 1, false, {}},
            {"solid colour clear", 2, true, {}},
            {"depth only", 3, true, {}},
        };
        for (const Case& c : cases)
        {
            log.clear();
            settings->m_SkyboxMaterial = c.material ? sky : nullptr;
            m_Camera->SetClearFlags(c.clearFlags);
            // Called directly and not through a whole render, so the log can hold nothing but what
            // this step runs.
            m_Camera->RenderSkybox();
            EXPECT_EQ(c.expected, log) << c.name;
        }

        // The order of the cleanup counts: the buffers refer to the local log, the manager context
        // to the settings, and the material was made from the shader. Each user goes before the
        // thing it uses.
        m_Camera->GetRenderEvents().RemoveAllCommandBuffers();
        SetManagerInContext(kRenderSettings, previousSettings);
        Object::DestroyAndFree(settings);
        Object::DestroyAndFree(sky);
        Object::DestroyAndFree(shader);
    }

    // A clear is cut to the camera's rectangle, except with both eyes in one pass: the device
    // clears both eyes at once, bounded by the viewport the eyes share, and one rectangle (or
    // the left eye's scissor the mono draws take) would leave the second eye's half uncleared.
    TEST_F(CameraRenderTest, AClearWithBothEyesInOnePassIsNotCutToOneRectangle)
    {
        struct Case
        {
            const char* name;
            int singlePass;
            bool scissoredClear;
        } const cases[] = {
            {"mono", kStereoRenderingMultiPass, true},
            {"eyes side by side", kStereoRenderingSinglePass, false},
            {"eyes in an array", kStereoRenderingInstancing, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            m_Recorder.SetSinglePassStereo(c.singlePass);
            m_Recorder.ClearLog();
            // The rectangle of 40 x 30 is smaller than the target, so a clear that is cut to it
            // has to set a scissor first, and the log shows it.
            m_Camera->ClearTarget(2, ColorRGBAf(0, 0, 0, 1), false, false, Rectf(0, 0, 40, 30));
            const std::vector<std::string> operations = m_Recorder.GetOperations();
            bool scissored = false, cleared = false;
            for (const std::string& line : operations)
            {
                // Either line marks the clear as cut: a scissor of exactly this rectangle, or the
                // stereo constants, which stand for the path of the left eye's scissor.
                if (line == "SetScissorRect(rect=(0,0,40,30))" || line.rfind("SetStereoConstants", 0) == 0)
                    scissored = true;
                if (line.rfind("Clear", 0) == 0)
                {
                    cleared = true;
                    EXPECT_EQ(c.scissoredClear, scissored);
                    // Stops at the first clear, so only what was set before it counts; a scissor
                    // set afterwards has no effect on that clear.
                    break;
                }
            }
            EXPECT_TRUE(cleared);
            EXPECT_FALSE(m_Recorder.IsScissorEnabled()) << "the scissor is off after the clear";
        }
        // The stereo mode belongs to the recorder, and the last row left it on instancing.
        m_Recorder.SetSinglePassStereo(kStereoRenderingMultiPass);
    }

    // What a reader of the device finds when it runs: every built-in value, the world
    // matrix and the default pass context's keywords.
    struct ReaderView
    {
        std::string reader;
        std::vector<uint8_t> builtins;
        Matrix4x4f world;
        ShaderKeywordSet keywords;
    };

    // Copies the device's state as it is now, because the device goes on changing and a reference
    // would show the final state for every reader.
    ReaderView ViewOfTheDevice(const std::string& reader)
    {
        ReaderView view;
        view.reader = reader;
        const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
        // Vectors, matrices and textures are strung together as raw bytes, so one comparison
        // covers them all. Bytes are stricter than floats: -0 and +0 differ, while a NaN equals
        // itself if its bits are the same.
        const auto append = [&view](const void* data, size_t size)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            view.builtins.insert(view.builtins.end(), bytes, bytes + size);
        };
        append(values.GetVectors(), sizeof(Vector4f) * kShaderVecCount);
        append(values.GetMatrices(), sizeof(Matrix4x4f) * kShaderMatCount);
        append(values.GetTextures(), sizeof(BuiltinTextureValue) * kShaderTexCount);
        view.world = GetGfxDevice().GetWorldMatrix();
        view.keywords = GetDefaultPassContext().keywords;
        return view;
    }

    // Null outside the one test that uses it; both the probes and the hooks check it before they
    // write.
    std::vector<ReaderView>* s_ReaderViews = nullptr;

    // A command buffer at a camera event: notes what it finds, then, when asked, moves the
    // device's matrices as a command buffer drawing with matrices of its own leaves them.
    class ReaderProbe : public RenderingCommandBuffer
    {
      public:
        ReaderProbe(int event, bool moveMatrices)
            : RenderingCommandBuffer(kMemRenderer), m_Event(event), m_MoveMatrices(moveMatrices)
        {
        }
        void Execute(ShaderPassContext&, RenderNodeQueue*) override
        {
            // Noted before the matrices are moved, so this probe's own entry shows what the passes
            // before it left. The moved matrices first appear in the entry of the next reader.
            if (s_ReaderViews != nullptr)
                s_ReaderViews->push_back(ViewOfTheDevice(GetCameraEventName(m_Event)));
            if (!m_MoveMatrices)
                return;
            // One translation serves as projection, view and world matrix. It is not restored, so
            // a pass that relied on the matrices being as it had left them would show a difference
            // further on.
            Matrix4x4f moved;
            moved.SetTranslate(Vector3f(3.0f, -2.0f, 7.0f));
            GfxDevice& device = GetGfxDevice();
            device.SetProjectionMatrix(moved);
            device.SetViewMatrix(moved);
            device.SetWorldMatrix(moved);
        }

      private:
        int m_Event;
        bool m_MoveMatrices;
    };

    // A forward pass with nothing to draw builds no loop. Every reader of what a pass leaves on
    // the device must find the same with and without that shortcut, and the device must get the
    // same calls: command buffers at every camera event (the last after halos is where
    // OnRenderObject draws), OnPostRender (where scripts draw with GL immediate calls), an
    // image effect between the passes, and a clear drawn as a quad. Rows move the matrices at
    // one event, as a command buffer drawing with its own matrices does.
    TEST_F(CameraRenderTest, ReadersFindTheSameAfterAnEmptyPassWithOrWithoutItsLoop)
    {
        std::vector<ReaderView> views;
        s_ReaderViews = &views;
        s_OnPostRender = [](Camera&)
        {
            if (s_ReaderViews != nullptr)
                s_ReaderViews->push_back(ViewOfTheDevice("OnPostRender"));
        };
        // A moving event of -1 matches no event, so in the first three rows no probe touches the
        // matrices. The last four place the move on either side of each forward pass, where the
        // shortcut could leave something unset.
        struct Case
        {
            const char* what;
            int movingEvent; // -1 none
            bool partialClear;
            bool imageEffect;
        } const cases[] = {
            {"the camera alone", -1, false, false},
            {"a clear drawn as a quad", -1, true, false},
            {"an image effect after the opaque pass", -1, false, true},
            {"matrices moved before the opaque pass", kCameraEventBeforeForwardOpaque, false, false},
            {"matrices moved after the opaque pass", kCameraEventAfterForwardOpaque, false, false},
            {"matrices moved before the transparent pass", kCameraEventBeforeForwardAlpha, false, false},
            {"matrices moved after the transparent pass", kCameraEventAfterForwardAlpha, false, false},
        };
        for (const Case& c : cases)
        {
            for (int event = 0; event < kCameraEventCount; ++event)
            {
                ReaderProbe* probe = KOLVI_NEW(ReaderProbe, kMemRenderer)(event, event == c.movingEvent);
                m_Camera->GetRenderEvents().AddCommandBuffer(event, probe, 0xFFFFFFFFu);
                probe->Release();
            }
            // A quad is needed for the clear when the device cannot clear part of a target and the
            // viewport covers only part of it, here the middle half in each direction. Both are
            // set together for the row.
            GetGraphicsCaps().canClearPartialViewport = !c.partialClear;
            m_Camera->SetNormalizedViewportRect(c.partialClear ? Rectf(0.25f, 0.25f, 0.5f, 0.5f) : Rectf(0, 0, 1, 1));
            ImageFilterEntry effect;
            effect.component = m_Camera;
            effect.callback = [](Object*, Object*, Object*)
            {
                if (s_ReaderViews != nullptr)
                    s_ReaderViews->push_back(ViewOfTheDevice("image effect"));
            };
            // Stage 0 is the after-opaque list, so the effect runs between the opaque and the
            // transparent pass.
            effect.stage = 0;
            ImageFilterLists lists = m_Camera->GetImageFilterLists();
            if (c.imageEffect)
                ImageFilters::AddImageEffect(lists, effect);

            // The device's first render of a test also begins its frame.
            RenderOnce(m_Camera);
            std::vector<ReaderView> found[2];
            std::vector<std::string> calls[2];
            // Round 0 renders with the shortcut and round 1 with the loop built every time. The
            // views and the device log are emptied before each, so the two results cover one
            // render apiece and can be compared entry by entry.
            for (int loop = 0; loop < 2; ++loop)
            {
                SetForwardEmptyPassesSkipTheLoop(loop == 0);
                views.clear();
                m_Recorder.ClearLog();
                RenderOnce(m_Camera);
                found[loop] = views;
                calls[loop] = m_Recorder.GetOperations();
            }
            // The switch is global, and round 1 left it off.
            SetForwardEmptyPassesSkipTheLoop(true);
            if (c.imageEffect)
                ImageFilters::RemoveImageEffect(lists, effect);
            // The next row attaches a new set of probes, and with the old ones still there every
            // event would be noted twice.
            m_Camera->GetRenderEvents().RemoveAllCommandBuffers();

            EXPECT_EQ(calls[1], calls[0]) << c.what;
            ASSERT_EQ(found[1].size(), found[0].size()) << c.what;
            // Two empty lists would be equal as well; the lower bound makes sure the readers
            // really ran.
            EXPECT_GE(found[0].size(), size_t(8)) << c.what << ": the forward events, OnPostRender and the last ones";
            for (size_t i = 0; i < found[0].size(); ++i)
            {
                const ReaderView& a = found[0][i];
                const ReaderView& b = found[1][i];
                EXPECT_EQ(b.reader, a.reader) << c.what;
                EXPECT_TRUE(a.builtins == b.builtins) << c.what << ", " << a.reader << ": built-in values";
                EXPECT_EQ(0, std::memcmp(a.world.m_Data, b.world.m_Data, sizeof(a.world.m_Data)))
                    << c.what << ", " << a.reader << ": world matrix";
                EXPECT_TRUE(a.keywords == b.keywords) << c.what << ", " << a.reader << ": keywords";
            }
            if (c.imageEffect)
            {
                // Shows that the effect was among the readers, so that its row compares something
                // the first row does not.
                bool effectRan = false;
                for (const ReaderView& view : found[0])
                    effectRan = effectRan || view.reader == "image effect";
                EXPECT_TRUE(effectRan) << c.what;
            }
        }
        s_ReaderViews = nullptr;
    }

    // The camera's shader values hold the inverse of its projection. The inverse is kept for the
    // last projection, so each row changes the projection (or keeps it) after values were already
    // set: the values must be what a fresh full inverse gives, identity where there is none.
    TEST_F(CameraRenderTest, TheShaderValuesTakeTheInverseOfTheCurrentProjection)
    {
        // All zeros, hence a matrix without an inverse: the row that uses it checks the fallback.
        Matrix4x4f singular;
        std::memset(singular.m_Data, 0, sizeof(singular.m_Data));
        // The rows run in order on one camera. The second changes nothing and may reuse the kept
        // inverse; "back to the first" equals an earlier projection but not the last one, so an
        // inverse kept for the orthographic view must not be used for it.
        struct Case
        {
            const char* what;
            std::function<void()> change;
        } const cases[] = {
            {"perspective", [&] { m_Camera->SetFieldOfView(60); }},
            {"the same again", [] {}},
            {"a wider view", [&] { m_Camera->SetFieldOfView(90); }},
            {"orthographic", [&] { m_Camera->SetOrthographic(true); }},
            {"back to the first",
             [&]
             {
                 m_Camera->SetOrthographic(false);
                 m_Camera->SetFieldOfView(60);
             }},
            {"a projection without an inverse", [&] { m_Camera->SetProjectionMatrix(singular); }},
            {"its own projection again", [&] { m_Camera->ResetProjectionMatrix(); }},
        };
        for (const Case& c : cases)
        {
            c.change();
            const CameraRenderingParams params = m_Camera->GetRenderingParams();
            m_Camera->SetCameraShaderProps(params);
            Matrix4x4f expected;
            // Computed from the parameters handed to the camera, independently of anything kept.
            // The bytes are then compared, so a result that is merely close would fail.
            Matrix4x4f::Invert_Full(params.projection, expected);
            const Matrix4x4f& set = m_Recorder.GetBuiltinParamValues().GetMatrixParam(kShaderMatCameraInvProjection);
            EXPECT_EQ(0, std::memcmp(expected.m_Data, set.m_Data, sizeof(set.m_Data))) << c.what;
            EXPECT_EQ(0,
                      std::memcmp(params.projection.m_Data,
                                  m_Recorder.GetBuiltinParamValues().GetMatrixParam(kShaderMatCameraProjection).m_Data,
                                  sizeof(set.m_Data)))
                << c.what;
        }
    }

    // The shader's view matrices and world clip planes are what a fresh product of the pass's
    // view and projection gives, bit for bit, through every change of pose, view or projection
    // and back, including a view holding -0, infinity and NaN.
    TEST_F(CameraRenderTest, TheShaderViewValuesAreTheFreshProductsOfTheCurrentViewAndProjection)
    {
        // Two views that are equal number by number but not bit by bit. A product kept under an ==
        // comparison would be taken over from one to the other, and the bit check below is there
        // to notice such a stale value.
        Matrix4x4f signedZeros;
        signedZeros.SetIdentity();
        signedZeros.Get(0, 1) = -0.0f;
        signedZeros.Get(2, 3) = -0.0f;
        Matrix4x4f unsignedZeros;
        unsignedZeros.SetIdentity();
        // NaN is unequal even to itself, and infinity times 0 gives NaN, so this view covers the
        // values for which ordinary comparison of floats breaks down.
        Matrix4x4f nonFinite;
        nonFinite.SetIdentity();
        nonFinite.Get(0, 3) = INFINITY;
        nonFinite.Get(1, 2) = NAN;
        struct Case
        {
            const char* what;
            std::function<void()> change;
        } const cases[] = {
            {"at rest", [] {}},
            {"the same again", [] {}},
            {"moved", [&] { m_Transform->SetPosition(Vector3f(1, 2, 3)); }},
            {"turned", [&] { m_Transform->SetRotation(Quaternionf(0.2f, 0.3f, 0.1f, 0.927f)); }},
            {"a wider view", [&] { m_Camera->SetFieldOfView(90); }},
            {"orthographic", [&] { m_Camera->SetOrthographic(true); }},
            {"an explicit view with -0", [&] { m_Camera->SetWorldToCameraMatrix(signedZeros); }},
            {"the same view with +0", [&] { m_Camera->SetWorldToCameraMatrix(unsignedZeros); }},
            {"a view with infinity and NaN", [&] { m_Camera->SetWorldToCameraMatrix(nonFinite); }},
            {"back to the pose and the first projection",
             [&]
             {
                 // The explicit view has to be dropped first; while it is set, the position and
                 // rotation below would not decide the view.
                 m_Camera->ResetWorldToCameraMatrix();
                 m_Camera->SetOrthographic(false);
                 m_Camera->SetFieldOfView(60);
                 m_Transform->SetPosition(Vector3f(0, 0, 0));
                 m_Transform->SetRotation(Quaternionf(0, 0, 0, 1));
             }},
        };
        const auto sameBits = [](const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; };
        // A reference to the recorder's live values, so each round reads what its own SetupRender
        // has just written.
        const BuiltinShaderParamValues& values = m_Recorder.GetBuiltinParamValues();
        for (const Case& c : cases)
        {
            c.change();
            const CameraRenderingParams params = m_Camera->GetRenderingParams();
            m_Camera->SetupRender(params, 0);

            Matrix4x4f flipZ, flipY;
            flipZ.SetScale(Vector3f(1, 1, -1));
            flipY.SetScale(Vector3f(1, -1, 1));
            // Multiplying from the left turns the z axis round in camera space: a point at z = -5
            // in the camera's view ends at z = 5 for the shaders.
            const Matrix4x4f worldToCamera = flipZ * params.worldToCamera;
            Matrix4x4f cameraToWorld;
            Matrix4x4f::InvertAffine(worldToCamera, cameraToWorld);
            // Here the flip stands on the right, so it mirrors the world's y before the view is
            // applied. Matrix products do not commute, and the flip on the left would mirror the
            // picture instead.
            const Matrix4x4f reflection = worldToCamera * flipY;
            // The size is 64 because a matrix is 16 floats of 4 bytes each.
            EXPECT_TRUE(sameBits(worldToCamera.m_Data, values.GetMatrixParam(BuiltinShaderMatrixParam(4)).m_Data, 64))
                << c.what;
            EXPECT_TRUE(sameBits(cameraToWorld.m_Data, values.GetMatrixParam(BuiltinShaderMatrixParam(5)).m_Data, 64))
                << c.what;
            dynamic_array<Matrix4x4f> set =
                GetDefaultPassContext().properties.GetMatrixArray(FastPropertyName("_Reflection"));
            ASSERT_EQ(1u, set.size()) << c.what;
            EXPECT_TRUE(sameBits(reflection.m_Data, set[0].m_Data, 64)) << c.what;

            Plane planes[6];
            // Uses the matrices the device holds after the set-up, projection times view, so the
            // planes come out in world space. Each is packed as the normal in x, y, z and the
            // distance in w.
            ExtractProjectionPlanes(m_Recorder.GetProjectionMatrix() * m_Recorder.GetViewMatrix(), planes);
            for (int i = 0; i < 6; ++i)
            {
                const Vector4f expected(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance);
                const Vector4f& plane =
                    values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecCameraWorldClipPlanes0 + i));
                EXPECT_TRUE(sameBits(&expected, &plane, sizeof(plane))) << c.what << ", plane " << i;
            }
        }
    }

    // A render set-up notes whether its current target holds floating-point colour, and the
    // HDR keyword follows.
    TEST_F(CameraRenderTest, SetupRenderNotesAFloatingPointTargetAsHDR)
    {
        RegisterRenderTextureClass();
        GetGraphicsCaps().InitializeDefaultFormats(0, 0);
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        // Only the real device is swapped, by hand; this test takes no textures from the pool, so
        // the map and the pools are not set up.
        GfxDevice* previousReal = GetRealGfxDeviceAlt();
        SetRealGfxDevice(&m_Recorder);
        // The last row repeats the 8-bit format after two float ones, to show that the note and
        // the keyword are switched off again and not only on.
        struct Case
        {
            const char* name;
            bool target;
            GraphicsFormat format;
            bool hdr;
        } const cases[] = {
            {"no target", false, kFormatNone, false},
            {"8-bit target", true, kFormatRGBA8_UNorm, false},
            {"half-float target", true, kFormatRGBA16_SFloat, true},
            {"packed float target", true, kFormatRG11B10_UFloat, true},
            {"8-bit again", true, kFormatRGBA8_UNorm, false},
        };
        for (const Case& c : cases)
        {
            RenderTexture* texture = nullptr;
            if (c.target)
            {
                texture = Object::Produce<RenderTexture>();
                texture->Reset();
                texture->SetGraphicsFormat(c.format);
            }
            m_Camera->SetCurrentTargetTexture(texture);
            m_Camera->SetupRender(m_Camera->GetRenderingParams(), 0);
            EXPECT_EQ(c.hdr, m_Camera->IsCurrentTargetHDR()) << c.name;
            EXPECT_EQ(c.hdr, GetDefaultPassContext().keywords.IsEnabled(kKeywordHDROn)) << c.name;
            // The camera must let go of the texture before it is freed below.
            m_Camera->SetCurrentTargetTexture(nullptr);
            if (texture != nullptr)
                Object::DestroyAndFree(texture);
        }
        SetRealGfxDevice(previousReal);
    }

    // Which depth textures a render makes, and the command buffers around each: a deferred path
    // always makes the depth texture and never the depth-normals one (its buffers hold the
    // normals); without depth textures on the device nothing is made.
    TEST_F(CameraRenderTest, DepthTexturesAndTheirEventsFollowTheModeAndThePath)
    {
        ScopedTierSettings tiers;
        GetGraphicsCaps().InitializeDefaultFormats(0, 0);
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        GetGraphicsCaps().supportsDeferredShading = true;
        RegisterRenderTextureClass();
        RegisterShaderClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        Shader* shader = Object::Produce<Shader>();
        tiers.settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = shader;
        std::vector<std::string> log;
        // Takes in every event from the first to the last of the range, so the before and after
        // events of both textures get a buffer, and the log shows their order as well as their
        // presence.
        for (int event = kCameraEventBeforeDepthTexture; event <= kCameraEventAfterDepthNormalsTexture; ++event)
        {
            CameraEventLog* buffer = KOLVI_NEW(CameraEventLog, kMemRenderer)(log, event);
            m_Camera->GetRenderEvents().AddCommandBuffer(event, buffer, 0xFFFFFFFFu);
            buffer->Release();
        }
        RenderTexture* depth = nullptr;
        RenderTexture* depthNormals = nullptr;
        s_OnPostRender = [&](Camera& camera)
        {
            depth = camera.GetBuiltinRenderTexture(3);
            depthNormals = camera.GetBuiltinRenderTexture(4);
        };

        const uint32_t kDepth = Camera::kDepthTexDepthBit, kNormals = Camera::kDepthTexDepthNormalsBit;
        const std::vector<std::string> depthEvents = {"BeforeDepthTexture", "AfterDepthTexture"};
        const std::vector<std::string> normalsEvents = {"BeforeDepthNormalsTexture", "AfterDepthNormalsTexture"};
        // Depth first, then depth and normals: the row that asks for both expects the four events
        // in exactly this order.
        std::vector<std::string> both = depthEvents;
        both.insert(both.end(), normalsEvents.begin(), normalsEvents.end());
        struct Case
        {
            const char* name;
            int path;
            uint32_t mode;
            bool depthTextures;
            std::vector<std::string> events;
        } const cases[] = {
            {"forward, nothing asked", 1, 0, true, {}},
            {"forward, depth", 1, kDepth, true, depthEvents},
            {"forward, depth and normals", 1, kNormals, true, normalsEvents},
            {"forward, both", 1, kDepth | kNormals, true, both},
            {"deferred, normals asked", 3, kNormals, true, depthEvents},
            {"deferred, nothing asked", 3, 0, true, depthEvents},
            {"no depth textures on the device", 1, kDepth | kNormals, false, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GetGraphicsCaps().hasDepthTextures = c.depthTextures;
            m_Camera->SetRenderingPath(c.path);
            m_Camera->SetDepthTextureMode(c.mode);
            log.clear();
            // Cleared for each row, or a pointer from the row before would pass for a texture made
            // in this one.
            depth = depthNormals = nullptr;
            RenderOnce(m_Camera);
            EXPECT_EQ(c.events, log);
            // The expected textures are read off the expected events: a texture is made exactly
            // when its "After" event is listed. "Deferred, normals asked" lists only the depth
            // events, so it wants a depth texture and no normals.
            const bool madeDepth = std::find(c.events.begin(), c.events.end(), "AfterDepthTexture") != c.events.end();
            const bool madeNormals =
                std::find(c.events.begin(), c.events.end(), "AfterDepthNormalsTexture") != c.events.end();
            EXPECT_EQ(madeDepth, depth != nullptr);
            if (depth != nullptr)
            {
                EXPECT_STREQ("Camera DepthTexture", depth->GetName());
            }
            EXPECT_EQ(madeNormals, depthNormals != nullptr);
        }

        m_Camera->GetRenderEvents().RemoveAllCommandBuffers();
        m_Camera->SetDepthTextureMode(0);
        tiers.settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = nullptr;
        Object::DestroyAndFree(shader);
    }

    // A headset with eye textures of 64 x 48, side by side (2D) or as a two-slice array.
    class DepthTextureEyesVRDevice : public IVRDevice
    {
      public:
        bool GetActive() const override { return true; }
        bool RendersToEyeTextures() const override { return true; }
        int GetEyeTextureWidth() const override { return 64; }
        int GetEyeTextureHeight() const override { return 48; }
        int GetEyeTextureDimension() const override { return dimension; }
        // A 16-bit depth format without stencil, unlike the 24-bit one the mono rows expect, so
        // the table can tell whether the format came from the headset or from the default.
        RenderTextureDesc GetEyeTextureDesc() const override
        {
            RenderTextureDesc desc;
            desc.depthFormat = kDepthFormatMin16bits_NoStencil;
            return desc;
        }
        // Changed by the test for each row, since one device serves both layouts.
        int dimension = kTexDim2D;
    };

    // The depth textures take the camera's size and its dynamic resolution; a stereo camera's
    // are its share of the headset's eye texture, two slices where an array of eyes is drawn
    // in one instanced pass, and their depth-normals texture takes the eye texture's depth
    // buffer.
    TEST_F(CameraRenderTest, DepthTexturesTakeTheCamerasSizeScalingAndEyes)
    {
        ScopedTierSettings tiers;
        GetGraphicsCaps().InitializeDefaultFormats(0, 0);
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = 1u << kUsageRender;
        GetGraphicsCaps().hasDepthTextures = true;
        GetGraphicsCaps().supportsDynamicResolution = true;
        GetGraphicsCaps().maxTextureArraySlices = 16;
        RegisterRenderTextureClass();
        RegisterShaderClass();
        ScopedRecordedRenderTextures textures(m_Recorder);
        Shader* shader = Object::Produce<Shader>();
        tiers.settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = shader;
        m_Camera->SetRenderingPath(1);
        m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit | Camera::kDepthTexDepthNormalsBit);
        // Half the width: the mono rows get 50 x 50 from the camera's 100 x 50, and the stereo
        // rows 32 x 48 from an eye of 64 x 48.
        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
        DepthTextureEyesVRDevice vr;
        // Two slices are expected only where the eyes lie in an array and are also drawn in one
        // instanced pass. With a pass for each eye the same array needs just a plain 2D texture
        // with one slice.
        struct Case
        {
            const char* name;
            bool dynamic;
            IVRDevice* device;
            int eyeDimension;
            int stereoPath;
            int width, height, dimension, slices, normalsDepth;
        } const cases[] = {
            {"mono", false, nullptr, kTexDim2D, 0, 50, 50, kTexDim2D, 1, kDepthFormatMin24bits_Stencil},
            {"mono, dynamic resolution", true, nullptr, kTexDim2D, 0, 50, 50, kTexDim2D, 1,
             kDepthFormatMin24bits_Stencil},
            {"eyes side by side", false, &vr, kTexDim2D, kStereoRenderingSinglePass, 32, 48, kTexDim2D, 1,
             kDepthFormatMin16bits_NoStencil},
            {"eyes in an array, one instanced pass", false, &vr, kTexDim2DArray, kStereoRenderingInstancing, 32, 48,
             kTexDim2DArray, 2, kDepthFormatMin16bits_NoStencil},
            {"eyes in an array, a pass each", false, &vr, kTexDim2DArray, kStereoRenderingMultiPass, 32, 48, kTexDim2D,
             1, kDepthFormatMin16bits_NoStencil},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Lives for one round, so the mono rows run without a headset and each stereo row
            // registers it afresh.
            ScopedXRDevice xr(c.device);
            vr.dimension = c.eyeDimension;
            m_Recorder.SetSinglePassStereo(c.stereoPath);
            m_Camera->SetAllowDynamicResolution(c.dynamic);
            // Stops a row whose headset was not picked up, or is still there from before; its
            // sizes would otherwise fail for a misleading reason.
            ASSERT_EQ(c.device != nullptr, m_Camera->GetStereoEnabled());
            CullResults cullResults;
            // Called on its own and not through a render, so the textures stay with the camera
            // until CleanupDepthTextures and can be looked at here.
            m_Camera->UpdateDepthTextures(cullResults, GetDefaultPassContext(), 0);
            for (int type : {3, 4})
            {
                SCOPED_TRACE(type == 3 ? "depth" : "depth and normals");
                const RenderTexture* texture = m_Camera->GetBuiltinRenderTexture(type);
                ASSERT_NE(nullptr, texture);
                const RenderTextureDesc& desc = texture->GetRenderTextureDesc();
                EXPECT_EQ(c.width, desc.width);
                EXPECT_EQ(c.height, desc.height);
                EXPECT_EQ(c.dimension, desc.dimension);
                EXPECT_EQ(c.slices, desc.volumeDepth);
                EXPECT_EQ(c.dynamic, desc.HasFlag(kRTFlagDynamicallyScalable));
                // The depth texture keeps its 24-bit format in every row; only the depth buffer of
                // the depth-normals texture follows the eye texture.
                EXPECT_EQ(type == 3 ? int(kDepthFormatMin24bits_Stencil) : c.normalsDepth, desc.depthFormat);
            }
            // The last texture drawn to may still be the active target, so it is deactivated
            // before the textures are given back.
            RenderTexture::SetActive(nullptr);
            m_Camera->CleanupDepthTextures();
        }
        m_Recorder.SetSinglePassStereo(kStereoRenderingMultiPass);

        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
        m_Camera->SetAllowDynamicResolution(false);
        m_Camera->SetDepthTextureMode(0);
        tiers.settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader = nullptr;
        Object::DestroyAndFree(shader);
    }

    // A VR device rendering into eye textures the test makes: one per eye or one both share.
    // It records the targets a stack hands it and the cameras it is told have rendered.
    class StackTestVRDevice : public IVRDevice
    {
      public:
        bool GetActive() const override { return true; }
        // The first eye texture doubles as the switch: while eyes[0] is null the device offers no
        // eye textures and the tests treat the camera as mono.
        bool RendersToEyeTextures() const override { return eyes[0] != nullptr; }
        // The right eye gets its own texture when there is one and the shared one otherwise; any
        // index other than 1 gives the first.
        RenderTexture* GetEyeTexture(int eye) const override { return eyes[eye == 1 && eyes[1] != nullptr ? 1 : 0]; }
        RenderTextureDesc GetEyeTextureDesc() const override
        {
            return eyes[0] != nullptr ? eyes[0]->GetRenderTextureDesc() : RenderTextureDesc();
        }
        int GetStereoRenderingPath(const Camera*) const override { return kStereoRenderingMultiPass; }
        void CopyCameraTargetsToEyeTextures(RenderTexture* first, RenderTexture* second, bool copyColor) override
        {
            copies.push_back({first, second});
            copiedColor = copyColor;
        }
        void OnCameraRendered(Camera* camera) override { rendered.push_back(camera); }

        RenderTexture* eyes[2] = {nullptr, nullptr};
        std::vector<std::pair<RenderTexture*, RenderTexture*>> copies;
        bool copiedColor = false;
        std::vector<Camera*> rendered;
    };

    // The fixture with render textures, their pool and the fake VR device registered.
    class CameraStereoStackTest : public CameraRenderTest
    {
      protected:
        // The recorder, the texture map and the pools are in place before the headset is
        // registered and before the stereo camera is made. Removing the fixture's own camera
        // leaves the stereo camera as the only one in the manager's lists, so a search finds a
        // single stack.
        void SetUp() override
        {
            CameraRenderTest::SetUp();
            RegisterRenderTextureClass();
            m_PreviousReal = GetRealGfxDeviceAlt();
            SetRealGfxDevice(&m_Recorder);
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            m_XR.emplace(&m_VR);
            GetRenderManager().RemoveCamera(m_Camera);
            m_Stereo = MakeCamera("Stereo", 0);
        }
        void TearDown() override
        {
            // The eye textures go while the map, the pools and the recorder are still there; after
            // them the headset is withdrawn, and the rest follows in the reverse order of SetUp.
            for (RenderTexture* texture : m_Eyes)
                Object::DestroyAndFree(texture);
            m_XR.reset();
            RenderBufferManager::Cleanup();
            RenderTextureMap::Cleanup();
            SetRealGfxDevice(m_PreviousReal);
            CameraRenderTest::TearDown();
        }
        // Makes an eye texture 32 high and as wide as asked. It is entered in m_Eyes at once, so
        // TearDown frees it even if the test stops early, and a test must not free it itself. The
        // size is set before AwakeFromLoad.
        RenderTexture* NewEye(int width)
        {
            RenderTexture* texture = Object::Produce<RenderTexture>();
            m_Eyes.push_back(texture);
            texture->Reset();
            texture->SetWidth(width);
            texture->SetHeight(32);
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            return texture;
        }
        // Finds the one stack and sets the state up for it with the stereo camera as the current
        // one. An eye texture must have been assigned before, or the stack is not a stereo one. A
        // failed assertion leaves only this helper, and the test goes on.
        void StackOfTheStereoCamera(CameraStackRenderingState& state)
        {
            std::vector<CameraStack> stacks;
            CameraStack::FindStacks(GetRenderManager().GetOnScreenCameras(), stacks);
            ASSERT_EQ(1u, stacks.size());
            ASSERT_TRUE(stacks[0].target.stereo);
            state.SetupStack(stacks[0], true);
            state.SetCurrentCamera(m_Stereo);
        }

        StackTestVRDevice m_VR;
        Camera* m_Stereo = nullptr;
        std::vector<RenderTexture*> m_Eyes;
        GfxDevice* m_PreviousReal = nullptr;
        // Optional, so that a test can end the registration and start another with a headset type
        // of its own.
        std::optional<ScopedXRDevice> m_XR;
    };

    // With neither an HDR nor a ten-bit format to take, a camera under a VR device that gives
    // eye textures renders in their format.
    TEST_F(CameraStereoStackTest, TheTargetFormatFallsBackToTheEyeTexturesFormat)
    {
        ScopedTierSettings tiers;
        GetGraphicsCaps().InitializeDefaultFormats(0, 0);
        tiers.Tier().useHDR = false;
        const GraphicsFormat screen = GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR);
        EXPECT_EQ(screen, m_Camera->GetTargetGraphicsFormat(true, false, kKeepDefaultTargetFormat));
        RenderTexture* eye = NewEye(32);
        eye->SetGraphicsFormat(kFormatRGBA16_SFloat);
        // If the screen's format were already the eye's, the check after it would pass without any
        // fallback, so the test first makes sure they differ.
        ASSERT_NE(screen, kFormatRGBA16_SFloat);
        m_VR.eyes[0] = eye;
        EXPECT_EQ(kFormatRGBA16_SFloat, m_Camera->GetTargetGraphicsFormat(true, false, kKeepDefaultTargetFormat));
        // Sets the switch back, so the camera counts as mono again before the texture is freed.
        m_VR.eyes[0] = nullptr;
    }

    // A stereo camera's stack draws into the device's eyes; one that needs a target of its own
    // over the whole eye draws into the stack's eye textures; one covering part of the eyes draws
    // into them directly, inside its viewport.
    TEST_F(CameraStereoStackTest, AStereoStackDrawsIntoTheEyesOrIntoEyeTexturesOfItsOwn)
    {
        m_VR.eyes[0] = NewEye(32);
        m_VR.eyes[1] = NewEye(32);
        // The third row asks for a texture as the second does but covers half the eye, and gets
        // the device's eye directly: a texture of the stack's own is used only for a viewport over
        // the whole eye.
        struct Case
        {
            const char* name;
            bool forceIntoTexture;
            Rectf viewport;
            CameraStackTargetType expected;
        } cases[] = {
            {"plain", false, Rectf(0, 0, 1, 1), kStackTargetEyeTexture},
            {"forced into a texture", true, Rectf(0, 0, 1, 1), kStackTargetEyeIntermediate},
            {"forced, half the eye", true, Rectf(0, 0, 0.5f, 1), kStackTargetEyeTexture},
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            m_Stereo->SetForceIntoRenderTexture(k.forceIntoTexture);
            m_Stereo->SetNormalizedViewportRect(k.viewport);
            CameraStackRenderingState state;
            StackOfTheStereoCamera(state);
            EXPECT_EQ(k.expected, state.GetTargetType());
            EXPECT_TRUE(state.IsStereoTarget());
            for (int eye = 0; eye < 2; ++eye)
            {
                // The state answers for one eye at a time, so the eye is chosen before the target
                // is asked for. The final target is the device's eye in all three rows, whatever
                // the stack draws into on the way.
                state.SetEye(eye);
                EXPECT_EQ(m_VR.eyes[eye], state.GetFinalTarget()) << "eye " << eye;
            }
        }

        // A camera of its own stack (an on-demand render) keeps to its own target.
        CameraStackRenderingState single;
        single.SetupSingleCamera(*m_Stereo);
        EXPECT_FALSE(single.IsStereoTarget());
    }

    TEST_F(CameraStereoStackTest, TheStackHandsItsOwnEyeTexturesToTheDeviceWhenItEnds)
    {
        struct Case
        {
            const char* name;
            bool perEye;
            bool forceIntoTexture;
        } cases[] = {
            {"separate eyes, the device's", true, false},
            {"separate eyes, the stack's", true, true},
            {"one shared texture, the stack's", false, true},
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            // One shared texture is 64 wide, room for two eyes of 32 side by side, and then the
            // second entry stays null.
            m_VR.eyes[0] = NewEye(k.perEye ? 32 : 64);
            m_VR.eyes[1] = k.perEye ? NewEye(32) : nullptr;
            m_VR.copies.clear();
            m_VR.rendered.clear();
            m_Stereo->SetForceIntoRenderTexture(k.forceIntoTexture);
            CameraStackRenderingState state;
            StackOfTheStereoCamera(state);
            // Both eyes' targets are fetched before EndStack, because that call hands them over
            // and the checks afterwards need to know which was which.
            state.SetEye(0);
            RenderTexture* left = state.GetStackTarget();
            state.SetEye(1);
            RenderTexture* right = state.GetStackTarget();
            ASSERT_NE(nullptr, left);
            ASSERT_NE(nullptr, right);
            if (!k.forceIntoTexture)
            {
                EXPECT_EQ(m_VR.eyes[0], left);
                EXPECT_EQ(k.perEye ? m_VR.eyes[1] : m_VR.eyes[0], right);
            }
            else
            {
                // The stack's own, sized as the device's eyes, one per eye where the device has two.
                EXPECT_NE(m_VR.eyes[0], left);
                EXPECT_EQ(m_VR.eyes[0]->GetRenderTextureDesc().width, left->GetRenderTextureDesc().width);
                EXPECT_EQ(32, left->GetRenderTextureDesc().height);
                // Two separate textures for two eyes, but one and the same for both when the
                // device shares one.
                EXPECT_EQ(k.perEye, left != right);
                // Image filters ask where the last camera's picture ends: in the device's eye.
                EXPECT_EQ(m_VR.eyes[0], (state.SetEye(0), state.GetCurrentTarget(false)));
                // The comma expression above has moved the state back to eye 0, so this is
                // compared with the left texture. The argument decides between the stack's own
                // texture and the device's eye.
                EXPECT_EQ(left, state.GetCurrentTarget(true));
            }
            state.EndStack();
            if (k.forceIntoTexture)
            {
                // One hand-over for the whole stack and not one per eye; with a shared texture the
                // second pointer is null, so the device can tell the two layouts apart.
                ASSERT_EQ(1u, m_VR.copies.size());
                EXPECT_EQ(left, m_VR.copies[0].first);
                EXPECT_EQ(k.perEye ? right : nullptr, m_VR.copies[0].second);
                EXPECT_TRUE(m_VR.copiedColor);
            }
            else
                EXPECT_TRUE(m_VR.copies.empty());
            // Reported once although the camera has two eyes, and also when nothing had to be
            // copied.
            ASSERT_EQ(1u, m_VR.rendered.size());
            EXPECT_EQ(m_Stereo, m_VR.rendered[0]);
            state.Release();
        }
    }

    // While a camera's image effects run, the temporary-texture pool holds the camera's stereo
    // mode: 0 for a mono camera, else 1 eye by eye, 2 side by side, 3 instanced or multiview;
    // it is 0 again once they are done.
    std::vector<int32_t>* s_PoolStereoModes = nullptr;
    TEST_F(CameraStereoStackTest, ImageEffectsRunWithTheCamerasStereoModeInTheTemporaryPool)
    {
        m_VR.eyes[0] = NewEye(32);
        m_VR.eyes[1] = NewEye(32);
        struct Case
        {
            int singlePass;
            int32_t expected;
        } const cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}};
        for (const Case& c : cases)
        {
            m_Recorder.SetSinglePassStereo(c.singlePass);
            EXPECT_EQ(c.expected, m_Stereo->GetImageEffectStereoMode()) << c.singlePass;
        }
        m_Recorder.SetSinglePassStereo(0);
        // The target eye is a mask: 0 is no eye, 2 the right eye alone and 3 both, as the table of
        // the eye order test has it. It goes back to 3 for the render below.
        m_Stereo->SetTargetEye(0);
        EXPECT_EQ(0, m_Stereo->GetImageEffectStereoMode()) << "a camera for no eye is mono";
        m_Stereo->SetTargetEye(3);

        std::vector<int32_t> seen;
        s_PoolStereoModes = &seen;
        ImageFilterEntry effect;
        effect.component = m_Stereo;
        effect.callback = [](Object*, Object*, Object*)
        {
            if (s_PoolStereoModes != nullptr)
                s_PoolStereoModes->push_back(GetRenderBufferManager()->stereoMode);
        };
        ImageFilterLists lists = m_Stereo->GetImageFilterLists();
        // One effect in the after-opaque list and one in the final list, so the mode is checked at
        // both places where effects run.
        for (const int stage : {0, 1})
        {
            effect.stage = stage;
            ImageFilters::AddImageEffect(lists, effect);
        }
        RenderOnce(m_Stereo);
        for (const int stage : {0, 1})
        {
            effect.stage = stage;
            ImageFilters::RemoveImageEffect(lists, effect);
        }
        s_PoolStereoModes = nullptr;
        // Without this the loop below would pass on an empty list, having checked nothing.
        ASSERT_FALSE(seen.empty());
        // The recorder is back at mode 0, a pass for each eye, which the table above maps to 1.
        for (const int32_t mode : seen)
            EXPECT_EQ(1, mode);
        EXPECT_EQ(0, GetRenderBufferManager()->stereoMode);
    }

    // A stereo camera drawn by the frame loop measures its velocity once a frame, a pass per eye
    // or one for both: measured twice, the second reading found it where the first had left it.
    TEST_F(CameraStereoStackTest, TheFrameLoopMeasuresAStereoCamerasVelocityOnce)
    {
        struct PathVRDevice : StackTestVRDevice
        {
            int GetStereoRenderingPath(const Camera*) const override { return path; }
            int path = kStereoRenderingMultiPass;
        } vr;
        // The fixture's registration ends before the new one begins, so the two never overlap.
        m_XR.reset();
        m_XR.emplace(&vr);
        VirtualProcessClock clock;
        SetProcessClock(&clock);
        // Puts the clock back however the test ends. It is declared after the clock and so
        // destroyed before it, and the process never holds a pointer to a dead clock.
        struct ClockReset
        {
            ~ClockReset() { SetProcessClock(nullptr); }
        } clockReset;
        GetTimeSinceStartup();
        ScopedTimeManager time(ScopedTimeManager::Start::kAsProduced);
        ASSERT_NE(nullptr, time.Get());
        GetGraphicsCaps().singlePassStereoMode = kStereoRenderingSinglePass;
        Transform& transform = *m_Stereo->GetGameObject().QueryComponent<Transform>();
        struct Case
        {
            const char* name;
            int path;
            bool sharedEyeTexture;
        } const cases[] = {
            {"a pass per eye", kStereoRenderingMultiPass, false},
            {"both eyes in one pass", kStereoRenderingSinglePass, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            vr.path = c.path;
            vr.eyes[0] = NewEye(c.sharedEyeTexture ? 64 : 32);
            vr.eyes[1] = c.sharedEyeTexture ? nullptr : NewEye(32);
            ASSERT_TRUE(m_Stereo->GetStereoEnabled());
            // Puts the camera at the origin and renders once, so the next render measures from a
            // known place. In the second row this also undoes the move of the first.
            transform.SetPosition(Vector3f(0, 0, 0));
            GetRenderManager().RenderCameras(0);
            transform.SetPosition(Vector3f(2, 0, 0));
            clock.AdvanceSeconds(0.5);
            time->OnFrameBoundary(0);
            time->AdvanceFrameTime();
            // Read from the time manager and not assumed to be the half second the clock was moved
            // by, so the test does not depend on how a frame's time is derived. It is checked to
            // be above 0 because the expected velocity divides by it.
            const float delta = time->GetDeltaTime();
            ASSERT_GT(delta, 0.0f);
            GetRenderManager().RenderCameras(0);
            // The camera moved 2 units along x in one frame; with a delta of 0.5 that would be 4
            // units a second. A second measurement in the same frame would find no movement and
            // leave 0.
            EXPECT_NEAR(2.0f / delta, m_Stereo->GetVelocity().x, 1e-3f);
            time->OnFrameBoundary(1);
        }
    }

    // The frame's previous-matrix update keeps, for a stereo camera, each eye's own
    // view-projection beside the camera's; a mono camera's eyes keep what they had.
    TEST_F(CameraStereoStackTest, ThePreviousMatricesOfAStereoCameraArePerEye)
    {
        struct EyeMatricesVRDevice : StackTestVRDevice
        {
            // The eyes differ in offset, 0.03 against -0.03, and in their field of view, 60
            // against 70, so swapped or shared matrices cannot pass for right ones.
            Matrix4x4f GetEyeViewMatrix(Camera*, int eye) const override
            {
                Matrix4x4f view;
                view.SetTranslate(Vector3f(eye == 0 ? 0.03f : -0.03f, 0, 0));
                return view;
            }
            Matrix4x4f GetEyeProjectionMatrix(Camera*, int eye) const override
            {
                Matrix4x4f projection;
                projection.SetPerspective(eye == 0 ? 60.0f : 70.0f, 1.0f, 0.3f, 100.0f);
                return projection;
            }
        } vr;
        m_XR.reset();
        m_XR.emplace(&vr);
        // A recognisable matrix with 2 on the diagonal that no eye would produce. It is written
        // before each update: still there afterwards means untouched, which is what the mono round
        // expects.
        const Matrix4x4f untouched = Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
        for (const bool stereo : {false, true})
        {
            SCOPED_TRACE(stereo ? "stereo" : "mono");
            vr.eyes[0] = stereo ? NewEye(32) : nullptr;
            ASSERT_EQ(stereo, m_Stereo->GetStereoEnabled());
            for (int eye = 0; eye < 2; ++eye)
                m_Stereo->SetStereoPreviousViewProjectionMatrix(eye, untouched);
            m_Stereo->UpdatePreviousViewProjectionMatrix();
            for (int eye = 0; eye < 2; ++eye)
            {
                Matrix4x4f expected = vr.GetEyeProjectionMatrix(m_Stereo, eye);
                // Changes the projection in place to the device's clip space conventions. This
                // comes before the product with the view, as the stored matrix is the device's
                // projection times the view.
                GetGfxDevice().CalculateDeviceProjectionMatrix(expected, GetGraphicsCaps().hasMinusOneToOneClipDepth,
                                                               false);
                expected = expected * vr.GetEyeViewMatrix(m_Stereo, eye);
                ExpectMatrix(stereo ? expected : untouched, m_Stereo->GetStereoPreviousViewProjectionMatrix(eye),
                             eye == 0 ? "left" : "right");
            }
        }
    }

    // The stack device, logging its eye passes, with eye textures twice as wide as tall and
    // the per-eye culling answer a test sets.
    class EyeOrderVRDevice : public StackTestVRDevice
    {
      public:
        float GetEyeTextureAspect() const override { return 2.0f; }
        bool NeedsPerEyeCulling() const override { return perEyeCulling; }
        // Indices 0 and 1 are the eyes, 2 is the further pass when a test offers one, and null for
        // anything beyond means there are no more passes.
        RenderTexture* GetEyeTextureAt(int index) const override
        {
            return index < 2 ? GetEyeTexture(index) : index == 2 ? extraPass : nullptr;
        }
        void BeginEyeRendering(Camera*, int eye) override { log->push_back("begin eye " + std::to_string(eye)); }
        void EndEyeRendering() override { log->push_back("end eye"); }

        // Has to be set before the first render: the two callbacks above write through it without
        // a check.
        std::vector<std::string>* log = nullptr;
        bool perEyeCulling = false;
        RenderTexture* extraPass = nullptr;
    };

    // A stereo camera drawn a pass per eye culls every eye it draws before the first eye
    // draws, then draws the further passes the device asks for, each on its own; all draw with
    // the eye textures' aspect, and the camera's own comes back.
    TEST_F(CameraStereoStackTest, EveryEyeIsCulledBeforeTheFirstEyeDraws)
    {
        std::vector<std::string> log;
        EyeOrderVRDevice vr;
        vr.log = &log;
        m_XR.reset();
        m_XR.emplace(&vr);
        vr.eyes[0] = NewEye(32);
        vr.eyes[1] = NewEye(32);
        // The aspect is printed as a whole number: the eye textures' 2.0 gives "2", while the
        // camera's own 0.75 would give "0", so the text shows which of them the cull used.
        s_OnPreCull = [&](Camera& camera) { log.push_back("cull aspect=" + std::to_string(int(camera.GetAspect()))); };
        s_OnPreRender = [&](Camera&) { log.push_back("render"); };
        // A loaded plug-in, its render-thread events run as they are sent.
        static std::vector<std::string>* s_PluginLog = nullptr;
        s_PluginLog = &log;
        struct ImmediateMarkers : PluginRenderThreadService
        {
            void InsertCustomMarker(KolviRenderingEvent callback, int32_t id, void* data) override
            {
                // Runs the event on the spot, so plug-in entries stand in the log exactly where
                // they were sent, and the data pointer is still valid when the callback reads it.
                callback(id, data);
            }
        } markers;
        ScopedService<PluginRenderThreadService> installed(&markers);
        // The plug-in goes with the test, however it ends.
        struct PluginListReset
        {
            ~PluginListReset()
            {
                // Destroying the list and making it anew leaves an empty one, so the plug-in,
                // whose callback writes to this test's log, does not outlast it.
                DestroyLoadedPluginList();
                CreateLoadedPluginList();
            }
        } reset;
        CreateLoadedPluginList();
        LoadedPluginRecord plugin;
        plugin.eventCallback = [](int32_t id, void* data)
        {
            // The data of these events points to the number of the eye, so an entry such as
            // "plugin 1 eye 0" is event 1 sent for the left eye.
            s_PluginLog->push_back("plugin " + std::to_string(id) + " eye " +
                                   std::to_string(*static_cast<const int32_t*>(data)));
        };
        AddLoadedPluginRecord(plugin);
        // With both eyes the two culls stand together at the front, followed by two equal groups
        // of five: event 1, begin, event 0, render, end. The right eye alone has one cull and one
        // group, numbered 1 and not 0. For no eye nothing at all runs.
        struct Case
        {
            const char* name;
            int targetEye;
            std::vector<std::string> expected;
        } const cases[] = {
            {"both eyes",
             3,
             {"cull aspect=2", "cull aspect=2", "plugin 1 eye 0", "begin eye 0", "plugin 0 eye 0", "render", "end eye",
              "plugin 1 eye 1", "begin eye 1", "plugin 0 eye 1", "render", "end eye"}},
            {"the right eye alone",
             2,
             {"cull aspect=2", "plugin 1 eye 1", "begin eye 1", "plugin 0 eye 1", "render", "end eye"}},
            {"no eye", 0, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            log.clear();
            m_Stereo->SetTargetEye(c.targetEye);
            // An aspect set by hand, unlike the eyes' 2.0. It must come back as 0.75 and still
            // count as set by hand, even in the row that draws no eye.
            m_Stereo->SetAspect(0.75f);
            Camera::RenderStereoEyes(m_Stereo, vr);
            EXPECT_EQ(c.expected, log);
            EXPECT_FLOAT_EQ(0.75f, m_Stereo->GetAspect());
            EXPECT_FALSE(m_Stereo->IsImplicitAspect());
        }
        // A further pass the device offers a texture for comes after the eyes, on its own.
        vr.extraPass = NewEye(32);
        log.clear();
        m_Stereo->SetTargetEye(3);
        Camera::RenderStereoEyes(m_Stereo, vr);
        // The further pass adds four entries after both eyes are done. Its cull comes after its
        // own "begin eye 2" and not at the front with the others, and no plug-in events are sent
        // for it.
        const std::vector<std::string> withExtra = {
            "cull aspect=2", "cull aspect=2",  "plugin 1 eye 0", "begin eye 0",    "plugin 0 eye 0", "render",
            "end eye",       "plugin 1 eye 1", "begin eye 1",    "plugin 0 eye 1", "render",         "end eye",
            "begin eye 2",   "cull aspect=2",  "render",         "end eye"};
        EXPECT_EQ(withExtra, log);
        EXPECT_FLOAT_EQ(0.75f, m_Stereo->GetAspect());
        vr.extraPass = nullptr;

        // Goes back to an aspect the camera works out by itself. The render replaces the aspect
        // for a while, and restoring it as a plain number would turn it into a fixed one.
        m_Stereo->ResetAspect();
        log.clear();
        Camera::RenderStereoEyes(m_Stereo, vr);
        EXPECT_TRUE(m_Stereo->IsImplicitAspect()) << "an implicit aspect stays implicit";
        s_OnPreCull = nullptr;
        s_OnPreRender = nullptr;
    }

} // namespace
