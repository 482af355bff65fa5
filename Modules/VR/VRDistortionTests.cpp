/*
 * Runs VRDistortion against a fake back end whose two callbacks fill a regular grid and answer
 * whether to rebuild. The callbacks are plain functions, so the switches that steer them and the
 * count of grids asked for sit in one global, which the fixture resets before each test. The tests
 * then read vertices, texture coordinates and indices back from the finished meshes.
 */
#include "Modules/VR/VRDistortion.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    struct DistortionBackEnd
    {
        // Grid requests so far; each eye mesh built from a grid adds one.
        int grids = 0;
        bool rebuild = false;
        bool badIndex = false;
    };
    DistortionBackEnd g_DistortionBackEnd;

    // A regular grid over [0, 1]: position = texture coordinate = (column, row) / (size - 1).
    void DistortionGrid(int, uint32_t columns, uint32_t rows, float* positions, float* uvs, uint32_t* indices)
    {
        ++g_DistortionBackEnd.grids;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c)
            {
                const size_t k = size_t(r) * columns + c;
                positions[2 * k] = uvs[2 * k] = float(c) / float(columns - 1);
                positions[2 * k + 1] = uvs[2 * k + 1] = float(r) / float(rows - 1);
            }
        size_t i = 0;
        for (uint32_t r = 0; r + 1 < rows; ++r)
            for (uint32_t c = 0; c + 1 < columns; ++c)
            {
                // The corners of one cell: in a 3 by 2 grid the first cell has a 0, b 1, d 3 and e
                // 4, giving the triangles 0 3 1 and 1 3 4.
                const uint32_t a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
                for (uint32_t v : {a, d, b, b, d, e})
                    indices[i++] = v;
            }
        // The vertices are numbered up to columns * rows - 1, so this is the smallest index that
        // has to be refused.
        if (g_DistortionBackEnd.badIndex)
            indices[0] = columns * rows;
    }
    bool DistortionRebuild(int32_t)
    {
        return g_DistortionBackEnd.rebuild;
    }

    class VRDistortionTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterMeshClass();
            // The global outlives the fixture, so switches and count from the previous test are
            // cleared here.
            g_DistortionBackEnd = DistortionBackEnd();
            // Zeroed sizes select the default grid, and a callback is null unless it is set below.
            std::memset(&context, 0, sizeof(context));
            context.GetDistortionMesh = &DistortionGrid;
            context.SetupDistortionMaterial = &DistortionRebuild;
        }
        VRDeviceContext context;
        VRDistortion distortion;
    };

    std::vector<Vector3f> Vertices(const Mesh& mesh)
    {
        std::vector<Vector3f> v(mesh.GetVertexCount());
        mesh.GetVertices(v.data());
        return v;
    }
    std::vector<float> UVs(const Mesh& mesh)
    {
        std::vector<float> uv(size_t(mesh.GetVertexCount()) * 2);
        mesh.GetUVs(0, uv.data(), 2);
        return uv;
    }
    size_t IndexCount(const Mesh& mesh)
    {
        dynamic_array<uint32_t> indices;
        mesh.GetIndices(indices, 0, true);
        return indices.size();
    }

    TEST_F(VRDistortionTest, AGridOfUnsetSizeIsFortyByFortyAndTheEyesShareTheScreenHalves)
    {
        distortion.PrepareEyeMeshes(context);
        for (int eye = 0; eye < 2; ++eye)
        {
            SCOPED_TRACE(eye);
            const Mesh* mesh = distortion.GetEyeMesh(eye);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetVertexCount(), 1600u);
            EXPECT_EQ(IndexCount(*mesh), 9126u);
            const std::vector<Vector3f> v = Vertices(*mesh);
            // The grid's last column (x 1.0) for the left eye, its first (x 0.0) for the right.
            const Vector3f& inner = eye == 0 ? v[39] : v[0];
            // The eyes meet at the middle of the screen: 1.0 * 0.5 for the left, 0.0 * 0.5 + 0.5
            // for the right.
            EXPECT_FLOAT_EQ(inner.x, 0.5f);
        }
        // Separate textures keep the texture coordinates: the right eye's uv 1.0 stays 1.0.
        EXPECT_FLOAT_EQ(UVs(*distortion.GetEyeMesh(1))[2 * 39], 1.0f);
    }

    TEST_F(VRDistortionTest, ADoubleWideTextureGetsOneMeshWithTheRightEyeInTheRightHalf)
    {
        context.distortionColumns = 3;
        context.distortionRows = 2;
        distortion.PrepareCombinedMesh(context);
        const Mesh* combined = distortion.GetCombinedMesh();
        ASSERT_NE(combined, nullptr);
        // Two eyes of 3 * 2 vertices make 12, and two of 6 * 2 * 1 indices make 24.
        EXPECT_EQ(combined->GetVertexCount(), 12u);
        EXPECT_EQ(IndexCount(*combined), 24u);
        // The right eye's middle vertex (uv x 0.5) reads the texture at 0.5 / 2 + 0.5.
        const std::vector<float> uv = UVs(*combined);
        // The right eye's vertices follow the left eye's 6, so 6 + 1 is the middle column of its
        // first row.
        EXPECT_FLOAT_EQ(uv[2 * (6 + 1)], 0.75f);
        EXPECT_FLOAT_EQ(uv[2 * 1], 0.25f);
    }

    TEST_F(VRDistortionTest, MeshesAreRebuiltOnlyWhenTheBackEndAsks)
    {
        distortion.PrepareEyeMeshes(context);
        const Mesh* first = distortion.GetEyeMesh(0);
        distortion.PrepareEyeMeshes(context);
        EXPECT_EQ(distortion.GetEyeMesh(0), first);
        // One grid for each eye from the first call; the second call asked for none.
        EXPECT_EQ(g_DistortionBackEnd.grids, 2);
        g_DistortionBackEnd.rebuild = true;
        distortion.PrepareEyeMeshes(context);
        // The count proves the rebuild, since a new mesh could be given the old one's address.
        EXPECT_EQ(g_DistortionBackEnd.grids, 4);
        distortion.Release();
        EXPECT_EQ(distortion.GetEyeMesh(0), nullptr);
    }

    TEST_F(VRDistortionTest, NoGridNoMesh)
    {
        struct Case
        {
            const char* name;
            bool withGrid;
            bool badIndex;
            uint32_t columns;
        };
        // The bad index is refused after the callback has filled the grid, the single column
        // before it is called.
        const Case cases[] = {
            {"no grid callback", false, false, 0},
            {"an index outside the grid", true, true, 0},
            {"a single column", true, false, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            context.GetDistortionMesh = c.withGrid ? &DistortionGrid : nullptr;
            context.distortionColumns = c.columns;
            g_DistortionBackEnd.badIndex = c.badIndex;
            distortion.PrepareEyeMeshes(context);
            distortion.PrepareCombinedMesh(context);
            EXPECT_EQ(distortion.GetEyeMesh(0), nullptr);
            EXPECT_EQ(distortion.GetCombinedMesh(), nullptr);
            // Drawing without meshes draws nothing (and does not fail).
            distortion.DrawEyeMeshes(nullptr, nullptr, nullptr);
            // Lets the next case start without meshes or material.
            distortion.Release();
        }
    }

} // namespace
