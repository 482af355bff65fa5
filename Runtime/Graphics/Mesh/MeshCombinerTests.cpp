/*
 * Builds small quads, combines them into a target and reads the result back through the mesh's
 * getters. The fixture's helpers wrap a mesh as an input and copy its channels into vectors, so a
 * test can index the result by vertex. A quad has four vertices, so vertex v of accepted input n
 * lands at 4n + v, and the expected indices follow from that. The refusal test collects log
 * messages in a list at file scope; the format test alters the global graphics caps and has to
 * restore them.
 */
#include "Runtime/Graphics/Mesh/MeshCombiner.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/MeshTestFixture.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Kept at file scope because the log callback is a plain function with no state of its own.
    // Clear it before each call whose messages are counted.
    std::vector<std::string> s_Messages;
    // Keeps errors and warnings and drops other log types, so the message counts are not upset by
    // ordinary logging.
    void Note(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError || type == kLogTypeWarning)
            s_Messages.push_back(entry.message);
    }

    class MeshCombinerTest : public MeshTest
    {
      protected:
        // Leaves the other fields at their defaults: sub-mesh 0, no additional streams, and
        // scale-offsets that change nothing.
        CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity)
        {
            CombineInstance instance;
            instance.mesh = mesh;
            instance.transform = transform;
            return instance;
        }
        // The vector is sized first because GetVertices writes through a bare pointer.
        std::vector<Vector3f> Positions(const Mesh& mesh)
        {
            std::vector<Vector3f> out(mesh.GetVertexCount());
            mesh.GetVertices(out.data());
            return out;
        }
        // The floats are packed per vertex: component c of vertex v is at v * dimension + c. The
        // dimension passed must be the one the caller indexes by.
        std::vector<float> UVs(const Mesh& mesh, int k, int dimension)
        {
            std::vector<float> out(size_t(mesh.GetVertexCount()) * size_t(dimension));
            mesh.GetUVs(k, out.data(), dimension);
            return out;
        }
        // Gives 0 for a channel the mesh lacks, so absence can be tested like any other dimension.
        // The mask keeps just the low four bits of the stored value.
        int Dimension(const Mesh& mesh, int channel)
        {
            return (mesh.GetAvailableChannels() & (1u << channel)) != 0
                       ? mesh.GetVertexData().GetChannel(channel).dimension & 15
                       : 0;
        }
    };

    // A negative factor mirrors the mesh, and unequal factors bend normals; the tests use both.
    Matrix4x4f Scaling(float x, float y, float z)
    {
        Matrix4x4f m;
        return m.SetScale(Vector3f(x, y, z));
    }

    TEST_F(MeshCombinerTest, NothingAcceptedLeavesNoVerticesAndOnlyThePositionChannel)
    {
        for (bool merge : {true, false})
        {
            // The target starts as a full quad, so zero vertices afterwards shows that its old
            // content was dropped even with no input at all.
            Mesh* target = NewQuad();
            CombineMeshes({}, *target, merge, true);
            EXPECT_EQ(target->GetVertexCount(), 0u);
            EXPECT_EQ(target->GetAvailableChannels(), uint32_t(kShaderChannelVertexMask));
            // Merging still makes its one sub-mesh, though empty; without merging there is one per
            // input, hence none here.
            EXPECT_EQ(target->GetSubMeshCount(), merge ? 1u : 0u) << merge;
        }
    }

    TEST_F(MeshCombinerTest, VerticesFollowTheTransformsAndIndicesTheirInstance)
    {
        Mesh* a = NewQuad();
        Mesh* b = NewQuad();
        Matrix4x4f moved = Matrix4x4f::identity;
        // Row 0, column 3 is the x translation, so the second quad moves by 10 along x.
        moved.Get(0, 3) = 10.0f;
        Mesh* target = NewMesh();
        target->SetName("Target");
        CombineMeshes({Instance(a), Instance(b, moved)}, *target, false, true);
        EXPECT_STREQ(target->GetName(), "Target");
        const std::vector<Vector3f> p = Positions(*target);
        ASSERT_EQ(p.size(), 8u);
        // Vertex 5 is vertex 1 of the second quad: its x of 1 plus the translation of 10 gives 11.
        EXPECT_FLOAT_EQ(p[5].x, 11.0f);
        ASSERT_EQ(target->GetSubMeshCount(), 2u);
        // The quad's triangles are 0, 1, 2 and 0, 2, 3. The second input's indices are raised by
        // the four vertices before it, even in a sub-mesh of its own.
        EXPECT_EQ(Triangles(*target, 1), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
        // Without matrices positions are copied.
        CombineMeshes({Instance(a), Instance(b, moved)}, *target, true, false);
        EXPECT_FLOAT_EQ(Positions(*target)[5].x, 1.0f);
        // The same target is used again: the second call replaces the earlier result, so two
        // sub-meshes become one holding 6 + 6 indices.
        ASSERT_EQ(target->GetSubMeshCount(), 1u);
        EXPECT_EQ(Triangles(*target, 0).size(), 12u);
    }

    TEST_F(MeshCombinerTest, AMirroredInstanceReversesItsTriangles)
    {
        Mesh* a = NewQuad();
        Mesh* target = NewMesh();
        CombineMeshes({Instance(a, Scaling(-1, 1, 1))}, *target, true, true);
        // Mirroring flips the winding, so the index list is reversed to keep the faces turned the
        // same way. The whole list is read backwards: 0, 1, 2, 0, 2, 3 becomes 3, 2, 0, 2, 1, 0,
        // which changes the order of the triangles too.
        EXPECT_EQ(Triangles(*target, 0), (std::vector<uint32_t>{3, 2, 0, 2, 1, 0}));
        EXPECT_FLOAT_EQ(Positions(*target)[1].x, -1.0f);
    }

    TEST_F(MeshCombinerTest, LightmapScaleOffsetMakesUV1FromUV0)
    {
        Mesh* a = NewQuad();
        const float uv0[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        // Just UV0 is set here, so the lightmap coordinates have to be taken from it.
        a->SetUVs(0, uv0, 2, 4);
        CombineInstance instance = Instance(a);
        instance.lightmapScaleOffset = Vector4f(2, 2, 0.5f, 0.5f);
        Mesh* target = NewMesh();
        CombineMeshes({instance}, *target, true, true);
        ASSERT_EQ(Dimension(*target, kShaderChannelTexCoord0 + 1), 2);
        const std::vector<float> uv1 = UVs(*target, 1, 2);
        // Scale and offset are the same for x and y, so one formula serves every float: 0 becomes
        // 0.5 and 1 becomes 2.5.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(uv1[i], uv0[i] * 2.0f + 0.5f) << i;
    }

    TEST_F(MeshCombinerTest, OneThirtyTwoBitSourceMakesTheResultThirtyTwoBit)
    {
        Mesh* small = NewQuad();
        Mesh* large = NewQuad();
        // Both quads would fit in 16-bit indices; the format of a source decides the result, not
        // the vertex count.
        large->SetIndexFormat(kIndexFormatUInt32);
        Mesh* target = NewMesh();
        ASSERT_EQ(target->GetIndexFormat(), kIndexFormatUInt16);
        CombineMeshes({Instance(small), Instance(large)}, *target, true, true);
        EXPECT_EQ(target->GetIndexFormat(), kIndexFormatUInt32);
    }

    TEST_F(MeshCombinerTest, MissingNormalsAreUpAndScaledNormalsStayUnitLength)
    {
        Mesh* lit = NewQuad();
        // Two slanted normals show the effect of uneven scaling; the two along z keep their
        // direction under it.
        const Vector3f normals[4] = {Normalize(Vector3f(1, 1, 0)), Normalize(Vector3f(1, 1, 0)), Vector3f(0, 0, 1),
                                     Vector3f(0, 0, 1)};
        lit->SetNormals(normals, 4);
        Mesh* unlit = NewQuad();
        Mesh* target = NewMesh();
        // Stretching y by 3 multiplies the normal's y by 1/3 under the inverse transpose, so (1,
        // 1, 0) leans to (1, 1/3, 0) before it is brought back to unit length.
        CombineMeshes({Instance(lit, Scaling(1, 3, 1)), Instance(unlit)}, *target, true, true);
        std::vector<Vector3f> out(target->GetVertexCount());
        target->GetNormals(out.data());
        ASSERT_EQ(out.size(), 8u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(std::sqrt(out[i].x * out[i].x + out[i].y * out[i].y + out[i].z * out[i].z), 1.0f, 1e-5f) << i;
        // The inverse transpose leans the slanted normal away from the stretched axis.
        EXPECT_GT(out[0].x, out[0].y);
        // Vertices 4 to 7 come from the quad without normals. One source with normals gives the
        // whole target the channel, and the gap is filled with the up vector.
        for (size_t i = 4; i < 8; ++i)
        {
            EXPECT_FLOAT_EQ(out[i].y, 1.0f) << i;
            EXPECT_FLOAT_EQ(out[i].x, 0.0f) << i;
        }
    }

    TEST_F(MeshCombinerTest, UVDimensionsNeverFallFromOneChannelToTheNext)
    {
        Mesh* a = NewQuad();
        const float uv1[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const float uv2[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        a->SetUVs(1, uv1, 3, 4);
        a->SetUVs(2, uv2, 2, 4);
        Mesh* target = NewMesh();
        CombineMeshes({Instance(a)}, *target, true, true);
        EXPECT_EQ(Dimension(*target, kShaderChannelTexCoord0 + 1), 3);
        // UV2 was given two components but is widened to three, because UV1 below it has three.
        EXPECT_EQ(Dimension(*target, kShaderChannelTexCoord0 + 2), 3);
        // Channels no source has stay out, whatever the dimensions below them.
        for (int k : {0, 3, 4, 7})
            EXPECT_EQ(Dimension(*target, kShaderChannelTexCoord0 + k), 0) << "UV" << k;
        // Read with three floats per vertex, the source pairs (1, 2) and (3, 4) come out as 1, 2,
        // 0, 3, 4, 0, so the added component is at 2 and 5.
        const std::vector<float> out = UVs(*target, 2, 3);
        EXPECT_FLOAT_EQ(out[0], 1.0f);
        EXPECT_FLOAT_EQ(out[1], 2.0f);
        EXPECT_FLOAT_EQ(out[2], 0.0f);
        EXPECT_FLOAT_EQ(out[5], 0.0f);
    }

    // Bones join up: each source's bone indices move past the poses before it, its bone names
    // follow its poses (zeros where they do not match them one for one), and the root bone is
    // the first source's.
    TEST_F(MeshCombinerTest, SkinnedSourcesJoinTheirPosesWeightsAndBoneNames)
    {
        auto skinned = [this](int poses, std::vector<uint32_t> names, uint32_t root)
        {
            Mesh* mesh = NewQuad();
            std::vector<Matrix4x4f> bindPoses(size_t(poses), Matrix4x4f::identity);
            // Pose i carries an x translation of i + 1, which lets a pose be recognised after
            // joining.
            for (int i = 0; i < poses; ++i)
                bindPoses[size_t(i)].Get(0, 3) = float(i + 1);
            mesh->SetBindPoses(bindPoses.data(), bindPoses.size());
            // Zeroed first, so each vertex has a single influence of weight 1 and three of weight
            // 0.
            BoneWeights4 weights[4] = {};
            for (int v = 0; v < 4; ++v)
            {
                weights[v].weight[0] = 1.0f;
                weights[v].boneIndex[0] = v % poses;
            }
            EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
            mesh->SetBoneNameHashes(names.data(), names.size());
            mesh->SetRootBoneNameHash(root);
            return mesh;
        };
        Mesh* first = skinned(2, {11, 12}, 100);
        // One name for three poses is a deliberate mismatch; the first mesh has two names for two
        // poses.
        Mesh* second = skinned(3, {21}, 200);
        Mesh* plain = NewQuad();
        Mesh* target = NewMesh();
        // The quad without bones sits in the middle to show that it takes up vertices but adds no
        // poses.
        CombineMeshes({Instance(first), Instance(plain), Instance(second)}, *target, true, false);

        ASSERT_EQ(target->GetBindPoses().size(), 5u);
        // Poses 0 and 1 belong to the first mesh, so pose 2 is the second mesh's first, with its
        // translation of 1.
        EXPECT_EQ(target->GetBindPoses()[2].Get(0, 3), 1.0f);
        const dynamic_array<uint32_t>& names = target->GetBoneNameHashes();
        EXPECT_EQ(std::vector<uint32_t>(names.begin(), names.end()), (std::vector<uint32_t>{11, 12, 0, 0, 0}));
        EXPECT_EQ(target->GetRootBoneNameHash(), 100u);
        const auto* weights =
            static_cast<const BoneWeights4*>(const_cast<SharedMeshData&>(target->GetSharedData()).GetBoneWeights(4));
        ASSERT_NE(weights, nullptr);
        EXPECT_EQ(weights[1].boneIndex[0], 1);
        EXPECT_EQ(weights[4].weight[0], 0.0f) << "a source without bones weighs nothing";
        // Vertex 9 is vertex 1 of the third input. Its own bone index is 1 % 3 = 1, moved past the
        // two poses of the first mesh to 3.
        EXPECT_EQ(weights[9].boneIndex[0], 2 + 1);
    }

    // The result is stored as the device fetches it: colours in a format it cannot fetch are
    // converted at once, keeping their values.
    TEST_F(MeshCombinerTest, TheResultTakesTheFormatsTheDeviceFetches)
    {
        Mesh* source = NewQuad();
        const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 40}};
        source->SetColors32(colors, 4);
        // The caps are global, so the whole table is copied here and put back before the converted
        // result is examined. The checks in between use EXPECT, which carries on after a failure,
        // so the restore is still reached.
        uint8_t saved[sizeof(GetGraphicsCaps().vertexFormatDimensions)];
        std::memcpy(saved, GetGraphicsCaps().vertexFormatDimensions, sizeof(saved));
        for (uint8_t& dimensions : GetGraphicsCaps().vertexFormatDimensions)
            dimensions = 0xF;
        Mesh* fetched = NewMesh();
        CombineMeshes({Instance(source)}, *fetched, true, false);
        EXPECT_EQ(fetched->GetVertexData().GetChannel(kShaderChannelColor).format, uint32_t(kChannelFormatUNorm8));

        // With no dimension allowed for this format the colours have to be stored in another one.
        GetGraphicsCaps().vertexFormatDimensions[kChannelFormatUNorm8] = 0;
        Mesh* converted = NewMesh();
        CombineMeshes({Instance(source)}, *converted, true, false);
        std::memcpy(GetGraphicsCaps().vertexFormatDimensions, saved, sizeof(saved));
        EXPECT_NE(converted->GetVertexData().GetChannel(kShaderChannelColor).format, uint32_t(kChannelFormatUNorm8));
        // Reading back as 32-bit colours must give the original bytes, whatever format was chosen.
        ColorRGBA32 out[4];
        converted->GetColors32(out);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(std::memcmp(&out[v], &colors[v], sizeof(ColorRGBA32)), 0) << v;
    }

    TEST_F(MeshCombinerTest, RefusedInputsAreNamedAndSkippedOrStopEverything)
    {
        ScopedLogCallback capture(&Note);
        Mesh* good = NewQuad();
        good->SetName("Good");
        Mesh* locked = NewQuad();
        locked->SetName("Locked");
        locked->SetIsReadable(false);
        Mesh* target = NewMesh();
        target->SetName("Target");
        CombineInstance badSubMesh = Instance(good);
        badSubMesh.subMeshIndex = 3;
        // Extra streams with fewer vertices than their mesh would be read past their end.
        Mesh* shortStreams = NewMesh();
        const Vector3f three[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        shortStreams->SetVertices(three, 3);
        CombineInstance badStreams = Instance(good);
        badStreams.additionalVertexStreams = shortStreams;
        s_Messages.clear();
        // Four inputs are refused, each for a different reason, and the good one comes last to
        // show that a refusal does not stop the rest.
        CombineMeshes({Instance(nullptr), badSubMesh, Instance(locked), badStreams, Instance(good)}, *target, true,
                      true);
        ASSERT_EQ(s_Messages.size(), 4u);
        // A null mesh has no name to report, so its position in the input is given.
        EXPECT_EQ(s_Messages[0], "Combine mesh instance 0 is null.");
        EXPECT_EQ(s_Messages[1], "Submesh index 3 is invalid for mesh Good.");
        EXPECT_EQ(s_Messages[2], "Cannot combine mesh that does not allow access: Locked");
        EXPECT_EQ(s_Messages[3], "Cannot combine mesh: Good");
        EXPECT_EQ(target->GetVertexCount(), 4u);

        // The target among the inputs, or a locked target: nothing changes.
        s_Messages.clear();
        // Unlike a bad input, this stops the whole call: the good quad is not combined either, and
        // the target keeps its four vertices.
        CombineMeshes({Instance(good), Instance(target)}, *target, true, true);
        ASSERT_EQ(s_Messages.size(), 1u);
        EXPECT_EQ(s_Messages[0], "Cannot combine into a mesh that is also in the CombineInstances input: Target");
        EXPECT_EQ(target->GetVertexCount(), 4u);
        s_Messages.clear();
        CombineMeshes({Instance(good)}, *locked, true, true);
        ASSERT_EQ(s_Messages.size(), 1u);
        EXPECT_EQ(s_Messages[0], "Cannot combine into mesh that does not allow access: Locked");
        EXPECT_EQ(locked->GetVertexCount(), 4u);
    }

} // namespace
