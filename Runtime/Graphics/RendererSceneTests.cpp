/*
 * Exercises the renderer scene with real game objects: scripted edits whose every step is followed
 * by a consistency check, then single cases for handles, queued changes, visibility notices and
 * one-frame renderers. The fixture creates the renderers and supplies SceneIsValid and
 * CullVisible, while the tests work on the global scene directly. Cases that enter a prevent
 * section must leave it and apply the queues, since the scene and its lock count outlive a single
 * step. The last two tests need no scene and check what IntermediateRenderer::Initialize derives
 * from its arguments.
 */
#include "Runtime/Graphics/RendererScene.h"

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
    using TransformTest::LoggedErrors;

    // The order is shared with kNames in OpName, which is indexed by the value. An operation
    // inserted here needs its name at the same position there, or the failure traces name the
    // wrong step.
    enum class Op
    {
        Add,       // a renderer on a new game object `target` (under `parent` when given)
        AddSecond, // a second renderer on `parent`'s game object, known as `target`
        Enable,
        Disable,
        Activate, // the game object of `target`
        Deactivate,
        DestroyRenderer,
        DestroyObject,
        Move,       // the transform of `target` one unit along x
        SetLayer,   // layer 5
        SetShadows, // shadow casting mode 3
        Unrenderable,
        Renderable,
        Prevent,
        Release,
        Apply,
        Update, // the renderer update pass
    };

    // Steps on the whole scene set op alone. The parent is read by Add, where it is optional, and
    // by AddSecond, where it is required.
    struct Step
    {
        Op op;
        const char* target = "";
        const char* parent = nullptr;
    };

    // A script must close each Prevent with a Release, because the test asserts a depth of 0 at
    // its end. The names inside are local to the script, so the next one may use them again.
    struct Script
    {
        const char* name;
        std::vector<Step> steps;
    };

    class RendererSceneTest : public RendererTest
    {
      protected:
        // Looks the object up again by instance ID on every call, so no pointer is kept across a
        // step that destroys it. An unknown name gives null.
        TestRenderer* Named(const std::string& name)
        {
            auto it = m_Named.find(name);
            return it != m_Named.end() ? dynamic_kolvi_object_cast<TestRenderer>(FindObjectByInstanceID(it->second))
                                       : nullptr;
        }

        // Performs one step and reports back through its two references: preventDepth follows the
        // open sections, and boundsSettled tells whether the stored bounds may be compared now.
        // Steps that act on a renderer use the pointer without a check, so a script must not name
        // one it has already destroyed.
        void Run(const Step& step, int& preventDepth, bool& boundsSettled)
        {
            RendererScene& scene = GetRendererScene();
            TestRenderer* renderer = Named(step.target);
            // Cleared before each step because only the update pass vouches for the bounds. A Move
            // after an Update, for example, leaves the old box in the scene until the next Update.
            boundsSettled = false;
            switch (step.op)
            {
            case Op::Add:
            {
                // The parent has to be alive at this point, as its game object is taken straight
                // from the lookup.
                Transform* parent =
                    step.parent != nullptr ? &Named(step.parent)->GetGameObject().GetComponent<Transform>() : nullptr;
                m_Named[step.target] = MakeRenderer(step.target, parent)->GetInstanceID();
                break;
            }
            case Op::AddSecond:
                m_Named[step.target] = AddRendererTo(Named(step.parent)->GetGameObject())->GetInstanceID();
                break;
            case Op::Enable:
                renderer->SetEnabled(true);
                break;
            case Op::Disable:
                renderer->SetEnabled(false);
                break;
            case Op::Activate:
                renderer->GetGameObject().SetActive(true);
                break;
            case Op::Deactivate:
                renderer->GetGameObject().SetActive(false);
                break;
            case Op::DestroyRenderer:
                GameObjectUtility::DestroyObjectHighLevel(renderer);
                break;
            case Op::DestroyObject:
                GameObjectUtility::DestroyObjectHighLevel(renderer->GetGameObjectPtr());
                break;
            case Op::Move:
            {
                Transform& transform = renderer->GetGameObject().GetComponent<Transform>();
                // Moves relative to the current position, so a repeated Move is a real change each
                // time.
                transform.SetLocalPosition(transform.GetLocalPosition() + Vector3f(1, 0, 0));
                break;
            }
            case Op::SetLayer:
                renderer->GetGameObject().SetLayer(5);
                break;
            case Op::SetShadows:
                renderer->SetShadowCastingMode(3);
                break;
            case Op::Unrenderable:
                renderer->SetRenderable(false);
                break;
            case Op::Renderable:
                renderer->SetRenderable(true);
                break;
            case Op::Prevent:
                scene.SetPreventAddRemoveRenderer(true);
                // Counted here as well because the scene tells only whether it is prevented, not
                // how deeply.
                ++preventDepth;
                break;
            case Op::Release:
                scene.SetPreventAddRemoveRenderer(false);
                --preventDepth;
                break;
            case Op::Apply:
                scene.ApplyPendingAddRemoveNodes();
                break;
            case Op::Update:
                GetRendererUpdateManager()->UpdateAll(scene);
                // The pass has just written the renderers' boxes, so the check after this step can
                // compare them too.
                boundsSettled = true;
                break;
            }
        }

        // Holds instance IDs, not pointers. A second Add under the same name replaces the ID, and
        // the earlier renderer can then no longer be reached by name.
        std::map<std::string, int32_t> m_Named;
    };

    const char* OpName(Op op)
    {
        static const char* const kNames[] = {"add",        "add-second", "enable",           "disable",
                                             "activate",   "deactivate", "destroy-renderer", "destroy-object",
                                             "move",       "set-layer",  "set-shadows",      "unrenderable",
                                             "renderable", "prevent",    "release",          "apply",
                                             "update"};
        // Indexes by the enum's value without a range check: Op::Move is 8 and gives "move".
        return kNames[int(op)];
    }

    // Runs each script from an empty scene and checks the whole scene after every single step, so
    // a failure points at the step that broke it and not at the end of the script.
    TEST_F(RendererSceneTest, EditScriptsKeepTheSceneConsistent)
    {
        // In the first script a, b and c take handles 0, 1 and 2. Destroying b moves c to 1,
        // destroying a moves c to 0, and d then gets 1. In the fourth, handles 0 and 2 wait for
        // removal while a is queued again. The apply pops 2, moves b from 1 to 0 and adds a at 1.
        const Script scripts[] = {
            {"removing a middle node moves the last one into its slot",
             {{Op::Add, "a"},
              {Op::Add, "b"},
              {Op::Add, "c"},
              {Op::Update},
              {Op::DestroyRenderer, "b"},
              {Op::Update},
              {Op::DestroyRenderer, "a"},
              {Op::Add, "d"},
              {Op::Update}}},
            {"enable and disable",
             {{Op::Add, "a"},
              {Op::Add, "b"},
              {Op::Disable, "a"},
              {Op::Enable, "a"},
              {Op::Disable, "b"},
              {Op::Disable, "a"},
              {Op::Enable, "b"},
              {Op::Update}}},
            {"deactivating a parent takes its children's renderers out",
             {{Op::Add, "a"},
              {Op::Add, "b", "a"},
              {Op::Add, "c", "b"},
              {Op::Deactivate, "a"},
              {Op::Disable, "c"},
              {Op::Activate, "a"},
              {Op::Enable, "c"},
              {Op::Update},
              {Op::DestroyObject, "a"}}},
            {"changes while prevented wait for the apply",
             {{Op::Add, "a"},
              {Op::Add, "b"},
              {Op::Add, "c"},
              {Op::Update},
              {Op::Prevent},
              {Op::Disable, "a"},
              {Op::Disable, "c"},
              {Op::Enable, "a"},
              {Op::Move, "b"},
              {Op::Release},
              {Op::Apply},
              {Op::Update}}},
            {"a renderer added and destroyed while prevented leaves nothing",
             {{Op::Add, "a"},
              {Op::Prevent},
              {Op::Add, "b"},
              {Op::Add, "c"},
              {Op::DestroyObject, "b"},
              {Op::Release},
              {Op::Apply},
              {Op::Update}}},
            {"nested prevent sections",
             {{Op::Add, "a"},
              {Op::Prevent},
              {Op::Prevent},
              {Op::Disable, "a"},
              {Op::Release},
              {Op::Apply},
              {Op::Release},
              {Op::Apply}}},
            {"two renderers on one game object",
             {{Op::Add, "a"},
              {Op::AddSecond, "a2", "a"},
              {Op::Disable, "a"},
              {Op::Move, "a"},
              {Op::Update},
              {Op::DestroyRenderer, "a2"},
              {Op::Enable, "a"},
              {Op::Update}}},
            {"layer, shadow mode and renderable switch",
             {{Op::Add, "a"},
              {Op::Add, "b"},
              {Op::SetLayer, "a"},
              {Op::SetShadows, "b"},
              {Op::Unrenderable, "a"},
              {Op::SetLayer, "b"},
              {Op::Renderable, "a"},
              {Op::Update}}},
        };
        for (const Script& script : scripts)
        {
            SCOPED_TRACE(script.name);
            int preventDepth = 0;
            bool boundsSettled = false;
            for (size_t i = 0; i < script.steps.size(); ++i)
            {
                const Step& step = script.steps[i];
                // Adds the step's index, operation and target to a failure message, such as "4:
                // destroy-renderer b".
                SCOPED_TRACE(std::to_string(i) + ": " + OpName(step.op) + " " + step.target);
                Run(step, preventDepth, boundsSettled);
                // The first argument is true when no changes should be waiting. A Release is left
                // out even when it brings the depth to 0, because the queues stay filled until the
                // following Apply. In the nested script the first Apply runs at depth 1 and must
                // change nothing.
                ASSERT_TRUE(SceneIsValid(preventDepth == 0 && step.op != Op::Release, boundsSettled));
            }
            // Checked before the clean-up: in a section left open, the destroy calls below would
            // only queue their removals and the node count would not reach 0.
            ASSERT_EQ(preventDepth, 0);
            for (TestRenderer* renderer : LiveRenderers())
                GameObjectUtility::DestroyObjectHighLevel(renderer->GetGameObjectPtr());
            EXPECT_EQ(GetRendererScene().GetNodeCount(), 0u);
            // Later scripts use the same short names, so the old IDs must go.
            m_Named.clear();
        }
    }

    TEST_F(RendererSceneTest, ANewNodeStartsWithAnEmptyBoxUntilItsFirstUpdate)
    {
        RendererScene& scene = GetRendererScene();
        TestRenderer* a = MakeRenderer("a");
        TestRenderer* b = MakeRenderer("b");
        // Far from the origin, so that bounds left over from b cannot be mistaken for the empty
        // box.
        b->GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(100, 0, 0));
        GetRendererUpdateManager()->UpdateAll(scene);
        // Shows that the slot really held a non-empty position before it is freed; without this
        // the checks on c could pass for the wrong reason.
        ASSERT_EQ(scene.GetBounds(b->GetSceneHandle()).GetCenter(), Vector3f(100, 0, 0));
        // b's node (which held real bounds) goes; the slot that the next node takes must not keep them.
        GameObjectUtility::DestroyObjectHighLevel(&b->GetGameObject());
        // With a at handle 0, c takes handle 1, the slot b has just given up.
        TestRenderer* c = MakeRenderer("c");
        // Refers into the scene's bounds array, so it is read before anything else is added, which
        // could move the array.
        const AABB& fresh = scene.GetBounds(c->GetSceneHandle());
        EXPECT_EQ(fresh.GetCenter(), Vector3f::zero);
        EXPECT_EQ(fresh.GetExtent(), Vector3f::zero);
        GetRendererUpdateManager()->UpdateAll(scene);
        // The update replaces the empty box with the test renderer's own, half a unit to each
        // side.
        EXPECT_EQ(scene.GetBounds(c->GetSceneHandle()).GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(scene.GetBounds(a->GetSceneHandle()).GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    }

    TEST_F(RendererSceneTest, InvalidHandlesAreRefusedWithAnError)
    {
        RendererScene& scene = GetRendererScene();
        MakeRenderer("a");
        // With one node only handle 0 is valid. The cases are the invalid constant, the first
        // index past the end (1) and one far outside.
        const SceneHandle cases[] = {-1, SceneHandle(scene.GetNodeCount()), 1000};
        for (SceneHandle handle : cases)
        {
            SCOPED_TRACE(handle);
            // Emptied for each case, so the count of 1 below belongs to this call alone.
            LoggedErrors().clear();
            EXPECT_EQ(scene.RemoveRenderer(handle), nullptr);
            ASSERT_EQ(LoggedErrors().size(), 1u);
            EXPECT_NE(LoggedErrors()[0].find("Invalid SceneHandle"), std::string::npos);
            EXPECT_EQ(scene.GetNodeCount(), 1u);
        }
        // The error names the scene's source.
        static std::vector<std::string> s_Files;
        // The vector is static so that the lambda can reach it without a capture, and it therefore
        // keeps its content if the test is repeated in one process.
        s_Files.clear();
        {
            ScopedLogCallback collect([](const LogEntry& entry, LogType, bool) { s_Files.push_back(entry.file); });
            scene.RemoveRenderer(-1);
        }
        EXPECT_EQ(std::vector<std::string>{"Runtime/Camera/RendererScene"}, s_Files);
    }

    TEST_F(RendererSceneTest, ARemovalQueuedTwiceIsAppliedOnce)
    {
        RendererScene& scene = GetRendererScene();
        TestRenderer* a = MakeRenderer("a");
        MakeRenderer("b");
        const SceneHandle handle = a->GetSceneHandle();
        scene.SetPreventAddRemoveRenderer(true);
        // Calls the scene directly, past the renderer's own disable path, to queue the same handle
        // twice. Both calls return the renderer because its node stays in place.
        EXPECT_EQ(scene.RemoveRenderer(handle), a);
        EXPECT_EQ(scene.RemoveRenderer(handle), a);
        EXPECT_EQ(scene.GetPendingRemovalCount(), 1u);
        // The bit marks the node at once, although the count below still includes it.
        EXPECT_NE(scene.GetNode(handle).flags & kSceneNodeRemovalPendingBit, 0u);
        EXPECT_EQ(scene.GetNodeCount(), 2u);
        // The direct removal leaves the renderer's stored handle as it was. Without this reset a
        // would keep handle 0, which belongs to b once the removal is applied.
        a->SetSceneHandleInternal(kInvalidSceneHandle);
        scene.SetPreventAddRemoveRenderer(false);
        scene.ApplyPendingAddRemoveNodes();
        EXPECT_EQ(scene.GetNodeCount(), 1u);
        EXPECT_EQ(scene.GetPendingRemovalCount(), 0u);
    }

    TEST_F(RendererSceneTest, ARendererReAddedWhilePreventedEndsWithOneNewNode)
    {
        RendererScene& scene = GetRendererScene();
        TestRenderer* a = MakeRenderer("a");
        TestRenderer* b = MakeRenderer("b");
        scene.SetPreventAddRemoveRenderer(true);
        // Disabling queues the removal of handle 0. Enabling then queues an add that is marked to
        // wait for it, as the old node still names the same renderer.
        a->SetEnabled(false);
        a->SetEnabled(true);
        EXPECT_FALSE(a->IsInScene());
        EXPECT_TRUE(scene.HasPendingAdd(a));
        scene.SetPreventAddRemoveRenderer(false);
        scene.ApplyPendingAddRemoveNodes();
        ASSERT_TRUE(a->IsInScene());
        EXPECT_EQ(scene.GetNodeCount(), 2u);
        // The old node went first (b moved into its slot), then a got a new one at the end.
        EXPECT_EQ(b->GetSceneHandle(), 0);
        EXPECT_EQ(a->GetSceneHandle(), 1);
        EXPECT_TRUE(SceneIsValid(true, false));
    }

    // A scriptable pipeline renders between the scene's begin and end hooks, as the built-in
    // walk does: a renderer re-added while culls held the scene is in before the pipeline
    // culls, and one its own culls re-added is in once it returns.
    TEST_F(RendererSceneTest, APipelineRendersBetweenTheScenesBeginAndEndHooks)
    {
        RendererScene& scene = GetRendererScene();
        // Static, because the pipeline callback below captures nothing and still has to reach
        // them.
        static TestRenderer* before = nullptr;
        static TestRenderer* during = nullptr;
        static bool beforeWasInWhenThePipelineRan = false;
        before = MakeRenderer("before");
        during = MakeRenderer("during");
        // Leaves a removal and an add waiting: the section is closed, but nothing here applies the
        // queues.
        auto readd = [&scene](TestRenderer* r)
        {
            scene.SetPreventAddRemoveRenderer(true);
            r->SetEnabled(false);
            r->SetEnabled(true);
            scene.SetPreventAddRemoveRenderer(false);
        };
        readd(before);
        // Confirms that the add is still waiting, so finding the renderer in the scene later must
        // be the work of the begin hook.
        ASSERT_TRUE(scene.HasPendingAdd(before));
        beforeWasInWhenThePipelineRan = false;
        // The camera list is empty: the case is about the hooks around the pipeline, which have to
        // run without any camera.
        RenderCamerasThroughPipeline({},
                                     [](const std::vector<Camera*>&)
                                     {
                                         RendererScene& s = GetRendererScene();
                                         beforeWasInWhenThePipelineRan = before->IsInScene();
                                         // Does the same as readd, but from inside the pipeline,
                                         // so only the end hook is left to apply it.
                                         s.SetPreventAddRemoveRenderer(true);
                                         during->SetEnabled(false);
                                         during->SetEnabled(true);
                                         s.SetPreventAddRemoveRenderer(false);
                                     });
        EXPECT_TRUE(beforeWasInWhenThePipelineRan);
        EXPECT_TRUE(during->IsInScene());
        EXPECT_FALSE(scene.HasPendingAdd(during));
        EXPECT_TRUE(SceneIsValid(true, false));
    }

    TEST_F(RendererSceneTest, VisibilityNotificationsFollowTheFrames)
    {
        RendererScene& scene = GetRendererScene();
        TestRenderer* seen = MakeRenderer("seen");
        TestRenderer* twice = MakeRenderer("twice");
        TestRenderer* never = MakeRenderer("never");

        // Frame 1: two cameras; "twice" is seen by both.
        scene.NotifyInvisible();
        CullVisible({seen, twice});
        CullVisible({twice});
        // Both bytes are now 5, visible and already notified. The second camera sets a bit that
        // was set before, so twice gets no second notice.
        EXPECT_EQ(seen->becameVisible, 1);
        EXPECT_EQ(twice->becameVisible, 1);
        EXPECT_TRUE(seen->IsVisibleInScene());
        // Frame 2: only "twice" is seen.
        scene.NotifyInvisible();
        CullVisible({twice});
        // The frame change turned both bytes from 5 to 2. The cull made the one of twice 3, which
        // sends nothing, and seen waits at 2 until the next frame change.
        EXPECT_EQ(seen->becameInvisible, 0);
        // Frame 3: nobody is seen; "seen" was last seen in frame 1.
        scene.NotifyInvisible();
        // The byte of seen was still 2, so the notice goes out now, one frame change after the
        // first frame without it, and the byte drops to 0.
        EXPECT_EQ(seen->becameInvisible, 1);
        EXPECT_FALSE(seen->IsVisibleInScene());
        // Its byte went from 3 to 2 at this frame change, so its own notice is due at the next
        // one.
        EXPECT_EQ(twice->becameInvisible, 0);
        EXPECT_EQ(twice->becameVisible, 1);
        scene.NotifyInvisible();
        EXPECT_EQ(twice->becameInvisible, 1);
        // A renderer that no camera saw keeps the byte 0 and gets neither notice.
        EXPECT_EQ(never->becameVisible, 0);
        EXPECT_EQ(never->becameInvisible, 0);
    }

    TEST_F(RendererSceneTest, DisablingAVisibleRendererNotifiesAfterItsNodeIsGone)
    {
        RendererScene& scene = GetRendererScene();
        TestRenderer* a = MakeRenderer("a");
        scene.NotifyInvisible();
        CullVisible({a});
        ASSERT_EQ(a->becameVisible, 1);
        // No section is open, so the node goes at once. The scene sends nothing on removal and its
        // next frame change would no longer find the node, so this notice has to come from the
        // renderer's own disable path.
        a->SetEnabled(false);
        EXPECT_EQ(a->becameInvisible, 1);
        EXPECT_FALSE(a->invisibleWhileInScene);
        EXPECT_EQ(scene.GetNodeCount(), 0u);
    }

    // A node whose removal is queued may name a renderer already destroyed (its owner only
    // forgot the handle): neither culling nor the end of a frame notifies it any more.
    TEST_F(RendererSceneTest, ANodeWhoseRemovalIsQueuedGetsNoMoreNotices)
    {
        RendererScene& scene = GetRendererScene();
        TestRenderer* seen = MakeRenderer("seen");
        TestRenderer* unseen = MakeRenderer("unseen");
        scene.NotifyInvisible();
        CullVisible({seen});
        ASSERT_EQ(seen->becameVisible, 1);
        // Read now, while both nodes are in place, for the direct removals below.
        const SceneHandle seenHandle = seen->GetSceneHandle();
        const SceneHandle unseenHandle = unseen->GetSceneHandle();
        // Stays open through both frame changes. The apply inside NotifyInvisible then returns
        // without effect, and the flagged nodes remain for the loops to meet.
        scene.SetPreventAddRemoveRenderer(true);
        scene.RemoveRenderer(seenHandle);
        scene.RemoveRenderer(unseenHandle);
        // Marks the visibility byte of unseen, which would bring a became-visible notice if the
        // node were not waiting for removal.
        CullVisible({unseen});
        scene.NotifyInvisible();
        // Two frame changes are needed: the first ages the byte of seen from 5 to 2, and the
        // second would send became-invisible for a live node.
        scene.NotifyInvisible();
        EXPECT_EQ(unseen->becameVisible, 0);
        EXPECT_EQ(seen->becameInvisible, 0);
        // The removals went past the renderers, so their handles are cleared by hand before the
        // nodes disappear.
        seen->SetSceneHandleInternal(kInvalidSceneHandle);
        unseen->SetSceneHandleInternal(kInvalidSceneHandle);
        scene.SetPreventAddRemoveRenderer(false);
        scene.ApplyPendingAddRemoveNodes();
        EXPECT_EQ(scene.GetNodeCount(), 0u);
    }

    TEST_F(RendererSceneTest, TwoRenderersOnOneObjectShareTheHierarchyInterest)
    {
        TestRenderer* first = MakeRenderer("a");
        TestRenderer* second = AddRendererTo(first->GetGameObject());
        // The count is kept per game object, so both renderers add to the same entry and disabling
        // one must leave the other's share: 2, then 1, then 0.
        const int32_t object = first->GetGameObjectInstanceID();
        EXPECT_EQ(Renderer::GetSceneRendererCount(object), 2);
        first->SetEnabled(false);
        EXPECT_EQ(Renderer::GetSceneRendererCount(object), 1);
        second->SetEnabled(false);
        EXPECT_EQ(Renderer::GetSceneRendererCount(object), 0);
    }

    std::vector<std::string>& RefusalFiles()
    {
        // Kept in a function's static because the log callback is a plain function and has no
        // object to store into.
        static std::vector<std::string> files;
        return files;
    }
    void RecordRefusalFile(const LogEntry& entry, LogType, bool)
    {
        // Keeps the refusal alone, so other messages logged meanwhile do not disturb the count.
        if (std::string(entry.message).find("after Culling") != std::string::npos)
            RefusalFiles().push_back(entry.file);
    }

    TEST_F(RendererSceneTest, TheOneFrameRendererPoolsLiveFromStartUpToShutdown)
    {
        struct Case
        {
            IntermediateRendererKind kind;
            const char* name;
            size_t blockSize;
        } cases[] = {
            {kIntermediateRendererMesh, "MeshIntermediateRenderer", 65536},
            {kIntermediateRendererProcedural, "ProceduralIntermediateRenderer", 16384},
            {kIntermediateRendererProceduralIndirect, "ProceduralIndirectIntermediateRenderer", 4096},
        };
        // The renderer module's start-up made them; a second start-up keeps the first set.
        MemoryPool* before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = GetIntermediateRendererPool(cases[i].kind);
        // Creating over existing pools must return the same pointers below; replacing them would
        // strand renderers allocated from the first set.
        CreateIntermediateRendererPools();
        for (int i = 0; i < 3; ++i)
        {
            const Case& c = cases[i];
            ASSERT_NE(before[i], nullptr) << c.name;
            EXPECT_EQ(GetIntermediateRendererPool(c.kind), before[i]) << c.name;
            EXPECT_STREQ(before[i]->GetName(), c.name);
            EXPECT_EQ(before[i]->GetBlockSize(), c.blockSize) << c.name;
            EXPECT_EQ(before[i]->GetAllocatedCount(), 0u) << c.name;
            EXPECT_EQ(before[i]->GetMemoryLabel(), kMemPoolAlloc) << c.name;
        }
        DestroyIntermediateRendererPools();
        for (const Case& c : cases)
            EXPECT_EQ(GetIntermediateRendererPool(c.kind), nullptr) << c.name;
        // The kind count is one past the last kind, and asking for it must give null instead of
        // reading beyond the pools.
        EXPECT_EQ(GetIntermediateRendererPool(kIntermediateRendererKindCount), nullptr);
        // Puts the pools back, since the test has taken down global state that later tests expect
        // from start-up.
        CreateIntermediateRendererPools();
        EXPECT_NE(GetIntermediateRendererPool(kIntermediateRendererMesh), nullptr);
    }

    TEST_F(RendererSceneTest, IntermediateRenderersAreRefusedWhileTheSceneIsLocked)
    {
        RendererScene& scene = GetRendererScene();
        IntermediateRenderer* kept = KOLVI_NEW(IntermediateRenderer, kMemRenderer)();
        kept->Initialize(Matrix4x4f(), AABB(Vector3f::zero, Vector3f(1, 1, 1)), 0, 3, 1, true);
        // From a successful Add on, the list owns the renderer, so this test does not delete it.
        EXPECT_TRUE(scene.GetIntermediateRenderers().Add(kept));
        // The same call that stops node changes also locks the global one-frame list, which is
        // what refuses the next Add.
        scene.SetPreventAddRemoveRenderer(true);
        IntermediateRenderer* refused = KOLVI_NEW(IntermediateRenderer, kMemRenderer)();
        LoggedErrors().clear();
        RefusalFiles().clear();
        // Registered just around the refused call and removed again below, so the static list does
        // not go on collecting.
        RegisterLogCallback(&RecordRefusalFile);
        EXPECT_FALSE(scene.GetIntermediateRenderers().Add(refused));
        ASSERT_EQ(LoggedErrors().size(), 1u);
        EXPECT_NE(LoggedErrors()[0].find("Unable to add Renderer to the Scene after Culling."), std::string::npos);
        ASSERT_EQ(RefusalFiles().size(), 1u);
        EXPECT_EQ(RefusalFiles()[0], "Runtime/Camera/IntermediateRenderer");
        UnregisterLogCallback(&RecordRefusalFile);
        scene.SetPreventAddRemoveRenderer(false);
        // A refused renderer stays with the caller, who has to delete it with the label it was
        // allocated with.
        KOLVI_DELETE(refused, kMemRenderer);
        EXPECT_EQ(scene.GetIntermediateRenderers().GetCount(), 1u);
        // The node carries what Initialize was given for the kept renderer: layer 3 and shadow
        // casting mode 1.
        EXPECT_EQ(scene.GetIntermediateRenderers().GetNodes()[0].layer, 3u);
        EXPECT_EQ(scene.GetIntermediateRenderers().GetNodes()[0].GetShadowCastingMode(), 1u);
        scene.ClearIntermediateRenderers();
        EXPECT_EQ(scene.GetIntermediateRenderers().GetCount(), 0u);
    }

    TEST(IntermediateRendererTest, InitializeClampsTheLayerAndRefusesNonFiniteBounds)
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        Matrix4x4f world;
        world.SetTranslate(Vector3f(1, 2, 3));
        // The matrix moves by (1, 2, 3) without scaling, so a centre of (1, 0, 0) becomes (2, 2,
        // 3) and the extents stay. Layer 31 is the highest one kept, and 40 falls back to 0. An
        // infinite extent or a NaN centre replaces the whole box with the empty one, while the
        // layer is still taken over.
        struct Case
        {
            const char* name;
            int layer;
            AABB bounds;
            int expectLayer;
            AABB expectWorld;
        } cases[] = {
            {"layer 40 becomes 0", 40, AABB(Vector3f::zero, Vector3f(1, 1, 1)), 0,
             AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1))},
            {"layer 31 stays", 31, AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 1)), 31,
             AABB(Vector3f(2, 2, 3), Vector3f(1, 2, 1))},
            {"infinite extent", 2, AABB(Vector3f::zero, Vector3f(inf, 1, 1)), 2, AABB(Vector3f::zero, Vector3f::zero)},
            {"NaN centre", 2, AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1)), 2, AABB(Vector3f::zero, Vector3f::zero)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            IntermediateRenderer renderer;
            renderer.Initialize(world, c.bounds, 7, c.layer, 2, false);
            EXPECT_EQ(renderer.GetLayer(), c.expectLayer);
            EXPECT_EQ(renderer.GetTransformInfoRaw().worldAABB, c.expectWorld);
            // Slot 5 was not set up on its own, yet it gives the one material ID passed to
            // Initialize.
            EXPECT_EQ(renderer.GetMaterialID(5), 7);
            EXPECT_EQ(renderer.GetCastShadows(), 2u);
            EXPECT_FALSE(renderer.GetReceiveShadows());
            EXPECT_NE(renderer.GetRendererData().flags & kRendererVisibleBit, 0u);
            EXPECT_EQ(renderer.GetRendererType(), kRendererIntermediate);
        }
    }

    // The draw flips faces by the mirror bit of the node's transform type: a matrix with an
    // odd number of negative scales sets it, two negative scales do not.
    TEST(IntermediateRendererTest, AMirroringMatrixSetsTheMirrorBit)
    {
        // Scale (-1, 1, 1) has the same magnitude on each axis, so the mirror bit stands alone. In
        // (-2, -2, 2) the two signs cancel and a uniform scale remains. (1, 2, -3) is uneven and
        // has one negative axis, so both values are combined.
        struct Case
        {
            Vector3f scale;
            int expectType;
        } const cases[] = {
            {Vector3f(1, 1, 1), kNoScaleTransform},
            {Vector3f(-1, 1, 1), kOddNegativeScaleTransform},
            {Vector3f(-2, -2, 2), kUniformScaleTransform},
            {Vector3f(1, 2, -3), kNonUniformScaleTransform | kOddNegativeScaleTransform},
        };
        for (const Case& c : cases)
        {
            Matrix4x4f world;
            world.SetScale(c.scale);
            IntermediateRenderer renderer;
            renderer.Initialize(world, AABB(Vector3f::zero, Vector3f(1, 1, 1)), 7, 0, 0, false);
            EXPECT_EQ(renderer.GetTransformInfoRaw().transformType, c.expectType)
                << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        }
    }

} // namespace
