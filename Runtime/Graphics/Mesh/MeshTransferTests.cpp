/*
 * Checks that a Mesh can read data laid out by earlier serialized versions, and that the
 * description of its current fields stays as expected. The Old* structs write a former layout
 * field by field; ReadOldMesh turns one into a type tree plus bytes and lets a Mesh read those
 * bytes back by that tree. The tests then look at the mesh's shared vertex data through raw
 * channel pointers and strides. ReadOldMesh stops after the read, so a test that wants the
 * load-time checks calls AwakeFromLoadThreaded and then AwakeFromLoad itself. Expected messages
 * are counted in the fixture's log, which is cleared just before the step under test.
 */
#include "Runtime/Graphics/Mesh/MeshTestFixture.h"

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/StoredChannelInfo.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Sends its components through the math proxy but gives "Vector3f" as its own type name, so
    // that is the element type the generated tree records.
    struct OldVector3
    {
        Vector3f v;
        static const char* GetTypeString() { return "Vector3f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            MathTransfer::Vector3 proxy{v};
            proxy.Transfer(transfer);
        }
    };
    struct OldVector2
    {
        Vector2f v;
        static const char* GetTypeString() { return "Vector2f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            MathTransfer::Vector2 proxy{v};
            proxy.Transfer(transfer);
        }
    };
    // A colour stored as one 32-bit number, not as four separate bytes; the version 5 test relies
    // on its byte order when it reads single components back.
    struct OldColor
    {
        uint32_t rgba = 0;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    };
    // One vertex's skinning record: all four weights come first, then all four bone indices, 32
    // bytes in total. The two loops must stay separate, because merging them would interleave
    // weights and indices and describe another layout.
    struct OldSkin
    {
        float weight[4] = {};
        int32_t boneIndex[4] = {};
        static const char* GetTypeString() { return "BoneWeights4"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            const char* weights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
            const char* indices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(weight[i], weights[i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(boneIndex[i], indices[i]);
        }
    };

    // A vertex block as version 1 stored it: the channel records with the tangent last.
    struct OldVertexData
    {
        uint32_t vertexCount = 0;
        std::vector<ChannelInfo> channels;
        std::vector<uint8_t> data;

        static const char* GetTypeString() { return "VertexData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(vertexCount, "m_VertexCount");
            // The records are converted into a local vector just for writing. Nothing is copied
            // back into channels, so this struct serves to produce old data and not to read it.
            std::vector<StoredChannelInfo> stored;
            for (const ChannelInfo& c : channels)
                stored.push_back(StoredChannelInfo{c});
            transfer.Transfer(stored, "m_Channels", kAlignBytesFlag);
            // The byte count goes out ahead of the bytes and both calls use the same number, so
            // the payload is as long as the size in front of it says, even when that disagrees
            // with vertexCount and the channels.
            int32_t size = int32_t(data.size());
            transfer.TransferTypelessDataSize(size, "m_DataSize");
            transfer.TransferTypelessDataPayload(size, data.data());
        }
    };

    // A mesh as files of versions 5 to 8 stored it (only the fields these tests need).
    struct OldMesh
    {
        // Selects the layout that Transfer writes: up to 5 the separate arrays, above that a
        // vertex block. It is also the version number put into the type tree.
        int version = 5;
        std::vector<uint8_t> indexBuffer;
        std::vector<OldSkin> skin;
        // Version 5: one array per channel.
        std::vector<OldVector3> vertices;
        std::vector<OldVector2> uv;
        std::vector<OldColor> colors;
        // Versions 6 to 8: the vertex block, as this version writes it or as version 1 did.
        VertexData* vertexData = nullptr;
        // Takes precedence over vertexData when set. Above version 5 one of the two pointers has
        // to be set, since Transfer dereferences vertexData without a check when this one is null.
        // Both are borrowed and must outlive the call to ReadOldMesh.
        OldVertexData* oldVertexData = nullptr;

        static const char* GetTypeString() { return "Mesh"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            std::string name = "old";
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(indexBuffer, "m_IndexBuffer", kAlignBytesFlag);
            transfer.Transfer(skin, "m_Skin", kAlignBytesFlag);
            if (version <= 5)
            {
                transfer.Transfer(vertices, "m_Vertices", kAlignBytesFlag);
                transfer.Transfer(uv, "m_UV", kAlignBytesFlag);
                transfer.Transfer(colors, "m_Colors", kAlignBytesFlag);
            }
            else if (oldVertexData != nullptr)
                transfer.Transfer(*oldVertexData, "m_VertexData", kAlignBytesFlag);
            else
                transfer.Transfer(*vertexData, "m_VertexData", kAlignBytesFlag);
        }
    };

    // Tree and bytes both come from the same object, so the tree describes exactly what was
    // written. The reader walks the bytes by that old tree while the Mesh asks for its present
    // fields, which is how version differences come to light. The awake methods are not called
    // here.
    void ReadOldMesh(OldMesh& old, Mesh& into)
    {
        TypeTree tree;
        GenerateTypeTree(old, tree, 0, "Mesh");
        std::vector<uint8_t> bytes = StoredBytesOf(old);

        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        // The root is opened and closed by hand because VirtualRedirectTransfer is called on the
        // mesh directly, and it transfers the fields inside the root, not the root itself.
        reader.BeginTransfer(CommonString(Base), "Mesh", nullptr, false);
        into.VirtualRedirectTransfer(reader);
        reader.EndTransfer();
    }

    class MeshTransferTest : public MeshTest
    {
    };

    TEST_F(MeshTransferTest, TheDescriptionHidesTheMeshFieldsUpToTheBakedMeshesAndAlignsWhereStored)
    {
        // Meta flags stored in files: bit 0 hides a field in editors, 0x4000 aligns after it.
        Mesh* mesh = NewQuad();
        mesh->SetMeshCompression(2);
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer(CommonString(Base), "Mesh", nullptr, kNoTransferFlags);
        mesh->VirtualRedirectTransfer(builder);
        builder.EndTransfer();
        EXPECT_EQ(tree.Root().GetNode().m_Version, 10);
        // Name, order and flags of the direct children are gathered into one string, so a missing,
        // added, moved or differently flagged field fails the single comparison below. Fields
        // nested deeper are not looked at.
        std::string layout;
        for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
        {
            const uint32_t flags = field.GetNode().m_MetaFlag;
            layout += std::string(field.Name()) + ((flags & kHideInEditorMask) != 0 ? " hidden" : "") +
                      ((flags & kAlignBytesFlag) != 0 ? " aligned" : "") + "\n";
        }
        EXPECT_EQ(layout, "m_Name hidden\n"
                          "m_SubMeshes hidden aligned\n"
                          "m_Shapes hidden\n"
                          "m_BindPose hidden aligned\n"
                          "m_BoneNameHashes hidden aligned\n"
                          "m_RootBoneNameHash hidden\n"
                          "m_BonesAABB hidden aligned\n"
                          "m_VariableBoneCountWeights hidden\n"
                          "m_MeshCompression hidden\n"
                          "m_IsReadable hidden\n"
                          "m_KeepVertices hidden\n"
                          "m_KeepIndices hidden aligned\n"
                          "m_IndexFormat hidden\n"
                          "m_IndexBuffer hidden aligned\n"
                          "m_VertexData hidden aligned\n"
                          "m_CompressedMesh hidden\n"
                          "m_LocalAABB hidden\n"
                          "m_MeshUsageFlags hidden\n"
                          "m_BakedConvexCollisionMesh hidden aligned\n"
                          "m_BakedTriangleCollisionMesh hidden aligned\n"
                          "m_MeshMetrics[0]\n"
                          "m_MeshMetrics[1] aligned\n"
                          "m_StreamData\n");
    }

    TEST_F(MeshTransferTest, VersionFiveVertexArraysFillTheirChannels)
    {
        OldMesh old;
        old.version = 5;
        old.vertices = {{Vector3f(1, 2, 3)}, {Vector3f(4, 5, 6)}, {Vector3f(7, 8, 9)}};
        // Deliberately one entry short of the three vertices, to show what the missing one
        // becomes.
        old.uv = {{Vector2f(0.5f, 0.25f)}, {Vector2f(1, 1)}};
        old.colors = {{0x04030201u}, {0x08070605u}, {0x0C0B0A09u}};
        Mesh* mesh = NewMesh();
        ReadOldMesh(old, *mesh);

        const VertexData& vertices = mesh->GetSharedData().vertexData;
        ASSERT_EQ(vertices.GetVertexCount(), 3u);
        // Just the three stored arrays give channels: an exact match of the mask also proves that
        // no normal or tangent channel was added for data the old mesh did not have.
        EXPECT_EQ(vertices.GetChannelMask(),
                  uint32_t(kShaderChannelVertexMask | kShaderChannelColorMask | kShaderChannelTexCoord0Mask));
        Vector3f p;
        // Two strides past the channel's start is the third vertex, (7, 8, 9), so z must be 9. The
        // stride is used, not 12, since channels may be interleaved.
        std::memcpy(&p, vertices.GetChannelDataPtr(kShaderChannelVertex) + 2 * vertices.GetChannelStride(0), 12);
        EXPECT_EQ(p.z, 9.0f);
        // Two texture coordinates were stored for three vertices: the third stays zero.
        Vector2f uv[3];
        for (int i = 0; i < 3; ++i)
            std::memcpy(&uv[i],
                        vertices.GetChannelDataPtr(kShaderChannelTexCoord0) +
                            i * vertices.GetChannelStride(kShaderChannelTexCoord0),
                        8);
        EXPECT_EQ(uv[0].y, 0.25f);
        EXPECT_EQ(uv[1].x, 1.0f);
        EXPECT_EQ(uv[2].x, 0.0f);
        // One stride in is the second colour, 0x08070605. Stored low byte first it reads 5, 6, 7,
        // 8, so byte 0 is 5 and byte 3 is 8.
        const uint8_t* colour =
            vertices.GetChannelDataPtr(kShaderChannelColor) + vertices.GetChannelStride(kShaderChannelColor);
        EXPECT_EQ(colour[0], 5);
        EXPECT_EQ(colour[3], 8);
    }

    // A version-1 block whose records promise more vertices than its bytes hold is not rebuilt
    // into the tangent's new place (that read went past the stored bytes): the load then finds
    // the layout and the bytes disagree and loads the mesh empty.
    TEST_F(MeshTransferTest, AnOldTangentBlockShorterThanItsRecordsIsNotRebuilt)
    {
        OldVertexData block;
        // The records below give 12 bytes of position and 16 of tangent, 28 a vertex. A thousand
        // vertices would take 28,000 bytes, while the block holds 28, enough for one.
        block.vertexCount = 1000;
        block.channels.resize(kShaderChannelCount);
        block.channels[0] = ChannelInfo{0, 0, 0, 3};
        // The tangent sits in the last record, where version 1 kept it. After the read it must
        // answer to kShaderChannelTangent, so the record is moved to its new place even though the
        // bytes are left alone.
        block.channels[kShaderChannelCount - 1] = ChannelInfo{0, 12, 0, 4};
        block.data.assign(28, 0x7F);
        OldMesh old;
        old.version = 6;
        old.oldVertexData = &block;
        Mesh* mesh = NewMesh();
        ReadOldMesh(old, *mesh);
        const VertexData& vertices = mesh->GetSharedData().vertexData;
        EXPECT_TRUE(vertices.HasChannel(kShaderChannelTangent));
        // The stored bytes arrive unchanged in number, which shows that no larger block was built
        // from them.
        EXPECT_EQ(vertices.GetDataSize(), 28u);
        EXPECT_FALSE(vertices.HasConsistentStoredLayout());

        // Messages from the read itself are dropped, so the count below covers the two awake calls
        // alone.
        log.Clear();
        mesh->AwakeFromLoadThreaded();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        // Both awake calls validate the data, yet one message is expected: the first call empties
        // the mesh, and the second then finds a layout and bytes that agree.
        EXPECT_EQ(log.Count("does not match its channel layout"), 1);
    }

    TEST_F(MeshTransferTest, OldSkinBecomesBoneWeightsWhenItMatchesTheVertices)
    {
        Mesh* source = NewMesh();
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        source->SetVertices(positions, 3);
        // Each row gives a stored version, a number of skin records for the three vertices, and
        // the outcome. Three records match and become channels; two do not match and are refused
        // with one error; none means an unskinned mesh, which is no error.
        const struct
        {
            int version;
            size_t skinCount;
            bool weights;
            int errors;
        } cases[] = {
            {7, 3, true, 0},
            {8, 2, false, 1},
            {6, 0, false, 0},
        };
        for (const auto& c : cases)
        {
            OldMesh old;
            old.version = c.version;
            // The writer borrows the source mesh's block, so source has to live through all
            // rounds. It has positions alone, so blend channels found later can come from the skin
            // records and nowhere else.
            old.vertexData = &source->GetWritableSharedData().vertexData;
            for (size_t i = 0; i < c.skinCount; ++i)
            {
                OldSkin s;
                s.weight[0] = 1;
                // Indices start at 1, so vertex 2 gets bone 3 and a channel left at zero cannot
                // pass for a correct one.
                s.boneIndex[0] = int32_t(i + 1);
                old.skin.push_back(s);
            }
            Mesh* mesh = NewMesh();
            // Cleared in each round, or the error expected from the second row would still be
            // counted in the third.
            log.Clear();
            ReadOldMesh(old, *mesh);
            const VertexData& vertices = mesh->GetSharedData().vertexData;
            EXPECT_EQ(vertices.GetVertexCount(), 3u) << c.version;
            EXPECT_EQ(vertices.HasChannel(kShaderChannelBlendWeights), c.weights) << c.version;
            EXPECT_EQ(log.Count("Serialized bone weights have unexpected size"), c.errors) << c.version;
            if (c.weights)
            {
                int32_t index = 0;
                // Reads the first of the vertex's four bone indices as a 32-bit value, two strides
                // in, for the third vertex.
                std::memcpy(&index,
                            vertices.GetChannelDataPtr(kShaderChannelBlendIndices) +
                                2 * vertices.GetChannelStride(kShaderChannelBlendIndices),
                            4);
                EXPECT_EQ(index, 3);
            }
        }
    }

} // namespace
