#pragma once
// The shared fixture of the renderer tests: the transform test fixture (named game objects
// with transforms, a fake scene, captured errors) plus the renderer module, a test renderer
// kind whose local bounds the test sets, its update entries in the renderer update manager,
// and the renderer scene's invariant checker.
//
// The test kind uses renderer type 0 ("Unknown"), which no production kind registers; the
// fixture registers its update entries at set-up and removes them at tear-down.
//
// Test-only header.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererModule.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <string>
#include <vector>

class TestRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TestRenderer, Renderer)

  public:
    TestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererUnknown, label, mode) {}

    AABB ComputeLocalAABB() const override { return m_Bounds; }
    void SetLocalBounds(const AABB& bounds)
    {
        m_Bounds = bounds;
        TransformChanged();
    }
    void RendererBecameVisible() override
    {
        ++becameVisible;
        Renderer::RendererBecameVisible();
    }
    void RendererBecameInvisible() override
    {
        ++becameInvisible;
        // Whether the node was already gone when the message arrived.
        invisibleWhileInScene = IsInScene();
        Renderer::RendererBecameInvisible();
    }

    int becameVisible = 0;
    int becameInvisible = 0;
    bool invisibleWhileInScene = false;

  protected:
    ~TestRenderer() override = default;

  private:
    AABB m_Bounds{Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f)};
};

class RendererTest : public TransformTest::Fixture
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A renderer on a new game object (with a transform) named `name`.
    TestRenderer* MakeRenderer(const char* name, Transform* parent = nullptr);
    // A further renderer on the game object of `other`.
    TestRenderer* AddRendererTo(GameObject& gameObject);
    std::vector<TestRenderer*> LiveRenderers();
    // Prepares the node of one visible renderer into `queue` as a camera's render loop would;
    // fails unless exactly one node results.
    ::testing::AssertionResult PrepareOne(Renderer& renderer, RenderNodeQueue& queue);
    // Marks the renderers visible to one camera as culling would (dynamic list).
    void CullVisible(const std::vector<TestRenderer*>& visible);

    // Checks the scene's arrays against the renderers: handles point back, parallel arrays
    // agree, membership follows enabled/active/renderable (when settled), counts per game
    // object match, and (when `boundsSettled`) every node's bounds are its renderer's.
    ::testing::AssertionResult SceneIsValid(bool settled, bool boundsSettled);

    std::vector<int32_t> m_Renderers;
};

// The recording device of the device tests as the current device for a scope.
struct ScopedRecordingDevice
{
    ScopedRecordingDevice()
    {
        ResetGraphicsCaps();
        previousMode = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
        previous = GetGfxDeviceUnchecked();
        previousReal = GetRealGfxDeviceAlt();
        device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        device->ClearLog();
    }
    ~ScopedRecordingDevice()
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KolviDeleteImpl(device, kMemGfxDevice);
        SetGfxDevice(previous);
        SetRealGfxDevice(previousReal);
        SetGfxThreadingMode(previousMode);
        ResetGraphicsCaps();
    }
    std::vector<std::string> Recorded(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : device->GetOperations())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
    GfxDeviceRecorder* device = nullptr;
    GfxDevice* previous = nullptr;
    GfxDevice* previousReal = nullptr;
    GfxThreadingMode previousMode = kGfxThreadingModeDirectDevice;
};
