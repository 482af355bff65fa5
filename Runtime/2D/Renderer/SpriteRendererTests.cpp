/*
 * Exercises a sprite renderer from assigning a sprite to the render node made from it: defaults,
 * bounds, draw modes, packed colour, shader properties, stored form and batching keys. A shared
 * fixture makes textures, sprites and renderers, and remembers the assets by instance ID for its
 * teardown. Nodes are made along two paths, either for a list of visible renderers at once or for
 * a single renderer writing into a node that the test appended. Several tests compare these paths,
 * because warnings, light probes and batching flags differ between them. A node holds a reference
 * to its mesh until the queue is cleared.
 */
#include "Runtime/2D/Renderer/SpriteRenderer.h"

#include "Runtime/2D/Renderer/SpriteRendererJobs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
    // An object read by name from bytes stored with another layout.
    void ReadObjectThroughTypeTree(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
    {
        // The bytes carry no names, so the tree alone says which field lies where. It must match
        // the bytes in order and size, though its names may differ from the object's.
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        // The base node is opened before the fields and closed after them, since the object's own
        // transfer expects to run inside it. Values land in the object in place, so whatever it
        // held before shows through where no field is found.
        reader.BeginTransfer(CommonString(Base), object.GetType()->GetName(), nullptr, false);
        object.VirtualRedirectTransfer(reader);
        reader.EndTransfer();
    }

    // Keeps the assets of a test apart from its scene objects: renderers hang on game objects made
    // through the base fixture, while textures and sprites are listed here and destroyed here.
    class SpriteRendererTest : public RendererTest
    {
      protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            // The tests name shader properties on their own stack: made before the registry
            // ever existed, a name is queued for the start-up's replay, which would write into
            // the finished test's stack frame (a later test's SetUp crashed on it).
            InitializeFastPropertyNames();
            // Both registrations come before InitializeAllTypes, so that the types they add are
            // among those it initialises.
            RegisterTextureClasses();
            RegisterSpriteRendererClass();
            TypeManager::InitializeAllTypes();
        }
        void TearDown() override
        {
            // The base fixture is torn down first and the assets follow. Each is looked up by ID
            // because a test may have destroyed one itself, as the test of the vanishing sprite
            // does; the lookup then gives null and the entry is skipped.
            RendererTest::TearDown();
            for (int32_t id : m_Assets)
                if (Object* asset = FindObjectByInstanceID(id))
                    Object::DestroyAndFree(asset);
        }

        // A sprite of a width x height pixel rectangle of a new texture, 100 pixels per unit.
        Sprite* NewSprite(float width, float height, Vector2f pivot, Vector4f border = Vector4f(0, 0, 0, 0))
        {
            // Each call makes a texture of its own, so two sprites from here never share one.
            // Sizes should be whole numbers, as the texture's are cut to int while the rectangle
            // keeps the float.
            Texture2D* texture = Object::Produce<Texture2D>();
            m_Assets.push_back(texture->GetInstanceID());
            // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used
            // in a function that returns a pointer.
            EXPECT_TRUE(texture->InitTexture(int(width), int(height), kTexFormatRGBA32, 0, 1, 1));
            // Pixels become units by dividing by 100: a 200 x 100 rectangle gives a sprite of 2 x
            // 1 units. The pivot is a fraction of the rectangle, so (0.5, 0.5) is its middle and
            // (0, 0) a corner.
            Sprite* sprite = Sprite::CreateSprite(texture, Rectf(0, 0, width, height), pivot, 100.0f, 0,
                                                  kSpriteMeshFullRect, border, false);
            m_Assets.push_back(sprite->GetInstanceID());
            return sprite;
        }

        // With a null sprite SetSprite is not called at all, which leaves the renderer with its
        // default size and its first assignment still to come.
        SpriteRenderer* MakeSpriteRenderer(const char* name, Sprite* sprite)
        {
            GameObject& gameObject = Make(name)->GetGameObject();
            // AddComponent returns a more general pointer; the static cast holds because the type
            // asked for is SpriteRenderer.
            SpriteRenderer* renderer =
                static_cast<SpriteRenderer*>(GameObjectUtility::AddComponent(gameObject, TypeOf<SpriteRenderer>()));
            if (sprite != nullptr)
                renderer->SetSprite(sprite->GetInstanceID());
            return renderer;
        }

        // Compares centre and half size on the three axes with a tolerance of 1e-5, and prints the
        // axis index on failure.
        static void ExpectBox(const AABB& box, const Vector3f& centre, const Vector3f& extent)
        {
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(box.GetCenter()[i], centre[i], 1e-5f) << i;
                EXPECT_NEAR(box.GetExtent()[i], extent[i], 1e-5f) << i;
            }
        }

        // Prepares the nodes of the visible renderers as a camera's render loop would (job
        // workers first, what they defer on the main thread); returns the nodes made.
        static uint32_t PrepareVisible(const std::vector<SpriteRenderer*>& renderers, RenderNodeQueue& queue)
        {
            // Scene nodes and indices run in step: index i names sceneNodes[i], which holds
            // renderers[i]. Both vectors are only pointed to by the input, so they have to live
            // until PrepareRenderNodes returns.
            std::vector<SceneNode> sceneNodes(renderers.size());
            std::vector<int32_t> indices(renderers.size());
            for (size_t i = 0; i < renderers.size(); ++i)
            {
                sceneNodes[i].renderer = renderers[i];
                indices[i] = int32_t(i);
            }
            // Two lists are passed and the renderers go in the second. An index list is read
            // against the source of the same position, so visible[1] has to be paired with
            // sources[1].
            IndexList visible[2];
            visible[1].indices = indices.data();
            visible[1].size = int32_t(indices.size());
            RendererCullingSource sources[2];
            sources[1].nodes = sceneNodes.data();
            sources[1].count = sceneNodes.size();
            RenderNodeQueueInput input;
            input.visibleLists = visible;
            input.sources = sources;
            input.listCount = 2;
            PrepareRenderNodes(input, 0, queue);
            // This counts the whole queue, nodes from before the call included, so callers hand in
            // a fresh queue.
            return queue.GetNodeCount();
        }

        // Instance IDs rather than pointers: a pointer to an asset that a test destroyed would
        // dangle, while its ID can still be looked up.
        std::vector<int32_t> m_Assets;
    };

    // Follows one renderer through three states: no sprite, a first sprite that sets the size, and
    // a second that does not.
    TEST_F(SpriteRendererTest, ANewRendererHasTheDefaultsAndTakesItsSpritesSize)
    {
        SpriteRenderer* renderer = MakeSpriteRenderer("s", nullptr);
        EXPECT_EQ(renderer->GetSize(), Vector2f(1, 1));
        EXPECT_EQ(renderer->GetDrawMode(), int32_t(kSpriteDrawModeSimple));
        EXPECT_EQ(renderer->GetAdaptiveModeThreshold(), 0.5f);
        EXPECT_EQ(renderer->GetColor(), ColorRGBAf(1, 1, 1, 1));
        EXPECT_EQ(renderer->GetMaterialCount(), 1);
        EXPECT_EQ(renderer->GetCastShadows(), 0u);
        EXPECT_FALSE(renderer->GetReceiveShadows());
        EXPECT_EQ(renderer->GetSprite(), nullptr);
        // Without a sprite the bounds collapse to a point at the origin, even though the size is
        // already 1 x 1.
        EXPECT_EQ(renderer->GetLocalAABB(), AABB(Vector3f::zero, Vector3f::zero));

        // The first sprite assigned gives its natural size (200 x 100 pixels at 100 per unit).
        Sprite* sprite = NewSprite(200, 100, Vector2f(0.5f, 0.5f));
        renderer->SetSprite(sprite->GetInstanceID());
        EXPECT_EQ(renderer->GetSprite(), sprite);
        EXPECT_EQ(renderer->GetCachedSprite(), sprite);
        EXPECT_EQ(renderer->GetSize(), Vector2f(2, 1));
        EXPECT_TRUE(renderer->GetWasSpriteAssigned());
        // Extents are half sizes, so 2 x 1 units give 1 and 0.5. The flat sprite still gets 0.1 of
        // depth on either side.
        ExpectBox(renderer->GetLocalAABB(), Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f));
        // A second sprite keeps the size.
        Sprite* other = NewSprite(50, 50, Vector2f(0.5f, 0.5f));
        // The natural size of this sprite is 0.5 x 0.5, so a size taken again on the second
        // assignment would show in the next check.
        renderer->SetSprite(other->GetInstanceID());
        EXPECT_EQ(renderer->GetSize(), Vector2f(2, 1));
    }

    // Runs one 200 x 100 sprite shape through draw modes, pivots and flips. With the pivot at (0,
    // 0) the box spans 0 to 2 in x, so its centre is 1; flipping x mirrors it to -1. The extents
    // stay the same throughout, as a flip moves the box without resizing it.
    TEST_F(SpriteRendererTest, LocalBoundsFollowTheDrawModePivotAndFlips)
    {
        struct Case
        {
            int32_t drawMode;
            Vector2f pivot;
            bool flipX, flipY;
            // A centred pivot hides a flip, since mirroring 0 gives 0; the rows with a corner
            // pivot are the ones that tell the directions apart. For pivot (1, 1) the centre is
            // (-1, -0.5), and flipping y makes it (-1, 0.5).
            Vector3f centre, extent;
        } const cases[] = {
            // Simple: the sprite's own bounds (200 x 100 pixels), mirrored around the pivot.
            {kSpriteDrawModeSimple, Vector2f(0.5f, 0.5f), false, false, Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f)},
            {kSpriteDrawModeSimple, Vector2f(0, 0), false, false, Vector3f(1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
            {kSpriteDrawModeSimple, Vector2f(0, 0), true, true, Vector3f(-1, -0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
            // Sliced and tiled: m_Size (2, 1) around the pivot.
            {kSpriteDrawModeSliced, Vector2f(0.5f, 0.5f), true, false, Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f)},
            {kSpriteDrawModeSliced, Vector2f(0, 0), true, false, Vector3f(-1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
            {kSpriteDrawModeSliced, Vector2f(0, 0), false, false, Vector3f(1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
            {kSpriteDrawModeTiled, Vector2f(1, 1), false, true, Vector3f(-1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.drawMode << " pivot " << c.pivot.x << "," << c.pivot.y << " flips "
                                            << c.flipX << c.flipY);
            // A new sprite and renderer for each row, so no flip, mode or size carries over from
            // the row before.
            Sprite* sprite = NewSprite(200, 100, c.pivot);
            SpriteRenderer* renderer = MakeSpriteRenderer("s", sprite);
            renderer->SetFlipX(c.flipX);
            renderer->SetFlipY(c.flipY);
            renderer->SetDrawMode(c.drawMode);
            // The expected boxes of the sliced and tiled rows rest on this size, so the test stops
            // here if changing the mode altered it.
            ASSERT_EQ(renderer->GetSize(), Vector2f(2, 1));
            // The box worked out for a mode passed in and the one the renderer reports for its
            // current mode must agree.
            ExpectBox(renderer->CalculateLocalAABB(c.drawMode), c.centre, c.extent);
            ExpectBox(renderer->GetLocalAABB(), c.centre, c.extent);
        }
    }

    // A size set in simple mode is not drawn until the mode changes, so the switch would make the
    // sprite jump from 2 x 1 to 4 x 4 units. The transform's scale takes up the difference.
    TEST_F(SpriteRendererTest, SwitchingToSlicedKeepsTheDrawnSizeThroughTheScale)
    {
        Sprite* sprite = NewSprite(200, 100, Vector2f(0.5f, 0.5f));
        SpriteRenderer* renderer = MakeSpriteRenderer("s", sprite);
        renderer->SetSize(Vector2f(4, 4));
        Transform& transform = renderer->GetGameObject().GetComponent<Transform>();
        // A z scale other than 1 shows that the correction leaves depth alone.
        transform.SetLocalScale(Vector3f(1, 1, 3));
        renderer->SetDrawMode(kSpriteDrawModeSliced);
        // Old extents (1, 0.5), new (2, 2): the scale keeps the drawn world size.
        EXPECT_EQ(transform.GetLocalScale(), Vector3f(0.5f, 0.25f, 3));
        // The switch just marks the sliced geometry as due; it is built when a node is prepared.
        EXPECT_TRUE(renderer->IsTilingPending());
    }

    // Covers the colour twice: unpacked as it travels in the node's data, and packed into 32 bits
    // for a range of awkward inputs.
    TEST_F(SpriteRendererTest, FlipsAndColourReachTheNodeAndThePackedColour)
    {
        Sprite* sprite = NewSprite(4, 4, Vector2f(0.5f, 0.5f));
        SpriteRenderer* renderer = MakeSpriteRenderer("s", sprite);
        renderer->SetFlipX(true);
        renderer->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareOne(*renderer, queue));
        // The type data may be read as SpriteRenderNodeData because the draw callback, checked
        // next, is the sprite one.
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.drawCallback, &DrawSpriteNode);
        const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.rendererTypeData);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->flipX, 1);
        EXPECT_EQ(data->flipY, 0);
        EXPECT_EQ(data->color, ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        // The node holds the sprite's mesh until the queue lets go.
        SharedMeshData* mesh = data->mesh;
        ASSERT_NE(mesh, nullptr);
        // An extra reference keeps the mesh alive past the clear, so its count can still be read.
        // The count taken now includes this reference and the node's, and clearing must lower it
        // by exactly one.
        mesh->Retain();
        const int held = mesh->GetRefCount();
        queue.Clear(false);
        EXPECT_EQ(mesh->GetRefCount(), held - 1);
        // Gives back the reference taken above.
        mesh->Release();

        struct Case
        {
            ColorRGBAf color;
            // With 0 the channels are packed as they stand; with 1 they pass through the
            // conversion to linear first.
            int colorSpace;
            // Red sits in the lowest byte and alpha in the highest. Channels are clamped to 0..1,
            // scaled by 255 and rounded: 0.5 gives 127.5 and so 0x80, 2.0 gives 0xFF and -1.0
            // gives 0. Opaque grey thus becomes 0xFF808080.
            uint32_t packed;
        } const cases[] = {
            {ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 0, 0xFF808080u},
            {ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f), 0, 0x800000FFu},
            {ColorRGBAf(2.0f, -1.0f, 0.0f, 1.0f), 0, 0xFF0000FFu},
            // Linear projects take the colour to linear first (0.5 -> about 0.214 -> 55).
            {ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 1, 0xFF373737u},
            // A NaN channel (a script's or an animation's) packs as 0, never cast as a NaN.
            {ColorRGBAf(std::nanf(""), 1.0f, 0.0f, std::nanf("")), 0, 0x0000FF00u},
            {ColorRGBAf(std::nanf(""), 1.0f, 0.0f, 1.0f), 1, 0xFF00FF00u},
        };
        for (const Case& c : cases)
        {
            // Declared inside the loop body, so its lifetime ends before the next row sets a
            // colour space of its own.
            ScopedShaderColorSpace space(c.colorSpace);
            EXPECT_EQ(PackSpriteColor(c.color), c.packed) << std::hex << c.packed;
        }
    }

    // The renderer's property sheet must follow both the sprite's texture and the mask setting.
    // Going from 0 to 2 on one renderer shows that a sheet already filled is brought up to date.
    TEST_F(SpriteRendererTest, ShaderPropertiesNameTheTextureAndTheMaskSwitch)
    {
        Sprite* sprite = NewSprite(8, 4, Vector2f(0.5f, 0.5f));
        SpriteRenderer* renderer = MakeSpriteRenderer("s", sprite);
        for (int32_t interaction : {0, 2})
        {
            renderer->SetMaskInteraction(interaction);
            // Fetched again on each pass, after the setting has changed, rather than kept from the
            // pass before.
            const ShaderPropertySheet* sheet = renderer->GetCustomPropertiesRaw();
            ASSERT_NE(sheet, nullptr);
            const int mask = sheet->FindPropertyIndex(FastPropertyName("_MaskInteractionEnabled"), kShaderPropFloat);
            // A missing property gives a negative index, which must not reach GetFloat; hence
            // ASSERT here and not EXPECT.
            ASSERT_GE(mask, 0);
            // The shader gets a switch, not the setting's own value: an interaction of 2 arrives
            // as 1.0.
            EXPECT_EQ(sheet->GetFloat(mask), interaction != 0 ? 1.0f : 0.0f);
            const int texel = sheet->FindPropertyIndex(FastPropertyName("_MainTex_TexelSize"), kShaderPropVector);
            ASSERT_GE(texel, 0);
            // The layout is one over width, one over height, width, height. The 8 x 4 texture
            // gives (0.125, 0.25, 8, 4), and unequal sides would reveal swapped axes.
            EXPECT_EQ(sheet->GetVector(texel), Vector4f(1.0f / 8, 1.0f / 4, 8, 4));
            EXPECT_GE(sheet->FindPropertyIndex(FastPropertyName("_MainTex"), kShaderPropTexture), 0);
        }
    }

    // Takes the sprite's list of users apart from both ends: first a user goes while the sprite
    // stays, then the sprite goes while a user is still linked.
    TEST_F(SpriteRendererTest, ARendererForgetsASpriteThatGoesAway)
    {
        Sprite* sprite = NewSprite(4, 4, Vector2f(0.5f, 0.5f));
        SpriteRenderer* first = MakeSpriteRenderer("a", sprite);
        SpriteRenderer* second = MakeSpriteRenderer("b", sprite);
        // New users go to the front, so the renderer made last is found first. The cast matters as
        // the list holds the SpriteUser part of a renderer, whose address may differ from the
        // renderer's own.
        EXPECT_EQ(sprite->GetFirstUser(), static_cast<SpriteUser*>(second));
        // A renderer that goes first leaves the list whole.
        GameObjectUtility::DestroyObjectHighLevel(second);
        // Removing the head has to move the sprite's pointer on to the next user; otherwise it
        // would point into the destroyed renderer.
        EXPECT_EQ(sprite->GetFirstUser(), static_cast<SpriteUser*>(first));
        // The remaining renderer is told by the sprite's destruction: its cached pointer is
        // cleared and its link undone, so later preparation cannot reach freed memory.
        Object::DestroyAndFree(sprite);
        EXPECT_EQ(first->GetCachedSprite(), nullptr);
        EXPECT_FALSE(first->IsLinked());
        RenderNodeQueue queue(kMemRenderer);
        // A renderer left without a sprite is simply skipped and adds nothing to the queue.
        EXPECT_FALSE(PrepareOne(*first, queue));
        EXPECT_EQ(queue.GetNodeCount(), 0u);
    }

    // Calls AddAsRenderNode twice on one renderer and one appended node: refused with two
    // materials, accepted once the list is back to one.
    TEST_F(SpriteRendererTest, TwoMaterialsGiveNoNodeAndAWarningNamingTheObject)
    {
        Sprite* sprite = NewSprite(4, 4, Vector2f(0.5f, 0.5f));
        SpriteRenderer* renderer = MakeSpriteRenderer("Two Slots", sprite);
        renderer->SetMaterialCount(2);
        // Opened after the setup, so the count covers just the call below.
        GfxLogCapture log;
        RenderNodeQueue queue(kMemRenderer);
        // AddAsRenderNode fills a node that already exists instead of adding one, so the test
        // appends it first.
        queue.AppendNode();
        RenderNodePrepareRequest request;
        // The call is refused before it gets as far as filling the node, so it is given no
        // allocator; the second call needs a real one.
        request.allocator = nullptr;
        EXPECT_EQ(renderer->AddAsRenderNode(queue, request), -1);
        EXPECT_EQ(log.Count("Two Slots has more than 1 material attached to its SpriteRenderer"), 1);
        // The consistency check repairs the list; the single node is then made.
        renderer->CheckConsistency();
        EXPECT_EQ(renderer->GetMaterialCount(), 1);
        // The node's data comes from the queue's own pages, so it lives with the queue and not
        // with this local allocator.
        PerThreadPageAllocator pages(queue.GetPageAllocator());
        request.allocator = &pages;
        EXPECT_EQ(renderer->AddAsRenderNode(queue, request), 0);
        EXPECT_EQ(queue.GetNode(0).drawCallback, &DrawSpriteNode);
        queue.Clear(false);
    }

    // A 30 x 30 sprite with borders of 10 is 0.3 units wide with corners of 0.1. Stretched to 1 x
    // 1, the middle column and row grow from 0.1 to 0.8.
    TEST_F(SpriteRendererTest, SlicedGeometryIsDrawnFromTheOwnedRenderData)
    {
        Sprite* sprite = NewSprite(30, 30, Vector2f(0.5f, 0.5f), Vector4f(10, 10, 10, 10));
        SpriteRenderer* renderer = MakeSpriteRenderer("s", sprite);
        // The mode is switched while the size is still the natural 0.3 x 0.3, so the switch has no
        // difference to put into the scale; the new size follows.
        renderer->SetDrawMode(kSpriteDrawModeSliced);
        renderer->SetSize(Vector2f(1, 1));
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareOne(*renderer, queue));
        // Preparing the node built the geometry that the mode switch had marked as due.
        EXPECT_FALSE(renderer->IsTilingPending());
        const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(queue.GetNode(0).rendererTypeData);
        ASSERT_NE(data, nullptr);
        // The node must draw the mesh built for this renderer, as the sprite's own mesh has no
        // slices.
        EXPECT_EQ(data->mesh, renderer->GetOwnedRenderData().GetMesh());
        // Nine quads: the corners keep their size, the edges and the centre stretch.
        EXPECT_EQ(data->mesh->vertexData.GetVertexCount(), 36u);
        // Each quad has 4 vertices and two triangles of 3 indices: 9 x 4 = 36 and 9 x 6 = 54.
        // Quads share no vertices.
        EXPECT_EQ(data->mesh->subMeshes[0].indexCount, 54u);
        queue.Clear(false);
    }

    // Writes one renderer, checks the names, types and order of its fields, then reads the same
    // bytes into new renderers through trees in which one field has been renamed.
    TEST_F(SpriteRendererTest, TheStoredFormRoundTripsAndAMissingFieldKeepsItsValue)
    {
        Sprite* sprite = NewSprite(4, 4, Vector2f(0.5f, 0.5f));
        SpriteRenderer* renderer = MakeSpriteRenderer("s", sprite);
        // The values set here differ from a new renderer's defaults, so a field that was read can
        // be told from one that was left alone.
        renderer->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
        renderer->SetFlipY(true);
        renderer->SetDrawMode(kSpriteDrawModeTiled);
        renderer->SetSize(Vector2f(3, 2));
        renderer->SetMaskInteraction(kSpriteMaskInteractionVisibleOutsideMask);
        renderer->SetSpriteSortPoint(kSpriteSortPointPivot);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*renderer, bytes);

        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(renderer, 0, tree));
        std::vector<std::string> names, types;
        // Walks the direct children of the root; members inside a field such as the colour are not
        // visited.
        for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
        {
            names.push_back(c.Name());
            types.push_back(c.Type());
        }
        // Keeps end() - 11 below from reaching before the start of the vector.
        ASSERT_GE(names.size(), 11u);
        // The renderer's own fields are the last eleven, after those of its base classes. Their
        // order is part of the stored form, so moving or renaming one in the transfer code fails
        // here.
        EXPECT_EQ(std::vector<std::string>(names.end() - 11, names.end()),
                  (std::vector<std::string>{"m_Sprite", "m_Color", "m_FlipX", "m_FlipY", "m_DrawMode", "m_Size",
                                            "m_AdaptiveModeThreshold", "m_SpriteTileMode", "m_WasSpriteAssigned",
                                            "m_MaskInteraction", "m_SpriteSortPoint"}));
        // The stored type names matter as well: the modes are plain ints, and the colour is stored
        // as ColorRGBA although the C++ type is ColorRGBAf.
        EXPECT_EQ(std::vector<std::string>(types.end() - 11, types.end()),
                  (std::vector<std::string>{"PPtr<Sprite>", "ColorRGBA", "bool", "bool", "int", "Vector2f", "float",
                                            "int", "bool", "int", "int"}));

        // The checked reader reads every field by name; a field the stored form lacks keeps the
        // reader's current value.
        struct Case
        {
            const char* missing;
            // Tells whether the field still has a new renderer's value, for example a size of 1 x
            // 1 where the bytes hold 3 x 2.
            std::function<bool(const SpriteRenderer&)> kept;
        } const cases[] = {
            {"", [](const SpriteRenderer& r) { return r.GetSpriteSortPoint() == kSpriteSortPointPivot; }},
            {"m_SpriteSortPoint",
             [](const SpriteRenderer& r) { return r.GetSpriteSortPoint() == kSpriteSortPointCenter; }},
            {"m_Color", [](const SpriteRenderer& r) { return r.GetColor() == ColorRGBAf(1, 1, 1, 1); }},
            {"m_Size", [](const SpriteRenderer& r) { return r.GetSize() == Vector2f(1, 1); }},
            {"m_DrawMode", [](const SpriteRenderer& r) { return r.GetDrawMode() == kSpriteDrawModeSimple; }},
            {"m_FlipY", [](const SpriteRenderer& r) { return !r.GetFlipY(); }},
            {"m_MaskInteraction", [](const SpriteRenderer& r) { return r.GetMaskInteraction() == 0; }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.missing);
            // A private copy: built trees are cached and shared.
            std::vector<uint8_t> blob;
            // Writing the tree out and reading it back gives the copy. Version and flag must be
            // the same in both calls, as they decide the layout of the blob.
            tree.WriteTypeTree(blob, kSerializedFileCurrentVersion, false);
            TypeTree renamed;
            const uint8_t* cursor = blob.data();
            ASSERT_TRUE(renamed.ReadTypeTree(cursor, blob.data() + blob.size(), kSerializedFileCurrentVersion, false));
            // The name changes in the tree alone while the bytes stay as written. The reader finds
            // no field under the expected name, yet the entry still accounts for its bytes, so the
            // fields after it are read from the right place.
            for (TypeTreeIterator it = renamed.Root().Children(); !it.IsNull(); it = it.Next())
                if (std::string(it.Name()) == c.missing)
                    renamed.SetName(int(it.GetIndex()), "m_NotStored");
            // Made without a sprite, so it starts from the defaults the predicates look for.
            SpriteRenderer* copy = MakeSpriteRenderer("copy", nullptr);
            ReadObjectThroughTypeTree(*copy, renamed, bytes);
            EXPECT_TRUE(c.kept(*copy));
            EXPECT_EQ(copy->GetSpriteID(), sprite->GetInstanceID());
            // The size and the colour are checked in the other rows too, which shows that losing
            // one field does not disturb the rest. Reading the sprite must not reset the size
            // either: its natural size would be 0.04 x 0.04.
            if (std::string(c.missing) != "m_Size")
            {
                EXPECT_EQ(copy->GetSize(), Vector2f(3, 2));
            }
            if (std::string(c.missing) != "m_Color")
            {
                EXPECT_EQ(copy->GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
            }
        }
    }

    // A mesh the renderer cannot draw is reported once, by the main thread: a job worker that
    // meets it hands it over rather than dropping it unheard.
    TEST_F(SpriteRendererTest, AnIncompleteMeshIsReportedOnceThoughAWorkerMetIt)
    {
        Sprite* sprite = NewSprite(4, 4, Vector2f(0.5f, 0.5f));
        // The mesh comes with a reference for the caller, given back by the Release below once it
        // has been changed.
        SharedMeshData* mesh = sprite->GetRenderData().AcquireUnsharedMesh();
        ASSERT_NE(mesh, nullptr);
        // A sprite is drawn from a single sub-mesh; a second one, here a copy of the first, is
        // enough for the mesh to be rejected.
        mesh->subMeshes.push_back(mesh->subMeshes[0]);
        mesh->Release();
        SpriteRenderer* renderer = MakeSpriteRenderer("two sub-meshes", sprite);
        // Ready as the worker sees it, so nothing but the mesh sends it to the main thread (no
        // device here to upload to: its buffers count as uploaded).
        ASSERT_TRUE(renderer->PrepareRenderData(true));
        sprite->GetRenderData().buffersDirty = false;
        // Asked again with false, the form that may not do the main thread's work. If this or the
        // material check failed, the renderer would be handed over for that reason and the test
        // would show nothing about the mesh.
        ASSERT_TRUE(renderer->PrepareRenderData(false));
        ASSERT_TRUE(renderer->MaterialsReadyForThreadedPrepare());

        GfxLogCapture log;
        RenderNodeQueue queue(kMemRenderer);
        EXPECT_EQ(PrepareVisible({renderer}, queue), 0u);
        // Both the worker and the main thread meet the mesh, so a count of 2 would mean that each
        // had reported it.
        EXPECT_EQ(log.Count("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."), 1);

        // Asked for as a single node it gives none, without a word.
        log.Clear();
        queue.AppendNode();
        PerThreadPageAllocator pages(queue.GetPageAllocator());
        RenderNodePrepareRequest request;
        request.allocator = &pages;
        EXPECT_EQ(renderer->AddAsRenderNode(queue, request), -1);
        // Matches a shorter piece of the text than before, so a differently worded report would be
        // caught as well.
        EXPECT_EQ(log.Count("Incomplete mesh"), 0);
        queue.Clear(false);
    }

    // The visible renderers' preparation keeps the renderer's probe data and asks for
    // instancing; a node asked for alone takes no probes and is only batchable.
    TEST_F(SpriteRendererTest, BatchedNodesKeepTheirProbesAndSingleNodesDropThem)
    {
        // One sprite serves both rows, which leaves the path taken as the difference between them.
        Sprite* sprite = NewSprite(4, 4, Vector2f(0.5f, 0.5f));
        struct Case
        {
            const char* name;
            bool single;
            uint32_t lightProbeUsage;
            uint32_t batchFlags;
        } const cases[] = {
            {"visible renderers", false, kLightProbeUsageBlendProbes,
             kBatchNodeBatchable | kBatchNodeInstancingRequest},
            {"a single node", true, kLightProbeUsageOff, kBatchNodeBatchable},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SpriteRenderer* renderer = MakeSpriteRenderer(c.name, sprite);
            uint32_t& flags = renderer->GetWritableRendererData().flags;
            // Clears the probe field and sets it to blended probes for both rows. Without this,
            // the single node's Off might merely be the renderer's own setting and not something
            // the path had dropped.
            flags = (flags & ~kLightProbeUsageMask) | (kLightProbeUsageBlendProbes << kLightProbeUsageShift);
            RenderNodeQueue queue(kMemRenderer);
            if (c.single)
            {
                queue.AppendNode();
                PerThreadPageAllocator pages(queue.GetPageAllocator());
                RenderNodePrepareRequest request;
                request.allocator = &pages;
                ASSERT_EQ(renderer->AddAsRenderNode(queue, request), 0);
            }
            else
                ASSERT_EQ(PrepareVisible({renderer}, queue), 1u);
            const RenderNode& node = queue.GetNode(0);
            // Reads the node's copy of the renderer data. The mask applies to the field in place,
            // so it is used before the shift.
            EXPECT_EQ((node.rendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift, c.lightProbeUsage);
            // An exact comparison: an instancing request on the single node, or any further flag
            // on either, fails.
            EXPECT_EQ(node.batchFlags, c.batchFlags);
            queue.Clear(false);
        }
    }

    // Nodes of one mesh ID are drawn instanced from the first one's buffers: renderers showing
    // a sprite's own mesh share the sprite's ID; sliced renderers of one sprite draw meshes of
    // their own sizes and never share one.
    TEST_F(SpriteRendererTest, NodesOfOneSpriteShareItsIDUnlessTheyDrawTheirOwnMesh)
    {
        // All four renderers share this sprite, so a difference between their mesh IDs can come
        // only from the way they draw it.
        Sprite* sprite = NewSprite(30, 30, Vector2f(0.5f, 0.5f), Vector4f(10, 10, 10, 10));
        SpriteRenderer* simpleA = MakeSpriteRenderer("simple a", sprite);
        SpriteRenderer* simpleB = MakeSpriteRenderer("simple b", sprite);
        SpriteRenderer* slicedA = MakeSpriteRenderer("sliced a", sprite);
        SpriteRenderer* slicedB = MakeSpriteRenderer("sliced b", sprite);
        slicedA->SetDrawMode(kSpriteDrawModeSliced);
        slicedA->SetSize(Vector2f(1, 1));
        slicedB->SetDrawMode(kSpriteDrawModeSliced);
        // Unlike the 1 x 1 of the other sliced renderer, so the two really need different
        // geometry.
        slicedB->SetSize(Vector2f(2, 1));
        // An ID of 0 would make the equal IDs below say nothing.
        ASSERT_NE(sprite->GetSpriteID(), 0u);
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_EQ(PrepareVisible({simpleA, simpleB, slicedA, slicedB}, queue), 4u);
        // Keyed by renderer, so the checks do not depend on the order in which nodes enter the
        // queue.
        std::map<const BaseRenderer*, uintptr_t> ids;
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
            ids[queue.GetNode(i).renderer] = queue.GetNode(i).meshID;
        EXPECT_EQ(ids[simpleA], uintptr_t(sprite->GetSpriteID()));
        EXPECT_EQ(ids[simpleB], ids[simpleA]);
        EXPECT_NE(ids[slicedA], ids[simpleA]);
        EXPECT_NE(ids[slicedB], ids[simpleA]);
        // Were these equal, the second renderer would be drawn from the first one's buffers, at 1
        // x 1 instead of 2 x 1.
        EXPECT_NE(ids[slicedA], ids[slicedB]);
        queue.Clear(false);
    }

    // A run of sprites is drawn with its first sprite's secondary textures, so the node's
    // batching hash is the secondary sheet's: sprites of one main texture and other secondary
    // textures never share a run, sprites of the same ones still do.
    TEST_F(SpriteRendererTest, SecondaryTexturesSetTheNodesBatchingHash)
    {
        // The one main texture under all the sprites below, so that it cannot be what sets their
        // keys apart.
        Texture2D* main = Object::Produce<Texture2D>();
        m_Assets.push_back(main->GetInstanceID());
        ASSERT_TRUE(main->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1));
        auto newTexture = [this]()
        {
            Texture2D* texture = Object::Produce<Texture2D>();
            m_Assets.push_back(texture->GetInstanceID());
            EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1));
            return texture;
        };
        // Textures take their IDs from a device: without one every texture's ID is 0.
        Texture2D* normalsA = nullptr;
        // Declared outside the block, as the textures are used long after the temporary device is
        // gone.
        Texture2D* normalsB = nullptr;
        {
            // Both device pointers are saved and put back. Nothing inside the block may use
            // ASSERT, as an early return would leave the recorder installed for the tests that
            // follow.
            GfxDevice* previous = GetGfxDeviceUnchecked();
            GfxDevice* previousReal = GetRealGfxDeviceAlt();
            GfxDeviceRecorder* device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
            SetGfxDevice(device);
            SetRealGfxDevice(device);
            normalsA = newTexture();
            normalsB = newTexture();
            // The old devices return before the recorder is deleted, so neither global ever points
            // to a freed device.
            SetGfxDevice(previous);
            SetRealGfxDevice(previousReal);
            KolviDeleteImpl(device, kMemGfxDevice);
        }
        // Equal IDs would give equal hashes, and the comparison of the two sheets at the end would
        // fail for the wrong reason.
        ASSERT_NE(normalsA->GetTextureID(), normalsB->GetTextureID());
        auto newSprite = [&](Texture2D* secondary)
        {
            Sprite* sprite = Sprite::CreateSprite(main, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 100.0f, 0,
                                                  kSpriteMeshFullRect, Vector4f(0, 0, 0, 0), false);
            m_Assets.push_back(sprite->GetInstanceID());
            if (secondary != nullptr)
            {
                SecondarySpriteTexture extra;
                extra.name = "_NormalMap";
                extra.texture = secondary;
                // The texture is added before a renderer is given the sprite, so the renderer
                // finds it when it builds its secondary sheet.
                sprite->GetRenderData().secondaryTextures.push_back(extra);
            }
            return sprite;
        };
        SpriteRenderer* plain = MakeSpriteRenderer("plain", newSprite(nullptr));
        SpriteRenderer* withA = MakeSpriteRenderer("with a", newSprite(normalsA));
        // A sprite of its own with the same secondary texture as the one before: equal keys must
        // then come from the sheet's contents and not from a shared sprite or sheet.
        SpriteRenderer* alsoA = MakeSpriteRenderer("also a", newSprite(normalsA));
        SpriteRenderer* withB = MakeSpriteRenderer("with b", newSprite(normalsB));
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_EQ(PrepareVisible({plain, withA, alsoA, withB}, queue), 4u);
        std::map<const BaseRenderer*, uint32_t> keys;
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
            keys[queue.GetNode(i).renderer] = queue.GetNode(i).batchKey;
        // Without secondary textures there is no sheet to hash, and the key stays 0.
        EXPECT_EQ(keys[plain], 0u);
        // Stops the test before the next line would read through a null sheet.
        ASSERT_NE(withA->GetSecondaryTextureSheet(), nullptr);
        // The node keeps 32 bits of the sheet's hash, so the expected value is cut the same way.
        EXPECT_EQ(keys[withA], uint32_t(withA->GetSecondaryTextureSheet()->GetValueHash()));
        EXPECT_NE(keys[withA], 0u);
        EXPECT_EQ(keys[alsoA], keys[withA]);
        EXPECT_NE(keys[withB], keys[withA]);
        // A key of 0 would let this sprite join a run of plain ones and lose its secondary
        // texture.
        EXPECT_NE(keys[withB], 0u);
        queue.Clear(false);
    }

} // namespace
