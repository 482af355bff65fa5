// The managed Mesh and MeshFilter classes over the real mesh internal calls: what the
// managed side checks itself (readability, sub-mesh and texture-coordinate indices) and
// what reaches the engine.
#include "KolviEngine/Mesh.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "xk/exception.h"

namespace managed_mesh_tests
{
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using xk::Ref;

    // Fixture that pairs managed meshes with their native objects. Tests make meshes through
    // NewQuad, which records them, so teardown can free the native side even when a test stops
    // early at a failed assertion.
    class ManagedMeshTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            // Before the scripting manager is made: it maps native types to managed classes
            // by their type index when it starts.
            RegisterMeshClass();
            RegisterMeshFilterClass();
            ScriptingTest::SetUp();
            RegisterMeshInternalCalls();
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterDebugBindings();
        }
        void TearDown() override
        {
            // Runs before the base teardown, because finding the native object goes through the
            // managed wrapper. A wrapper whose native object is already gone yields null and is
            // skipped.
            for (Ref<KolviEngine::Mesh>& mesh : m_Meshes)
                if (Object* native = Scripting::GetEngineObjectFromWrapper(mesh.raw()))
                    Object::DestroyAndFree(native);
            // The managed references are dropped here so that none outlives the scripting state
            // the base fixture takes down next.
            m_Meshes.clear();
            ScriptingTest::TearDown();
        }

        // A quad of four vertices split over `subMeshes` sub-meshes of one triangle pair each
        // (the first) and empty ones after it.
        Ref<KolviEngine::Mesh> NewQuad(int subMeshes)
        {
            Ref<KolviEngine::Mesh> mesh = xk::New<KolviEngine::Mesh>();
            // Recorded before it is filled, so a failure further down still leaves the mesh to
            // teardown.
            m_Meshes.push_back(mesh);
            Ref<xk::Array<Vector3>> vertices = xk::Array<Vector3>::New(4);
            const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (int32_t i = 0; i < 4; ++i)
                (*vertices)[i] = Vector3(corners[i][0], corners[i][1], 0);
            mesh->set_vertices(vertices);
            Native(mesh).SetSubMeshCount(uint32_t(subMeshes), false);
            // The triangles 0-1-2 and 0-2-3 share the diagonal from (0,0) to (1,1). They go to
            // sub-mesh 0; the others keep no indices.
            const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
            Native(mesh).SetIndices(indices, 6, 0, 0, 0, 0);
            return mesh;
        }
        static Mesh& Native(Ref<KolviEngine::Mesh> mesh)
        {
            // The lookup result is dereferenced unchecked, so the mesh must still have its native
            // object.
            return *static_cast<Mesh*>(Scripting::GetEngineObjectFromWrapper(mesh.raw()));
        }
        static Ref<xk::Array<int32_t>> Ints(std::initializer_list<int32_t> values)
        {
            Ref<xk::Array<int32_t>> array = xk::Array<int32_t>::New(int32_t(values.size()));
            int32_t i = 0;
            for (int32_t v : values)
                (*array)[i++] = v;
            return array;
        }

        std::vector<Ref<KolviEngine::Mesh>> m_Meshes;
    };

    TEST_F(ManagedMeshTest, TrianglesReplaceEverySubMeshAndRecomputeItsBounds)
    {
        // Starting from three sub-meshes means the count of one below can only come from the
        // assignment.
        Ref<KolviEngine::Mesh> mesh = NewQuad(3);
        mesh->set_triangles(Ints({0, 2, 3}));
        EXPECT_EQ(1, mesh->get_subMeshCount());
        Ref<xk::Array<int32_t>> indices = mesh->GetIndices(0);
        ASSERT_EQ(3, indices->get_Length());
        // The quad's own list has 1 in this position, so reading 2 tells the new triangle from the
        // old data.
        EXPECT_EQ(2, (*indices)[1]);
        // The triangle (0,0) (1,1) (1,0) spans the x range 0..1 and the y range 0..1.
        const AABB& bounds = Native(mesh).GetSubMesh(0).localAABB;
        // The extent is half the size: a range of 0..1 gives centre 0.5 and extent 0.5, and the
        // flat z axis gives 0 for both.
        EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), bounds.GetCenter());
        EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), bounds.GetExtent());
    }

    TEST_F(ManagedMeshTest, BadIndicesAreLoggedAndReadAsEmpty)
    {
        Ref<KolviEngine::Mesh> mesh = NewQuad(2);
        // A failed read hands back an array of length zero rather than null, so managed callers
        // can go on without a null check.
        EXPECT_EQ(0, mesh->GetIndices(5)->get_Length());
        EXPECT_EQ(1, CountLogsContaining("Failed getting indices"));
        // Writing to a missing sub-mesh names triangles and writes nothing.
        Ref<xk::List<int32_t>> list = xk::New<xk::List<int32_t>>();
        list->Add(0);
        mesh->SetTriangles(list, 7);
        EXPECT_EQ(1, CountLogsContaining("Failed getting triangles"));
        // The failed write did not grow the sub-mesh table to make room for index 7.
        EXPECT_EQ(2, mesh->get_subMeshCount());
    }

    TEST_F(ManagedMeshTest, TextureCoordinateIndicesOutsideTheEightSets)
    {
        Ref<KolviEngine::Mesh> mesh = NewQuad(1);
        EXPECT_EQ(0, mesh->get_uv3()->get_Length()) << "a missing set reads as an empty array";
        Ref<xk::List<Vector2>> uvs = xk::New<xk::List<Vector2>>();
        // Four coordinates, one per vertex of the quad: the native setter refuses an array of any
        // other non-zero length.
        for (int i = 0; i < 4; ++i)
            uvs->Add(Vector2(float(i), 0));
        // The sets are numbered 0 to 7, so 8 is the first index past the end. The instance setter
        // logs this, while the static helpers below throw.
        mesh->SetUVs(8, uvs);
        EXPECT_EQ(1, CountLogsContaining("SetUVs"));
        // Sets count from zero but the property names from one, so set 2 is what get_uv3 reads.
        mesh->SetUVs(2, uvs);
        EXPECT_EQ(4, mesh->get_uv3()->get_Length());
        for (int32_t bad : {8, -1})
            EXPECT_THROW(KolviEngine::Mesh::GetUVChannel(bad), xk::Thrown<System::ArgumentException>) << bad;
        EXPECT_THROW(
            KolviEngine::Mesh::DefaultDimensionForChannel(KolviEngine::Rendering::VertexAttribute::BlendWeight),
            xk::Thrown<System::ArgumentException>);
        // TexCoord7 is the last valid set, the upper edge of the range that GetUVChannel rejects
        // at 8.
        EXPECT_EQ(2, KolviEngine::Mesh::DefaultDimensionForChannel(KolviEngine::Rendering::VertexAttribute::TexCoord7));
    }

    TEST_F(ManagedMeshTest, UnreadableMeshesLogAndKeepTheirData)
    {
        Ref<KolviEngine::Mesh> mesh = NewQuad(1);
        // Switched off only after NewQuad has filled the mesh, since that goes through a managed
        // setter.
        Native(mesh).SetIsReadable(false);
        EXPECT_EQ(0, mesh->get_vertices()->get_Length());
        EXPECT_EQ(1, CountLogsContaining("Not allowed to access vertices on mesh"));
        mesh->set_normals(xk::Array<Vector3>::New(4));
        EXPECT_EQ(1, CountLogsContaining("Not allowed to access normals on mesh"));
        mesh->RecalculateBounds();
        EXPECT_EQ(1, CountLogsContaining("RecalculateBounds"));
        // The three refused calls above have already logged, so silence is measured against this
        // count and not against zero.
        const size_t before = Logs().size();
        mesh->MarkDynamic();
        EXPECT_EQ(before, Logs().size()) << "MarkDynamic is silent";
        // The vertex count stays available on an unreadable mesh, and still being 4 shows the
        // refused calls removed nothing.
        EXPECT_EQ(4, mesh->get_vertexCount());
    }

    TEST_F(ManagedMeshTest, AFilterTakesTheMeshAndNullClearsIt)
    {
        GameObject* holder = MakeGameObject("Holder");
        MeshFilter* filter = static_cast<MeshFilter*>(GameObjectUtility::AddComponent(*holder, TypeOf<MeshFilter>()));
        ASSERT_NE(filter, nullptr);
        // The wrapper is taken from the native component, so what the managed setters do can be
        // checked on the same filter.
        Ref<KolviEngine::MeshFilter> managed =
            Ref<KolviEngine::MeshFilter>::FromRaw(Scripting::GetManagedWrapperForObject(filter));
        ASSERT_TRUE(managed.raw());
        Ref<KolviEngine::Mesh> mesh = NewQuad(1);
        managed->set_sharedMesh(mesh);
        EXPECT_EQ(Native(mesh).GetInstanceID(), filter->GetSharedMeshID());
        // The two setters are crossed on purpose: a mesh set through one is cleared through the
        // other, then the reverse, so both are seen to assign and to clear the same reference.
        managed->set_mesh(Ref<KolviEngine::Mesh>());
        // An instance ID of 0 stands for no mesh.
        EXPECT_EQ(0, filter->GetSharedMeshID());
        managed->set_mesh(mesh);
        managed->set_sharedMesh(Ref<KolviEngine::Mesh>());
        EXPECT_EQ(0, filter->GetSharedMeshID());
    }
} // namespace managed_mesh_tests
