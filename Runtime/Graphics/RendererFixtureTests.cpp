/*
 * Supports renderer tests with a concrete renderer class, helpers that create and track instances,
 * and a consistency check of the renderer scene. Setup registers the class once and its update
 * callbacks for each test; created renderers are remembered by instance ID so that teardown can
 * destroy whatever is left. Culling and node preparation are driven directly with small hand-built
 * index lists instead of a camera. The scene check compares nodes with renderers in both
 * directions and can be used while changes are still queued.
 */
#include "Runtime/Graphics/RendererTestFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <map>

DEFINE_OBJECT_FACTORY(TestRenderer)
IMPLEMENT_REGISTER_CLASS_FULL(TestRenderer, "TestRenderer", "", "Core", 95401, KOLVI_OBJECT_FACTORY_NAME(TestRenderer),
                              nullptr, nullptr, nullptr, nullptr, 0)

namespace
{
    // Adapts the update manager's untyped callback to the shared per-kind update, passing on the
    // kind under which the fixture registers its renderers.
    void UpdateTestRenderers(void* jobData, unsigned, const TransformAccess* accesses, const uint64_t*, unsigned count)
    {
        RendererUpdateUtility::UpdateChangedRenderersOfType(*static_cast<RendererUpdateJobData*>(jobData),
                                                            kRendererUnknown, accesses, count);
    }
} // namespace

void RendererTest::SetUp()
{
    TransformTest::Fixture::SetUp();
    RegisterRendererModule();
    // Class registration lasts for the whole process, so it is done for the first test only, and
    // the types are initialized after the class has been added.
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        RegisterClass_TestRenderer();
        TypeManager::InitializeAllTypes();
    }
    // Unlike the class, this is repeated for each test because TearDown unregisters the kind.
    GetRendererUpdateManager()->RegisterRendererType(
        kRendererUnknown, 0, &UpdateTestRenderers, &RendererUpdateUtility::PrepareAll,
        &RendererUpdateUtility::PrepareOne, &RendererUpdateUtility::Finish);
}

void RendererTest::TearDown()
{
    RendererScene& scene = GetRendererScene();
    // Repeats until the scene no longer reports the block, so a test that ended while holding it
    // cannot carry it into the cleanup below.
    while (scene.IsPreventingAddRemove())
        scene.SetPreventAddRemoveRenderer(false);
    TransformTest::Fixture::TearDown();
    // Going by ID instead of pointer makes it harmless if the test or the base teardown has
    // already destroyed an object: the lookup gives null and the ID is skipped.
    for (int32_t id : m_Renderers)
    {
        if (Object* object = FindObjectByInstanceID(id))
            GameObjectUtility::DestroyObjectHighLevel(object);
    }
    m_Renderers.clear();
    // Comes after the destruction, so that removals queued by it are applied before the kind loses
    // its callbacks.
    scene.ApplyPendingAddRemoveNodes();
    scene.ClearIntermediateRenderers();
    GetRendererUpdateManager()->UnregisterRendererType(kRendererUnknown);
}

TestRenderer* RendererTest::MakeRenderer(const char* name, Transform* parent)
{
    Transform* transform = Make(name, parent);
    return AddRendererTo(transform->GetGameObject());
}

TestRenderer* RendererTest::AddRendererTo(GameObject& gameObject)
{
    TestRenderer* renderer =
        static_cast<TestRenderer*>(GameObjectUtility::AddComponent(gameObject, TypeOf<TestRenderer>()));
    // A failed AddComponent is returned to the caller as null and leaves nothing to track.
    if (renderer != nullptr)
        m_Renderers.push_back(renderer->GetInstanceID());
    return renderer;
}

std::vector<TestRenderer*> RendererTest::LiveRenderers()
{
    std::vector<TestRenderer*> out;
    for (int32_t id : m_Renderers)
    {
        // IDs of destroyed renderers stay in m_Renderers and are filtered out here.
        if (TestRenderer* renderer = dynamic_kolvi_object_cast<TestRenderer>(FindObjectByInstanceID(id)))
            out.push_back(renderer);
    }
    return out;
}

void RendererTest::CullVisible(const std::vector<TestRenderer*>& visible)
{
    RendererScene& scene = GetRendererScene();
    std::vector<int32_t> indices;
    // List 1 counts from the end of the static part: with 3 static objects, handle 5 becomes index
    // 2. Handles are not checked, so each renderer passed in must be in the scene. List 0 stays at
    // its defaults.
    for (TestRenderer* renderer : visible)
        indices.push_back(renderer->GetSceneHandle() - int32_t(scene.GetStaticObjectCount()));
    IndexList lists[2];
    lists[1].indices = indices.data();
    lists[1].size = int32_t(indices.size());
    lists[1].reserved = lists[1].size;
    scene.NotifyVisible(lists, 2);
}

::testing::AssertionResult RendererTest::PrepareOne(Renderer& renderer, RenderNodeQueue& queue)
{
    // Builds a one-node source on the stack, outside the real scene. Visible list 1 and source 1
    // belong together: index 0 in the list selects sceneNode, and slot 0 of both arrays keeps its
    // defaults.
    SceneNode sceneNode;
    sceneNode.renderer = &renderer;
    int32_t index = 0;
    IndexList visible[2];
    visible[1].indices = &index;
    visible[1].size = 1;
    RendererCullingSource sources[2];
    sources[1].nodes = &sceneNode;
    sources[1].count = 1;
    RenderNodeQueueInput input;
    input.visibleLists = visible;
    input.sources = sources;
    input.listCount = 2;
    // Exactly one node must be in the queue afterwards, so a renderer that adds none or several
    // fails as well as a preparation that reports failure.
    if (!PrepareRenderNodes(input, 0, queue) || queue.GetNodeCount() != 1)
        return ::testing::AssertionFailure() << queue.GetNodeCount() << " nodes prepared";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RendererTest::SceneIsValid(bool settled, bool boundsSettled)
{
    // With settled, no add or removal may still be waiting; without it, only rules that hold in
    // the middle of a change are tested. boundsSettled is separate because scene bounds match only
    // once the transform update has run.
    RendererScene& scene = GetRendererScene();
    const size_t count = scene.GetNodeCount();
    if (scene.GetStaticObjectCount() != 0)
        return ::testing::AssertionFailure() << "a static part exists without occlusion data";
    std::map<const BaseRenderer*, int> nodesOf;
    for (size_t i = 0; i < count; ++i)
    {
        const SceneNode& node = scene.GetNode(SceneHandle(i));
        if (node.renderer == nullptr)
            return ::testing::AssertionFailure() << "node " << i << " has no renderer";
        const bool pending = (node.flags & kSceneNodeRemovalPendingBit) != 0;
        if (settled && pending)
            return ::testing::AssertionFailure() << "node " << i << " still waits for removal";
        // A node awaiting removal is skipped before its renderer is dereferenced or counted, so a
        // renderer that already has a new node does not look like a duplicate.
        if (pending)
            continue;
        // BaseRenderer is the second base of Renderer, so this cast adjusts the address; it
        // assumes each live node belongs to a Renderer.
        Renderer* renderer = static_cast<Renderer*>(node.renderer);
        if (++nodesOf[node.renderer] > 1)
            return ::testing::AssertionFailure() << renderer->GetName() << " has two live nodes";
        if (renderer->GetSceneHandle() != SceneHandle(i))
            return ::testing::AssertionFailure()
                   << renderer->GetName() << " stores handle " << renderer->GetSceneHandle() << " for node " << i;
        if (node.layer != uint32_t(renderer->GetLayer()))
            return ::testing::AssertionFailure() << renderer->GetName() << " node layer " << node.layer;
        if (node.GetShadowCastingMode() != renderer->GetCastShadows())
            return ::testing::AssertionFailure() << renderer->GetName() << " node shadow mode is stale";
        if (boundsSettled && !(scene.GetBounds(SceneHandle(i)) == renderer->GetTransformInfoRaw().worldAABB))
            return ::testing::AssertionFailure() << renderer->GetName() << " scene bounds differ from its own";
    }
    if (settled && (scene.GetPendingRemovalCount() != 0))
        return ::testing::AssertionFailure() << "removals still queued";
    std::map<int32_t, int> perObject;
    // The second pass starts from the fixture's renderers and so finds those that have no node,
    // which the loop over the nodes cannot notice.
    for (TestRenderer* renderer : LiveRenderers())
    {
        // The null test must precede IsActive, so a renderer without a game object simply counts
        // as one that should be outside the scene.
        const bool shouldBeIn = renderer->GetEnabled() && renderer->IsRenderable() &&
                                renderer->GetGameObjectPtr() != nullptr && renderer->IsActive();
        if (renderer->IsInScene())
        {
            ++perObject[renderer->GetGameObjectInstanceID()];
            // The range test comes first to protect GetNode; the conversion to size_t turns a
            // negative handle into a huge value, which fails it too.
            if (size_t(renderer->GetSceneHandle()) >= count ||
                scene.GetNode(renderer->GetSceneHandle()).renderer != static_cast<BaseRenderer*>(renderer))
                return ::testing::AssertionFailure() << renderer->GetName() << " holds a handle of another node";
        }
        if (settled && shouldBeIn != renderer->IsInScene())
            return ::testing::AssertionFailure() << renderer->GetName() << (shouldBeIn ? " is missing" : " is extra");
        if (settled && scene.HasPendingAdd(renderer))
            return ::testing::AssertionFailure() << renderer->GetName() << " still waits to be added";
        if (!renderer->IsInScene() && (renderer->GetRendererData().flags & kRendererVisibleBit) != 0)
            return ::testing::AssertionFailure() << renderer->GetName() << " is visible outside the scene";
    }
    for (const auto& entry : perObject)
    {
        // Only game objects with at least one tracked renderer in the scene are compared. The
        // expected number covers the fixture's renderers alone, so another renderer in the scene
        // on the same game object would make this fail.
        if (Renderer::GetSceneRendererCount(entry.first) != entry.second)
            return ::testing::AssertionFailure()
                   << "game object " << entry.first << " counts " << Renderer::GetSceneRendererCount(entry.first)
                   << " renderers, " << entry.second << " are in the scene";
    }
    return ::testing::AssertionSuccess();
}
