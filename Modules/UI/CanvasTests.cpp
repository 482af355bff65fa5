/*
 * These tests drive UI canvases from the outside: each builds a small hierarchy, edits it, runs
 * canvas frames and reads the result from the batch output, the vertex buffer, the instruction
 * list, the recording device's log or the profiler's markers. The usual order is set-up, clear the
 * log, RunCanvasFrame, then check, because an edit is expected to show by the next frame. Many
 * tests loop over a table of cases and switch off or destroy each case's canvas before the next
 * one. The canvas manager, tag manager, intermediate renderer lists and batch renderer pool are
 * shared with the whole process, so a test that replaces or fills one of them puts it back before
 * it ends.
 */
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/UI/CanvasBatchRenderer.h"
#include "Modules/UI/RectTransformUtil.h"
#include "Modules/UI/UITestFixture.h"

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/SceneManager/KolviScene.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using namespace UI;

    // Adds two readers to the UI fixture. Both look at what the last frame left behind, so a test
    // calls RunCanvasFrame first; what CountOps sees also depends on when the device's log was
    // last cleared.
    class CanvasTest : public UITest
    {
      protected:
        // The alpha byte of every vertex in the canvas's vertex buffer (24-byte vertices).
        std::vector<uint8_t> VertexAlphas(Canvas& canvas)
        {
            // The build has to be finished before its output is read: the ranges and the buffer
            // used below are what it produces.
            canvas.CompleteBatchBuild();
            const BatchOutput& output = canvas.GetBatchOutput();
            std::vector<uint8_t> alphas;
            // With no buffers there is nothing to map. The empty vector then reads as zero
            // vertices to callers that only look at the size.
            if (output.buffers == nullptr)
                return alphas;
            // The count is summed over the sub-batches in use. usedSubBatches bounds the loop, not
            // the size of subBatches, so entries past it are not counted.
            uint32_t vertices = 0;
            for (int s = 0; s < output.usedSubBatches; ++s)
                vertices += output.subBatches[size_t(s)].range.vertexCount;
            // The buffer is opened through the device's write call but only read here. The pointer
            // is good until the EndBufferWrite below, which is why the alphas are copied out
            // first.
            const uint8_t* data =
                static_cast<const uint8_t*>(device->BeginBufferWrite(output.buffers->vertexBuffer, 0, 0));
            // A vertex holds its position in bytes 0 to 11 and its colour in bytes 12 to 15, so
            // alpha is the colour's last byte. For vertex 2 that is data[2 * 24 + 15], byte 63 of
            // the buffer.
            for (uint32_t v = 0; v < vertices; ++v)
                alphas.push_back(data[v * 24 + 15]);
            device->EndBufferWrite(output.buffers->vertexBuffer, 0);
            return alphas;
        }
        size_t CountOps(const std::string& prefix)
        {
            // Counts the logged operations that start with the prefix. compare cuts the length to
            // what the line has, so a line shorter than the prefix is simply unequal, and an empty
            // prefix would match every line.
            size_t n = 0;
            for (const std::string& line : device->GetOperations())
                n += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
            return n;
        }
    };

    TEST_F(CanvasTest, NewCanvasStartsInWorldSpaceWithItsDefaults)
    {
        // The component is added directly instead of through MakeCanvas, which is given a render
        // mode and would hide the default checked here.
        Transform* t = MakeRect("c");
        Canvas* canvas =
            static_cast<Canvas*>(GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<Canvas>()));
        EXPECT_EQ(canvas->GetRenderMode(), kRenderModeWorld);
        EXPECT_EQ(canvas->GetPlaneDistance(), 100.0f);
        EXPECT_EQ(canvas->GetScaleFactor(), 1.0f);
        EXPECT_TRUE(canvas->IsRootCanvas());
    }

    TEST_F(CanvasTest, OverlayCanvasWithTwoImagesAndAGroupDrawsAfterTheCameras)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("Canvas", kRenderModeOverlay);
        Transform* group = MakeRect("Group", TransformOf(*canvas));
        AddGroup(group, 0.5f);
        MakeImage("A", group, 0, 0, 10, 10, material, NewTexture(2));
        MakeImage("B", group, 20, 0, 10, 10, material, NewTexture(2));
        ASSERT_EQ(GetCanvasManager()->GetCanvases().size(), 1u);

        // Cleared after the set-up, so that the search and the count below see the frame's own
        // operations and not those of creating textures and materials.
        device->ClearLog();
        RunCanvasFrame();
        // One batch (one material) of two sub-batches (two textures).
        const BatchOutput& output = canvas->GetBatchOutput();
        // An ASSERT, because the next line indexes the first batch.
        ASSERT_EQ(output.batches.size(), 1u);
        EXPECT_EQ(output.batches[0].subBatchCount, 2);
        // The overlay pass starts with its stencil clear and then issues one draw per sub-batch.
        const std::vector<std::string> ops = device->GetOperations();
        // ops.size() stands for "not found", so each index is set once, at the first match, and
        // later clears or draws do not move it.
        size_t clear = ops.size(), firstDraw = ops.size();
        for (size_t i = 0; i < ops.size(); ++i)
        {
            if (clear == ops.size() && ops[i].compare(0, 6, "Clear(") == 0)
                clear = i;
            if (firstDraw == ops.size() && ops[i].compare(0, 12, "DrawBuffers(") == 0)
                firstDraw = i;
        }
        // Without a clear the comparison after this one would mean nothing. A missing draw leaves
        // firstDraw at ops.size() and would still pass that comparison; the count of two draws
        // catches it.
        ASSERT_LT(clear, ops.size());
        EXPECT_LT(clear, firstDraw);
        EXPECT_EQ(CountOps("DrawBuffers("), 2u);
        // The group's alpha reached the vertices: 0.5 of 255.
        const std::vector<uint8_t> alphas = VertexAlphas(*canvas);
        // Two quads of four vertices make 8. Each alpha is 0.5 * 255 = 127.5, rounded up to 128.
        // The size is asserted because the loop would pass on an empty list without checking
        // anything.
        ASSERT_EQ(alphas.size(), 8u);
        for (uint8_t a : alphas)
            EXPECT_EQ(a, 128);
    }

    TEST_F(CanvasTest, OverlaysOfAScenePutOutOfTheDefaultViewAreNotDrawn)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("Canvas", kRenderModeOverlay);
        MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, material, NewTexture(2));
        // The cases below change the mask of m_Scene, which says nothing about the canvas unless
        // the canvas lives in that scene.
        ASSERT_EQ(TransformOf(*canvas)->GetScene(), TransformTest::AsScene(m_Scene));
        struct Case
        {
            uint64_t sceneMask;
            size_t draws;
        };
        // Extra bits in the scene's mask do no harm: with all 64 set the overlay still draws. The
        // complement of the default mask, which lacks just the default bits, draws nothing.
        const Case cases[] = {
            {kDefaultSceneCullingMask, 1},
            {uint64_t(1), 0},
            {~kDefaultSceneCullingMask, 0},
            {~uint64_t(0), 1},
        };
        for (const Case& c : cases)
        {
            // One canvas serves all cases and only the mask changes between them, so a different
            // draw count can come from nothing else. The log is cleared each round so that the
            // counts do not add up.
            m_Scene.cullingMask = c.sceneMask;
            device->ClearLog();
            RunCanvasFrame();
            EXPECT_EQ(CountOps("DrawBuffers("), c.draws) << std::hex << c.sceneMask;
        }
    }

    TEST_F(CanvasTest, GroupAlphaChangesReachTheVerticesNextFrame)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("Canvas", kRenderModeOverlay);
        CanvasGroup* group = AddGroup(TransformOf(*canvas), 1.0f);
        MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, material);
        RunCanvasFrame();
        // One image is one quad, hence four alphas. The group starts at 1, which gives 255; at
        // 0.25 the value is 63.75, rounded to 64.
        EXPECT_EQ(VertexAlphas(*canvas), std::vector<uint8_t>(4, 255));
        group->SetAlpha(0.25f);
        RunCanvasFrame();
        EXPECT_EQ(VertexAlphas(*canvas), std::vector<uint8_t>(4, 64));
        group->SetAlpha(0.0f);
        RunCanvasFrame();
        EXPECT_TRUE(canvas->GetBatchOutput().batches.empty()) << "a canvas under alpha 0 builds no batches";
    }

    // An element's inherited alpha is walked again only after a group or hierarchy change:
    // each kind of change must still reach its vertices by the next frame.
    TEST_F(CanvasTest, EveryGroupChangeReachesTheVerticesByTheNextFrame)
    {
        struct Scene
        {
            Transform* outer; // holds a group at 0.5
            Transform* inner; // holds the element, below outer
            Transform* element;
            Transform* root; // the canvas's, no group
            // The group on outer. One case destroys it, so it must not be read after apply has
            // run.
            CanvasGroup* group;
        };
        struct Case
        {
            const char* change;
            std::function<void(Scene&)> apply;
            // The alpha byte expected of all four vertices after the change.
            uint8_t alpha;
        };
        Material* material = ContentMaterial("UIDefault");
        // Groups multiply down the hierarchy: a second group at 0.5 below the first gives 0.5 *
        // 0.5 = 0.25, or 64. One at 1 that ignores its parents cuts off the 0.5 above it and gives
        // 255, the same as disabling or removing the outer group or moving the element out from
        // under it.
        const std::vector<Case> cases = {
            {"nothing", [](Scene&) {}, 128},
            {"alpha", [](Scene& s) { s.group->SetAlpha(0.25f); }, 64},
            {"group disabled", [](Scene& s) { s.group->SetEnabled(false); }, 255},
            {"group added below", [this](Scene& s) { AddGroup(s.inner, 0.5f); }, 64},
            {"ignoring parents below", [this](Scene& s) { AddGroup(s.inner, 1.0f)->SetIgnoreParentGroups(true); }, 255},
            {"element moved out of the group", [](Scene& s) { s.element->SetParent(s.root); }, 255},
            {"group removed", [](Scene& s) { GameObjectUtility::DestroyObjectHighLevel(s.group); }, 255},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.change);
            Canvas* canvas = MakeCanvas("Canvas", kRenderModeOverlay);
            Scene s;
            s.root = TransformOf(*canvas);
            s.outer = MakeRect("Outer", s.root);
            s.group = AddGroup(s.outer, 0.5f);
            s.inner = MakeRect("Inner", s.outer);
            s.element = TransformOf(*MakeImage("A", s.inner, 0, 0, 10, 10, material));
            // Two frames: the second one finds nothing changed and keeps the alpha it has.
            RunCanvasFrame();
            RunCanvasFrame();
            c.apply(s);
            RunCanvasFrame();
            EXPECT_EQ(VertexAlphas(*canvas), std::vector<uint8_t>(4, c.alpha));
            // The case's canvas is switched off, not destroyed; inactive, it takes no part in the
            // frames of the next case.
            canvas->GetGameObject().SetActive(false);
        }
    }

    TEST_F(CanvasTest, OverlayCanvasesSortByOrderAndModesByKind)
    {
        Canvas* a = MakeCanvas("a", kRenderModeOverlay);
        Canvas* b = MakeCanvas("b", kRenderModeOverlay);
        Canvas* world = MakeCanvas("w", kRenderModeWorld);
        a->SetSortingOrder(5);
        b->SetSortingOrder(-3);
        const std::vector<Canvas*> expected = {b, a, world};
        // Checked before SortCanvases is called: the list must already be in order from the
        // setters alone. Overlays come first, by ascending order (-3 before 5), and the world
        // canvas follows them. The explicit sort afterwards must leave that order as it is.
        EXPECT_EQ(GetCanvasManager()->GetCanvases(), expected);
        GetCanvasManager()->SortCanvases();
        EXPECT_EQ(GetCanvasManager()->GetCanvases(), expected);
        // Render orders count from 0, and a stands second in the list, behind b.
        EXPECT_EQ(GetCanvasManager()->GetRenderOrder(a), 1);
    }

    // A headset whose GetActive answers from a public field, so that a case can offer a device
    // that is present but not active.
    class ActiveOrNotHeadset : public IVRDevice
    {
      public:
        bool GetActive() const override { return active; }
        bool active = true;
    };

    TEST_F(CanvasTest, OverlaysDrawnWhileAHeadsetIsActiveWarnOnceUntilTheEngineResets)
    {
        // Both expected messages end in this text. They differ only in the canvas's name, which is
        // left out together with its quotes when it is empty.
        const std::string tail = "with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. "
                                 "This Canvas will continue to incur a rendering cost, but will not be visible while "
                                 "in VR. Is this intentional?";
        const std::string named = "A Canvas named \"Menu\" " + tail;
        const std::string unnamed = "A Canvas " + tail;
        struct Case
        {
            const char* what;
            bool device, active, world;
            const char* name;
            // How often each message is expected after the first two frames.
            int named, unnamed;
        };
        const Case cases[] = {
            {"no headset", false, false, false, "Menu", 0, 0},
            {"a headset that is not active", true, false, false, "Menu", 0, 0},
            {"an active headset", true, true, false, "Menu", 1, 0},
            {"an active headset, a canvas without a name", true, true, false, "", 0, 1},
            {"an active headset and only a world canvas", true, true, true, "Menu", 0, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            ActiveOrNotHeadset headset;
            headset.active = c.active;
            // A null device means that no headset is present. The scope is declared after the
            // headset and so is destroyed before it, which keeps the registered pointer from
            // outliving the object it points to.
            ScopedXRDevice xr(c.device ? &headset : nullptr);
            // A new capture for each case, so the counts start at 0.
            GfxLogCapture capture;
            Canvas* canvas = MakeCanvas(c.name, c.world ? kRenderModeWorld : kRenderModeOverlay);
            MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, ContentMaterial("UIDefault"));
            // Two frames, because one could not tell a warning given once from a warning given in
            // each frame.
            RunCanvasFrame();
            RunCanvasFrame();
            EXPECT_EQ(capture.Count(named), c.named) << "once, however many frames";
            EXPECT_EQ(capture.Count(unnamed), c.unnamed);
            // The engine's reset lets the next frame warn again.
            GlobalCallbacks::Get().exitPlayMode.Invoke();
            RunCanvasFrame();
            // The capture still holds the earlier message, so one more after the reset makes 2 * 1
            // = 2, while the cases that expect none stay at 0.
            EXPECT_EQ(capture.Count(named), 2 * c.named);
            EXPECT_EQ(capture.Count(unnamed), 2 * c.unnamed);
            // Reset again, or the warning just given would silence the next case.
            GlobalCallbacks::Get().exitPlayMode.Invoke();
            canvas->GetGameObject().SetActive(false);
        }
    }

    TEST_F(CanvasTest, CameraCanvasWithoutACameraBehavesAsOverlay)
    {
        // No camera is set on this canvas. GetRenderMode therefore answers with the mode in
        // effect, not with the one the canvas was given.
        Canvas* canvas = MakeCanvas("c", kRenderModeCamera);
        EXPECT_EQ(canvas->GetRenderMode(), kRenderModeOverlay);
    }

    TEST_F(CanvasTest, NestedCanvasReadsItsRootsSettingsAndDrawsInItsPlace)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* root = MakeCanvas("Root", kRenderModeOverlay);
        MakeImage("Before", TransformOf(*root), 0, 0, 10, 10, material);
        Canvas* nested = MakeCanvas("Nested", -1, TransformOf(*root));
        MakeImage("Inside", TransformOf(*nested), 20, 0, 10, 10, material);
        RunCanvasFrame();
        EXPECT_EQ(nested->GetParentCanvas(), root);
        EXPECT_EQ(nested->GetRenderMode(), kRenderModeOverlay);
        // No frame runs between this call and the check: the nested canvas answers from its root
        // when asked, so the new factor shows at once.
        root->SetScaleFactor(2.0f);
        EXPECT_EQ(nested->GetScaleFactor(), 2.0f);
        // The root's batches: its own image, then the placeholder of the nested canvas.
        const BatchOutput& output = root->GetBatchOutput();
        ASSERT_EQ(output.batches.size(), 2u) << root->GetInstructionList().instructions.size() << " instructions, "
                                             << root->GetInstructionList().vertexTotal << " vertices";
        EXPECT_TRUE(output.batches[1].nestedCanvas);
        EXPECT_EQ(GetCanvasManager()->GetCanvases().size(), 1u) << "a nested canvas is not a sorting root";
    }

    TEST_F(CanvasTest, AbsoluteDepthsCountAcrossNestedCanvasesFromTheSortingRoot)
    {
        // Read depth first, the hierarchy is A, B, B2, C, D, E. D sits below a canvas that sorts
        // on its own and takes no number from the root's sequence, so C is 3 and E is 4, while D
        // starts again at 0.
        Material* material = ContentMaterial("UIDefault");
        Canvas* root = MakeCanvas("Root", kRenderModeOverlay);
        CanvasRenderer* a = MakeImage("A", TransformOf(*root), 0, 0, 10, 10, material);
        Canvas* nested = MakeCanvas("Nested", -1, TransformOf(*root));
        CanvasRenderer* b = MakeImage("B", TransformOf(*nested), 20, 0, 10, 10, material);
        Transform* deeper = TransformOf(*MakeCanvas("Deeper", -1, TransformOf(*nested)));
        CanvasRenderer* b2 = MakeImage("B2", deeper, 30, 0, 10, 10, material);
        CanvasRenderer* c = MakeImage("C", TransformOf(*root), 40, 0, 10, 10, material);
        Canvas* own = MakeCanvas("Own", -1, TransformOf(*root));
        own->SetOverrideSorting(true);
        CanvasRenderer* d = MakeImage("D", TransformOf(*own), 50, 0, 10, 10, material);
        CanvasRenderer* e = MakeImage("E", TransformOf(*root), 60, 0, 10, 10, material);
        RunCanvasFrame();
        // Draw order across the nested canvases; a canvas that overrides sorting counts its own.
        EXPECT_EQ(a->GetAbsoluteDepth(), 0);
        EXPECT_EQ(b->GetAbsoluteDepth(), 1);
        EXPECT_EQ(b2->GetAbsoluteDepth(), 2);
        EXPECT_EQ(c->GetAbsoluteDepth(), 3);
        EXPECT_EQ(e->GetAbsoluteDepth(), 4);
        EXPECT_EQ(d->GetAbsoluteDepth(), 0);
        // A change inside the nested canvas alone renumbers from the root.
        b->GetGameObject().SetActive(false);
        // With B gone the numbers behind it close up: B2 goes from 2 to 1 and C from 3 to 2,
        // although nothing was edited in C's own canvas.
        RunCanvasFrame();
        EXPECT_EQ(b2->GetAbsoluteDepth(), 1);
        EXPECT_EQ(c->GetAbsoluteDepth(), 2);
    }

    TEST_F(CanvasTest, CanvasOverridingSortingHoldsItsPlaceInTheParentButDrawsOnce)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* root = MakeCanvas("Root", kRenderModeOverlay);
        MakeImage("A", TransformOf(*root), 0, 0, 10, 10, material);
        Canvas* own = MakeCanvas("Own", -1, TransformOf(*root));
        own->SetOverrideSorting(true);
        MakeImage("D", TransformOf(*own), 40, 0, 10, 10, material);
        MakeImage("C", TransformOf(*root), 20, 0, 10, 10, material);
        device->ClearLog();
        RunCanvasFrame();
        // A and C would share a batch; the placeholder between them keeps them apart.
        const BatchOutput& output = root->GetBatchOutput();
        // In order: the batch of A, the place held for Own, and the batch of C. Image C was made
        // after Own, so it comes behind it among the root's children.
        ASSERT_EQ(output.batches.size(), 3u);
        EXPECT_TRUE(output.batches[1].nestedCanvas);
        EXPECT_EQ(GetCanvasManager()->GetCanvases().size(), 2u);
        // A, C, and D once: through the canvas manager, not again through the placeholder.
        EXPECT_EQ(CountOps("DrawBuffers("), 3u);

        // Turning the override off draws the canvas in its parent's place instead.
        own->SetOverrideSorting(false);
        device->ClearLog();
        RunCanvasFrame();
        // Own has left the manager's list and is the root's child again. D is now drawn through
        // the place held for it, so the total stays at three draws: A, D and C.
        EXPECT_EQ(GetCanvasManager()->GetCanvases().size(), 1u);
        EXPECT_EQ(CountOps("DrawBuffers("), 3u);
    }

    TEST_F(CanvasTest, BatchRenderersSortByTheSortingRootsLayerAndOrder)
    {
        // The layer is added to a tag manager of the test's own, so it does not leak into other
        // tests. The previous manager has to go back into the context before this one is
        // destroyed, or the context would be left pointing at freed memory.
        TagManager* tags = Object::Produce<TagManager>();
        tags->Reset();
        tags->AddSortingLayer("Front", 12);
        Object* previous = GetManagerFromContext(kTagManager);
        SetManagerInContext(kTagManager, tags);
        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("World", kRenderModeWorld);
        // Layer and order end up together in the 32-bit sorting data read below. The upper half is
        // the layer's value, 1 with its top bit flipped, 0x8001; the lower half is the order, 3 +
        // 32768 = 0x8003. The 12 is the layer's ID and does not appear in the data.
        canvas->SetSortingLayerID(12);
        canvas->SetSortingOrder(3);
        MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, material);
        RunCanvasFrame();
        IntermediateRenderers& queued = GetRendererScene().GetIntermediateRenderers();
        // Anything the frame has already queued in the scene's list would spoil the count, so the
        // list is emptied before the canvas is asked to emit its batches.
        queued.Clear();
        uint16_t counter = 0;
        canvas->EmitBatches(nullptr, counter, true);
        ASSERT_EQ(queued.GetCount(), 1u);
        // Layer value 1 above the default, bit 31 inverted; order 3 offset by 32768.
        EXPECT_EQ(uint32_t(queued.GetNodes()[0].renderer->GetSortingData()), 0x80018003u);
        queued.Clear();
        SetManagerInContext(kTagManager, previous);
        Object::DestroyAndFree(tags);
    }

    TEST_F(CanvasTest, SortingLayersAreSetOnlyOnSortingRootsOutsideOverlaysAndOnlyKnownOnes)
    {
        TagManager* tags = Object::Produce<TagManager>();
        tags->Reset();
        tags->AddSortingLayer("Front", 12);
        Object* previous = GetManagerFromContext(kTagManager);
        SetManagerInContext(kTagManager, tags);
        struct Case
        {
            const char* what;
            // The mode of the root, also in the nested cases; the nested canvas follows its root.
            int mode;
            bool nested, overrideSorting;
            // The ID asked for and the ID read back afterwards. 0 is expected where the request
            // has no effect.
            int32_t set, expected;
        };
        const Case cases[] = {
            {"a known layer", kRenderModeWorld, false, false, 12, 12},
            {"an unknown layer", kRenderModeWorld, false, false, 99, 0},
            {"an overlay", kRenderModeOverlay, false, false, 12, 0},
            {"a nested canvas", kRenderModeWorld, true, false, 12, 0},
            {"a nested canvas sorting on its own", kRenderModeWorld, true, true, 12, 12},
            {"a nested canvas sorting on its own, unknown layer", kRenderModeWorld, true, true, 99, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            Canvas* root = MakeCanvas("Root", c.mode);
            // The canvas whose layer is set: the root itself, or the one below it in the nested
            // cases.
            Canvas* canvas = root;
            if (c.nested)
            {
                canvas = MakeCanvas("Nested", -1, TransformOf(*root));
                // The override is switched on after a frame, for a canvas that has already been
                // updated as an ordinary nested one.
                RunCanvasFrame();
                canvas->SetOverrideSorting(c.overrideSorting);
            }
            canvas->SetSortingLayerID(c.set);
            EXPECT_EQ(canvas->GetSortingLayerID(), c.expected);
            // Switching off the root's object is enough; a nested canvas sits below it and goes
            // inactive with it.
            root->GetGameObject().SetActive(false);
        }
        // The context gets its previous manager back first, and only then is the test's own
        // destroyed.
        SetManagerInContext(kTagManager, previous);
        Object::DestroyAndFree(tags);
    }

    // A root turned into an overlay moves to the sorting layer named "Default"; another mode
    // keeps the layer.
    TEST_F(CanvasTest, ARootTurnedOverlayMovesToTheDefaultSortingLayer)
    {
        // As in the sorting tests above, the extra layer goes into a tag manager that lives only
        // as long as this test.
        TagManager* tags = Object::Produce<TagManager>();
        tags->Reset();
        tags->AddSortingLayer("Front", 12);
        Object* previous = GetManagerFromContext(kTagManager);
        SetManagerInContext(kTagManager, tags);
        Canvas* root = MakeCanvas("Root", kRenderModeWorld);
        Canvas* nested = MakeCanvas("Nested", -1, TransformOf(*root));
        RunCanvasFrame();
        root->SetSortingLayerID(12);
        // The root has no camera, so the mode in effect is overlay from here on. The layer stays
        // at 12 all the same: the move to the default layer hangs on the mode that is set.
        root->SetRenderMode(kRenderModeCamera);
        EXPECT_EQ(root->GetSortingLayerID(), 12);
        // Asked of a nested canvas, the mode is the root's, and so is the move.
        nested->SetRenderMode(kRenderModeOverlay);
        // The expected ID is looked up by name in the same tag manager, so the check does not rest
        // on the number that the default layer happens to have.
        EXPECT_EQ(root->GetSortingLayerID(), int32_t(tags->GetSortingLayerUniqueIDFromName("Default")));
        // A request made while the root is an overlay has to be dropped too, not only the layer it
        // had at the moment of the change.
        root->SetSortingLayerID(12);
        EXPECT_EQ(root->GetSortingLayerID(), int32_t(tags->GetSortingLayerUniqueIDFromName("Default")))
            << "an overlay keeps the default layer";
        root->GetGameObject().SetActive(false);
        SetManagerInContext(kTagManager, previous);
        Object::DestroyAndFree(tags);
    }

    // An animation writes the fields themselves and then tells the canvas through its awake.
    TEST_F(CanvasTest, AnimatedSettingsTakeEffectAsTheirSettersWould)
    {
        GenericAnimationBindingCache cache;
        // The bound transform is the one the curve's path led to.
        const auto animate = [&](Canvas& canvas, const char* field, float value)
        {
            // The steps of one animated write: the path, class and field name become a binding,
            // BindFloatCurve finds that field on the live component, SetFloatValue writes it, and
            // the awake lets the canvas act on it. Without the last step the field would hold the
            // new value while the canvas still stood where it was.
            GenericBinding binding;
            cache.CreateGenericBinding(canvas.GetGameObject().GetName(), TypeOf<Canvas>(), 0, field, false, binding);
            BoundCurve bound;
            // A failed ASSERT inside a lambda leaves only the lambda, not the test. The checks
            // after the call then fail as well, since the field was never written.
            ASSERT_NE(cache.BindFloatCurve(binding, *TransformOf(canvas), bound), nullptr) << field;
            ASSERT_EQ(bound.targetObject, &canvas);
            GenericAnimationBindingCache::SetFloatValue(bound, value);
            GenericAnimationBindingCache::AwakeFromLoadAfterAnimation(canvas);
        };
        Canvas* root = MakeCanvas("Root", kRenderModeOverlay);
        Canvas* nested = MakeCanvas("Nested", -1, TransformOf(*root));
        RunCanvasFrame();
        ASSERT_EQ(GetCanvasManager()->GetCanvases(), std::vector<Canvas*>{root});

        // The field is a flag but is driven as a float: 1 switches it on, 0 off.
        animate(*nested, "m_OverrideSorting", 1.0f);
        ASSERT_TRUE(nested->GetOverrideSorting()) << "the animation wrote the field";
        EXPECT_EQ(GetCanvasManager()->GetCanvases().size(), 2u) << "sorts on its own now";
        // The two lists have to agree: a canvas that sorts on its own stands in the manager's list
        // and not among its parent's children, and the other way round once the override is off.
        EXPECT_TRUE(root->GetChildren().empty());
        animate(*nested, "m_OverrideSorting", 0.0f);
        EXPECT_EQ(GetCanvasManager()->GetCanvases(), std::vector<Canvas*>{root});
        EXPECT_EQ(root->GetChildren(), std::vector<Canvas*>{nested});

        // Written without the awake (as a load over a live canvas does), the consistency check
        // puts the canvas where its stored value says.
        {
            // Bound once and then written twice through the same curve, on and off again. Neither
            // write is followed by the awake, so CheckConsistency alone has to notice the
            // difference between the field and the lists.
            GenericBinding binding;
            cache.CreateGenericBinding("Nested", TypeOf<Canvas>(), 0, "m_OverrideSorting", false, binding);
            BoundCurve bound;
            ASSERT_NE(cache.BindFloatCurve(binding, *TransformOf(*nested), bound), nullptr);
            GenericAnimationBindingCache::SetFloatValue(bound, 1.0f);
            nested->CheckConsistency();
            EXPECT_EQ(GetCanvasManager()->GetCanvases().size(), 2u);
            EXPECT_TRUE(root->GetChildren().empty());
            GenericAnimationBindingCache::SetFloatValue(bound, 0.0f);
            nested->CheckConsistency();
            EXPECT_EQ(GetCanvasManager()->GetCanvases(), std::vector<Canvas*>{root});
            EXPECT_EQ(root->GetChildren(), std::vector<Canvas*>{nested});
        }

        // Written straight into the field, 5 passes the setter by; the awake is what brings it
        // back to 1.
        animate(*root, "m_SortingBucketNormalizedSize", 5.0f);
        EXPECT_EQ(root->GetSortingBucketNormalizedSize(), 1.0f) << "kept within 0..1";
    }

    // A disabled canvas on an active object keeps the canvases nested in it, hidden with it; one
    // moved out from under it, or outliving it, sorts on its own.
    TEST_F(CanvasTest, NestedCanvasesOfADisabledParentHideWithIt)
    {
        Canvas* root = MakeCanvas("Root", kRenderModeOverlay);
        Canvas* nested = MakeCanvas("Nested", -1, TransformOf(*root));
        ASSERT_EQ(nested->GetParentCanvas(), root);
        root->SetEnabled(false);
        EXPECT_EQ(nested->GetParentCanvas(), root);
        // Nothing is listed now: the root is disabled, and the nested canvas still has a parent
        // and so is no sorting root itself.
        EXPECT_TRUE(GetCanvasManager()->GetCanvases().empty());
        root->SetEnabled(true);
        EXPECT_EQ(nested->GetParentCanvas(), root);
        EXPECT_EQ(GetCanvasManager()->GetCanvases(), std::vector<Canvas*>{root});

        root->SetEnabled(false);
        TransformOf(*nested)->SetParent(nullptr);
        // No canvas frame runs in this test, so the manager is asked directly to look up the
        // parents again after each move in the hierarchy.
        GetCanvasManager()->RefreshParents();
        EXPECT_EQ(nested->GetParentCanvas(), nullptr);
        EXPECT_EQ(GetCanvasManager()->GetCanvases(), std::vector<Canvas*>{nested});
        TransformOf(*nested)->SetParent(TransformOf(*root));
        GetCanvasManager()->RefreshParents();
        EXPECT_EQ(nested->GetParentCanvas(), root);

        // This destroys the canvas component only. Its game object stays and the nested canvas is
        // still below it, but there is no canvas above any more, so the nested one becomes a
        // sorting root. The root is disabled at this point, which must not keep it from letting go
        // of its child.
        GameObjectUtility::DestroyObjectHighLevel(root);
        EXPECT_EQ(nested->GetParentCanvas(), nullptr);
        EXPECT_EQ(GetCanvasManager()->GetCanvases(), std::vector<Canvas*>{nested});
    }

    TEST_F(CanvasTest, ElementsOfADisabledNestedCanvasAreNotDrawnByTheCanvasAbove)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* root = MakeCanvas("Root", kRenderModeOverlay);
        Canvas* nested = MakeCanvas("Nested", -1, TransformOf(*root));
        MakeImage("Outer", TransformOf(*root), 0, 0, 10, 10, material);
        MakeImage("Inner", TransformOf(*nested), 20, 0, 10, 10, material);
        RunCanvasFrame();
        // The images are split over two canvases, so the vertices of both are added up: four for
        // each quad.
        EXPECT_EQ(VertexAlphas(*root).size() + VertexAlphas(*nested).size(), 8u);
        nested->SetEnabled(false);
        RunCanvasFrame();
        // An element belongs to the nearest canvas above it, enabled or not. If a disabled canvas
        // were passed over, the inner image would move up and the root would hold 8 vertices here.
        EXPECT_EQ(VertexAlphas(*root).size(), 4u) << "the inner image stays with its own canvas";
        nested->SetEnabled(true);
        RunCanvasFrame();
        EXPECT_EQ(VertexAlphas(*root).size() + VertexAlphas(*nested).size(), 8u);
    }

    TEST_F(CanvasTest, RemovingARendererRebuildsWithoutIt)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("Canvas", kRenderModeOverlay);
        MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, material);
        CanvasRenderer* b = MakeImage("B", TransformOf(*canvas), 20, 0, 10, 10, material);
        RunCanvasFrame();
        EXPECT_EQ(VertexAlphas(*canvas).size(), 8u);
        // Removal is tested in two steps. Deactivating the object already takes its quad out of
        // the buffer, from 8 vertices to 4, and destroying it afterwards must find nothing left to
        // remove.
        b->GetGameObject().SetActive(false);
        RunCanvasFrame();
        EXPECT_EQ(VertexAlphas(*canvas).size(), 4u);
        Destroy(TransformOf(*b));
        RunCanvasFrame();
        EXPECT_EQ(VertexAlphas(*canvas).size(), 4u);
        // The vertex count alone would not show an empty entry left behind, so the list's length
        // is checked too.
        EXPECT_EQ(canvas->GetInstructionList().instructions.size(), 1u);
    }

    // The canvas walks its hierarchy again only after an edit that could change it: every kind
    // of edit must still reach the instruction list by the next frame.
    TEST_F(CanvasTest, EveryStructuralEditReachesTheInstructionsByTheNextFrame)
    {
        struct Scene
        {
            Canvas* canvas;
            Transform* root;  // the canvas's
            Transform* group; // a plain object holding A and B
            CanvasRenderer* b;
            CanvasRenderer* c; // straight under the canvas
            Transform *ta, *tb, *tc;
            Transform* outside; // a plain object outside the canvas, holding E
            Transform* hidden;  // an inactive plain object under the canvas, holding H
        };
        struct Case
        {
            const char* edit;
            // Applied between two frames; it may leave pointers of the scene dangling, as the case
            // that removes the renderer component does with b.
            std::function<void(Scene&)> apply;
            std::vector<std::string> owners; // "*" stands for a nested canvas's placeholder
        };
        Material* material = ContentMaterial("UIDefault");
        // Owners are listed in draw order, depth first: A and B in the group, then C. A reparented
        // object goes behind its new siblings, so A moved to the root follows C, and E arrives
        // after B. Turning the group into a canvas takes A and B out of this list and leaves one
        // place for that canvas. A pop instruction lists its renderer twice, once for each draw.
        const std::vector<Case> cases = {
            {"nothing", [](Scene&) {}, {"A", "B", "C"}},
            {"sibling order", [](Scene& s) { s.tc->SetAsFirstSibling(); }, {"C", "A", "B"}},
            {"sibling order inside a plain object", [](Scene& s) { s.tb->SetAsFirstSibling(); }, {"B", "A", "C"}},
            {"reparent within", [](Scene& s) { s.ta->SetParent(s.root); }, {"B", "C", "A"}},
            {"reparent out", [](Scene& s) { s.ta->SetParent(s.outside); }, {"B", "C"}},
            {"reparent in", [](Scene& s) { s.outside->SetParent(s.group); }, {"A", "B", "E", "C"}},
            {"plain parent deactivated", [](Scene& s) { s.group->GetGameObject().SetActive(false); }, {"C"}},
            {"plain parent activated",
             [](Scene& s) { s.hidden->GetGameObject().SetActive(true); },
             {"A", "B", "C", "H"}},
            {"renderer added",
             [this, material](Scene& s) { MakeImage("D", s.group, 0, 0, 4, 4, material); },
             {"A", "B", "D", "C"}},
            {"renderer component removed",
             [](Scene& s) { GameObjectUtility::DestroyObjectHighLevel(s.b); },
             {"A", "C"}},
            {"nested canvas added",
             [](Scene& s) { GameObjectUtility::AddComponent(s.group->GetGameObject(), TypeOf<Canvas>()); },
             {"*", "C"}},
            {"pop instruction", [](Scene& s) { s.c->SetHasPopInstruction(true); }, {"A", "B", "C", "C"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.edit);
            Scene s;
            s.canvas = MakeCanvas("Canvas", kRenderModeOverlay);
            s.root = TransformOf(*s.canvas);
            s.group = MakeRect("G", s.root);
            s.ta = TransformOf(*MakeImage("A", s.group, 0, 0, 10, 10, material));
            s.b = MakeImage("B", s.group, 20, 0, 10, 10, material);
            s.tb = TransformOf(*s.b);
            s.c = MakeImage("C", s.root, 40, 0, 10, 10, material);
            s.tc = TransformOf(*s.c);
            s.hidden = MakeRect("Hidden", s.root);
            MakeImage("H", s.hidden, 60, 0, 10, 10, material);
            // Switched off before the first frame, so H is absent from the list until a case
            // activates its parent.
            s.hidden->GetGameObject().SetActive(false);
            s.outside = MakeRect("Outside");
            MakeImage("E", s.outside, 80, 0, 10, 10, material);
            // Two frames: the second one finds nothing to do and takes the quick path.
            RunCanvasFrame();
            RunCanvasFrame();
            c.apply(s);
            RunCanvasFrame();
            // The place of a nested canvas has no renderer as its owner; the null pointer is
            // written as "*" to keep the lists comparable.
            std::vector<std::string> owners;
            for (CanvasRenderer* owner : s.canvas->GetInstructionList().owners)
                owners.push_back(owner != nullptr ? owner->GetGameObject().GetName() : "*");
            EXPECT_EQ(owners, c.owners);
            // The next case's scene stands alone.
            s.canvas->GetGameObject().SetActive(false);
            // This object is outside the canvas's hierarchy, so switching off the canvas does not
            // cover it.
            s.outside->GetGameObject().SetActive(false);
        }
    }

    TEST_F(CanvasTest, RendererSettersLogTheirFailures)
    {
        GfxLogCapture capture;
        Canvas* canvas = MakeCanvas("Canvas", kRenderModeOverlay);
        CanvasRenderer* r = MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, nullptr);
        r->SetMaterial(0, 1);
        EXPECT_EQ(capture.Count("Failed setting material. Index is out of bounds."), 1);
        Mesh* unreadable = NewQuads(0, 0, 1, 1);
        // A renderer takes its geometry from the CPU side of the mesh, so a mesh that cannot be
        // read there is refused and the element keeps what it had to draw.
        unreadable->SetIsReadable(false);
        r->SetMesh(unreadable);
        EXPECT_EQ(capture.Count("is not readable and can not be used"), 1);
        // GetAbsoluteDepth answers -1 while the renderer's canvas pointer is null, and no frame
        // has run here that could have set it.
        EXPECT_EQ(r->GetAbsoluteDepth(), -1) << "not yet in a canvas list";
    }

    // Clear empties what the element draws; the pop draw's materials belong to the mask that
    // set them, which sets their count itself.
    TEST_F(CanvasTest, ClearDropsTheDrawButKeepsThePopMaterials)
    {
        Canvas* canvas = MakeCanvas("Canvas", kRenderModeOverlay);
        CanvasRenderer* r = MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, ContentMaterial("UIDefault"));
        r->SetPopMaterialCount(1);
        // The ID fills the slot and is not read back; only the number of pop materials is checked
        // after Clear.
        r->SetPopMaterial(7, 0);
        r->SetColor(ColorRGBAf(1, 0, 0, 1));
        r->Clear();
        EXPECT_EQ(r->GetMaterialCount(), 0);
        // White is the colour a new renderer starts with, so Clear puts back the default and does
        // not keep the red set above.
        EXPECT_EQ(r->GetColor(), ColorRGBAf(1, 1, 1, 1));
        EXPECT_EQ(r->GetPopMaterialCount(), 1);
    }

    TEST_F(CanvasTest, PixelAdjustFollowsTheCanvasConditions)
    {
        // Snapping goes to the nearest whole pixel: with the canvas's origin at 0, 10.3 becomes 10
        // and 4.2 becomes 4. It takes both conditions, the pixel-perfect setting and a canvas that
        // is not in world space; if one is missing, the point comes back as it was.
        const struct
        {
            const char* name;
            int mode;
            bool pixelPerfect;
            Vector2f expected;
        } cases[] = {
            {"overlay and pixel perfect snaps", kRenderModeOverlay, true, {10.0f, 4.0f}},
            {"not pixel perfect keeps the point", kRenderModeOverlay, false, {10.3f, 4.2f}},
            {"world space never snaps", kRenderModeWorld, true, {10.3f, 4.2f}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Canvas* canvas = MakeCanvas("Canvas", c.mode);
            canvas->SetPixelPerfect(c.pixelPerfect);
            Transform* element = MakeRect("E", TransformOf(*canvas));
            // The canvas rect of an overlay canvas is the screen's (0 x 0 here), so its origin is 0.
            const Vector2f got = PixelAdjustPoint(Vector2f(10.3f, 4.2f), element, canvas);
            EXPECT_NEAR(got.x, c.expected.x, 1e-4f);
            EXPECT_NEAR(got.y, c.expected.y, 1e-4f);
            // Without an element the answer is an empty rect, in the cases that snap and in those
            // that do not.
            EXPECT_EQ(PixelAdjustRect(nullptr, canvas), Rectf(0, 0, 0, 0));
            Destroy(TransformOf(*canvas));
        }
    }

    // Records "+name" and "-name" for the begin and end events of the named markers.
    class MarkerLog
    {
      public:
        // Listens from construction to destruction. A name without a registered marker is skipped
        // in silence, so it adds nothing to the events and does not fail by itself.
        explicit MarkerLog(std::initializer_list<const char*> names)
        {
            for (const char* name : names)
            {
                const ProfilerMarker* marker = GetProfilerManager()->GetMarker(name);
                if (marker == nullptr)
                    continue;
                // Each link has an allocation of its own because the profiler is given the address
                // of the record inside it. The vector may move its pointers while it grows, but
                // the records stay where they are until the destructor has unregistered them.
                m_Links.emplace_back(new Link{marker, {}});
                m_Links.back()->record.callback = &OnEvent;
                // The callback writes into this object through the address of events, so the log
                // must stay in place while it listens; the unique_ptr vector keeps it from being
                // copied.
                m_Links.back()->record.userData = &events;
                GetProfilerManager()->AddMarkerEventCallback(const_cast<ProfilerMarker*>(marker),
                                                             &m_Links.back()->record);
            }
        }
        ~MarkerLog()
        {
            // The destructor's body runs before the members go, so all callbacks are removed while
            // the records and the event list still exist.
            for (auto& link : m_Links)
                GetProfilerManager()->RemoveMarkerEventCallback(const_cast<ProfilerMarker*>(link->marker),
                                                                &link->record);
        }
        std::vector<std::string> events;

      private:
        // The marker is kept beside its record because both are needed again to unregister.
        struct Link
        {
            const ProfilerMarker* marker;
            ProfilerMarkerCallbackRecord record;
        };
        // A static function, since the profiler takes a plain function pointer; the list to write
        // to comes back as the user data. Any event type other than begin is written as "-".
        static void OnEvent(const ProfilerMarker* marker, uint16_t type, uint16_t, const ProfilerMarkerData*,
                            void* events)
        {
            // The sign is a character literal string, which + cannot join to another one, so the
            // name is made a std::string first.
            static_cast<std::vector<std::string>*>(events)->push_back((type == kProfilerMarkerEventBegin ? "+" : "-") +
                                                                      std::string(marker->GetName()));
        }
        std::vector<std::unique_ptr<Link>> m_Links;
    };

    TEST_F(CanvasTest, EveryMarkerOfTheModuleIsRegistered)
    {
        // GetMarker answers null for a name that is not registered. MarkerLog skips such names
        // without a word, so a renamed marker shows up here first.
        for (const char* name :
             {"Canvas.RenderSubBatch", "KGUI.Rendering.RenderOverlays",
              "KGUI.Rendering.EmitScreenSpaceCamerasGeometryForCamera", "KGUI.Rendering.EmitGeometryForCamera",
              "KGUI.Rendering.EmitWorldScreenspaceCameraGeometry", "KGUI.Rendering.UpdateBatches", "Layout", "Render",
              "Canvas.RenderOverlays", "Canvas.BuildBatch", "CanvasRenderer.SyncTransform",
              "CanvasRenderer.SyncWorldRect", "CanvasRenderer.SyncClipRect"})
            EXPECT_NE(GetProfilerManager()->GetMarker(name), nullptr) << name;
    }

    TEST_F(CanvasTest, OverlaysDrawInsideTheirMarkersAndTheDevicesEvents)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("Canvas", kRenderModeOverlay);
        MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, material);
        Canvas* nested = MakeCanvas("Nested", -1, TransformOf(*canvas));
        MakeImage("B", TransformOf(*nested), 20, 0, 10, 10, material, NewTexture(2));
        // The sub-batch marker is listened to although the expected list lacks it: overlays draw
        // their sub-batches without it, and an event from it would make the comparison fail. The
        // log is made after the set-up so that it hears only this frame.
        MarkerLog log({"KGUI.Rendering.RenderOverlays", "Canvas.RenderOverlays", "Canvas.RenderSubBatch"});
        device->ClearLog();
        RunCanvasFrame();
        // The display's pass holds the root canvas's, which holds the nested canvas's.
        const std::vector<std::string> expected = {"+KGUI.Rendering.RenderOverlays", "+Canvas.RenderOverlays",
                                                   "+Canvas.RenderOverlays",         "-Canvas.RenderOverlays",
                                                   "-Canvas.RenderOverlays",         "-KGUI.Rendering.RenderOverlays"};
        EXPECT_EQ(log.events, expected);
        // Device events open and close with the markers, around the draws.
        int depth = 0, deepestDraw = 0;
        // Follows the nesting through the log. The root's own image is drawn at depth 2, inside
        // the display's pass and the root's; the nested canvas opens a third event around its
        // image.
        for (const std::string& op : device->GetOperations())
        {
            // rfind with position 0 can match only at the start of the string, so this asks
            // whether the line begins with the text without searching the rest.
            depth += op.rfind("BeginProfileEvent", 0) == 0 ? 1 : 0;
            depth -= op.rfind("EndProfileEvent", 0) == 0 ? 1 : 0;
            // Below zero an event would have been closed before it was opened; the final check for
            // 0 finds the opposite, one that was left open.
            ASSERT_GE(depth, 0) << op;
            if (op.rfind("DrawBuffers(", 0) == 0)
                deepestDraw = std::max(deepestDraw, depth);
        }
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(deepestDraw, 3) << "the nested canvas's draw is inside three events";
        EXPECT_EQ(CountOps("DrawBuffers("), 2u);
    }

    // Batch renderers come from their pool and go back to it when their list lets them go; a
    // pool closed while one is still out goes with that last renderer.
    TEST_F(CanvasTest, BatchRenderersComeFromTheirPoolAndGoBackToIt)
    {
        // Other code may have the pool open already. Whether it was there decides in what state
        // the test leaves it.
        const bool hadPool = GetCanvasBatchRendererPool() != nullptr;
        CreateCanvasBatchRendererPool();
        MemoryPool* pool = GetCanvasBatchRendererPool();
        ASSERT_NE(pool, nullptr);
        EXPECT_STREQ(pool->GetName(), "CanvasBatchIntermediateRenderer");
        // The checks are relative to this count, as an already open pool may have renderers out.
        const size_t before = pool->GetAllocatedCount();

        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("World", kRenderModeWorld);
        MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, material, NewTexture(2));
        RunCanvasFrame();
        IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
        // Gives back whatever the frame itself queued, so that the count after the next emit is
        // the starting count plus exactly one.
        list.Clear();
        uint16_t counter = 0;
        canvas->EmitBatches(nullptr, counter, true);
        ASSERT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(pool->GetAllocatedCount(), before + 1);
        list.Clear();
        EXPECT_EQ(pool->GetAllocatedCount(), before);

        canvas->EmitBatches(nullptr, counter, true);
        ASSERT_EQ(list.GetCount(), 1u);
        DestroyCanvasBatchRendererPool();
        // Only if no renderer was out at the start is the one just emitted the last one. Otherwise
        // the others still hold the pool, and clearing this list would not make it go.
        if (before == 0)
        {
            EXPECT_EQ(GetCanvasBatchRendererPool(), pool) << "kept while a renderer is out";
            list.Clear();
            EXPECT_EQ(GetCanvasBatchRendererPool(), nullptr) << "gone with its last renderer";
        }
        // Needed when the block above was skipped; otherwise the list is already empty and this
        // does nothing.
        list.Clear();
        if (hadPool)
            CreateCanvasBatchRendererPool();
        else
            DestroyCanvasBatchRendererPool();
    }

    // A vertex layout as the recording device writes it.
    std::string HexOf(const VertexChannelsInfo& channels)
    {
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        // Goes over the raw bytes of the whole struct, high digit first, so a byte of 12 is
        // written "0c". Channels that are not used count as well, so a layout to compare with must
        // start out zeroed.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&channels);
        for (size_t i = 0; i < sizeof(channels); ++i)
            out += std::string{kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
        return out;
    }

    TEST_F(CanvasTest, ACameraDrawsEachSubBatchInsideItsMarker)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("World", kRenderModeWorld);
        MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, material, NewTexture(2));
        MakeImage("B", TransformOf(*canvas), 20, 0, 10, 10, material, NewTexture(2));
        RunCanvasFrame();
        // One batch with two sub-batches: the images share the material but not the texture. The
        // marker is expected around each sub-batch, so the expected lists below have two rounds.
        ASSERT_EQ(canvas->GetBatchOutput().batches.size(), 1u);
        ASSERT_EQ(canvas->GetBatchOutput().batches[0].subBatchCount, 2);

        // Emitted without a camera, the batch joins the scene's intermediate renderers.
        IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
        list.Clear();
        uint16_t counter = 0;
        canvas->EmitBatches(nullptr, counter, true);
        ASSERT_EQ(list.GetCount(), 1u);
        // The visible set is put together by hand: one entry, index 0 into the list's nodes. The
        // first slot of both arrays is left as constructed and the intermediate renderers take the
        // second, so the list count has to be 2 for them to be looked at.
        std::vector<int32_t> indices = {0};
        IndexList visible[2];
        visible[1].indices = indices.data();
        visible[1].size = 1;
        RendererCullingSource sources[2];
        sources[1].nodes = list.GetNodes();
        sources[1].count = 1;
        RenderNodeQueueInput input;
        input.visibleLists = visible;
        input.sources = sources;
        input.listCount = 2;
        RenderNodeQueue queue(kMemRenderer);
        PrepareRenderNodes(input, 0, queue);
        ASSERT_EQ(queue.GetNodeCount(), 1u);

        MarkerLog log({"Canvas.RenderSubBatch"});
        device->ClearLog();
        const RenderNode& node = queue.GetNode(0);
        // The node's callback is called directly, so the log holds what drawing this one node does
        // and nothing of a camera's pass around it.
        node.drawCallback(node, 0, 0);
        const std::vector<std::string> expected = {"+Canvas.RenderSubBatch", "-Canvas.RenderSubBatch",
                                                   "+Canvas.RenderSubBatch", "-Canvas.RenderSubBatch"};
        EXPECT_EQ(log.events, expected);
        // Keeps the kind of each operation and drops its arguments, so the comparison is about
        // order alone: begin, draw, end, once for each sub-batch.
        std::vector<std::string> shape;
        for (const std::string& op : device->GetOperations())
            for (const char* kind : {"BeginProfileEvent", "DrawBuffers(", "EndProfileEvent"})
                if (op.rfind(kind, 0) == 0)
                    shape.push_back(kind);
        const std::vector<std::string> expectedShape = {"BeginProfileEvent", "DrawBuffers(", "EndProfileEvent",
                                                        "BeginProfileEvent", "DrawBuffers(", "EndProfileEvent"};
        EXPECT_EQ(shape, expectedShape);

        // The declaration names the canvas vertex's channels that the pass's program reads, at
        // their places in the vertex (colour after the position, then the texture coordinate).
        for (const uint32_t pass : {(1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0),
                                    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                        (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelNormal)})
        {
            // The second number of each entry is the byte offset in the vertex: the position at 0
            // takes three floats, 12 bytes; the colour at 12 takes 4 bytes; the texture coordinate
            // at 16 takes two floats and ends the vertex at 24.
            VertexChannelsInfo expected{};
            expected.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
            // Colour is declared only if the program reads it, and the offset after it stays 16
            // either way, because the vertex itself does not change. The second mask also asks for
            // a normal; the canvas vertex has none, so the expected layout leaves that channel
            // zeroed.
            if (pass & (1u << kShaderChannelColor))
                expected.channels[kShaderChannelColor] = ChannelInfo{0, 12, 2, 4};
            expected.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, 0, 2};
            device->ClearLog();
            node.drawCallback(node, 0, pass);
            // If the draw asks for no declaration this word remains and the comparison fails. With
            // several requests the last one counts.
            std::string declared = "none";
            for (const std::string& op : device->GetOperations())
                if (op.rfind("GetVertexDeclaration(", 0) == 0)
                    declared = op;
            EXPECT_EQ(declared, "GetVertexDeclaration(channels=" + HexOf(expected) + ")") << pass;
        }
        // The queue's nodes were made from the renderers in the list, so the queue is emptied
        // before the list lets them go.
        queue.Clear(false);
        list.Clear();
    }

    // The camera callback is a plain function without user data, so what it hears is collected in
    // this function's static vector. It lives on between cases and tests and has to be cleared
    // before each use.
    std::vector<Camera*>& CamerasTold()
    {
        static std::vector<Camera*> told;
        return told;
    }
    void RecordCameraTold(Camera* camera, Camera*)
    {
        CamerasTold().push_back(camera);
    }

    TEST_F(CanvasTest, OnlyThePrimaryDisplaysCamerasDrawCanvasesAndEachDisplaysHearsOfItsOwn)
    {
        RegisterCameraClass();
        // Remembers whether the manager was missing, so that the test destroys it at the end only
        // if it created it.
        const bool madeManager = GetIntermediateRendererManager() == nullptr;
        CreateIntermediateRendererManager();
        Canvas* canvas = MakeCanvas("World", kRenderModeWorld);
        MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, ContentMaterial("UIDefault"), NewTexture(2));
        GameObject* primaryObject = GameObjectUtility::CreateGameObject("Primary", "Transform", "Camera", nullptr);
        GameObject* secondObject = GameObjectUtility::CreateGameObject("Second", "Transform", "Camera", nullptr);
        Camera* primary = primaryObject->QueryComponent<Camera>();
        Camera* second = secondObject->QueryComponent<Camera>();
        ASSERT_NE(primary, nullptr);
        ASSERT_NE(second, nullptr);
        // The other camera keeps its default display, the primary one, so the two differ in
        // nothing but this.
        second->SetTargetDisplay(1);
        ASSERT_EQ(GetRenderManager().GetOnScreenCameras().size(), 2u);
        InvokeCanvasHooks();

        struct Case
        {
            int display;
            size_t primaryRenderers, secondRenderers;
            std::vector<Camera*> told;
        };
        // Being told and drawing are separate things. The second display's camera hears of its
        // geometry when its display or any display is asked for, yet no case gives it a renderer.
        // No camera is on display 2, so there nobody is told.
        const Case cases[] = {
            {kAnyDisplay, 1, 0, {primary, second}},
            {kPrimaryDisplay, 1, 0, {primary}},
            {1, 0, 0, {second}},
            {2, 0, 0, {}},
        };
        CallbackArrayT<Camera*, Camera*>::ScopedRegistration listen(GetCanvasManager()->cameraCallbacks,
                                                                    &RecordCameraTold);
        IntermediateRendererManager& lists = *GetIntermediateRendererManager();
        for (const Case& c : cases)
        {
            CamerasTold().clear();
            GetCanvasManager()->EmitGeometryForCameras(false, c.display);
            EXPECT_EQ(lists.GetIntermediateRenderers(primary->GetInstanceID()).GetCount(), c.primaryRenderers)
                << c.display;
            EXPECT_EQ(lists.GetIntermediateRenderers(second->GetInstanceID()).GetCount(), c.secondRenderers)
                << c.display;
            std::vector<Camera*> told = CamerasTold();
            // The order in which cameras are told is not part of the promise, so both lists are
            // sorted by address before they are compared.
            std::sort(told.begin(), told.end());
            std::vector<Camera*> expected = c.told;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(told, expected) << c.display;
            // The lists keep their renderers until they are cleared; those of this case would be
            // counted in the next one.
            lists.ClearAllIntermediateRenderers();
        }
        GameObjectUtility::DestroyObjectHighLevel(primaryObject);
        GameObjectUtility::DestroyObjectHighLevel(secondObject);
        if (madeManager)
            DestroyIntermediateRendererManager();
    }

    // A screen-space-camera canvas stands at its plane distance where the camera looks: on its
    // axis for an ordinary camera, off it by the lens shift of an off-centre projection.
    TEST_F(CanvasTest, CameraCanvasStandsWhereTheCameraLooks)
    {
        RegisterCameraClass();
        const bool madeManager = GetIntermediateRendererManager() == nullptr;
        CreateIntermediateRendererManager();
        GameObject* cameraObject = GameObjectUtility::CreateGameObject("Lens", "Transform", "Camera", nullptr);
        Camera* camera = cameraObject->QueryComponent<Camera>();
        ASSERT_NE(camera, nullptr);
        TransformOf(*camera)->SetPosition(Vector3f(1, 2, 3));
        // The canvas starts in world space and switches to camera mode only once distance and
        // camera are set. In camera mode without a camera it would act as an overlay in the
        // meantime.
        Canvas* canvas = MakeCanvas("Screen", kRenderModeWorld);
        canvas->SetPlaneDistance(10.0f);
        canvas->SetCamera(camera);
        canvas->SetRenderMode(kRenderModeCamera);
        RunCanvasFrame();
        // The camera stands at (1, 2, 3) and has not been turned, so ten units along its view lead
        // to (1, 2, 13).
        const Vector3f onAxis = TransformOf(*canvas)->GetPosition();
        EXPECT_NEAR(onAxis.x, 1.0f, 1e-4f);
        EXPECT_NEAR(onAxis.y, 2.0f, 1e-4f);
        EXPECT_NEAR(onAxis.z, 13.0f, 1e-4f);

        // The same view shifted right by a fifth and up by a tenth of its distance.
        Matrix4x4f shifted = camera->GetProjectionMatrix();
        // Divided by the scale on the matrix's diagonal, the third column gives the sideways shift
        // per unit of distance. At distance 10 this is 0.2 * 10 = 2 to the right and 0.1 * 10 = 1
        // up, so the canvas belongs at (1 + 2, 2 + 1, 13).
        shifted.Get(0, 2) = 0.2f * shifted.Get(0, 0);
        shifted.Get(1, 2) = 0.1f * shifted.Get(1, 1);
        camera->SetProjectionMatrix(shifted);
        canvas->SetCamera(nullptr);
        canvas->SetCamera(camera);
        RunCanvasFrame();
        const Vector3f offAxis = TransformOf(*canvas)->GetPosition();
        EXPECT_NEAR(offAxis.x, 3.0f, 1e-4f);
        EXPECT_NEAR(offAxis.y, 3.0f, 1e-4f);
        EXPECT_NEAR(offAxis.z, 13.0f, 1e-4f);

        canvas->GetGameObject().SetActive(false);
        GameObjectUtility::DestroyObjectHighLevel(cameraObject);
        if (madeManager)
            DestroyIntermediateRendererManager();
    }

    TEST_F(CanvasTest, MovedElementsOfPixelPerfectScreenCanvasesHearOfTheirNewRect)
    {
        Material* material = ContentMaterial("UIDefault");
        const struct
        {
            const char* name;
            int mode;
            bool pixelPerfect;
            // How many dimension messages one move of the element brings.
            int messages;
        } cases[] = {
            {"pixel-perfect overlay", kRenderModeOverlay, true, 1},
            {"overlay not pixel perfect", kRenderModeOverlay, false, 0},
            {"pixel-perfect world space", kRenderModeWorld, true, 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Canvas* canvas = MakeCanvas("Canvas", c.mode);
            canvas->SetPixelPerfect(c.pixelPerfect);
            CanvasRenderer* image = MakeImage("Moved", TransformOf(*canvas), 0, 0, 10, 10, material);
            // The first frame places the element and may send messages of its own. They are
            // cleared, so the second frame shows what standing still sends.
            RunCanvasFrame();
            TransformTest::ReceivedMessages().clear();
            RunCanvasFrame();
            EXPECT_EQ(TransformTest::ReceivedMessages()["Moved"]["dimensions"], 0)
                << "placing and standing still is no move";

            TransformOf(*image)->SetPosition(Vector3f(3, 0, 0));
            // HasMoved reads the transform itself, so the message goes out during this call and
            // not in the next frame. That frame must then find the move already dealt with and
            // stay silent, or the element would hear of it twice.
            EXPECT_TRUE(image->HasMoved()) << "a move shows before the canvas updates";
            EXPECT_EQ(TransformTest::ReceivedMessages()["Moved"]["dimensions"], c.messages);
            RunCanvasFrame();
            EXPECT_EQ(TransformTest::ReceivedMessages()["Moved"]["dimensions"], c.messages) << "one move, one message";
            EXPECT_FALSE(image->HasMoved());
            Destroy(TransformOf(*canvas));
        }
    }

    // The per-frame update leaves a screen canvas's rect alone while it is in place: a caller's
    // anchors or pivot still go back, and a child's move still reads in its parent's rect.
    TEST_F(CanvasTest, ScreenCanvasRectsGoBackInPlaceAndTheirChildrensMovesStillRead)
    {
        const struct
        {
            const char* name;
            int mode;
            Vector2f anchorMin, anchorMax, pivot;
        } cases[] = {
            {"in place", kRenderModeOverlay, Vector2f(0, 0), Vector2f(0, 0), Vector2f(0.5f, 0.5f)},
            {"anchors moved", kRenderModeOverlay, Vector2f(0.25f, 0.5f), Vector2f(1, 1), Vector2f(0.5f, 0.5f)},
            {"pivot moved", kRenderModeOverlay, Vector2f(0, 0), Vector2f(0, 0), Vector2f(0, 1)},
            {"all moved, camera mode without a camera", kRenderModeCamera, Vector2f(1, 0), Vector2f(1, 1),
             Vector2f(0.2f, 0.8f)},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Canvas* canvas = MakeCanvas("Canvas", c.mode);
            RectTransform* root = static_cast<RectTransform*>(TransformOf(*canvas));
            RectTransform* child = static_cast<RectTransform*>(MakeRect("Child", root));
            // The first update puts the canvas's rect in place, so the edits that follow are what
            // the second update has to undo. In the first case they write the values the rect
            // already has, which leaves the child's move as the only change, and it must not be
            // lost when the canvas has nothing to do.
            GetCanvasManager()->UpdateCanvasRectTransforms();
            root->SetAnchorMin(c.anchorMin);
            root->SetAnchorMax(c.anchorMax);
            root->SetPivot(c.pivot);
            child->SetLocalPosition(Vector3f(7, -3, 0));
            GetCanvasManager()->UpdateCanvasRectTransforms();
            EXPECT_EQ(root->GetAnchorMin(), Vector2f(0, 0));
            EXPECT_EQ(root->GetAnchorMax(), Vector2f(0, 0));
            EXPECT_EQ(root->GetPivot(), Vector2f(0.5f, 0.5f));
            // The child's anchors are its parent's centre (the default), so its anchored
            // position is its local position.
            EXPECT_EQ(child->GetAnchoredPosition(), Vector2f(7, -3));
            Destroy(root);
        }
    }

    // Elements' world matrices are read again only for the transforms the change tracking
    // reports; every kind of move must still reach the instructions exactly by the next frame.
    TEST_F(CanvasTest, EveryMoveReachesTheInstructionsExactlyByTheNextFrame)
    {
        struct Scene
        {
            Canvas* canvas;
            Transform *root, *group, *other, *ta, *tb, *tc;
        };
        struct Case
        {
            const char* edit;
            std::function<void(Scene&)> apply;
        };
        Material* material = ContentMaterial("UIDefault");
        // Moving the group or the canvas changes the world matrices of elements that were not
        // touched themselves, so a report for a parent has to reach everything below it. The case
        // without an edit shows that skipping the read leaves the right matrix in place.
        const std::vector<Case> cases = {
            {"nothing", [](Scene&) {}},
            {"element moved", [](Scene& s) { s.ta->SetLocalPosition(Vector3f(5, 7, 0)); }},
            {"element moved in world space", [](Scene& s) { s.tc->SetPosition(Vector3f(-3, 2, 1)); }},
            {"element rotated",
             [](Scene& s) { s.tb->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f)); }},
            {"element scaled", [](Scene& s) { s.ta->SetLocalScale(Vector3f(2, 0.5f, 1)); }},
            {"plain parent moved", [](Scene& s) { s.group->SetLocalPosition(Vector3f(11, -4, 0)); }},
            {"plain parent scaled", [](Scene& s) { s.group->SetLocalScale(Vector3f(3, 3, 1)); }},
            {"canvas moved", [](Scene& s) { s.root->SetPosition(Vector3f(100, 50, 0)); }},
            {"reparented keeping its local values",
             [](Scene& s) { s.ta->SetParent(s.other, Transform::kLocalPositionStays); }},
            {"reparented keeping its world place", [](Scene& s) { s.tb->SetParent(s.other); }},
            {"moved while inactive, then shown",
             [](Scene& s)
             {
                 // The move is made while B is out of the canvas, so it has to be picked up when B
                 // comes back and not be taken as already read.
                 s.tb->GetGameObject().SetActive(false);
                 s.tb->SetLocalPosition(Vector3f(9, 9, 0));
                 s.tb->GetGameObject().SetActive(true);
             }},
            {"moved twice",
             [](Scene& s)
             {
                 // Both moves fall into one frame; the matrix has to show the second, (2, 3, 0).
                 s.tc->SetLocalPosition(Vector3f(1, 1, 0));
                 s.tc->SetLocalPosition(Vector3f(2, 3, 0));
             }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.edit);
            Scene s;
            s.canvas = MakeCanvas("Canvas", kRenderModeWorld);
            s.root = TransformOf(*s.canvas);
            s.group = MakeRect("G", s.root);
            s.other = MakeRect("Other", s.root);
            // Placed away from the origin, so that an element moved below it with its local values
            // kept really changes its place in the world.
            s.other->SetLocalPosition(Vector3f(-20, 30, 0));
            s.ta = TransformOf(*MakeImage("A", s.group, 0, 0, 10, 10, material));
            s.tb = TransformOf(*MakeImage("B", s.group, 20, 0, 10, 10, material));
            s.tc = TransformOf(*MakeImage("C", s.root, 40, 0, 10, 10, material));
            RunCanvasFrame();
            // The second frame leaves no report from the set-up unread, so what the third one
            // reads comes from the case's edit.
            RunCanvasFrame();
            c.apply(s);
            RunCanvasFrame();
            InstructionList& list = s.canvas->GetInstructionList();
            ASSERT_EQ(list.owners.size(), 3u);
            for (CanvasRenderer* owner : list.owners)
            {
                SCOPED_TRACE(owner->GetGameObject().GetName());
                // Instructions hold matrices in the root canvas's space. The expected one is
                // worked out from the live transform in the same way: local to world, then world
                // to the root's local space. It is computed after the frame, so a canvas that
                // moved is taken at its new place.
                const Matrix4x4f expected = list.rootWorldToLocal * TransformOf(*owner)->GetLocalToWorldMatrix();
                const CanvasInstruction& in = list.instructions[size_t(owner->GetMainHandle().index)];
                // The bytes are compared, with no tolerance: the instruction must come from the
                // current matrix, and a stale one that is only slightly off would otherwise pass.
                EXPECT_EQ(std::memcmp(&in.transform, &expected, sizeof(Matrix4x4f)), 0);
            }
            s.canvas->GetGameObject().SetActive(false);
        }
    }

    // The other way round: a transform written behind the tracking's back (its storage changed
    // without a report) is not read again, while a reported move in the same frame is.
    TEST_F(CanvasTest, ElementsTheTrackingDidNotReportAreNotReadAgain)
    {
        Material* material = ContentMaterial("UIDefault");
        Canvas* canvas = MakeCanvas("Canvas", kRenderModeWorld);
        CanvasRenderer* a = MakeImage("A", TransformOf(*canvas), 0, 0, 10, 10, material);
        CanvasRenderer* b = MakeImage("B", TransformOf(*canvas), 20, 0, 10, 10, material);
        RunCanvasFrame();
        RunCanvasFrame();
        InstructionList& list = canvas->GetInstructionList();
        // A copy, since later frames write to the instruction in place and a reference would
        // compare it with itself.
        const Matrix4x4f before = list.instructions[size_t(a->GetMainHandle().index)].transform;

        const TransformAccess access = TransformOf(*a)->GetTransformAccess();
        access.hierarchy->SetLocalTRSRaw(int32_t(access.index), Vector3f(50, 50, 0), Quaternionf::identity(),
                                         Vector3f(1, 1, 1));
        // This ordinary move is reported. It gives the frame real work, so that A being left alone
        // cannot be put down to a frame in which nothing was read at all.
        TransformOf(*b)->SetLocalPosition(Vector3f(0, 40, 0));
        RunCanvasFrame();
        EXPECT_EQ(
            std::memcmp(&list.instructions[size_t(a->GetMainHandle().index)].transform, &before, sizeof(Matrix4x4f)),
            0);
        const Matrix4x4f movedB = list.rootWorldToLocal * TransformOf(*b)->GetLocalToWorldMatrix();
        EXPECT_EQ(
            std::memcmp(&list.instructions[size_t(b->GetMainHandle().index)].transform, &movedB, sizeof(Matrix4x4f)),
            0);
        EXPECT_FALSE(a->HasMoved()) << "nothing reported the write";
    }

    TEST_F(CanvasTest, ThePlayerLoopReachesTheCanvasManagerThroughItsService)
    {
        EXPECT_FALSE(CanvasLoopService::IsNull());
        // The step is found by its path in the loop. A function bound to it shows that the loop
        // has something to call there; the test does not run it.
        EXPECT_NE(PlayerLoop::GetStepFunction(PlayerLoop::FindStep("EarlyUpdate/UpdateCanvasRectTransform")), nullptr);
    }

    // Scripts hear the will-render event every frame, whether or not a canvas is listed.
    class CanvasManagerScriptingTest : public ScriptingTest
    {
    };

    TEST_F(CanvasManagerScriptingTest, TheWillRenderEventIsRaisedEveryFrameWithoutCanvasesToo)
    {
        // This fixture is a scripting one and does not promise a canvas manager, so one is created
        // if needed and destroyed again only in that case.
        const bool made = UI::GetCanvasManager() == nullptr;
        if (made)
            UI::CanvasManager::Create();
        // The test is about frames without canvases, so a canvas left over from elsewhere has to
        // stop it.
        ASSERT_TRUE(UI::GetCanvasManager()->GetCanvases().empty());
        TestScriptEvents().clear();
        UI::GetCanvasManager()->UpdateCanvases();
        UI::GetCanvasManager()->UpdateCanvases();
        // Two updates, two events, in a log cleared just before: the event is raised once per
        // update and nothing else reaches the scripts.
        EXPECT_EQ(TestScriptEvents(),
                  (std::vector<std::string>{"GUI.SendWillRenderCanvases", "GUI.SendWillRenderCanvases"}));
        if (made)
            UI::CanvasManager::Destroy();
    }
} // namespace
