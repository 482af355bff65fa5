// The managed UI classes as scripts use them, through the real internal-call registrations:
// the canvas renderer's vertex-stream helpers on managed lists, SetMesh reaching the native
// renderer, material and texture slots, the canvas group's raycast filter, and the
// screen-point geometry of RectTransformUtility on real rect transforms.
#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasGroup.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/ScriptableObject.h"
#include "KolviEngine/Shader.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBindings.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Transform/RectTransform.h"
#include "xk/exception.h"
#include "xk/register.h"

#include <cstring>
#include <vector>

namespace managed_ui_tests
{
    // A render pipeline asset that gives its own UI materials (none until one is set).
    class UIMaterialPipelineAsset : public KolviEngine::ScriptableObject
    {
        XK_CLASS(UIMaterialPipelineAsset, KolviEngine::ScriptableObject)
      public:
        xk::Ref<KolviEngine::Material> uiMaterial;
        // Both getters hand out the same reference, so one field drives both lookups. While
        // `uiMaterial` is null, the pipeline has nothing to offer for either.
        xk::Ref<KolviEngine::Material> get_defaultUIMaterial() { return uiMaterial; }
        xk::Ref<KolviEngine::Material> get_defaultUIETC1SupportedMaterial() { return uiMaterial; }
    };
} // namespace managed_ui_tests

// clang-format off
XK_BEGIN_CLASS(managed_ui_tests::UIMaterialPipelineAsset, "ManagedUITests.dll", "", "UIMaterialPipelineAsset", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(uiMaterial, xk::FA_Public)
    XK_METHOD(get_defaultUIMaterial, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultUIETC1SupportedMaterial, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace managed_ui_tests
{
    using KolviEngine::Color32;
    using KolviEngine::RectTransformUtility;
    using KolviEngine::UIVertex;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using KolviEngine::Vector4;
    using xk::List;
    using xk::Ref;

    // Starts the managed runtime with the UI, mesh, shader and texture types known to it, and
    // tears down what a test leaves in the three lists. A test puts each object it creates into
    // the matching list or destroys it itself, never both, because TearDown would then destroy it
    // twice.
    class ManagedUITest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            // Before the scripting manager is made: it maps native types to managed classes
            // by their type index when it starts.
            UIModule::RegisterClasses();
            RegisterMeshClass();
            RegisterShaderClasses();
            RegisterTextureClasses();
            ScriptingTest::SetUp();
            UI::RegisterCanvasBindings();
            RegisterAllInternalCalls();
            RegisterMeshInternalCalls();
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterDebugBindings();
        }
        void TearDown() override
        {
            // Game objects go first, and their components with them, so the renderers are gone
            // before the meshes, materials and textures they were given.
            for (GameObject* object : m_Objects)
                GameObjectUtility::DestroyObjectHighLevel(object);
            m_Objects.clear();
            // These meshes were created from the managed side, so the native object has to be
            // looked up through its wrapper. The lookup gives null when the native half is already
            // gone, and such an entry is skipped.
            for (Ref<KolviEngine::Mesh>& mesh : m_Meshes)
                if (Object* native = Scripting::GetEngineObjectFromWrapper(mesh.raw()))
                    Object::DestroyAndFree(native);
            m_Meshes.clear();
            for (Object* object : m_Natives)
                Object::DestroyAndFree(object);
            m_Natives.clear();
            // The base tear-down comes last because the loops above still need the wrappers and
            // the native objects behind them.
            ScriptingTest::TearDown();
        }

        template <class T> static Ref<T> Wrap(Object* object)
        {
            // Nothing here checks that T is the managed class belonging to `object`, so the caller
            // has to name the matching one.
            return Ref<T>::FromRaw(Scripting::GetManagedWrapperForObject(object));
        }
        GameObject* Make(const char* name, const char* component, const char* second = nullptr)
        {
            // The component names end at the first null: a missing `second` ends the list after
            // one name, otherwise the closing nullptr does.
            GameObject* object = GameObjectUtility::CreateGameObject(name, component, second, nullptr);
            // From here on TearDown destroys the object. A test that destroys it earlier must take
            // it out of the list.
            m_Objects.push_back(object);
            return object;
        }
        // A rect transform at `position` with `rotation`, 100 x 50 around its pivot.
        Ref<KolviEngine::RectTransform> MakeRect(const Vector3f& position, const Quaternionf& rotation)
        {
            UI::RectTransform* rect = Make("Rect", "RectTransform")->QueryComponent<UI::RectTransform>();
            rect->SetPosition(position);
            rect->SetRotation(rotation);
            // With the anchors together the size delta is the size itself. Around a centred pivot
            // the rectangle reaches 50 units to either side and 25 up and down, which the
            // screen-point cases below count on.
            rect->SetSizeDelta(Vector2f(100, 50));
            return Wrap<KolviEngine::RectTransform>(rect);
        }

        // Entries must be alive and must not be children of one another when TearDown runs:
        // destroying a parent takes its children along and would leave their pointers here
        // dangling. Tests that nest objects detach them before they end.
        std::vector<GameObject*> m_Objects;
        // Holding the managed references keeps the wrappers reachable until TearDown has found the
        // native meshes through them.
        std::vector<Ref<KolviEngine::Mesh>> m_Meshes;
        std::vector<Object*> m_Natives;
    };

    // The ten lists of the stream helpers, in their argument order.
    struct Streams
    {
        // The lists start out empty but not null. A test that wants a null list has to assign an
        // empty Ref, as the refusal test does with the normals.
        Ref<List<UIVertex>> verts = xk::New<List<UIVertex>>();
        Ref<List<Vector3>> positions = xk::New<List<Vector3>>();
        Ref<List<Color32>> colors = xk::New<List<Color32>>();
        Ref<List<Vector2>> uv0 = xk::New<List<Vector2>>();
        Ref<List<Vector2>> uv1 = xk::New<List<Vector2>>();
        Ref<List<Vector2>> uv2 = xk::New<List<Vector2>>();
        Ref<List<Vector2>> uv3 = xk::New<List<Vector2>>();
        Ref<List<Vector3>> normals = xk::New<List<Vector3>>();
        Ref<List<Vector4>> tangents = xk::New<List<Vector4>>();
        Ref<List<int32_t>> indices = xk::New<List<int32_t>>();

        // `corners` distinct corners in every channel.
        void FillChannels(int corners)
        {
            // The channels get different patterns, so a mixed-up channel or corner shows in the
            // values: corner 3 has position (3, 13, 0), red 3, uv0 (3, 0), uv1 (0, 3), uv2 (3, 3)
            // and uv3 (-3, 0). Normals and tangents are the same for all corners and cannot tell
            // corners apart. Entries are appended, and `verts` and `indices` stay untouched.
            for (int i = 0; i < corners; ++i)
            {
                const float f = float(i);
                positions->Add(Vector3(f, 10 + f, 0));
                colors->Add(Color32(uint8_t(i), 0, 0, 255));
                uv0->Add(Vector2(f, 0));
                uv1->Add(Vector2(0, f));
                uv2->Add(Vector2(f, f));
                uv3->Add(Vector2(-f, 0));
                normals->Add(Vector3(0, 0, -1));
                tangents->Add(Vector4(1, 0, 0, -1));
            }
        }
        void Create()
        {
            // Reads the channels and the indices and writes `verts`, one vertex per index.
            KolviEngine::CanvasRenderer::CreateUIVertexStream(verts, positions, colors, uv0, uv1, uv2, uv3, normals,
                                                              tangents, indices);
        }
        void Split()
        {
            // Takes the same arguments in the same order but runs the other way: `verts` is read,
            // and the channels and the indices are written.
            KolviEngine::CanvasRenderer::SplitUIVertexStreams(verts, positions, colors, uv0, uv1, uv2, uv3, normals,
                                                              tangents, indices);
        }
    };

    TEST_F(ManagedUITest, VertexStreamsRoundTripThroughTheManagedLists)
    {
        Streams s;
        s.FillChannels(4);
        // Two triangles of a quad share corners 0 and 2, so four corners unfold into six vertices.
        for (int32_t i : {0, 1, 2, 2, 3, 0})
            s.indices->Add(i);
        s.Create();
        ASSERT_EQ(6, s.verts->get_Count());
        // Places 2 and 3 of the index list both name corner 2, so these two vertices must agree in
        // every byte, which covers all channels in one comparison.
        const UIVertex third = s.verts->get_Item(2);
        const UIVertex fourth = s.verts->get_Item(3);
        EXPECT_EQ(0, std::memcmp(&third, &fourth, sizeof(UIVertex))) << "one index, one vertex";
        // Place 4 of the index list holds 3, so this vertex carries corner 3: x is 3, y is 10 + 3,
        // red is 3 and uv3.x is -3.
        EXPECT_EQ(3.0f, s.verts->get_Item(4).position.x);
        EXPECT_EQ(13.0f, s.verts->get_Item(4).position.y);
        EXPECT_EQ(3, s.verts->get_Item(4).color.r);
        EXPECT_EQ(-3.0f, s.verts->get_Item(4).uv3.x);

        // Splitting the six corners writes six entries per channel and the indices 0 .. 5.
        const int32_t versionBefore = s.positions->_version;
        // The channels still hold the four corners from before. Six entries afterwards show that
        // the split replaces the contents, as appending would give ten.
        s.Split();
        for (int32_t count : {s.positions->get_Count(), s.colors->get_Count(), s.uv0->get_Count(), s.uv3->get_Count(),
                              s.normals->get_Count(), s.tangents->get_Count()})
            EXPECT_EQ(6, count);
        // Managed enumerators compare this version to notice that a list changed under them. The
        // native side writes the list's storage, so it has to move the version on as well, or a
        // running enumeration would carry on over replaced contents.
        EXPECT_NE(versionBefore, s.positions->_version);
        // The entries now follow the vertices and no longer the corners: entry 4 came from corner
        // 3, and entry 2 from corner 2.
        EXPECT_EQ(3.0f, s.positions->get_Item(4).x);
        EXPECT_EQ(2.0f, s.uv2->get_Item(2).y);
        // The old list 0, 1, 2, 2, 3, 0 is gone. After a split no vertex is shared, so the indices
        // simply count up.
        ASSERT_EQ(6, s.indices->get_Count());
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(i, s.indices->get_Item(i));

        // The channel split alone leaves the index list as it was.
        s.indices->Clear();
        // With the index list emptied first, a single index written here would show. The channels
        // held six entries already and must hold six again, not twelve.
        KolviEngine::CanvasRenderer::SplitUIVertexChannels(s.verts, s.positions, s.colors, s.uv0, s.uv1, s.uv2, s.uv3,
                                                           s.normals, s.tangents);
        EXPECT_EQ(0, s.indices->get_Count());
        EXPECT_EQ(6, s.positions->get_Count());
    }

    TEST_F(ManagedUITest, VertexStreamsRefuseShortChannelsAndNullLists)
    {
        Streams s;
        s.FillChannels(3);
        // Index 2 now asks for a third uv1 entry where only two are left, while the other channels
        // still have all three.
        s.uv1->RemoveAt(2);
        for (int32_t i : {0, 1, 2})
            s.indices->Add(i);
        // A vertex already in the list serves as a marker: its normal and alpha are read back to
        // show that the refused call neither cleared nor overwrote the output.
        s.verts->Add(UIVertex::simpleVert);
        EXPECT_THROW(s.Create(), xk::Thrown<System::ArgumentException>);
        ASSERT_EQ(1, s.verts->get_Count()) << "a refused call writes nothing";
        EXPECT_EQ(-1.0f, s.verts->get_Item(0).normal.z);
        EXPECT_EQ(255, s.verts->get_Item(0).color.a);

        // One null list among the ten is enough for the refusal. `verts` still holds its marker
        // vertex, so the split would have had something to write.
        s.normals = Ref<List<Vector3>>();
        EXPECT_THROW(s.Split(), xk::Thrown<System::NullReferenceException>);
    }

    TEST_F(ManagedUITest, SetMeshReachesTheRendererAndAGoneRendererThrows)
    {
        GameObject* object = Make("Image", "RectTransform", "CanvasRenderer");
        // The wrapper outlives its native renderer in this test, and the last step depends on
        // that.
        Ref<KolviEngine::CanvasRenderer> renderer =
            Wrap<KolviEngine::CanvasRenderer>(object->QueryComponent<UI::CanvasRenderer>());
        Ref<KolviEngine::Mesh> mesh = xk::New<KolviEngine::Mesh>();
        m_Meshes.push_back(mesh);
        // Element 0 keeps the zero a new managed array starts with, so the triangle's corners are
        // (0, 0), (0, 1) and (1, 1).
        Ref<xk::Array<Vector3>> vertices = xk::Array<Vector3>::New(3);
        (*vertices)[1] = Vector3(0, 1, 0);
        (*vertices)[2] = Vector3(1, 1, 0);
        mesh->set_vertices(vertices);

        // A readable mesh and a null mesh both pass without the message, so the count of 0 below
        // covers both calls.
        renderer->SetMesh(mesh);
        renderer->SetMesh(Ref<KolviEngine::Mesh>());
        EXPECT_EQ(0, CountLogsContaining("is not readable"));
        // The engine refuses a mesh it cannot read on the CPU, so the call carried this one.
        static_cast<Mesh*>(Scripting::GetEngineObjectFromWrapper(mesh.raw()))->SetIsReadable(false);
        // The same wrapper is passed as before and only the native flag has changed, so the one
        // new message must come from this mesh reaching the engine.
        renderer->SetMesh(mesh);
        EXPECT_EQ(1, CountLogsContaining("is not readable"));

        // This takes the native renderer away while the managed wrapper is still held.
        GameObjectUtility::DestroyObjectHighLevel(object);
        // Without this, TearDown would destroy the same object a second time.
        m_Objects.clear();
        // The mesh is still alive here, so the exception can only be about the renderer.
        EXPECT_THROW(renderer->SetMesh(mesh), xk::Thrown<System::NullReferenceException>);
    }

    // Made an overlay, a canvas sorts on the default layer until it is given another one.
    TEST_F(ManagedUITest, AnOverlayStaysOnTheDefaultSortingLayer)
    {
        // The test needs a sorting layer of its own, so it puts a fresh tag manager in the context
        // and the previous one back at the end.
        TagManager* tags = Object::Produce<TagManager>();
        tags->Reset();
        tags->AddSortingLayer("Front", 12);
        Object* previous = GetManagerFromContext(kTagManager);
        SetManagerInContext(kTagManager, tags);
        GameObject* object = Make("Canvas", "RectTransform", "Canvas");
        Ref<KolviEngine::Canvas> canvas = Wrap<KolviEngine::Canvas>(object->QueryComponent<UI::Canvas>());
        // World space comes first because an overlay ignores the layer setter. Reading 12 back
        // also proves that the added layer is known, without which the later zeros would mean
        // nothing.
        canvas->set_renderMode(KolviEngine::RenderMode::WorldSpace);
        canvas->set_sortingLayerID(12);
        ASSERT_EQ(canvas->get_sortingLayerID(), 12);
        canvas->set_renderMode(KolviEngine::RenderMode::ScreenSpaceOverlay);
        EXPECT_EQ(canvas->get_sortingLayerID(), 0) << "the default layer";
        canvas->set_sortingLayerID(12);
        EXPECT_EQ(canvas->get_sortingLayerID(), 0) << "ignored while overlay";
        // Out of overlay the setter works again, so the refusal hangs on the current mode and not
        // on the canvas having been an overlay once.
        canvas->set_renderMode(KolviEngine::RenderMode::WorldSpace);
        canvas->set_sortingLayerID(12);
        EXPECT_EQ(canvas->get_sortingLayerID(), 12);
        // The context gets its old manager back before the temporary one is freed, so it never
        // points at a dead object.
        SetManagerInContext(kTagManager, previous);
        Object::DestroyAndFree(tags);
    }

    // A sorting order keeps its low 16 bits as a signed number, and only a root canvas or one
    // that overrides sorting takes it: a nested canvas reads its root's.
    TEST_F(ManagedUITest, SortingOrdersKeepSixteenBitsAndOnlySortingRootsTakeThem)
    {
        GameObject* rootObject = Make("Root", "RectTransform", "Canvas");
        Ref<KolviEngine::Canvas> root = Wrap<KolviEngine::Canvas>(rootObject->QueryComponent<UI::Canvas>());
        const struct
        {
            // The value read is the low 16 bits taken as signed: 40000 - 65536 = -25536, 65535 -
            // 65536 = -1, -32769 + 65536 = 32767, and 65543 - 65536 = 7. A value already in range,
            // such as -5, stays as it is.
            int32_t set, read;
        } cases[] = {{40000, -25536}, {65535, -1}, {-32769, 32767}, {65536 + 7, 7}, {-5, -5}};
        for (const auto& c : cases)
        {
            root->set_sortingOrder(c.set);
            EXPECT_EQ(c.read, root->get_sortingOrder()) << c.set;
        }

        GameObject* nestedObject = Make("Nested", "RectTransform", "Canvas");
        nestedObject->QueryComponent<Transform>()->SetParent(rootObject->QueryComponent<Transform>(),
                                                             Transform::kWorldPositionStays);
        UI::Canvas* nativeNested = nestedObject->QueryComponent<UI::Canvas>();
        nativeNested->UpdateParentCanvas(); // what the canvas manager's frame does after the move
        // The checks below mean something only if the nesting has taken effect: a canvas that
        // still counted as a root would accept the order of 9.
        ASSERT_FALSE(nativeNested->IsRootCanvas());
        Ref<KolviEngine::Canvas> nested = Wrap<KolviEngine::Canvas>(nativeNested);
        root->set_sortingOrder(4);
        // The write is dropped, not kept for later: the nested canvas reads 4, and so does the
        // root after it.
        nested->set_sortingOrder(9);
        EXPECT_EQ(4, nested->get_sortingOrder()) << "the root's, unchanged";
        // Overriding gives the nested canvas an order of its own, cut to 16 bits like a root's,
        // and the root keeps its 4.
        nested->set_overrideSorting(true);
        nested->set_sortingOrder(40000);
        EXPECT_EQ(-25536, nested->get_sortingOrder());
        EXPECT_EQ(4, root->get_sortingOrder());
        // Detached, the two objects can be destroyed one after the other by TearDown. As a child,
        // the nested one would go with the root and leave a dangling entry in `m_Objects`.
        nestedObject->QueryComponent<Transform>()->SetParent(nullptr, Transform::kWorldPositionStays);
        // The canvas looks up its parent canvas again, so it does not hold on to the root, which
        // TearDown destroys first.
        nativeNested->UpdateParentCanvas();
    }

    // The graphics settings' render pipeline asset, as a test sets it.
    class PipelineAssetGraphics : public NullShaderGraphicsService
    {
      public:
        // The instance ID of the asset, with 0 for no pipeline asset at all.
        int32_t asset = 0;
        int32_t RenderPipelineAssetID() override { return asset; }
    };

    TEST_F(ManagedUITest, TheRenderPipelinesUIMaterialsAreTheCanvasDefaults)
    {
        PipelineAssetGraphics graphics;
        // Declared after `graphics`, so it is destroyed first and the service ends before the
        // object it refers to.
        ScopedService<ShaderGraphicsService> scoped(&graphics);
        Ref<UIMaterialPipelineAsset> asset = KolviEngine::ScriptableObject::CreateInstance<UIMaterialPipelineAsset>();
        ASSERT_NE(asset.raw(), nullptr);
        // The graphics service names the asset by its native instance ID, so the native half of
        // the managed asset is needed too.
        Object* nativeAsset = Scripting::GetEngineObjectFromWrapper(asset.raw());
        ASSERT_NE(nativeAsset, nullptr);
        Material* own = Object::Produce<Material>();
        m_Natives.push_back(own);
        // The checks compare wrapper pointers, which works because a native object keeps one
        // wrapper for as long as that wrapper is held.
        const Ref<KolviEngine::Material> ownWrapper = Wrap<KolviEngine::Material>(own);
        struct Case
        {
            const char* what;
            bool active, gives;
        };
        const Case cases[] = {
            {"no pipeline asset", false, false},
            {"a pipeline without UI materials", true, false},
            {"a pipeline with its UI materials", true, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // The asset exists in all three cases. Whether the engine sees it depends only on the
            // ID the service reports.
            graphics.asset = c.active ? nativeAsset->GetInstanceID() : 0;
            asset->uiMaterial = c.gives ? ownWrapper : Ref<KolviEngine::Material>();
            // Where the pipeline gives nothing, the check asks only that the result is not this
            // material. Which default comes back instead is left open.
            EXPECT_EQ(KolviEngine::Canvas::GetDefaultCanvasMaterial().raw() == ownWrapper.raw(), c.gives);
            EXPECT_EQ(KolviEngine::Canvas::GetETC1SupportedCanvasMaterial().raw() == ownWrapper.raw(), c.gives);
        }
        // The service stops naming the asset before the asset is destroyed, so a later lookup
        // cannot ask for a dead object.
        graphics.asset = 0;
        GameObjectUtility::DestroyObjectHighLevel(nativeAsset);
    }

    TEST_F(ManagedUITest, SetMaterialAndTextureFillsTheFirstSlotAndKeepsMoreSlots)
    {
        struct Case
        {
            int32_t countBefore;
            int32_t countAfter;
        };
        // With no slots, one is made for the material. With three, the count stays at three: the
        // call raises the count to at least one and never trims it.
        for (const Case& c : {Case{0, 1}, Case{3, 3}})
        {
            SCOPED_TRACE(c.countBefore);
            GameObject* object = Make("Image", "RectTransform", "CanvasRenderer");
            UI::CanvasRenderer* native = object->QueryComponent<UI::CanvasRenderer>();
            native->SetMaterialCount(c.countBefore);
            Ref<KolviEngine::CanvasRenderer> renderer = Wrap<KolviEngine::CanvasRenderer>(native);
            Material* material = Object::Produce<Material>();
            m_Natives.push_back(material);
            Texture2D* texture = Object::Produce<Texture2D>();
            m_Natives.push_back(texture);
            renderer->SetMaterialAndTexture(Wrap<KolviEngine::Material>(material), Wrap<KolviEngine::Texture>(texture));
            EXPECT_EQ(c.countAfter, renderer->get_materialCount());
            // The slot is checked from both sides: the native renderer stores the material's
            // instance ID, and the managed getter has to lead back to the same wrapper.
            EXPECT_EQ(material->GetInstanceID(), native->GetMaterialID(0));
            EXPECT_EQ(Wrap<KolviEngine::Material>(material).raw(), renderer->GetFirstMaterial().raw());
        }
    }

    TEST_F(ManagedUITest, CanvasGroupsAcceptRaycastsAsTheyBlockThem)
    {
        GameObject* object = Make("Group", "RectTransform", "CanvasGroup");
        UI::CanvasGroup* native = object->QueryComponent<UI::CanvasGroup>();
        Ref<KolviEngine::CanvasGroup> group = Wrap<KolviEngine::CanvasGroup>(native);
        for (bool blocks : {true, false})
        {
            native->SetBlocksRaycasts(blocks);
            EXPECT_EQ(blocks, group->IsRaycastLocationValid(Vector2(5, 5), Ref<KolviEngine::Camera>()));
            // A point far outside any rectangle and a null camera get the same answer, so only the
            // blocking flag decides.
            EXPECT_EQ(blocks, group->IsRaycastLocationValid(Vector2(-1e9f, 3), Ref<KolviEngine::Camera>()));
        }
    }

    // Mirroring a layout: on one axis the pivot always, the anchored position and the anchors
    // (from their old values) unless the positioning is kept, children first and always in
    // full; swapping the axes transposes pivot and size, then the positioning unless kept. An
    // axis other than 0 or 1 is refused before anything is written, children included.
    TEST_F(ManagedUITest, LayoutFlipsMirrorPivotsAnchorsAndPositions)
    {
        using KolviEngine::RectTransform;
        // Goes from the managed wrapper to the native transform, since parenting is done on the
        // native side here.
        const auto NativeOf = [](const Ref<RectTransform>& rect)
        { return dynamic_kolvi_object_cast<Transform>(Scripting::GetEngineObjectFromWrapper(rect.raw())); };
        const auto make = [this, NativeOf](Transform* parent)
        {
            Ref<RectTransform> rect = MakeRect(Vector3f(0, 0, 0), Quaternionf::identity());
            if (parent != nullptr)
                NativeOf(rect)->SetParent(parent, Transform::kWorldPositionStays);
            // The layout is written after the parenting, because a move that keeps the world
            // position may rewrite the local one. This way a child starts from exactly the same
            // numbers as a rect without a parent.
            rect->set_pivot(Vector2(0.25f, 0.4f));
            rect->set_anchorMin(Vector2(0.1f, 0.2f));
            rect->set_anchorMax(Vector2(0.3f, 0.6f));
            rect->set_anchoredPosition(Vector2(12, -7));
            rect->set_sizeDelta(Vector2(100, 50));
            return rect;
        };
        struct Expect
        {
            // The expectations below are brace lists, so they depend on this order of fields.
            Vector2 pivot, anchorMin, anchorMax, anchoredPosition, sizeDelta;
        };
        const auto check = [](const Ref<RectTransform>& rect, const Expect& e, const char* what)
        {
            SCOPED_TRACE(what);
            const auto near = [](Vector2 want, Vector2 got)
            {
                // Mirrored values such as 1 - 0.3 are not exact in float, hence the small
                // tolerance.
                EXPECT_NEAR(want.x, got.x, 1e-5f);
                EXPECT_NEAR(want.y, got.y, 1e-5f);
            };
            near(e.pivot, rect->get_pivot());
            near(e.anchorMin, rect->get_anchorMin());
            near(e.anchorMax, rect->get_anchorMax());
            near(e.anchoredPosition, rect->get_anchoredPosition());
            near(e.sizeDelta, rect->get_sizeDelta());
        };
        const Expect untouched = {{0.25f, 0.4f}, {0.1f, 0.2f}, {0.3f, 0.6f}, {12, -7}, {100, 50}};
        const Expect pivotOnly = {{0.75f, 0.4f}, {0.1f, 0.2f}, {0.3f, 0.6f}, {12, -7}, {100, 50}};
        // Only x changes: the pivot becomes 1 - 0.25 = 0.75, the anchor minimum 1 - 0.3 = 0.7 from
        // the old maximum, the maximum 1 - 0.1 = 0.9 from the old minimum, and the position -12.
        // Working from the new minimum would put the maximum at 0.3.
        const Expect mirrored = {{0.75f, 0.4f}, {0.7f, 0.2f}, {0.9f, 0.6f}, {-12, -7}, {100, 50}};
        // x and y trade places in all five values, with no sign change: the position (12, -7)
        // becomes (-7, 12).
        const Expect swapped = {{0.4f, 0.25f}, {0.2f, 0.1f}, {0.6f, 0.3f}, {-7, 12}, {50, 100}};
        const Expect sizeSwapped = {{0.4f, 0.25f}, {0.1f, 0.2f}, {0.3f, 0.6f}, {12, -7}, {50, 100}};

        Ref<RectTransform> parent = make(nullptr);
        Ref<RectTransform> child = make(NativeOf(parent));
        // After the axis come two flags: keep the positioning, then recurse into the children.
        RectTransformUtility::FlipLayoutOnAxis(parent, 0, true, false);
        check(parent, pivotOnly, "axis 0, positioning kept");
        check(child, untouched, "not recursive: the child stays");
        // A second flip undoes the first, since 1 - 0.75 = 0.25. The keep flag holds for the
        // parent alone, so the child's anchors and position are mirrored although the flag is set.
        RectTransformUtility::FlipLayoutOnAxis(parent, 0, true, true);
        check(parent, untouched, "kept again: the pivot back");
        check(child, mirrored, "recursive: the child in full");

        // A flip changes its rect in place, so each of the next cases starts from a new one.
        Ref<RectTransform> other = make(nullptr);
        RectTransformUtility::FlipLayoutOnAxis(other, 0, false, false);
        check(other, mirrored, "axis 0 in full");
        Ref<RectTransform> axes = make(nullptr);
        RectTransformUtility::FlipLayoutAxes(axes, false, false);
        check(axes, swapped, "axes in full");
        Ref<RectTransform> kept = make(nullptr);
        RectTransformUtility::FlipLayoutAxes(kept, true, false);
        check(kept, sizeSwapped, "axes, positioning kept");

        Ref<RectTransform> top = make(nullptr);
        Ref<RectTransform> below = make(NativeOf(top));
        // The recursive flag is set on purpose: children are flipped before their parent, so an
        // axis checked too late would already show in `below`.
        EXPECT_THROW(RectTransformUtility::FlipLayoutOnAxis(top, 2, false, true),
                     xk::Thrown<System::IndexOutOfRangeException>);
        check(top, untouched, "axis 2: nothing written");
        check(below, untouched, "axis 2: nothing written below either");
        // The fixture destroys every object it made, one by one: not through their parents.
        for (const Ref<RectTransform>& rect : {child, below})
            NativeOf(rect)->SetParent(nullptr, Transform::kWorldPositionStays);
    }

    TEST_F(ManagedUITest, ScreenPointsMeetRectanglesOnTheirPlane)
    {
        const KolviEngine::Ray ray =
            RectTransformUtility::ScreenPointToRay(Ref<KolviEngine::Camera>(), Vector2(10, 20));
        // Without a camera the ray starts 100 units in front of the z = 0 plane and runs along +z.
        // A rectangle at z = -150 therefore lies behind its start.
        EXPECT_EQ(Vector3(10, 20, -100), ray.get_origin());
        EXPECT_EQ(Vector3(0, 0, 1), ray.get_direction());

        struct Case
        {
            const char* name;
            Vector3f position;
            Quaternionf rotation;
            Vector2 screen;
            bool hits;
            Vector3 world;
            Vector2 local;
            // Kept apart from `hits` because the containment test can succeed where the ray finds
            // no point, as in the case behind the ray's start.
            bool inside;
        };
        const Quaternionf identity = Quaternionf::identity();
        // A third of a turn about (1, 1, 1) maps z onto x exactly: the rectangle stands edge-on
        // to the overlay ray (a float quarter turn would leave it a hair off parallel).
        const Quaternionf edgeOn(0.5f, 0.5f, 0.5f, 0.5f);
        // Around (200, 100) the rectangle spans x from 150 to 250 and y from 75 to 125. The point
        // (230, 110) is (30, 10) from the pivot and inside. At x = 260 the offset of 60 is past
        // the edge at 50, yet the ray still hits the plane, so a hit does not mean inside.
        const Case cases[] = {
            {"unrotated at z = 0", Vector3f(200, 100, 0), identity, Vector2(230, 110), true, Vector3(230, 110, 0),
             Vector2(30, 10), true},
            {"outside its rectangle", Vector3f(200, 100, 0), identity, Vector2(260, 110), true, Vector3(260, 110, 0),
             Vector2(60, 10), false},
            {"behind the ray's start", Vector3f(200, 100, -150), identity, Vector2(230, 110), false, Vector3(0, 0, 0),
             Vector2(0, 0), true},
            {"parallel to the ray", Vector3f(200, 100, 0), edgeOn, Vector2(230, 100), false, Vector3(0, 0, 0),
             Vector2(0, 0), false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Ref<KolviEngine::RectTransform> rect = MakeRect(c.position, c.rotation);
            // The out values start at 9, so the zeros expected on a miss have to be written by the
            // call.
            Vector3 world(9, 9, 9);
            EXPECT_EQ(c.hits, RectTransformUtility::ScreenPointToWorldPointInRectangle(
                                  rect, c.screen, Ref<KolviEngine::Camera>(), world));
            EXPECT_EQ(c.world, world);
            Vector2 local(9, 9);
            EXPECT_EQ(c.hits, RectTransformUtility::ScreenPointToLocalPointInRectangle(
                                  rect, c.screen, Ref<KolviEngine::Camera>(), local));
            EXPECT_NEAR(c.local.x, local.x, 1e-3f);
            EXPECT_NEAR(c.local.y, local.y, 1e-3f);
            EXPECT_EQ(c.inside, RectTransformUtility::RectangleContainsScreenPoint(rect, c.screen));
        }

        // A missing rectangle: the out value is already zero when the error is raised.
        Vector3 world(9, 9, 9);
        EXPECT_THROW(RectTransformUtility::ScreenPointToWorldPointInRectangle(
                         Ref<KolviEngine::RectTransform>(), Vector2(1, 1), Ref<KolviEngine::Camera>(), world),
                     xk::Thrown<System::NullReferenceException>);
        EXPECT_EQ(Vector3(0, 0, 0), world);
        // The containment test answers false for a null rectangle, where the point conversion
        // above throws.
        EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(Ref<KolviEngine::RectTransform>(),
                                                                        Vector2(1, 1), Ref<KolviEngine::Camera>()));
    }
} // namespace managed_ui_tests
