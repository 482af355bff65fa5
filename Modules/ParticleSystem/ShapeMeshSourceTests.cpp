// The shape module's mesh source: the element tables of each topology, the choice of an
// element by measure, the edge weights, and emission from a mesh (vertices in sequence,
// vertex colours, a mesh that is not readable).

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ShapeMeshSource.h"
#include "Modules/ParticleSystem/ShapeModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererFuzzHarness.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace shape_mesh_source_tests
{
    // One sub-mesh as MakeMesh takes it; its place in the vector passed there is its sub-mesh
    // number. An empty index list is allowed and used by the table test.
    struct TestSubMesh
    {
        int32_t topology;
        std::vector<uint32_t> indices;
    };

    // The log callback is a plain function and cannot reach the fixture, so the texts are kept in
    // a static that outlives each test. SetUp empties it; a test that compares the list case by
    // case has to empty it again itself.
    std::vector<std::string>& ShapeWarnings()
    {
        static std::vector<std::string> s_Warnings;
        return s_Warnings;
    }

    // Instance IDs that go with the warnings, filled by the lambda in
    // UnusableAndFlatMeshesAreReportedOnEveryEmission. SetUp does not empty this list, so that
    // test clears it before each of its cases.
    std::vector<int32_t>& ContextsOfWarnings()
    {
        static std::vector<int32_t> s_Contexts;
        return s_Contexts;
    }

    // Takes warnings from whatever part of the engine logs them, so a test that expects
    // ShapeWarnings() to be empty fails on an unrelated warning too. Errors and plain messages are
    // passed over here.
    void CaptureShapeWarnings(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning)
            ShapeWarnings().push_back(entry.message);
    }

    // Registers the classes the tests create objects of, collects warnings, and owns the meshes
    // listed in m_Meshes. Other objects that a test produces, such as sprites, materials and
    // textures, are destroyed by that test.
    class ShapeMeshFixture : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            ParticleSystemModuleRegistration::RegisterClasses();
            RegisterMeshClass();
            RegisterMeshRendererClass();
            RegisterSkinnedMeshRendererClass();
            RegisterSpriteClass();
            RegisterSpriteRendererClass();
            RegisterMaterialClass();
            RegisterTextureClasses();
            // The list is static and may still hold the warnings of the test before, so it is
            // emptied before the callback starts to fill it.
            ShapeWarnings().clear();
            RegisterLogCallback(&CaptureShapeWarnings);
        }
        void TearDown() override
        {
            UnregisterLogCallback(&CaptureShapeWarnings);
            // Freeing the meshes here rather than in the tests also covers a test that left early
            // through a failed ASSERT. It comes before the base fixture is torn down.
            for (Mesh* mesh : m_Meshes)
                Object::DestroyAndFree(mesh);
            TransformTest::Fixture::TearDown();
        }

        // A mesh of `positions` and the given sub-meshes; vertex colours when given.
        // `shape` emitting from the two vertices of a line, in turn: an orange one and a fully
        // transparent one.
        void EmitFromTwoTintedVertices(ShapeModule& shape);
        // The mesh belongs to the fixture through m_Meshes, so a test must not destroy it. The
        // sub-mesh count is set before the loop because SetIndices addresses a sub-mesh by its
        // number j. With an empty `subMeshes` the result is a mesh that has vertices but nothing
        // to emit from.
        Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<TestSubMesh>& subMeshes,
                       const std::vector<ColorRGBAf>& colors = {})
        {
            Mesh* mesh = Object::Produce<Mesh>();
            m_Meshes.push_back(mesh);
            mesh->SetVertices(positions.data(), positions.size());
            if (!colors.empty())
                mesh->SetColors(colors.data(), colors.size());
            mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
            for (size_t j = 0; j < subMeshes.size(); ++j)
                mesh->SetIndices(subMeshes[j].indices.data(), uint32_t(subMeshes[j].indices.size()), uint32_t(j),
                                 subMeshes[j].topology, 0);
            return mesh;
        }

        // Runs BuildMeshElements without a ShapeModule around it, with mesh colours on and texture
        // coordinate set 0. The shared data is acquired just for the call and released on success
        // and failure alike; `out` remains usable afterwards because it holds copies.
        bool Build(Mesh& mesh, ShapeMeshSource& out, bool useMaterialIndex = false, int32_t materialIndex = 0,
                   MeshPlacementMode placement = MeshPlacementMode::Triangle)
        {
            SharedMeshData* data = mesh.AcquireSharedMeshData();
            const bool built = BuildMeshElements(*data, useMaterialIndex, materialIndex, true, placement, 0, out);
            data->Release();
            return built;
        }

        // Meshes to destroy in TearDown. A test that produces a mesh without MakeMesh adds it here
        // by hand.
        std::vector<Mesh*> m_Meshes;
    };

    // Vertices one unit apart on the x axis, starting at 0: a particle's x is then the number of
    // its vertex, and the segment between neighbours has length 1. All the points are collinear,
    // so a triangle over them has no area.
    std::vector<Vector3f> Line(int n)
    {
        std::vector<Vector3f> positions;
        for (int v = 0; v < n; ++v)
            positions.push_back(Vector3f(float(v), 0.0f, 0.0f));
        return positions;
    }

    // Leaves the module ready for Emit. Loop mode takes the vertices in order, so with a fresh
    // module the first particle gets the orange vertex, the second the transparent one, the third
    // the orange one again.
    void ShapeMeshFixture::EmitFromTwoTintedVertices(ShapeModule& shape)
    {
        shape.enabled = true;
        shape.type = int32_t(ParticleShapeType::Mesh);
        shape.placementMode = int32_t(MeshPlacementMode::Vertex);
        shape.meshSpawn.mode = int32_t(MultiModeParameterMode::Loop);
        // The two colours differ in alpha alone, so a difference between the particles comes from
        // transparency and not from the tint.
        shape.mesh = MakeMesh(Line(2), {{kPrimitiveLines, {0, 1}}},
                              {ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), ColorRGBAf(1.0f, 0.5f, 0.0f, 0.0f)});
        // Comes after the settings, because the record is built from the mesh and placement in
        // force at this call.
        shape.AcquireSources(nullptr);
    }

    // Compares the built elements index by index, since the order of the corners matters as much
    // as which triangles or segments are kept.
    TEST_F(ShapeMeshFixture, ElementTablesOfEachTopology)
    {
        struct Case
        {
            const char* what;
            std::vector<TestSubMesh> subMeshes;
            bool useMaterialIndex;
            int32_t materialIndex;
            std::vector<std::vector<int32_t>> elements; // index0, index1, index2, ordinal
            int32_t elementVertexCount;
        };
        // In the first strip the windows are (0,1,2), (1,2,2) and (2,2,3); the last two repeat an
        // index and drop out. In the second, window (1,2,3) is stored as (2,1,3), which keeps the
        // facing of the first triangle. The line strip loses the pair (4,4). With one chosen
        // sub-mesh the ordinal is 0 although its number is 1, because ordinals count the used
        // sub-meshes. The mixed case ends in lines, hence 2 vertices per element.
        const Case cases[] = {
            {"a strip without its degenerate triangles",
             {{kPrimitiveTriangleStrip, {0, 1, 2, 2, 3}}},
             false,
             0,
             {{0, 1, 2, 0}},
             3},
            {"a strip turns every second triangle",
             {{kPrimitiveTriangleStrip, {0, 1, 2, 3}}},
             false,
             0,
             {{0, 1, 2, 0}, {2, 1, 3, 0}},
             3},
            {"a line strip skips repeated indices",
             {{kPrimitiveLineStrip, {4, 4, 5, 6}}},
             false,
             0,
             {{4, 5, 5, 0}, {5, 6, 6, 0}},
             2},
            {"lines", {{kPrimitiveLines, {0, 1, 3, 2}}}, false, 0, {{0, 1, 1, 0}, {3, 2, 2, 0}}, 2},
            {"only the chosen sub-mesh",
             {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {1, 2, 3}}, {kPrimitiveTriangles, {2, 3, 4}}},
             true,
             1,
             {{1, 2, 3, 0}},
             3},
            {"every sub-mesh in order",
             {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveLines, {3, 4}}},
             false,
             0,
             {{0, 1, 2, 0}, {3, 4, 4, 1}},
             2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Seven vertices, because the line strip case uses indices up to 6.
            Mesh* mesh =
                MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {3, 3, 0}}, c.subMeshes);
            ShapeMeshSource source;
            ASSERT_TRUE(Build(*mesh, source, c.useMaterialIndex, c.materialIndex));
            // The elements are turned into plain integer lists so that gtest can compare and print
            // them. The measure is left out of this comparison; the segment case below checks its
            // sum.
            std::vector<std::vector<int32_t>> got;
            for (const MeshElement& e : source.meshElements)
                got.push_back({e.index0, e.index1, e.index2, e.subMeshOrdinal});
            EXPECT_EQ(got, c.elements);
            EXPECT_EQ(source.elementVertexCount, c.elementVertexCount);
        }
        // A sub-mesh without indices: segments along the vertices.
        ShapeMeshSource source;
        // The sub-mesh is declared as triangles, yet with no indices it gives segments, so the
        // element vertex count has to come out as 2 and not 3.
        ASSERT_TRUE(Build(*MakeMesh(Line(5), {{kPrimitiveTriangles, {}}}), source));
        std::vector<std::vector<int32_t>> segments;
        for (const MeshElement& e : source.meshElements)
            segments.push_back({e.index0, e.index1, e.index2});
        EXPECT_EQ(segments, (std::vector<std::vector<int32_t>>{{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 4, 4}}));
        EXPECT_EQ(source.elementVertexCount, 2);
        // Five vertices one unit apart make four segments of length 1.
        EXPECT_FLOAT_EQ(source.totalElementMeasure, 4.0f);
        // Points cannot be emitted from.
        EXPECT_FALSE(Build(*MakeMesh(Line(3), {{kPrimitivePoints, {0, 1, 2}}}), source));
        // `source` still held the four segments of the build before, so this shows that a failed
        // build empties the record instead of leaving old elements in it.
        EXPECT_TRUE(source.Empty());
    }

    // The right angles make the areas easy to read: 2 × 1 / 2 = 1 and 6 × 1 / 2 = 3. The first
    // triangle therefore owns the fractions from 0 to 0.25 of the running sum.
    TEST_F(ShapeMeshFixture, ElementsAreChosenByTheirShareOfTheMeasure)
    {
        // Two triangles of areas 1 and 3.
        Mesh* mesh = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {6, 0, 1}, {0, 1, 1}},
                              {{kPrimitiveTriangles, {0, 1, 2, 3, 4, 5}}});
        ShapeMeshSource source;
        ASSERT_TRUE(Build(*mesh, source));
        EXPECT_FLOAT_EQ(source.totalElementMeasure, 4.0f);
        int onFirst = 0;
        for (int k = 0; k < 1000; ++k)
        {
            // Both outputs start at values outside their valid ranges, so an output left unwritten
            // is noticed.
            int32_t element = -1;
            float within = -1.0f;
            // The fractions are the middles of 1000 equal steps, 0.0005 to 0.9995, so none falls
            // on the border at 0.25: step 249 gives 0.2495 and step 250 gives 0.2505. That is why
            // the count below can be exact.
            SelectMeshElementByMeasure(source, (float(k) + 0.5f) / 1000.0f, element, within);
            ASSERT_TRUE(element == 0 || element == 1);
            EXPECT_GE(within, 0.0f);
            EXPECT_LE(within, 1.0f);
            onFirst += element == 0 ? 1 : 0;
        }
        EXPECT_EQ(onFirst, 250);
        float w[3];
        // Each of the three edges takes a third of the range: 0.5 × 3 = 1.5 is halfway along the
        // second edge, so corners 1 and 2 share the weight and corner 0 has none.
        PointOnEdgeWeights(0.5f, true, w);
        EXPECT_FLOAT_EQ(w[0], 0.0f);
        EXPECT_FLOAT_EQ(w[1], 0.5f);
        EXPECT_FLOAT_EQ(w[2], 0.5f);
        // On a segment the weights are 1 - t and t, here 0.75 and 0.25, and the third weight has
        // to be written as 0.
        PointOnEdgeWeights(0.25f, false, w);
        EXPECT_FLOAT_EQ(w[0], 0.75f);
        EXPECT_FLOAT_EQ(w[1], 0.25f);
        EXPECT_FLOAT_EQ(w[2], 0.0f);
    }

    // `count` new white particles at the origin, emitted by the module.
    void EmitAtOrigin(ShapeModule& shape, ParticleSystemParticles& p, size_t count)
    {
        // The particles get known start values after the resize. With a zero position the result
        // is the shape's own placement, with white the tint comes through unchanged, and with age
        // 0 a life ended by the emission is visible.
        p.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
            p.color[i] = 0xFFFFFFFFu;
            p.agePercent[i] = 0.0f;
        }
        shape.Emit(p, 0, count, ShapeEmitContext());
    }

    // Emits `count` particles at the origin from the module; the x of each (the vertex
    // positions are (v, 0, 0)).
    std::vector<Vector3f> EmitPositions(ShapeModule& shape, size_t count)
    {
        // Each call fills a new particle buffer, so whatever carries over between two calls, such
        // as the vertex walk or the random generator, is held in the module.
        ParticleSystemParticles p;
        EmitAtOrigin(shape, p, count);
        std::vector<Vector3f> out;
        for (size_t i = 0; i < p.array_size(); ++i)
            out.push_back(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]));
        return out;
    }

    // Meant for meshes made from Line(), where x alone tells which vertex, or which point along
    // the line, a particle took.
    std::vector<float> EmitXs(ShapeModule& shape, size_t count)
    {
        std::vector<float> xs;
        for (const Vector3f& position : EmitPositions(shape, count))
            xs.push_back(position.x);
        return xs;
    }

    // A shape walking the vertices of its source one particle each, in order.
    void WalkVertices(ShapeModule& shape, ParticleShapeType type)
    {
        // Sets no source and builds no record: the caller assigns the mesh, sprite or renderer and
        // then calls AcquireSources. The enum values are cast because the module stores its
        // settings as integers.
        shape.enabled = true;
        shape.type = int32_t(type);
        shape.placementMode = int32_t(MeshPlacementMode::Vertex);
        shape.meshSpawn.mode = int32_t(MultiModeParameterMode::Loop);
    }

    // A sprite's triangle mesh is the source of the Sprite type, and of the SpriteRenderer
    // type through the sprite the renderer shows; without a sprite nothing is placed.
    TEST_F(ShapeMeshFixture, SpritesEmitFromTheirTriangleMesh)
    {
        Sprite* sprite = Object::Produce<Sprite>();
        // The four corners differ from each other, so comparing positions also proves the order of
        // the walk. Four particles make exactly one round.
        const Vector3f corners[4] = {Vector3f(-1, -2, 0), Vector3f(1, -2, 0), Vector3f(1, 2, 0), Vector3f(-1, 2, 0)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        sprite->GetRenderData().SetTriangleMesh(corners, 4, indices, 6);
        Transform* t = Make("Shown");
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(
            GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<SpriteRenderer>()));
        const std::vector<Vector3f> expected(std::begin(corners), std::end(corners));
        {
            // Each source type gets a module of its own, so both walks start at the first vertex.
            ShapeModule shape;
            WalkVertices(shape, ParticleShapeType::Sprite);
            shape.AcquireSources(nullptr);
            // With no sprite the record stays empty, and as the placement is by vertex this gives
            // no warning either, which the last check of the test relies on.
            EXPECT_TRUE(shape.GetMeshSource().Empty());
            shape.sprite = sprite;
            shape.AcquireSources(nullptr);
            EXPECT_EQ(EmitPositions(shape, 4), expected);
        }
        {
            ShapeModule shape;
            WalkVertices(shape, ParticleShapeType::SpriteRenderer);
            shape.spriteRenderer = renderer;
            shape.AcquireSources(nullptr);
            EXPECT_TRUE(shape.GetMeshSource().Empty());
            // The shape's own reference to the renderer does not change here; the next
            // AcquireSources has to notice that the renderer now shows a sprite.
            renderer->SetSprite(sprite->GetInstanceID());
            shape.AcquireSources(nullptr);
            EXPECT_EQ(EmitPositions(shape, 4), expected);
        }
        EXPECT_TRUE(ShapeWarnings().empty());
        // Destroyed here because the fixture keeps track of meshes alone; both modules that used
        // the sprite are out of scope by now.
        Object::DestroyAndFree(sprite);
    }

    // A skinned mesh renderer's mesh is emitted from in the renderer's current pose, taken
    // again every frame: blend shapes, then bones, relative to the system's transform.
    TEST_F(ShapeMeshFixture, SkinnedMeshRenderersEmitFromTheirCurrentPose)
    {
        Mesh* mesh = Object::Produce<Mesh>();
        // This mesh does not come from MakeMesh, so it is handed to the fixture for destruction
        // here.
        m_Meshes.push_back(mesh);
        // Rows y = 0 and 1.5 on bone 0, 2.5 and 4 on bone 1 (rest at (0, 2, 0)), x = -0.5, 0.5.
        SkinnedMeshRendererFuzz::BuildStrip(*mesh);
        // The renderer sits on Arm, beside the bones and not above them, so the pose has to be
        // brought from the bones' space into Arm's through the matrix given to AcquireSources.
        Transform* rig = Make("Rig");
        Transform* lower = Make("Lower", rig);
        Transform* upper = Make("Upper", lower);
        // Puts the bone where the strip's rest pose has it. At any other place the upper rows
        // would already be displaced in the check at rest.
        upper->SetLocalPosition(Vector3f(0, 2, 0));
        Transform* arm = Make("Arm", rig);
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(
            GameObjectUtility::AddComponent(arm->GetGameObject(), TypeOf<SkinnedMeshRenderer>()));
        // The order decides which transform a vertex follows: bone 0 is Lower, bone 1 is Upper.
        const int32_t bones[2] = {lower->GetInstanceID(), upper->GetInstanceID()};
        renderer->SetBones(bones, 2);
        renderer->SetMesh(mesh->GetInstanceID());
        // Moves bones and renderer together, which must cancel out in Arm's space. If positions
        // were left in world space, the first vertex would be at x = 9.5 instead of -0.5.
        rig->SetPosition(Vector3f(10, 0, 0));

        ShapeModule shape;
        WalkVertices(shape, ParticleShapeType::SkinnedMeshRenderer);
        shape.skinnedMeshRenderer = renderer;
        // At rest the vertices are the mesh's.
        shape.AcquireSources(nullptr, arm->GetWorldToLocalMatrix());
        std::vector<Vector3f> rest = EmitPositions(shape, 8);
        // Stops the test before elements are read from a list that is too short.
        ASSERT_EQ(rest.size(), 8u);
        EXPECT_EQ(rest[0], Vector3f(-0.5f, 0, 0));
        EXPECT_EQ(rest[7], Vector3f(0.5f, 4, 0));
        // The upper bone two units right and the "Wide" shape at half weight (the bottom row
        // half a unit outwards): the next frame's particles follow.
        upper->SetLocalPosition(Vector3f(2, 2, 0));
        renderer->SetBlendShapeWeight(0, 50);
        shape.AcquireSources(nullptr, arm->GetWorldToLocalMatrix());
        // The strip has eight vertices and the first emission walked all of them, so the loop is
        // back at vertex 0 and the indices of `posed` match those of `rest`.
        std::vector<Vector3f> posed = EmitPositions(shape, 8);
        ASSERT_EQ(posed.size(), 8u);
        // The bottom row shows the blend shape alone: half a unit outwards takes x from -0.5 to -1
        // and from 0.5 to 1.
        EXPECT_EQ(posed[0], Vector3f(-1.0f, 0, 0));
        EXPECT_EQ(posed[1], Vector3f(1.0f, 0, 0));
        // The second row hangs on the lower bone and is outside the blend shape, so it must not
        // move at all.
        EXPECT_EQ(posed[3], Vector3f(0.5f, 1.5f, 0));
        // The upper rows show the bone alone: -0.5 + 2 = 1.5 here, and 0.5 + 2 = 2.5 for the last
        // vertex.
        EXPECT_EQ(posed[4], Vector3f(1.5f, 2.5f, 0));
        EXPECT_EQ(posed[7], Vector3f(2.5f, 4, 0));
        EXPECT_TRUE(ShapeWarnings().empty());
    }

    // A skinned mesh without normals keeps its default normals through its blend shapes: the
    // frames' normal deltas apply only to a mesh that has normals to deform.
    TEST_F(ShapeMeshFixture, BlendShapesLeaveTheDefaultNormalsOfAMeshWithoutNormals)
    {
        Mesh* mesh = Object::Produce<Mesh>();
        m_Meshes.push_back(mesh);
        SkinnedMeshRendererFuzz::BuildStrip(*mesh);
        // The test depends on a strip without normals; if BuildStrip ever added them, the deltas
        // below would rightly apply and the test would have to change.
        ASSERT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
        BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
        // Gives the shape normal deltas that would visibly turn the normals if they were applied;
        // without them the final comparison would pass for no reason.
        shapes.shapes[0].hasNormals = true;
        for (BlendShapeVertex& v : shapes.vertices)
            v.normal = Vector3f(1, 0, 0);
        Transform* rig = Make("Rig");
        Transform* lower = Make("Lower", rig);
        Transform* upper = Make("Upper", lower);
        upper->SetLocalPosition(Vector3f(0, 2, 0));
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(
            GameObjectUtility::AddComponent(rig->GetGameObject(), TypeOf<SkinnedMeshRenderer>()));
        const int32_t bones[2] = {lower->GetInstanceID(), upper->GetInstanceID()};
        renderer->SetBones(bones, 2);
        renderer->SetMesh(mesh->GetInstanceID());

        ShapeModule shape;
        WalkVertices(shape, ParticleShapeType::SkinnedMeshRenderer);
        shape.skinnedMeshRenderer = renderer;
        shape.AcquireSources(nullptr, rig->GetWorldToLocalMatrix());
        // A copy and not a reference, because the next AcquireSources takes the pose again and the
        // two sets of normals are to be compared.
        const std::vector<Vector3f> rest = shape.GetMeshSource().normals;
        ASSERT_EQ(rest.size(), 8u);
        renderer->SetBlendShapeWeight(0, 50);
        shape.AcquireSources(nullptr, rig->GetWorldToLocalMatrix());
        // Proves that the blend shape did act on the positions, so unchanged normals cannot be
        // explained by a weight that had no effect.
        EXPECT_EQ(shape.GetMeshSource().positions[0], Vector3f(-1.0f, 0, 0));
        EXPECT_EQ(shape.GetMeshSource().normals, rest);
    }

    // The procedural box of a mesh-like shape holds every particle it starts, with the
    // shape's own transform, a normal offset either way and any placement; a sprite's box is
    // its triangle mesh's.
    TEST_F(ShapeMeshFixture, ProceduralBoundsHoldEveryStartOnAMeshOrSprite)
    {
        // The quad lies well away from the origin on x and its corners differ in z, so a box that
        // ignored the mesh's place or depth would miss particles.
        const std::vector<Vector3f> corners = {{4, 1, -2}, {6, 1, -2}, {6, 3, -1}, {4, 3, 1}};
        Mesh* mesh = MakeMesh(corners, {{kPrimitiveTriangles, {0, 1, 2, 0, 2, 3}}});
        // Gives the normal offsets of the cases a direction of their own, straight along z before
        // the shape's transform is applied.
        const std::vector<Vector3f> normals(4, Vector3f(0.0f, 0.0f, 1.0f));
        mesh->SetNormals(normals.data(), normals.size());
        Sprite* sprite = Object::Produce<Sprite>();
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        sprite->GetRenderData().SetTriangleMesh(corners.data(), 4, indices, 6);
        struct Case
        {
            ParticleShapeType type;
            MeshPlacementMode placement;
            float normalOffset;
        };
        // The offsets go both ways, 1.5 along the normals and -2 against them, because each pushes
        // the particles through a different side of the box.
        for (const Case& c : {Case{ParticleShapeType::Mesh, MeshPlacementMode::Triangle, 0.0f},
                              Case{ParticleShapeType::Mesh, MeshPlacementMode::Vertex, 0.0f},
                              Case{ParticleShapeType::Mesh, MeshPlacementMode::Edge, 1.5f},
                              Case{ParticleShapeType::Mesh, MeshPlacementMode::Triangle, -2.0f},
                              Case{ParticleShapeType::Sprite, MeshPlacementMode::Triangle, 0.0f}})
        {
            SCOPED_TRACE("type " + std::to_string(int(c.type)) + " placement " + std::to_string(int(c.placement)) +
                         " offset " + std::to_string(c.normalOffset));
            ShapeModule shape;
            shape.enabled = true;
            shape.type = int32_t(c.type);
            shape.placementMode = int32_t(c.placement);
            shape.meshNormalOffset = c.normalOffset;
            // Mesh and sprite are both assigned in every case; the type alone decides which of
            // them is used.
            shape.mesh = mesh;
            shape.sprite = sprite;
            // The shape is moved, turned about all three axes and scaled unevenly, so the box
            // cannot hold the particles by chance if one of these steps is missing or in the wrong
            // order.
            shape.position = Vector3f(1.0f, -2.0f, 0.5f);
            shape.rotation = Vector3f(20.0f, 70.0f, -30.0f);
            shape.scale = Vector3f(2.0f, 0.5f, 1.0f);
            shape.AcquireSources(nullptr);
            // Without a source the particles would stay at the origin and the check below would
            // say nothing about the mesh.
            ASSERT_FALSE(shape.GetMeshSource().Empty());
            Vector3f min(0.0f, 0.0f, 0.0f), max(0.0f, 0.0f, 0.0f);
            // Called after AcquireSources, which also sets the shape's sourceBounds.
            shape.CalculateProceduralBounds(min, max, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 0.0f);
            const std::vector<Vector3f> starts = EmitPositions(shape, 400);
            ASSERT_EQ(starts.size(), 400u);
            for (const Vector3f& at : starts)
                for (int axis = 0; axis < 3; ++axis)
                {
                    // The small margin allows for rounding, as box and particles are calculated in
                    // different ways. The test is one-sided: a box larger than needed passes.
                    ASSERT_GE(at[axis], min[axis] - 1e-4f) << "axis " << axis;
                    ASSERT_LE(at[axis], max[axis] + 1e-4f) << "axis " << axis;
                }
        }
        EXPECT_TRUE(ShapeWarnings().empty());
        Object::DestroyAndFree(sprite);
    }

    // Five particles over three vertices go past the end within one emission, and two more show
    // that the walk goes on from the module's counter in the next.
    TEST_F(ShapeMeshFixture, SequentialVertexModesWalkTheVerticesAcrossEmissions)
    {
        Mesh* mesh = MakeMesh(Line(3), {{kPrimitiveTriangles, {0, 1, 2}}});
        struct Case
        {
            MultiModeParameterMode mode;
            std::vector<float> first, second;
        };
        // Loop takes the counter modulo 3, so counters 5 and 6 give vertices 2 and 0. The other
        // two modes walk forwards and then back, with both ends taken twice: 0, 1, 2, 2, 1, 0, and
        // then 0 again as the next round begins.
        for (const Case& c : {Case{MultiModeParameterMode::Loop, {0, 1, 2, 0, 1}, {2, 0}},
                              Case{MultiModeParameterMode::PingPong, {0, 1, 2, 2, 1}, {0, 0}},
                              Case{MultiModeParameterMode::EvenSpread, {0, 1, 2, 2, 1}, {0, 0}}})
        {
            SCOPED_TRACE(int(c.mode));
            // A new module for each mode, so that its counter starts at 0.
            ShapeModule shape;
            shape.enabled = true;
            shape.type = int32_t(ParticleShapeType::Mesh);
            shape.placementMode = int32_t(MeshPlacementMode::Vertex);
            shape.meshSpawn.mode = int32_t(c.mode);
            shape.mesh = mesh;
            shape.AcquireSources(nullptr);
            EXPECT_EQ(EmitXs(shape, 5), c.first);
            EXPECT_EQ(EmitXs(shape, 2), c.second);
        }
        // A placement this build does not know places nothing, and still counts the particles
        // its emissions walked past.
        ShapeModule shape;
        WalkVertices(shape, ParticleShapeType::Mesh);
        shape.mesh = mesh;
        shape.AcquireSources(nullptr);
        // Set after AcquireSources, so the record is there and the unknown placement alone keeps
        // the particles at the origin.
        shape.placementMode = 7;
        EXPECT_EQ(EmitXs(shape, 2), (std::vector<float>{0, 0}));
        EXPECT_EQ(2u, shape.meshVertexCounter);
        shape.placementMode = int32_t(MeshPlacementMode::Vertex);
        // The counter stands at 2 after the emission that placed nothing, so this one gets vertex
        // 2 and then wraps to vertex 0.
        EXPECT_EQ(EmitXs(shape, 2), (std::vector<float>{2, 0}));
        EXPECT_TRUE(ShapeWarnings().empty());
    }

    // Along the edges in sequence each particle takes the spawn phase between the step's start
    // and now by its emission fraction, snapped by the spread, then wrapped (Loop) or folded
    // back and forth (PingPong, and EvenSpread alike). On a unit line the phase is the x.
    TEST_F(ShapeMeshFixture, SequentialEdgeModesFollowTheSpawnPhase)
    {
        Mesh* mesh = MakeMesh(Line(2), {{kPrimitiveLines, {0, 1}}});
        struct Case
        {
            MultiModeParameterMode mode;
            float spread, now, atStart, spacingScale;
            std::vector<float> xs;
        };
        // Loop: 2.25 wraps to 0.25 and -0.25 to 0.75; with spread 0.2, 1.55 snaps down to 1.4 and
        // wraps to 0.4. From 0.5 back to 0 with a spacing of 0.5, the particles take 0.5, 0.25 and
        // 0, and those after the third stay at the step's start. PingPong: 1.25 is on the way
        // back, 2 - 1.25 = 0.75, and 2.25 is on the way out again at 0.25.
        const Case cases[] = {
            {MultiModeParameterMode::Loop, 0.0f, 2.25f, 2.25f, 0.0f, {0.25f, 0.25f, 0.25f}},
            {MultiModeParameterMode::Loop, 0.0f, -0.25f, -0.25f, 0.0f, {0.75f}},
            {MultiModeParameterMode::Loop, 0.2f, 1.55f, 1.55f, 0.0f, {0.4f}},
            {MultiModeParameterMode::Loop, 0.0f, 0.5f, 0.0f, 0.5f, {0.5f, 0.25f, 0.0f, 0.0f, 0.0f}},
            {MultiModeParameterMode::PingPong, 0.0f, 0.25f, 0.25f, 0.0f, {0.25f}},
            {MultiModeParameterMode::PingPong, 0.0f, 1.25f, 1.25f, 0.0f, {0.75f}},
            {MultiModeParameterMode::PingPong, 0.0f, 2.25f, 2.25f, 0.0f, {0.25f}},
            {MultiModeParameterMode::EvenSpread, 0.0f, 1.25f, 1.25f, 0.0f, {0.75f}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << int(c.mode) << " at " << c.now << " spread " << c.spread);
            ShapeModule shape;
            shape.enabled = true;
            shape.type = int32_t(ParticleShapeType::Mesh);
            shape.placementMode = int32_t(MeshPlacementMode::Edge);
            shape.meshSpawn.mode = int32_t(c.mode);
            shape.meshSpawn.spread = c.spread;
            shape.mesh = mesh;
            shape.AcquireSources(nullptr);
            // The phases are written straight into the module after the source is built, so the
            // expected values do not depend on a simulated time step.
            shape.meshSpawnPosition = c.now;
            shape.meshSpawnPreviousPosition = c.atStart;
            // The particles are prepared here and not by EmitAtOrigin, because that helper emits
            // with a default context and these cases need their own spacing scale.
            ParticleSystemParticles p;
            p.Resize(c.xs.size());
            for (size_t i = 0; i < c.xs.size(); ++i)
            {
                p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
                p.color[i] = 0xFFFFFFFFu;
                p.agePercent[i] = 0.0f;
            }
            ShapeEmitContext context;
            // With 0 the particles of a case all share the current phase; with 0.5 each one lies
            // half a step further back than the one before it.
            context.spacingScale = c.spacingScale;
            shape.Emit(p, 0, c.xs.size(), context);
            // The phases go through snapping, wrapping and weighting in floating point, so they
            // are compared with a tolerance.
            for (size_t i = 0; i < c.xs.size(); ++i)
                EXPECT_NEAR(p.positionX[i], c.xs[i], 1e-5f) << "particle " << i;
        }
    }

    TEST_F(ShapeMeshFixture, VertexColoursTintTheParticlesAndTransparentOnesGo)
    {
        ShapeModule shape;
        EmitFromTwoTintedVertices(shape);
        ParticleSystemParticles p;
        EmitAtOrigin(shape, p, 2);
        // Red is in the lowest byte: 1.0 gives FF, 0.5 gives 80, blue is 00 and alpha is FF.
        EXPECT_EQ(p.color[0], 0xFF0080FFu);
        EXPECT_EQ(p.agePercent[0], 0.0f);
        // The second vertex is fully transparent: its particle ends its life.
        EXPECT_EQ(p.color[1] >> 24, 0u);
        // The age is a percentage of the lifetime, so a value above 100 marks a particle that is
        // over.
        EXPECT_GT(p.agePercent[1], 100.0f);
    }

    // The colour step stops at the particle count. Emission may start mid-group (each queued
    // procedural record starts where the last ended) into a buffer that holds just the group
    // end: lanes past the count there lie past the arrays' memory, so writing all four lanes of
    // the group would write past the buffer (a fault the address sanitizer names).
    TEST_F(ShapeMeshFixture, TheColourStepWritesNoLanePastTheCount)
    {
        ShapeModule shape;
        EmitFromTwoTintedVertices(shape);
        ParticleSystemParticles p;
        p.Reserve(4);
        p.Resize(4);
        // The test rests on this: with a larger capacity, a write past the fourth slot would land
        // in memory that belongs to the arrays and go unnoticed.
        ASSERT_EQ(p.array_capacity(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
            p.color[i] = 0xFFFFFFFFu;
            p.agePercent[i] = 0.0f;
        }
        // Three new particles from slot 1: the group runs over slots 1 to 4.
        shape.Emit(p, 1, 3, ShapeEmitContext());
        EXPECT_EQ(p.color[0], 0xFFFFFFFFu) << "the particle before the new ones";
        // The walk begins with the first new particle and not with slot 0, so slots 1, 2 and 3
        // take the orange, the transparent and again the orange vertex.
        EXPECT_EQ(p.color[1], 0xFF0080FFu);
        EXPECT_GT(p.agePercent[2], 100.0f) << "the transparent vertex's particle goes";
        EXPECT_EQ(p.color[3], 0xFF0080FFu);
    }

    TEST_F(ShapeMeshFixture, AMeshRenderersMaterialColoursTintItsSubMeshes)
    {
        // Two separate segments, one for each material slot, so that each sub-mesh can show a
        // colour of its own.
        Mesh* mesh = MakeMesh(Line(4), {{kPrimitiveLines, {0, 1}}, {kPrimitiveLines, {2, 3}}});
        Transform* t = Make("Renderer");
        MeshRenderer* renderer =
            static_cast<MeshRenderer*>(GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<MeshRenderer>()));
        renderer->SetSharedMesh(mesh->GetInstanceID());
        Material* tinted = Object::Produce<Material>();
        tinted->SetColor(FastPropertyName("_TintColor"), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        // Two slots but just one material: the second stays unassigned to cover a sub-mesh without
        // a material.
        renderer->SetMaterialCount(2);
        renderer->SetMaterialID(tinted->GetInstanceID(), 0);
        ShapeModule shape;
        shape.enabled = true;
        shape.type = int32_t(ParticleShapeType::MeshRenderer);
        shape.placementMode = int32_t(MeshPlacementMode::Edge);
        shape.meshRenderer = renderer;
        shape.AcquireSources(nullptr);
        // The first sub-mesh takes the material's tint, the second (no material) stays white.
        EXPECT_EQ(shape.GetMeshSource().subMeshColors, (std::vector<uint32_t>{0xFF00FF00u, 0xFFFFFFFFu}));
        // Nothing but the sub-mesh choice changes, and the record has to be rebuilt for it. The
        // colour list then has a single entry, that of the chosen sub-mesh, at index 0.
        shape.useMeshMaterialIndex = true;
        shape.meshMaterialIndex = 1;
        shape.AcquireSources(nullptr);
        EXPECT_EQ(shape.GetMeshSource().subMeshColors, (std::vector<uint32_t>{0xFFFFFFFFu}));
        Object::DestroyAndFree(tinted);
    }

    // The system's consistency check keeps the shape's sub-mesh index within its mesh.
    // A reset keeps the mesh but lets go of what was prepared from it and of the vertex walk:
    // the next emissions start again at the first vertex of a source built afresh.
    TEST_F(ShapeMeshFixture, AResetKeepsTheMeshAndStartsItsSourceAndWalkAgain)
    {
        Mesh* mesh = MakeMesh(Line(3), {{kPrimitiveTriangles, {0, 1, 2}}});
        ShapeModule shape;
        WalkVertices(shape, ParticleShapeType::Mesh);
        shape.mesh = mesh;
        shape.AcquireSources(nullptr);
        // Two of three vertices are walked, so the counter is in the middle of the mesh and a walk
        // that went on after the reset would start at vertex 2.
        ASSERT_EQ((std::vector<float>{0, 1}), EmitXs(shape, 2));
        ASSERT_EQ(2u, shape.meshVertexCounter);
        // Makes the zero bounds expected after the reset meaningful, as they are shown to have
        // been set before.
        ASSERT_NE(shape.sourceBounds.GetMax(), Vector3f::zero);

        shape.ResetToDefaults();
        EXPECT_EQ(mesh, static_cast<Mesh*>(shape.mesh));
        EXPECT_EQ(0u, shape.meshVertexCounter);
        EXPECT_TRUE(shape.GetMeshSource().Empty());
        EXPECT_EQ(Vector3f::zero, shape.sourceBounds.GetMin());
        EXPECT_EQ(Vector3f::zero, shape.sourceBounds.GetMax());

        // Type, placement and spawn mode are set again after the reset, but the mesh is not: the
        // source built next comes from the reference that the reset kept.
        WalkVertices(shape, ParticleShapeType::Mesh);
        shape.AcquireSources(nullptr);
        ASSERT_FALSE(shape.GetMeshSource().Empty());
        EXPECT_EQ((std::vector<float>{0, 1, 2}), EmitXs(shape, 3));
        EXPECT_TRUE(ShapeWarnings().empty());
    }

    // With three sub-meshes the valid range is 0 to 2, so 7 becomes 2 and -2 becomes 0. A mesh
    // with no sub-meshes gives 0, and with no mesh there is no range to check against, so the
    // index keeps its value.
    TEST_F(ShapeMeshFixture, TheConsistencyCheckClampsTheSubMeshIndexToTheMesh)
    {
        struct Case
        {
            const char* name;
            int subMeshes; // -1: no mesh
            int32_t index;
            int32_t checked;
        };
        const Case cases[] = {
            {"past the last of 3", 3, 7, 2},        {"negative", 3, -2, 0}, {"within", 3, 1, 1},
            {"a mesh without sub-meshes", 0, 7, 0}, {"no mesh", -1, 7, 7},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Transform* t = Make("Shaped");
            ParticleSystem* system = static_cast<ParticleSystem*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<ParticleSystem>()));
            // A reference into the component, so the values set below are those that
            // CheckConsistency works on.
            ShapeModule& shape = system->GetModules().shape;
            if (c.subMeshes >= 0)
            {
                // All the sub-meshes are the same line, since just their number matters to the
                // clamp.
                std::vector<TestSubMesh> subMeshes(size_t(c.subMeshes), TestSubMesh{kPrimitiveLines, {0, 1}});
                shape.mesh = MakeMesh(Line(2), subMeshes);
            }
            shape.meshMaterialIndex = c.index;
            system->CheckConsistency();
            EXPECT_EQ(c.checked, shape.meshMaterialIndex);
            // The system goes at the end of each case, before the fixture destroys the mesh that
            // its shape refers to.
            GameObjectUtility::DestroyObjectHighLevel(t->GetGameObjectPtr());
        }
    }

    // Needs no fixture: the sampler works on plain arrays and creates no engine object.
    TEST(ShapeTextureSamplerTest, TexelsClipAndAffectTheParticles)
    {
        // 2 × 2: red, green at alpha 10 (first row); blue, white.
        const uint32_t pixels[4] = {0xFF0000FFu, 0x0A00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        ShapeTextureSampler sampler;
        sampler.pixels = pixels;
        sampler.width = sampler.height = 2;
        struct Case
        {
            const char* what;
            int32_t threshold;
            bool colorAffects, alphaAffects, bilinear;
            float u, v;
            uint32_t expected;
        };
        // With nearest sampling 0.75 × 2 = 1.5 picks texel 1, and a coordinate of 1 would pick
        // texel 2 if it were not held on the sheet. The green texel has alpha 10: threshold 25
        // clears its alpha but keeps its colour, threshold 10 leaves it whole. A part that the
        // texture does not affect reads as 255, so tinting by it changes nothing.
        const Case cases[] = {
            {"nearest, first texel", 0, true, true, false, 0.25f, 0.25f, 0xFF0000FFu},
            {"nearest, second row", 0, true, true, false, 0.25f, 0.75f, 0xFFFF0000u},
            {"u of 1 stays on the sheet", 0, true, true, false, 1.0f, 1.0f, 0xFFFFFFFFu},
            {"alpha below the threshold clips", 25, true, true, false, 0.75f, 0.25f, 0x0000FF00u},
            {"at the threshold it does not", 10, true, true, false, 0.75f, 0.25f, 0x0A00FF00u},
            {"colour not affected", 0, false, true, false, 0.75f, 0.25f, 0x0AFFFFFFu},
            {"alpha not affected", 0, true, false, false, 0.75f, 0.25f, 0xFF00FF00u},
            {"bilinear at the corner reads the corner texel", 0, true, true, true, 0.0f, 0.0f, 0xFF0000FFu},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            sampler.threshold = c.threshold;
            sampler.colorAffects = c.colorAffects;
            sampler.alphaAffects = c.alphaAffects;
            sampler.bilinear = c.bilinear;
            // All four lanes get the same coordinate, so checking the first one is enough.
            const float u[4] = {c.u, c.u, c.u, c.u}, v[4] = {c.v, c.v, c.v, c.v};
            uint32_t out[4];
            sampler.Sample(u, v, out);
            EXPECT_EQ(out[0], c.expected);
        }
        // A clipped particle ends its life only when clipping is on; lanes past the count stay.
        uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        float ages[4] = {0, 0, 0, 0};
        sampler.threshold = 25;
        sampler.colorAffects = sampler.alphaAffects = true;
        sampler.bilinear = false;
        // Lanes 0, 2 and 3 point at the texel that is clipped, lane 1 at the opaque red one. Lane
        // 3 lies past the count of 3, so if it were processed it would lose its alpha and its
        // life, and the last two checks would fail.
        const float u[4] = {0.75f, 0.25f, 0.75f, 0.75f}, v[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        sampler.Apply(colors, ages, 0, 3, u, v);
        EXPECT_EQ(colors[0] >> 24, 0u);
        EXPECT_GT(ages[0], 100.0f);
        EXPECT_EQ(colors[1], 0xFF0000FFu);
        EXPECT_EQ(ages[1], 0.0f);
        EXPECT_EQ(colors[3], 0xFFFFFFFFu);
        EXPECT_EQ(ages[3], 0.0f);
    }

    TEST_F(ShapeMeshFixture, ARectanglesTextureColoursEachParticleByWhereItStarts)
    {
        // Red on the left half, blue on the right.
        Texture2D* image = Object::Produce<Texture2D>();
        // Two texels side by side, so the border between the colours is at u = 0.5, the middle of
        // the rectangle.
        ASSERT_TRUE(image->InitTexture(2, 1, kTexFormatRGBA32, 0, 1, 1));
        const ColorRGBA32 texels[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255)};
        image->SetAllPixels32(0, texels, 2);
        ShapeModule shape;
        shape.enabled = true;
        shape.type = int32_t(ParticleShapeType::Rectangle);
        shape.texture = image;
        // A fixed seed makes the random starts the same on every run, so the counts checked below
        // cannot vary.
        shape.ResetSeed(3);
        shape.AcquireSources(nullptr);
        ParticleSystemParticles p;
        EmitAtOrigin(shape, p, 64);
        int left = 0;
        for (size_t i = 0; i < 64; ++i)
        {
            // The colour must follow the particle's own start position; x = 0 belongs to the right
            // half.
            EXPECT_EQ(p.color[i], p.positionX[i] < 0.0f ? 0xFF0000FFu : 0xFFFF0000u) << i;
            left += p.positionX[i] < 0.0f ? 1 : 0;
        }
        // Wide limits around an even split of 32: they just make sure that both halves, and so
        // both colours, were really tested.
        EXPECT_GT(left, 8);
        EXPECT_LT(left, 56);
        // A texture that is not readable is reported once and samples nothing.
        Texture2D* hidden = Object::Produce<Texture2D>();
        ASSERT_TRUE(hidden->InitTexture(2, 1, kTexFormatRGBA32, 0, 1, 1));
        hidden->SetIsReadable(false);
        shape.texture = hidden;
        // Starts the count at zero, so that it covers the two calls below and nothing earlier.
        TransformTest::LoggedErrors().clear();
        shape.AcquireSources(nullptr);
        shape.AcquireSources(nullptr);
        EXPECT_EQ(TransformTest::LoggedErrors().size(), 1u);
        EXPECT_FALSE(shape.InitTextureSampler().Active());
        TransformTest::LoggedErrors().clear();
        Object::DestroyAndFree(image);
        Object::DestroyAndFree(hidden);
    }

    // An edge of no length (a radius of 0, set from code) starts every particle at its
    // centre and reads the texture at u = 0 in every mode: the coordinate along the edge
    // would be 0 × 1/0 there, a texel index that is not a number.
    TEST_F(ShapeMeshFixture, AnEdgeOfNoLengthReadsTheTextureAtItsStart)
    {
        Texture2D* image = Object::Produce<Texture2D>();
        ASSERT_TRUE(image->InitTexture(2, 1, kTexFormatRGBA32, 0, 1, 1));
        const ColorRGBA32 texels[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255)};
        image->SetAllPixels32(0, texels, 2);
        // The modes reach the position along the edge in different ways, so each has to avoid the
        // division by the length itself.
        for (int mode = 0; mode < 4; ++mode)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode);
            ShapeModule shape;
            shape.enabled = true;
            shape.type = int32_t(ParticleShapeType::Edge);
            shape.radius.value = 0;
            shape.radius.mode = mode;
            // A spread above 0 brings the snapping of the position into the test as well.
            shape.radius.spread = 0.5f;
            shape.texture = image;
            // Moves the spawn position away from its start, so a position of 0 comes from the
            // missing length and not from an idle parameter.
            shape.UpdateMultiModeParameters(0.5f, 0.3f);
            shape.ResetSeed(3);
            shape.AcquireSources(nullptr);
            ParticleSystemParticles p;
            // Nine particles fill two groups of four and begin a third.
            EmitAtOrigin(shape, p, 9);
            for (size_t i = 0; i < 9; ++i)
            {
                EXPECT_EQ(p.positionX[i], 0.0f) << i;
                // Red is the texel at u = 0.
                EXPECT_EQ(p.color[i], 0xFF0000FFu) << i;
            }
        }
        Object::DestroyAndFree(image);
    }

    // On a mesh whose every edge folds onto one point, edge placement picks an element of no
    // length and puts each particle at its start, the point itself: the share of the element
    // the walk lands on would be 0 / 0.
    TEST_F(ShapeMeshFixture, EdgesOfNoLengthPlaceParticlesOnTheirPoint)
    {
        // Both segments run from vertex 1 to itself. Unlike a line strip, separate lines keep such
        // segments, so the source is not empty but its total length is 0. The point is at x = 1,
        // so a particle left at the origin would fail the check.
        Mesh* mesh = MakeMesh(Line(3), {{kPrimitiveLines, {1, 1, 1, 1}}});
        // EvenSpread is left out, since on edges it folds in the same way as PingPong.
        const MultiModeParameterMode modes[] = {MultiModeParameterMode::Random, MultiModeParameterMode::Loop,
                                                MultiModeParameterMode::PingPong};
        for (MultiModeParameterMode mode : modes)
        {
            SCOPED_TRACE(int(mode));
            ShapeModule shape;
            shape.enabled = true;
            shape.type = int32_t(ParticleShapeType::Mesh);
            shape.placementMode = int32_t(MeshPlacementMode::Edge);
            shape.meshSpawn.mode = int32_t(mode);
            shape.mesh = mesh;
            shape.AcquireSources(nullptr);
            shape.meshSpawnPosition = 0.5f;
            for (const Vector3f& position : EmitPositions(shape, 6))
            {
                // This also fails for a result that is not a number, as such a value equals
                // nothing.
                EXPECT_EQ(position.x, 1.0f);
                EXPECT_EQ(position.y, 0.0f);
                EXPECT_EQ(position.z, 0.0f);
            }
        }
    }

    // A mesh's particles take their texture colour by the texture coordinate set the module
    // names: the first set puts both vertices on the texture's red half, the others put the
    // second vertex on its blue half, and a set the mesh lacks reads (0, 0) for every vertex.
    TEST_F(ShapeMeshFixture, TheTextureIsSampledByTheNamedCoordinateSet)
    {
        Texture2D* image = Object::Produce<Texture2D>();
        ASSERT_TRUE(image->InitTexture(2, 1, kTexFormatRGBA32, 0, 1, 1));
        const ColorRGBA32 texels[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255)};
        image->SetAllPixels32(0, texels, 2);
        Mesh* mesh = MakeMesh(Line(2), {{kPrimitiveLines, {0, 1}}});
        // Pairs of u and v, one pair for each vertex. The texture changes colour at u = 0.5: 0.1
        // and 0.2 are both red, while 0.9 is blue.
        const float left[4] = {0.1f, 0.5f, 0.2f, 0.5f}, apart[4] = {0.1f, 0.5f, 0.9f, 0.5f};
        mesh->SetUVs(0, left, 2, 2);
        mesh->SetUVs(1, apart, 2, 2);
        mesh->SetUVs(5, apart, 2, 2);
        constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;
        struct Case
        {
            int32_t set;
            uint32_t first, second;
        };
        // Set 2 is not on the mesh, so both vertices read u = 0, which is red. Going back to set 1
        // afterwards shows that the missing set leaves nothing behind in the record.
        const Case cases[] = {{0, kRed, kRed}, {1, kRed, kBlue}, {5, kRed, kBlue}, {2, kRed, kRed}, {1, kRed, kBlue}};
        ShapeModule shape;
        shape.enabled = true;
        shape.type = int32_t(ParticleShapeType::Mesh);
        shape.placementMode = int32_t(MeshPlacementMode::Vertex);
        shape.meshSpawn.mode = int32_t(MultiModeParameterMode::Loop);
        shape.mesh = mesh;
        shape.texture = image;
        // One module throughout: a set named after the tables were built takes effect too.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.set);
            // The set is the one source setting that changes between the cases, so the record has
            // to be rebuilt on its account alone.
            shape.textureUVChannel = c.set;
            shape.ResetSeed(1);
            shape.AcquireSources(nullptr);
            ParticleSystemParticles p;
            EmitAtOrigin(shape, p, 2);
            // Each case walks both vertices once, so the loop is back at vertex 0 for the next
            // one. The positions confirm this before the colours are matched to the vertices.
            EXPECT_EQ(p.positionX[0], 0.0f);
            EXPECT_EQ(p.positionX[1], 1.0f);
            EXPECT_EQ(p.color[0], c.first);
            EXPECT_EQ(p.color[1], c.second);
        }
        EXPECT_TRUE(ShapeWarnings().empty());
        Object::DestroyAndFree(image);
    }

    // A source the shape cannot use, and one it can use but whose elements have no size, are
    // reported on every emission, each with its own context object. Outside vertex placement
    // nothing to spawn on is reported too, with no mesh, an unusable one or one without
    // sub-meshes; vertex placement needs no size.
    TEST_F(ShapeMeshFixture, UnusableAndFlatMeshesAreReportedOnEveryEmission)
    {
        // Written out in full and not taken from the header's constants, so a changed wording
        // makes the test fail.
        const char* const kNotValid =
            "Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag";
        const char* const kFlat = "Particle System is trying to spawn on a mesh with zero surface area";
        struct Case
        {
            const char* what;
            bool hasMesh;
            std::vector<TestSubMesh> subMeshes;
            MeshPlacementMode placement;
            // What one emission says, each with the mesh (true) or the system as its context.
            std::vector<std::pair<const char*, bool>> warnings;
        };
        // Quads give two reports outside vertex placement, first the unusable mesh and then the
        // lack of anything to spawn on. The vertices come from Line(4) and are collinear, which is
        // why triangle (0,1,2) has no area although its three edges do have length.
        const Case cases[] = {
            {"quads are no topology to emit from",
             true,
             {{kPrimitiveQuads, {0, 1, 2, 3}}},
             MeshPlacementMode::Triangle,
             {{kNotValid, true}, {kFlat, false}}},
            {"nor are they in vertex placement",
             true,
             {{kPrimitiveQuads, {0, 1, 2, 3}}},
             MeshPlacementMode::Vertex,
             {{kNotValid, true}}},
            {"a triangle on one line has no area",
             true,
             {{kPrimitiveTriangles, {0, 1, 2}}},
             MeshPlacementMode::Triangle,
             {{kFlat, false}}},
            {"nor do its edges once they fold onto a point",
             true,
             {{kPrimitiveLines, {1, 1}}},
             MeshPlacementMode::Edge,
             {{kFlat, false}}},
            {"its vertices can still be used", true, {{kPrimitiveTriangles, {0, 1, 2}}}, MeshPlacementMode::Vertex, {}},
            {"a mesh without sub-meshes has nothing to spawn on",
             true,
             {},
             MeshPlacementMode::Triangle,
             {{kFlat, false}}},
            {"nor has a shape without a mesh", false, {}, MeshPlacementMode::Edge, {{kFlat, false}}},
            {"which vertex placement does not need", false, {}, MeshPlacementMode::Vertex, {}},
        };
        Transform* system = Make("System");
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            Mesh* mesh = c.hasMesh ? MakeMesh(Line(4), c.subMeshes) : nullptr;
            ShapeModule shape;
            shape.enabled = true;
            shape.type = int32_t(ParticleShapeType::Mesh);
            shape.placementMode = int32_t(c.placement);
            shape.mesh = mesh;
            // Captures nothing, so it can be registered as a plain function. It runs alongside the
            // fixture's callback, which keeps collecting the texts, and the two lists match entry
            // by entry.
            const auto capture = [](const LogEntry& entry, LogType type, bool)
            {
                if (type == kLogTypeWarning)
                    ContextsOfWarnings().push_back(entry.instanceID);
            };
            ContextsOfWarnings().clear();
            ShapeWarnings().clear();
            RegisterLogCallback(capture);
            // Two calls stand for two emissions with nothing changed between them, so a report
            // that was made just once per source would come up short.
            shape.AcquireSources(system);
            shape.AcquireSources(system);
            // Has to happen within the case, or the next one would register the callback again
            // while it is still in place.
            UnregisterLogCallback(capture);
            std::vector<std::string> texts;
            std::vector<int32_t> contexts;
            for (int emission = 0; emission < 2; ++emission)
                for (const auto& [text, meshIsContext] : c.warnings)
                {
                    texts.push_back(text);
                    // `mesh` is null in the cases without one; these list no warning with the mesh
                    // as its context, so it is not dereferenced there.
                    contexts.push_back(meshIsContext ? mesh->GetInstanceID() : system->GetInstanceID());
                }
            // The whole lists are compared, so an extra warning or a different order fails as
            // well.
            EXPECT_EQ(ShapeWarnings(), texts);
            EXPECT_EQ(ContextsOfWarnings(), contexts);
        }
    }

    TEST_F(ShapeMeshFixture, AMeshThatIsNotReadableIsDroppedWithOneWarning)
    {
        Mesh* mesh = MakeMesh(Line(3), {{kPrimitiveTriangles, {0, 1, 2}}});
        mesh->SetIsReadable(false);
        ShapeModule shape;
        shape.enabled = true;
        shape.type = int32_t(ParticleShapeType::Mesh);
        shape.mesh = mesh;
        shape.AcquireSources(nullptr);
        shape.AcquireSources(nullptr);
        // The first call drops the mesh, so the second finds none to complain about. Placement is
        // left at its default here: with edge or triangle placement, a shape without a mesh would
        // be reported too and raise the count.
        ASSERT_EQ(ShapeWarnings().size(), 1u);
        EXPECT_NE(ShapeWarnings()[0].find("requires Read/Write Enabled"), std::string::npos);
        // An instance ID of 0 means that the reference itself is cleared, not just the record
        // built from it.
        EXPECT_EQ(shape.mesh.GetInstanceID(), 0);
        // With no source left, emission still runs and leaves the particles where they were.
        EXPECT_EQ(EmitXs(shape, 3), (std::vector<float>{0, 0, 0}));
    }
} // namespace shape_mesh_source_tests
