// The built-in skinning and blend-shape kernels, packed from content/shaders as the
// resource file packs them, dispatched by the device's SkinOnGPU and ApplyBlendShape on an
// ES 3.1 context and read back against the same deformation done on the CPU.
#include "Runtime/Graphics/Batching/GpuSkinning.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"
#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/GpuMeshSkinning.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "tools/shaderpack/ShaderPacker.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace glestest;

namespace
{
    // Three floats of position, three of normal and four of tangent. Every buffer of vertices is
    // indexed by this stride, so float f of vertex v sits at v * 10 + f: the normal's y of vertex
    // 2 is element 24.
    constexpr size_t kSkinFloats = 10; // position, normal, tangent
    // Output buffers are filled with this before a dispatch, so a float the kernel did not write
    // is recognisable. Floats of this size lie about 0.001 apart, so even the 1e-4 tolerance used
    // below accepts nothing but the exact guard.
    constexpr float kSkinGuard = -12345.0f;

    // The CPU's view of a vertex. It never goes to the device as it is: FlattenSkinVertices copies
    // it member by member, so padding in this struct cannot shift the layout the kernels read.
    struct SkinVertex
    {
        Vector3f position, normal;
        float tangent[4];
    };

    // The skin and blend-shape buffers mix indices and floats in one array of 32-bit words, so
    // floats are stored by their bit pattern: 1.0f becomes 0x3F800000. A plain conversion to
    // uint32_t would store 1, and memcpy avoids breaking the aliasing rules.
    uint32_t SkinFloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }

    // Owns whatever a test puts on the device. Tests get raw pointers from Buffer and Load, valid
    // until TearDown, and must not delete them. The context level is chosen in the constructor
    // because gtest constructs the fixture before it calls SetUp.
    class GpuSkinningGLESTest : public DeviceTest
    {
      protected:
        GpuSkinningGLESTest() { m_DeviceLevel = kLevelES31; }
        void SetUp() override
        {
            DeviceTest::SetUp();
            // A skip or a fatal failure inside the base SetUp returns from that function only, so
            // it has to be checked again here before anything touches the device.
            if (IsSkipped() || HasFatalFailure())
                return;
            if (!GetGraphicsCapsGLES().hasCompute)
                GTEST_SKIP() << "no compute on this context";
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            // As after the engine's resource table is filled.
            m_AllowedAll = GetBuiltinResourceManager().GetAllowAll();
            // The previous setting is saved first and put back by TearDown, since the resource
            // manager is shared with whatever tests run next in this process.
            GetBuiltinResourceManager().SetAllowAll(true);
            m_Skinning = Load("InternalSkinning", 300);
            m_BlendShape = Load("InternalBlendShape", 301);
        }
        // The order matters. Buffers go while the device still exists, before the base TearDown.
        // Each shader's resource entry is removed before the shader is destroyed, because the
        // removal needs the shader's name and the entry must not refer to a destroyed object.
        void TearDown() override
        {
            m_Buffers.clear();
            for (ComputeShader* shader : m_Shaders)
            {
                GetBuiltinResourceManager().RemoveResource(TypeOf<ComputeShader>(), shader->GetName());
                Object::DestroyAndFree(shader);
            }
            m_Shaders.clear();
            GetBuiltinResourceManager().SetAllowAll(m_AllowedAll);
            DeviceTest::TearDown();
        }
        // Packs the shader's source folder into bytes, deserialises them into a new object, wakes
        // it, then registers it under its name and the given file ID. A packing error is reported
        // with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
        // value. TearDown destroys the shader.
        ComputeShader* Load(const char* folder, int32_t fileID)
        {
            PackedShader packed;
            std::string error;
            EXPECT_TRUE(PackComputeShaderFolder(shadertest::ShaderContentFolder(folder), packed, error)) << error;
            auto* shader = Object::Produce<ComputeShader>();
            ReadObjectFromVector(*shader, packed.bytes);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_Shaders.push_back(shader);
            // The name outlives the entry: the entry goes before the shader.
            GetBuiltinResourceManager().AddResource(shader->GetName(), TypeOf<ComputeShader>(), fileID,
                                                    shader->GetInstanceID());
            return shader;
        }
        // Makes a structured buffer of 4-byte elements. The size is in words, not bytes or
        // vertices: 65 vertices take 650 words, uploaded as 2600 bytes. With null data nothing is
        // uploaded, so the contents must not be relied on.
        ComputeBuffer* Buffer(const void* data, size_t words)
        {
            // Held by unique_ptr so that the pointers handed out earlier stay valid when the
            // vector grows.
            m_Buffers.push_back(std::make_unique<ComputeBuffer>(words, 4, kComputeBufferStructured, 0));
            ComputeBuffer* buffer = m_Buffers.back().get();
            if (data != nullptr)
                buffer->SetData(*m_Device, data, uint32_t(words * 4), 0);
            return buffer;
        }
        // Returns a copy sized by the caller, in floats. The vector gets its full size first
        // because the device writes floats * 4 bytes straight into it. Asking for the guard
        // vertices too is what lets a test see writes past the end.
        std::vector<float> Read(ComputeBuffer* buffer, size_t floats)
        {
            std::vector<float> out(floats, 0.0f);
            m_Device->GetComputeBufferData(buffer->GetBuffer(), out.data(), floats * 4, 0);
            return out;
        }

        // The resource manager's setting from before SetUp changed it.
        bool m_AllowedAll = false;
        ComputeShader* m_Skinning = nullptr;
        ComputeShader* m_BlendShape = nullptr;
        std::vector<ComputeShader*> m_Shaders;
        std::vector<std::unique_ptr<ComputeBuffer>> m_Buffers;
    };

    // Depends on the index alone, so a failure names a vertex that can be recomputed. Vertex 0 has
    // position (0, 0, 1), normal (0, 1, 0) and tangent (1, 0, 0, 1). Normals have unit length,
    // tangents in general do not, and the tangent's w is -1 at odd indices, so a lost or constant
    // w shows up.
    std::vector<SkinVertex> MakeSkinVertices(size_t count)
    {
        std::vector<SkinVertex> vertices(count);
        for (size_t i = 0; i < count; ++i)
        {
            const float f = float(i);
            vertices[i].position = Vector3f(std::sin(f), 0.1f * f, std::cos(f * 0.5f));
            vertices[i].normal = Vector3f(0.0f, std::cos(f), std::sin(f));
            vertices[i].tangent[0] = 1.0f;
            vertices[i].tangent[1] = 0.5f * std::sin(f);
            vertices[i].tangent[2] = 0.0f;
            vertices[i].tangent[3] = (i % 2) != 0 ? -1.0f : 1.0f;
        }
        return vertices;
    }

    std::vector<float> FlattenSkinVertices(const std::vector<SkinVertex>& vertices)
    {
        std::vector<float> out;
        for (const SkinVertex& v : vertices)
        {
            const float values[kSkinFloats] = {v.position.x, v.position.y, v.position.z, v.normal.x,   v.normal.y,
                                               v.normal.z,   v.tangent[0], v.tangent[1], v.tangent[2], v.tangent[3]};
            out.insert(out.end(), values, values + kSkinFloats);
        }
        return out;
    }

    // Every bone mode and channel combination of the skinning kernels, with a vertex count that
    // is not a multiple of the group: the output holds what the CPU computes for the channels
    // the kernel has, the rest of each vertex and the vertices past the count stay untouched.
    TEST_F(GpuSkinningGLESTest, SkinningKernelsMatchTheCPUReference)
    {
        struct Case
        {
            uint32_t bones;
            uint32_t mask;
            uint32_t vertices;
        };
        // The counts probe the edges of a group: 64 is the one multiple of 64, 65 and 129 go one
        // past a multiple, and 3 fills only part of one. The fourth case asks for tangents without
        // normals, so the normals in the middle of each vertex must keep the guard.
        const Case cases[] = {
            {kGpuSkinningOneBone, kGpuSkinningPositions, 65},
            {kGpuSkinningTwoBones, kGpuSkinningPositions | kGpuSkinningNormals, 64},
            {kGpuSkinningFourBones, kGpuSkinningPositions | kGpuSkinningNormals | kGpuSkinningTangents, 100},
            {kGpuSkinningFourBones, kGpuSkinningPositions | kGpuSkinningTangents, 3},
            {kGpuSkinningVariableBones, kGpuSkinningPositions, 70},
            {kGpuSkinningVariableBones, kGpuSkinningPositions | kGpuSkinningNormals | kGpuSkinningTangents, 129},
        };
        constexpr int kBones = 6;
        // No bone is the identity: even bone 0 moves by 2 along z. The translation, angle and x
        // scale grow with the index, so a wrong bone or a transposed matrix changes the result.
        // Bone 5 moves by (5, -2.5, 2), turns by 1.5 and scales x by 1.5.
        std::vector<Matrix4x4f> bones(kBones);
        for (int b = 0; b < kBones; ++b)
            bones[size_t(b)].SetTRS(Vector3f(float(b), -0.5f * float(b), 2.0f),
                                    AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.3f * float(b)),
                                    Vector3f(1.0f + 0.1f * float(b), 1.0f, 1.0f));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "bones " << c.bones << " mask " << c.mask << " vertices " << c.vertices);
            // Extra vertices at the end of the output, beyond the count given to the kernel. With
            // 65 vertices the buffer holds 68, or 680 floats, and the last 30 must stay at the
            // guard.
            constexpr uint32_t kGuardVertices = 3;
            const std::vector<SkinVertex> vertices = MakeSkinVertices(c.vertices);
            // Per vertex its {bone, weight} influences, and the skin buffer that says so.
            std::vector<std::vector<std::pair<uint32_t, float>>> influences(c.vertices);
            std::vector<uint32_t> skin;
            for (uint32_t v = 0; v < c.vertices; ++v)
            {
                // In the variable mode the number of influences cycles from 1 to 5, so vertex 7
                // has 3. In the other modes the mode constant itself serves as the number, so its
                // value must equal the bones per vertex.
                const uint32_t n = c.bones == kGpuSkinningVariableBones ? 1 + v % 5 : c.bones;
                float total = 0.0f;
                for (uint32_t i = 0; i < n; ++i)
                {
                    // Raw weights are 1, 2 or 3 and are divided by their total below, so that they
                    // sum to 1. Vertex 1 with two bones gets 2 and 3, hence 0.4 on bone 1 and 0.6
                    // on bone 3. Bone indices step by 2 modulo 6, so from the fourth influence on
                    // a bone repeats and its weights must add up.
                    const float w = 1.0f + float((v + i) % 3);
                    influences[v].push_back({(v + 2 * i) % kBones, w});
                    total += w;
                }
                for (auto& influence : influences[v])
                    influence.second /= total;
            }
            if (c.bones == kGpuSkinningOneBone)
                for (uint32_t v = 0; v < c.vertices; ++v)
                {
                    // The one-bone layout holds just an index per vertex and no weight, so the
                    // reference has to use a full weight.
                    influences[v][0].second = 1.0f;
                    skin.push_back(influences[v][0].first);
                }
            else if (c.bones == kGpuSkinningVariableBones)
            {
                // The variable layout starts with two words per vertex, the start and the number
                // of its influences, followed by the {weight, bone} pairs. The table is sized
                // first so that the starts, counted in words from the front of the buffer, fall
                // after it. With 70 vertices it takes 140 words: vertex 0 starts at 140 with one
                // pair, vertex 1 at 142 with two, vertex 2 at 146.
                skin.resize(2 * size_t(c.vertices));
                for (uint32_t v = 0; v < c.vertices; ++v)
                {
                    // The current size is this vertex's start, so it has to be taken before the
                    // vertex's pairs are appended.
                    skin[2 * v] = uint32_t(skin.size());
                    skin[2 * v + 1] = uint32_t(influences[v].size());
                    for (const auto& [bone, weight] : influences[v])
                    {
                        skin.push_back(SkinFloatBits(weight));
                        skin.push_back(bone);
                    }
                }
            }
            else
                for (uint32_t v = 0; v < c.vertices; ++v)
                {
                    // The fixed layouts put all weights of a vertex before all its bone indices,
                    // unlike the pairs of the variable layout. Vertex 1 with two bones is 0.4,
                    // 0.6, 1, 3: four words, and eight with four bones.
                    for (const auto& influence : influences[v])
                        skin.push_back(SkinFloatBits(influence.second));
                    for (const auto& influence : influences[v])
                        skin.push_back(influence.first);
                }

            const std::vector<float> source = FlattenSkinVertices(vertices);
            const std::vector<float> guard((c.vertices + kGuardVertices) * kSkinFloats, kSkinGuard);
            GPUSkinSource skinSource;
            skinSource.vertexBuffer = Buffer(source.data(), source.size());
            skinSource.skinBuffer = Buffer(skin.data(), skin.size());
            GpuSkinningRequest request;
            request.source = &skinSource;
            request.boneMatrices = Buffer(bones.data(), bones.size() * 16);
            request.output = Buffer(guard.data(), guard.size());
            request.vertexCount = c.vertices;
            request.bonesPerVertex = c.bones;
            request.channelMask = c.mask;
            m_Device->SkinOnGPU(request);
            const std::vector<float> out = Read(request.output, guard.size());

            // Runs past the skinned count on purpose. Expected values begin as the guard and are
            // replaced only for skinned vertices and for channels in the mask, so stray writes
            // fail just like wrong results.
            for (uint32_t v = 0; v < c.vertices + kGuardVertices; ++v)
            {
                const float* got = out.data() + size_t(v) * kSkinFloats;
                float expected[kSkinFloats];
                std::fill(expected, expected + kSkinFloats, kSkinGuard);
                if (v < c.vertices)
                {
                    // The reference blends the transformed vectors by weight. Normals and tangents
                    // go through the bone matrix as directions, without an inverse transpose
                    // despite the uneven scale, and are not normalised afterwards. The kernels
                    // must follow the same convention to match.
                    Vector3f p(0, 0, 0), n(0, 0, 0), t(0, 0, 0);
                    const SkinVertex& in = vertices[v];
                    const Vector3f tangent(in.tangent[0], in.tangent[1], in.tangent[2]);
                    for (const auto& [bone, weight] : influences[v])
                    {
                        p += weight * bones[bone].MultiplyPoint3(in.position);
                        n += weight * bones[bone].MultiplyVector3(in.normal);
                        t += weight * bones[bone].MultiplyVector3(tangent);
                    }
                    expected[0] = p.x;
                    expected[1] = p.y;
                    expected[2] = p.z;
                    if ((c.mask & kGpuSkinningNormals) != 0)
                    {
                        expected[3] = n.x;
                        expected[4] = n.y;
                        expected[5] = n.z;
                    }
                    if ((c.mask & kGpuSkinningTangents) != 0)
                    {
                        expected[6] = t.x;
                        expected[7] = t.y;
                        expected[8] = t.z;
                        // The tangent's w is copied, not transformed or weighted.
                        expected[9] = in.tangent[3];
                    }
                }
                for (size_t f = 0; f < kSkinFloats; ++f)
                    ASSERT_NEAR(expected[f], got[f], 1e-4f) << "vertex " << v << " float " << f;
            }
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Successive shapes add up in place, each scaled by its weight, from the first shape vertex
    // given; a kernel leaves the channels it lacks as they were, and a mask with tangents but no
    // normals moves positions only.
    TEST_F(GpuSkinningGLESTest, BlendShapesAccumulateInPlaceAsOnTheCPU)
    {
        // The two flags state which channels are expected to move, apart from what the mask asks
        // for. They differ in the last case, where the mask has tangents but both flags are false.
        struct Case
        {
            uint32_t mask;
            bool normals, tangents;
        };
        const Case cases[] = {
            {kGpuSkinningPositions, false, false},
            {kGpuSkinningPositions | kGpuSkinningNormals, true, false},
            {kGpuSkinningPositions | kGpuSkinningNormals | kGpuSkinningTangents, true, true},
            {kGpuSkinningPositions | kGpuSkinningTangents, false, false},
        };
        constexpr uint32_t kVertices = 90;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "mask " << c.mask);
            // Serves as the initial mesh and then as the running reference. Both it and the buffer
            // are made anew for each case, so nothing accumulated under one mask reaches the next.
            std::vector<float> expected = FlattenSkinVertices(MakeSkinVertices(kVertices));
            ComputeBuffer* mesh = Buffer(expected.data(), expected.size());
            // Two shapes in one buffer: 70 shape vertices spread over the mesh, then 5 more.
            std::vector<uint32_t> shape;
            std::vector<std::pair<uint32_t, std::vector<float>>> entries;
            for (uint32_t s = 0; s < 75; ++s)
            {
                // 7 and 90 share no factor, so the first 70 records name 70 different vertices,
                // out of order: record 13 lands on vertex 1. Within one dispatch no vertex is thus
                // added to twice, which parallel invocations updating in place could not do
                // reliably. The second shape names vertices 70 to 74.
                const uint32_t vertex = s < 70 ? (s * 7) % kVertices : s;
                std::vector<float> deltas(9);
                for (size_t d = 0; d < 9; ++d)
                    deltas[d] = 0.01f * float(s) + 0.1f * float(d);
                // A record is ten words: the mesh vertex, then three deltas each for position,
                // normal and tangent. Record 70, where the second shape begins, therefore starts
                // at word 700.
                shape.push_back(vertex);
                for (float d : deltas)
                    shape.push_back(SkinFloatBits(d));
                entries.push_back({vertex, deltas});
            }
            ComputeBuffer* shapes = Buffer(shape.data(), shape.size());
            struct Apply
            {
                uint32_t first, count;
                float weight;
            };
            // The first shape is applied twice, so it adds 0.75 of its deltas in total, which a
            // kernel that overwrites instead of adding would miss. The second tests a start other
            // than zero and a negative weight. The buffer is read once, after all three.
            for (const Apply& a : {Apply{0, 70, 0.5f}, Apply{70, 5, -2.0f}, Apply{0, 70, 0.25f}})
            {
                GpuBlendShapeRequest request;
                request.meshVertices = mesh;
                request.blendShapeVertices = shapes;
                request.firstVertex = a.first;
                request.vertexCount = a.count;
                request.channelMask = c.mask;
                request.weight = a.weight;
                m_Device->ApplyBlendShape(request);
                // Repeats the dispatch on the CPU. Deltas cover x, y and z only, so the tangent's
                // w, float 9 of a vertex, must come back unchanged.
                for (uint32_t s = a.first; s < a.first + a.count; ++s)
                {
                    float* v = expected.data() + size_t(entries[s].first) * kSkinFloats;
                    for (size_t d = 0; d < 3; ++d)
                    {
                        v[d] += a.weight * entries[s].second[d];
                        if (c.normals)
                            v[3 + d] += a.weight * entries[s].second[3 + d];
                        if (c.tangents)
                            v[6 + d] += a.weight * entries[s].second[6 + d];
                    }
                }
            }
            const std::vector<float> got = Read(mesh, expected.size());
            for (size_t f = 0; f < expected.size(); ++f)
                ASSERT_NEAR(expected[f], got[f], 1e-4f) << "vertex " << f / kSkinFloats << " float " << f % kSkinFloats;
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A mask without positions or with a bit above tangents, and a blend shape of no vertices,
    // dispatch nothing: the output keeps its contents.
    TEST_F(GpuSkinningGLESTest, MasksWithoutPositionsOrWithUnknownBitsDispatchNothing)
    {
        const std::vector<float> source = FlattenSkinVertices(MakeSkinVertices(4));
        const std::vector<float> guard(source.size(), kSkinGuard);
        const uint32_t skin[4] = {0, 0, 0, 0};
        // With an identity bone, a skinning dispatch that does run writes the source positions
        // over the guard, so it cannot go unnoticed.
        const Matrix4x4f bone = Matrix4x4f::identity;
        GPUSkinSource skinSource;
        skinSource.vertexBuffer = Buffer(source.data(), source.size());
        skinSource.skinBuffer = Buffer(skin, 4);
        // 0, 2 and 6 lack positions, 9 has them together with an unknown bit, and 8 is wrong in
        // both ways.
        for (uint32_t mask : {0u, 2u, 6u, 8u, 9u})
        {
            GpuSkinningRequest request;
            request.source = &skinSource;
            request.boneMatrices = Buffer(&bone, 16);
            request.output = Buffer(guard.data(), guard.size());
            request.vertexCount = 4;
            request.bonesPerVertex = kGpuSkinningOneBone;
            request.channelMask = mask;
            m_Device->SkinOnGPU(request);
            EXPECT_EQ(guard, Read(request.output, guard.size())) << "mask " << mask;

            GpuBlendShapeRequest blend;
            blend.meshVertices = request.output;
            blend.blendShapeVertices = skinSource.skinBuffer;
            blend.vertexCount = 1;
            blend.weight = 1.0f;
            blend.channelMask = mask;
            m_Device->ApplyBlendShape(blend);
            EXPECT_EQ(guard, Read(request.output, guard.size())) << "mask " << mask;
        }
        GpuBlendShapeRequest none;
        none.meshVertices = skinSource.vertexBuffer;
        none.blendShapeVertices = skinSource.skinBuffer;
        none.vertexCount = 0;
        none.weight = 1.0f;
        m_Device->ApplyBlendShape(none);
        EXPECT_EQ(source, Read(skinSource.vertexBuffer, source.size()));
    }

    // A skinned mesh renderer's copy deformed through the kernels (the layouts converted on the
    // way in and out) matches the processor's skinning for one, two and four bones with normals
    // and tangents (the tangent's w kept); the variable-count form is left to the processor.
    TEST_F(GpuSkinningGLESTest, RendererSkinningThroughTheKernelsMatchesTheProcessor)
    {
        constexpr int32_t kVertices = 70; // two groups
        constexpr int32_t kBones = 3;
        struct Case
        {
            const char* name;
            int32_t bonesPerVertex;
        } cases[] = {{"one bone", 1}, {"two bones", 2}, {"four bones", 4}};
        // One array for each fixed layout. SkinMeshInfo takes the weights as an untyped pointer,
        // so bonesPerVertex must agree with the array it is given; a mismatch would be read with
        // the wrong stride.
        std::vector<BoneWeights1> one(kVertices);
        std::vector<BoneWeights2> two(kVertices);
        std::vector<BoneWeights4> four(kVertices);
        std::vector<Vector3f> positions(kVertices), normals(kVertices);
        std::vector<Vector4f> tangents(kVertices);
        for (int32_t v = 0; v < kVertices; ++v)
        {
            positions[size_t(v)] = Vector3f(float(v) * 0.1f, 1.0f - float(v % 7) * 0.2f, 0.5f);
            normals[size_t(v)] = Vector3f(0, 0, 1);
            tangents[size_t(v)] = Vector4f(1, 0, 0, v % 2 == 0 ? 1.0f : -1.0f);
            one[size_t(v)].boneIndex = v % kBones;
            two[size_t(v)] = {{0.75f, 0.25f}, {v % kBones, (v + 1) % kBones}};
            // The weights sum to 1. The fourth influence is always bone 0, which may already be
            // among the others: vertex 1 uses bones 1, 2, 0 and 0, so bone 0 counts with 0.2 +
            // 0.1.
            four[size_t(v)] = {{0.4f, 0.3f, 0.2f, 0.1f}, {v % kBones, (v + 1) % kBones, (v + 2) % kBones, 0}};
        }
        for (const Case& c : cases)
        {
            SkinMeshInfo* info = SkinMeshInfo::Create(kBones, 0);
            info->vertexCount = kVertices;
            info->bonesPerVertex = c.bonesPerVertex;
            info->boneWeights = c.bonesPerVertex == 1   ? static_cast<const void*>(one.data())
                                : c.bonesPerVertex == 2 ? static_cast<const void*>(two.data())
                                                        : static_cast<const void*>(four.data());
            // The poses turn about z alone with no scaling. The normals along z therefore keep
            // their direction while the tangents along x turn within the xy plane, which is why x
            // and y of the tangent are compared below.
            for (int32_t b = 0; b < kBones; ++b)
                info->cachedPose[b].SetTRS(Vector3f(float(b), 2.0f * float(b), 0),
                                           EulerToQuaternion(Vector3f(0, 0, 0.3f * float(b))), Vector3f(1, 1, 1));
            const SkinVertexStreams in{positions.data(), normals.data(), tangents.data()};
            std::vector<Vector3f> gpuPositions(kVertices), gpuNormals(kVertices), cpuPositions(kVertices),
                cpuNormals(kVertices);
            std::vector<Vector4f> gpuTangents(kVertices), cpuTangents(kVertices);
            ASSERT_TRUE(SkinVerticesOnGPU(*info, in,
                                          SkinVertexOutput{gpuPositions.data(), gpuNormals.data(), gpuTangents.data()}))
                << c.name;
            ASSERT_TRUE(SkinVerticesOnCPU(*info, in,
                                          SkinVertexOutput{cpuPositions.data(), cpuNormals.data(), cpuTangents.data()}))
                << c.name;
            for (int32_t v = 0; v < kVertices; ++v)
            {
                const size_t i = size_t(v);
                EXPECT_LT(Magnitude(gpuPositions[i] - cpuPositions[i]), 1e-4f) << c.name << " vertex " << v;
                EXPECT_LT(Magnitude(gpuNormals[i] - cpuNormals[i]), 1e-4f) << c.name << " vertex " << v;
                EXPECT_NEAR(gpuTangents[i].x, cpuTangents[i].x, 1e-4f) << c.name << " vertex " << v;
                EXPECT_NEAR(gpuTangents[i].y, cpuTangents[i].y, 1e-4f) << c.name << " vertex " << v;
                // Compared exactly, and with the input rather than the CPU result: w is carried
                // through the layout conversions without arithmetic.
                EXPECT_EQ(gpuTangents[i].w, tangents[i].w) << c.name << " vertex " << v;
            }
            SkinMeshInfo::Release(info);
        }
        SkinMeshInfo* variable = SkinMeshInfo::Create(kBones, 0);
        variable->vertexCount = kVertices;
        variable->bonesPerVertex = 255;
        variable->boneWeights = four.data();
        // Starts as a copy of the input, so a refused call that still wrote to its output could be
        // noticed.
        std::vector<Vector3f> untouched(positions);
        EXPECT_FALSE(SkinVerticesOnGPU(*variable, SkinVertexStreams{positions.data(), nullptr, nullptr},
                                       SkinVertexOutput{untouched.data(), nullptr, nullptr}));
        EXPECT_EQ(untouched[5].x, positions[5].x);
        SkinMeshInfo::Release(variable);
        // Without the bundle asking for it the renderer keeps skinning on the processor.
        EXPECT_FALSE(CanSkinMeshesOnGPU());
    }

    // The blend shapes of a renderer's copy through the blend-shape kernel match the processor's:
    // a two-frame channel between its frames, normals and tangents only where a frame has them,
    // and a record naming a vertex past the mesh left out (the kernel would write there).
    TEST_F(GpuSkinningGLESTest, RendererBlendShapesThroughTheKernelMatchTheProcessor)
    {
        constexpr uint32_t kVertices = 70;
        BlendShapeData data;
        for (int frame = 0; frame < 2; ++frame)
        {
            BlendShape shape;
            // Taken before this frame's records are added. Each frame has 24 records, for v = 0, 3
            // up to 69, so the second one starts at 24.
            shape.firstVertex = uint32_t(data.vertices.size());
            shape.hasNormals = frame == 0;
            shape.hasTangents = frame == 1;
            for (uint32_t v = 0; v < kVertices + 1; v += 3)
            {
                BlendShapeVertex record;
                // v = 69 becomes index 75 in a mesh of 70 vertices.
                record.index = v == 69 ? kVertices + 5 : v; // one record past the mesh
                record.vertex = Vector3f(0.5f * float(frame + 1), float(v) * 0.01f, 0);
                record.normal = Vector3f(0, 0.25f, 0);
                record.tangent = Vector3f(0, 0, 0.5f);
                data.vertices.push_back(record);
                ++shape.vertexCount;
            }
            data.shapes.push_back(shape);
            // Weights at which each frame applies in full. The 75 set below gives (75 - 50) / (100
            // - 50) = 0.5, so both frames contribute, the first bringing normals and the second
            // tangents.
            data.fullWeights.push_back(frame == 0 ? 50.0f : 100.0f);
        }
        BlendShapeChannel channel;
        channel.frameIndex = 0;
        channel.frameCount = 2;
        data.channels.push_back(channel);

        SkinMeshInfo* info = SkinMeshInfo::Create(0, 1);
        info->vertexCount = int32_t(kVertices);
        info->blendshapeCount = 1;
        info->blendshapeData = &data;
        info->blendshapeWeights[0] = 75.0f; // halfway between the frames
        // The same limits are passed as literals to ApplyBlendShapesToVertices below; change both
        // together or the two results stop being comparable.
        info->blendShapeLowerLimit = 0.0f;
        info->blendShapeUpperLimit = 1.0f;
        std::vector<Vector3f> positions(kVertices), normals(kVertices, Vector3f(0, 0, 1));
        std::vector<Vector4f> tangents(kVertices, Vector4f(1, 0, 0, -1));
        for (uint32_t v = 0; v < kVertices; ++v)
            positions[v] = Vector3f(float(v), 0, 0);
        // The CPU function is given no separate input and adds to the arrays it receives, so these
        // must start as copies of the undeformed mesh.
        std::vector<Vector3f> gpuPositions(positions), gpuNormals(normals), cpuPositions(positions),
            cpuNormals(normals);
        std::vector<Vector4f> gpuTangents(tangents), cpuTangents(tangents);
        ASSERT_TRUE(DeformVerticesOnGPU(*info, false,
                                        SkinVertexStreams{positions.data(), normals.data(), tangents.data()},
                                        SkinVertexOutput{gpuPositions.data(), gpuNormals.data(), gpuTangents.data()}));
        ApplyBlendShapesToVertices(data, 1, info->blendshapeWeights, 0.0f, 1.0f, kVertices, cpuPositions.data(),
                                   cpuNormals.data(), cpuTangents.data());
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            EXPECT_LT(Magnitude(gpuPositions[v] - cpuPositions[v]), 1e-4f) << "vertex " << v;
            EXPECT_LT(Magnitude(gpuNormals[v] - cpuNormals[v]), 1e-4f) << "vertex " << v;
            // The records change a tangent in z only, so that is the component to compare.
            EXPECT_NEAR(gpuTangents[v].z, cpuTangents[v].z, 1e-4f) << "vertex " << v;
            EXPECT_EQ(gpuTangents[v].w, -1.0f) << "vertex " << v;
        }
        // Vertex 3 has a record in both frames. Without this check the comparisons above would
        // also pass if neither path deformed anything.
        EXPECT_NE(cpuPositions[3].x, positions[3].x) << "the shapes moved something";
        // Nothing to do on the device without bones or a contributing frame.
        info->blendshapeWeights[0] = 0.0f;
        EXPECT_FALSE(DeformVerticesOnGPU(*info, false, SkinVertexStreams{positions.data(), nullptr, nullptr},
                                         SkinVertexOutput{gpuPositions.data(), nullptr, nullptr}));
        SkinMeshInfo::Release(info);
    }

} // namespace
