/*
 * Tests the sprite render data record from generated mesh to stored bytes. Geometry is made by
 * GenerateQuadMesh or read through the record's Transfer, then checked by copying vertex channels
 * and indices out of the shared mesh. Older stored layouts are imitated by small structs that
 * carry the same type name with a lower version; ReadOldForm writes one with its own type tree and
 * reads it back into a current record. Mesh references taken with an Acquire call are released by
 * the test, while sprites go to the fixture, which destroys them before the base fixture shuts
 * down.
 */
#include "Runtime/2D/Common/SpriteDataAccess.h"
#include "Runtime/2D/Common/SpriteRenderData.h"

#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The source file and line of every log entry made while it lives.
    class LogSourceCapture
    {
      public:
        // The callback is a static function with no object argument, so it reaches the capture
        // through the shared pointer. That allows one live capture at a time: a second would take
        // over the pointer, and its destructor would leave the first without entries.
        LogSourceCapture()
        {
            // The pointer is set before the callback is registered, so the first entry already has
            // somewhere to go.
            Instance() = this;
            RegisterLogCallback(&OnLog);
        }
        ~LogSourceCapture()
        {
            // Reverse order of the constructor: the callback is removed while the pointer still
            // refers to a live object, and only then is the pointer cleared.
            UnregisterLogCallback(&OnLog);
            Instance() = nullptr;
        }
        // A copy's destructor would unregister the callback and null the pointer while the first
        // object was still capturing.
        LogSourceCapture(const LogSourceCapture&) = delete;
        LogSourceCapture& operator=(const LogSourceCapture&) = delete;
        const std::vector<std::string>& Seen() const { return m_Seen; }

      private:
        // Returns a reference to the function's static pointer, so the constructor and destructor
        // can assign through the call.
        static LogSourceCapture*& Instance()
        {
            static LogSourceCapture* s_Instance = nullptr;
            return s_Instance;
        }
        static void OnLog(const LogEntry& entry, LogType, bool)
        {
            // Entries are kept as "file:line" in the order they arrive; one that comes when no
            // capture is set is dropped.
            if (Instance() != nullptr)
                Instance()->m_Seen.push_back(std::string(entry.file) + ":" + std::to_string(entry.line));
        }
        std::vector<std::string> m_Seen;
    };

    // Copies the first two floats of a channel for each vertex. For positions this leaves out z. A
    // null channel pointer gives an empty vector, so callers that index the result rely on the
    // channel being there.
    std::vector<Vector2f> Channel2(const SharedMeshData& mesh, int channel)
    {
        std::vector<Vector2f> out;
        const uint8_t* data = mesh.vertexData.GetChannelDataPtr(channel);
        const uint32_t stride = mesh.vertexData.GetChannelStride(channel);
        for (uint32_t i = 0; data != nullptr && i < mesh.vertexData.GetVertexCount(); ++i)
        {
            Vector2f v;
            // Vertex i starts i strides after the channel's first byte. The stride spans the whole
            // stream, so this works for separate and interleaved layouts, and memcpy makes no
            // demand on alignment.
            std::memcpy(&v, data + size_t(i) * stride, sizeof(v));
            out.push_back(v);
        }
        return out;
    }

    // The index buffer is held as bytes and read here as 16-bit values: a quad's 12 bytes give 6
    // indices.
    std::vector<uint16_t> Indices(const SharedMeshData& mesh)
    {
        std::vector<uint16_t> out(mesh.indexBuffer.size() / 2);
        // An empty vector or buffer may hand out a null pointer, which memcpy must not be given,
        // even for zero bytes.
        if (!out.empty())
            std::memcpy(out.data(), mesh.indexBuffer.data(), out.size() * 2);
        return out;
    }

    // A position with texture coordinates, as the first stored form kept sprite geometry.
    struct FirstFormVertex
    {
        Vector3f pos;
        Vector2f uv;
        static const char* GetTypeString() { return "SpriteVertex"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version goes into the type tree that ReadOldForm builds, which is how a reader
            // can tell this layout from the current one.
            transfer.SetVersion(1);
            MathTransfer::Vector3 p{pos};
            MathTransfer::Vector2 u{uv};
            transfer.Transfer(p, "pos");
            transfer.Transfer(u, "uv");
        }
    };

    // The render data as stored with version 1: geometry as vertex and index arrays.
    struct FirstFormRenderData
    {
        // Positions and texture coordinates sit together in each element here, whereas the current
        // form keeps a raw vertex data block.
        std::vector<FirstFormVertex> vertices;
        std::vector<uint16_t> indices;
        Rectf textureRect;
        static const char* GetTypeString() { return "SpriteRenderData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(vertices, "vertices");
            // Two-byte indices can end off a 4-byte boundary, hence the align flag; the six used
            // in the test take 12 bytes and need no padding.
            transfer.Transfer(indices, "indices", kAlignBytesFlag);
            MathTransfer::Rect rect{textureRect};
            transfer.Transfer(rect, "textureRect");
        }
    };

    // One vertex's skin: four weights, then the four bone indices they belong to, each written as
    // a separate named field.
    struct StoredSkin
    {
        BoneWeights4 w{};
        static const char* GetTypeString() { return "BoneWeights4"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The brackets are part of the field names. These are eight plain fields, not two
            // arrays, so the names must match letter for letter when read back by name.
            const char* weights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
            const char* indices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(w.weight[i], weights[i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(w.boneIndex[i], indices[i]);
        }
    };

    // The render data as stored with version 2: current geometry plus per-vertex skin.
    struct SecondFormRenderData
    {
        // Borrowed: the struct neither takes nor releases a reference, so whoever fills it in must
        // keep the mesh alive during the transfer and release it afterwards.
        SharedMeshData* mesh;
        std::vector<StoredSkin> skin;
        static const char* GetTypeString() { return "SpriteRenderData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(mesh->indexBuffer, "m_IndexBuffer", kAlignBytesFlag);
            transfer.Transfer(mesh->vertexData, "m_VertexData");
            // The skin is a separate array, so its length can differ from the vertex count; the
            // test for this form uses that.
            transfer.Transfer(skin, "m_SourceSkin", kAlignBytesFlag);
        }
    };

    // Stores `old` in its own layout and reads the bytes into `into`. The type tree describes what
    // was written, and the safe reader uses it to match fields by name, so the two layouts may
    // differ in fields, order and version.
    template <class Old> void ReadOldForm(Old& old, SpriteRenderData& into)
    {
        TypeTree tree;
        // Tree and bytes must come from the same object in the same state, since the reader walks
        // the bytes by the tree.
        GenerateTypeTree(old, tree, 0, "SpriteRenderData");
        std::vector<uint8_t> bytes = StoredBytesOf(old);

        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        // The record's Transfer is called directly, so the root node has to be opened by hand
        // first and closed afterwards.
        reader.BeginTransfer(CommonString(Base), "SpriteRenderData", nullptr, false);
        into.Transfer(reader);
        reader.EndTransfer();
    }

    // Fixture that adds the Sprite class to the texture environment and owns the sprites that
    // tests hand to Track.
    class SpriteRenderDataTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            // Registered after the base set-up and before a test body runs, because tests produce
            // Sprite objects by type.
            RegisterSpriteClass();
        }
        void TearDown() override
        {
            // Sprites go before the base tear-down, while the environment they were created in is
            // still up.
            for (Sprite* sprite : m_Sprites)
                Object::DestroyAndFree(sprite);
            TextureTest::TearDown();
        }
        // Hands the pointer back so that a creation call can be wrapped in place. Tracked sprites
        // are destroyed even when an ASSERT leaves the test early; a test must not destroy one
        // itself, or it would be freed twice.
        Sprite* Track(Sprite* sprite)
        {
            m_Sprites.push_back(sprite);
            return sprite;
        }
        std::vector<Sprite*> m_Sprites;
    };

    // A new record already has a mesh of its own with a reference count of 1 and no vertices, so
    // GetMesh can be dereferenced before any geometry is generated. Both dirty flags start set.
    TEST_F(SpriteRenderDataTest, NewRecordHasItsInitialValuesAndAnEmptyPrivateMesh)
    {
        SpriteRenderData rd;
        EXPECT_EQ(rd.atlasRectOffset.x, -1.0f);
        EXPECT_EQ(rd.atlasRectOffset.y, -1.0f);
        EXPECT_EQ(rd.uvTransform.x, 1.0f);
        EXPECT_EQ(rd.uvTransform.y, 0.0f);
        EXPECT_EQ(rd.uvTransform.z, 1.0f);
        EXPECT_EQ(rd.downscaleMultiplier, 1.0f);
        EXPECT_TRUE(rd.uvsDirty && rd.buffersDirty);
        ASSERT_NE(rd.GetMesh(), nullptr);
        EXPECT_EQ(rd.GetMesh()->GetRefCount(), 1);
        EXPECT_EQ(rd.GetMesh()->vertexData.GetVertexCount(), 0u);
    }

    // Corners are expected in the order top-left, top-right, bottom-left, bottom-right. In the
    // first case the half width is 32 pixels, and 32 / 100 gives 0.32. In the second the pivot is
    // the lower-left corner, so the 20 x 10 rectangle runs from (0, 0) to (2, 1) at 10 pixels per
    // unit.
    TEST_F(SpriteRenderDataTest, QuadMeshCoversTheRectangleAroundThePivot)
    {
        const struct
        {
            Rectf rect;
            Vector2f pivotOffset;
            float ppu;
            Vector2f corners[4];
            // Maps positions back to texture pixels: scale is the pixels per unit, offset is the
            // pivot's pixel. In the second case the centre (18, 9) plus (-10, -5) gives (8, 4),
            // and the right edge at 2 lands on 2 * 10 + 8 = 28, which is 8 + 20.
            Vector4f uvTransform;
        } cases[] = {
            {Rectf(0, 0, 64, 32),
             Vector2f(0, 0),
             100,
             {Vector2f(-0.32f, 0.16f), Vector2f(0.32f, 0.16f), Vector2f(-0.32f, -0.16f), Vector2f(0.32f, -0.16f)},
             Vector4f(100, 32, 100, 16)},
            // Pivot at the lower-left corner of a rectangle placed at (8, 4).
            {Rectf(8, 4, 20, 10),
             Vector2f(-10, -5),
             10,
             {Vector2f(0, 1), Vector2f(2, 1), Vector2f(0, 0), Vector2f(2, 0)},
             Vector4f(10, 8, 10, 4)},
        };
        for (const auto& c : cases)
        {
            SpriteRenderData rd;
            // A new record starts with both flags set, so they are cleared here; otherwise the
            // check at the end of the loop would pass without GenerateQuadMesh marking anything.
            rd.uvsDirty = rd.buffersDirty = false;
            rd.GenerateQuadMesh(c.rect, c.pivotOffset, c.ppu);
            const SharedMeshData& mesh = *rd.GetMesh();
            const std::vector<Vector2f> positions = Channel2(mesh, kShaderChannelVertex);
            ASSERT_EQ(positions.size(), 4u);
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_NEAR(positions[i].x, c.corners[i].x, 1e-5f) << i;
                EXPECT_NEAR(positions[i].y, c.corners[i].y, 1e-5f) << i;
            }
            // The two triangles share the diagonal from vertex 1 to vertex 2, and both run
            // clockwise with y pointing up.
            EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
            ASSERT_EQ(mesh.subMeshes.size(), 1u);
            EXPECT_EQ(mesh.subMeshes[0].indexCount, 6u);
            EXPECT_EQ(mesh.subMeshes[0].vertexCount, 4u);
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(rd.uvTransform[i], c.uvTransform[i]);
            // Positions in stream 0 (12 bytes a vertex), texture coordinates in stream 1 (8).
            EXPECT_EQ(mesh.vertexData.GetStream(0).stride, 12u);
            EXPECT_EQ(mesh.vertexData.GetStream(1).stride, 8u);
            EXPECT_TRUE(rd.uvsDirty && rd.buffersDirty);
        }
    }

    // The second generation finds the mesh shared with `held`, so it must write to a new one. The
    // reader keeps the 64-pixel quad, right edge 32 / 100 = 0.32, while the record gets the
    // 200-pixel one, right edge 1.0.
    TEST_F(SpriteRenderDataTest, WritingWhileAReaderHoldsTheMeshMakesAPrivateCopy)
    {
        SpriteRenderData rd;
        rd.GenerateQuadMesh(Rectf(0, 0, 64, 32), Vector2f(0, 0), 100);
        SharedMeshData* held = rd.AcquireMesh();
        rd.GenerateQuadMesh(Rectf(0, 0, 200, 100), Vector2f(0, 0), 100);
        EXPECT_NE(rd.GetMesh(), held);
        EXPECT_NEAR(Channel2(*held, kShaderChannelVertex)[1].x, 0.32f, 1e-5f);
        EXPECT_NEAR(Channel2(*rd.GetMesh(), kShaderChannelVertex)[1].x, 1.0f, 1e-5f);
        // The record gave up its reference when it went private, so the reader's is the last one
        // left and the release below ends the old mesh.
        EXPECT_EQ(held->GetRefCount(), 1);
        held->Release();
    }

    // The rectangle spans pixels 16 to 32 across a 64-wide texture and 8 to 24 up a 32-high one,
    // so the UVs run from 0.25 to 0.5 and from 0.25 to 0.75. Vertex 0 is the top-left corner,
    // (0.25, 0.75); a horizontal flip moves its x to 0.5 and a vertical flip its y to 0.25.
    TEST_F(SpriteRenderDataTest, UVsFollowTheTextureRectangleRotationAndHold)
    {
        Texture2D* texture = NewTexture2D(64, 32, kTexFormatRGBA32);
        const struct
        {
            uint32_t rotation;
            Vector2f first; // UV of vertex 0 (top-left of the quad)
        } cases[] = {
            {kSpritePackingRotationNone, Vector2f(0.25f, 0.75f)},
            {kSpritePackingRotationFlipHorizontal, Vector2f(0.5f, 0.75f)},
            {kSpritePackingRotationFlipVertical, Vector2f(0.25f, 0.25f)},
            {kSpritePackingRotationRotate180, Vector2f(0.5f, 0.25f)},
            // An unknown rotation writes nothing: the quad's zero UVs stay.
            {4, Vector2f(0, 0)},
        };
        for (const auto& c : cases)
        {
            SpriteRenderData rd;
            rd.texture = texture;
            rd.textureRect = Rectf(16, 8, 16, 16);
            rd.GenerateQuadMesh(rd.textureRect, Vector2f(0, 0), 100);
            // Assigning the whole word also clears the hold bit, so the unforced call below may
            // write. Rotation 4 becomes 0x10, which still lies inside the rotation mask and reads
            // back as 4.
            rd.settingsRaw = c.rotation << kSpritePackingRotationShift;
            rd.GenerateUVs(false, Vector2f(0.5f, 0.5f), rd.textureRect);
            // The flag is cleared for rotation 4 as well, although that case writes no UVs.
            EXPECT_FALSE(rd.uvsDirty);
            EXPECT_TRUE(rd.buffersDirty);
            const Vector2f uv = Channel2(*rd.GetMesh(), kShaderChannelTexCoord0)[0];
            EXPECT_FLOAT_EQ(uv.x, c.first.x) << c.rotation;
            EXPECT_FLOAT_EQ(uv.y, c.first.y) << c.rotation;
        }

        // Held UVs survive a plain regeneration and give way to a forced one.
        SpriteRenderData held;
        held.texture = texture;
        held.textureRect = Rectf(0, 0, 64, 32);
        held.GenerateQuadMesh(held.textureRect, Vector2f(0, 0), 100);
        held.settingsRaw = kSpriteHoldUVs;
        held.GenerateUVs(false, Vector2f(0.5f, 0.5f), held.textureRect);
        // Vertex 1 is the top-right corner, which would have u = 1 after a regeneration; 0 shows
        // that the generated quad's initial UVs were kept.
        EXPECT_EQ(Channel2(*held.GetMesh(), kShaderChannelTexCoord0)[1].x, 0.0f);
        EXPECT_TRUE(held.uvsDirty);
        held.GenerateUVs(true, Vector2f(0.5f, 0.5f), held.textureRect);
        EXPECT_EQ(Channel2(*held.GetMesh(), kShaderChannelTexCoord0)[1].x, 1.0f);
        // Forcing also drops the hold bit, so later unforced calls are no longer blocked by it.
        EXPECT_EQ(held.settingsRaw & kSpriteHoldUVs, 0u);

        // Without a texture nothing changes and the UVs stay dirty.
        SpriteRenderData bare;
        bare.GenerateQuadMesh(Rectf(0, 0, 8, 8), Vector2f(0, 0), 100);
        // Even a forced call needs a texture, because the texel size that scales pixels to 0..1
        // comes from it.
        bare.GenerateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 8, 8));
        EXPECT_TRUE(bare.uvsDirty);
        EXPECT_EQ(Channel2(*bare.GetMesh(), kShaderChannelTexCoord0)[3].x, 0.0f);
    }

    // A packed sprite is mirrored across its rectangle where the transform places it: the
    // trimmed rectangle's offset and the pivot's share of the sprite rectangle say where that
    // is, whatever textureRect's own position. Sprite 32 x 32 with its pivot in the middle,
    // trimmed to 16 x 16 at (8, 8); the transform puts the pivot at (24, 16) of a 64 x 32 page.
    TEST_F(SpriteRenderDataTest, APackedSpriteIsMirroredWhereTheTransformPlacesIt)
    {
        // Worked through for vertex 0: x = -0.08 * 100 + 24 = 16 and y = 0.08 * 100 + 16 = 24,
        // giving (0.25, 0.75). The packed rectangle starts at 24 - 0.5 * 32 + 8 = 16 across and 16
        // - 16 + 8 = 8 up, so it covers 16 to 32 and 8 to 24. Mirroring takes x from 16 to 32 and
        // y from 24 to 8.
        Texture2D* texture = NewTexture2D(64, 32, kTexFormatRGBA32);
        const struct
        {
            uint32_t rotation;
            Vector2f first; // UV of vertex 0 (top-left of the trimmed quad)
        } cases[] = {
            {kSpritePackingRotationNone, Vector2f(0.25f, 0.75f)},
            {kSpritePackingRotationFlipHorizontal, Vector2f(0.5f, 0.75f)},
            {kSpritePackingRotationFlipVertical, Vector2f(0.25f, 0.25f)},
            {kSpritePackingRotationRotate180, Vector2f(0.5f, 0.25f)},
        };
        for (const auto& c : cases)
        {
            SpriteRenderData rd;
            rd.texture = texture;
            rd.GenerateQuadMesh(Rectf(0, 0, 16, 16), Vector2f(0, 0), 100);
            // Has to follow GenerateQuadMesh, which stores its own transform for the rectangle it
            // was given, here (100, 8, 100, 8).
            rd.uvTransform = Vector4f(100, 24, 100, 16);
            // The x of 40 is deliberately not where the transform puts the sprite. Mirroring
            // across 40 to 56 would send x from 16 to 80, a u of 1.25, so the expected 0.5 fails
            // if this position is used.
            rd.textureRect = Rectf(40, 8, 16, 16);
            rd.textureRectOffset = Vector2f(8, 8);
            rd.settingsRaw = c.rotation << kSpritePackingRotationShift;
            rd.GenerateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 32, 32));
            const Vector2f uv = Channel2(*rd.GetMesh(), kShaderChannelTexCoord0)[0];
            EXPECT_NEAR(uv.x, c.first.x, 1e-6f) << c.rotation;
            EXPECT_NEAR(uv.y, c.first.y, 1e-6f) << c.rotation;
        }
    }

    // Sizes follow from the layout: 4 vertices of 12 position bytes, 4 of 8 UV bytes, and 6
    // indices of 2 bytes. A stream that holds no channel gets no buffer.
    TEST_F(SpriteRenderDataTest, UploadMakesOneBufferPerUsedStreamAndTheIndices)
    {
        SpriteRenderData quad;
        quad.GenerateQuadMesh(Rectf(0, 0, 64, 32), Vector2f(0, 0), 100);
        quad.UpdateBuffersIfDirty();
        EXPECT_FALSE(quad.buffersDirty);
        const MeshBuffers& buffers = quad.GetBuffers();
        ASSERT_NE(buffers.vertexBuffers[0], nullptr);
        ASSERT_NE(buffers.vertexBuffers[1], nullptr);
        EXPECT_EQ(buffers.vertexBuffers[0]->GetBufferSize(), 4u * 12u);
        EXPECT_EQ(buffers.vertexBuffers[1]->GetBufferSize(), 4u * 8u);
        EXPECT_EQ(buffers.vertexBuffers[2], nullptr);
        EXPECT_EQ(buffers.vertexBuffers[3], nullptr);
        ASSERT_NE(buffers.indexBuffer, nullptr);
        EXPECT_EQ(buffers.indexBuffer->GetBufferSize(), 12u);
        EXPECT_NE(quad.GetVertexFormat(), nullptr);

        // A loaded mesh keeps its stored layout: both channels interleaved in one stream.
        SpriteRenderData loaded;
        // This returns a reference as well as making the mesh private, so it is paired with the
        // Release below; the record's own reference keeps the mesh alive for the upload.
        SharedMeshData* mesh = loaded.AcquireUnsharedMesh();
        ChannelStreamOrder oneStream{};
        for (int c = 0; c < kShaderChannelCount; ++c)
            oneStream.entries[c] = uint8_t(c);
        // Position (12 bytes) and UV (8 bytes) share a stream, so its stride is 20 and three
        // vertices take 60 bytes. The vertex contents are not set because only sizes are checked.
        mesh->vertexData.Resize(3, kShaderChannelVertexMask | kShaderChannelTexCoord0Mask, 0, oneStream,
                                kDefaultChannelFormats);
        mesh->Release();
        // No call marks the buffers dirty here: the flag is still set from construction.
        loaded.UpdateBuffersIfDirty();
        ASSERT_NE(loaded.GetBuffers().vertexBuffers[0], nullptr);
        EXPECT_EQ(loaded.GetBuffers().vertexBuffers[0]->GetBufferSize(), 3u * 20u);
        EXPECT_EQ(loaded.GetBuffers().vertexBuffers[1], nullptr);
        // With no index bytes there is no index buffer at all, rather than one of size zero.
        EXPECT_EQ(loaded.GetBuffers().indexBuffer, nullptr);
    }

    // Writes a sprite to bytes, reads them into a freshly produced one and compares the two. The
    // positions must be equal bit for bit, so no tolerance is used.
    TEST_F(SpriteRenderDataTest, StoredSpriteRoundTripsItsGeometry)
    {
        Texture2D* texture = NewTexture2D(64, 32, kTexFormatRGBA32);
        Sprite* sprite = Track(Sprite::CreateSprite(texture, Rectf(8, 4, 32, 16), Vector2f(0.25f, 0.5f), 16, 0,
                                                    kSpriteMeshFullRect, Vector4f(1, 2, 3, 4), false));
        // These bits all lie in the range 9 to 31, which has no named setting and must survive
        // storage unchanged.
        sprite->GetRenderData().settingsRaw |= 0xABC00000u;
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*sprite, bytes);
        Sprite* copy = Track(Object::Produce<Sprite>());
        ReadObjectFromVector(*copy, bytes);
        // Reading only fills the fields; this is the step that finishes loading, and the checks
        // look at the state after it.
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        const SpriteRenderData& rd = copy->GetRenderData();
        EXPECT_EQ(rd.texture.GetInstanceID(), texture->GetInstanceID());
        EXPECT_EQ(rd.settingsRaw & 0xABC00000u, 0xABC00000u);
        EXPECT_EQ(rd.textureRect.x, 8.0f);
        EXPECT_FLOAT_EQ(rd.uvTransform.y, sprite->GetRenderData().uvTransform.y);
        EXPECT_EQ(Indices(*rd.GetMesh()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        const std::vector<Vector2f> a = Channel2(*sprite->GetRenderData().GetMesh(), kShaderChannelVertex);
        const std::vector<Vector2f> b = Channel2(*rd.GetMesh(), kShaderChannelVertex);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i].x, b[i].x);
        // The flags are not among the stored fields. A loaded record has to come back with both
        // set so that UVs and GPU buffers are built again.
        EXPECT_TRUE(rd.uvsDirty && rd.buffersDirty);
    }

    // Separate vertex and index arrays must turn into channel data with one sub-mesh over all 4
    // vertices and 6 indices. Vertex i has position (i, -i) and u = 0.25 * i, so vertex 3 has y =
    // -3 and vertex 2 has u = 0.5, which would expose swapped or shifted vertices.
    TEST_F(SpriteRenderDataTest, FirstStoredFormBecomesAOneSubMeshMesh)
    {
        FirstFormRenderData old;
        for (int i = 0; i < 4; ++i)
            old.vertices.push_back({Vector3f(float(i), float(-i), 0), Vector2f(0.25f * i, 0.5f)});
        old.indices = {0, 1, 2, 2, 1, 3};
        old.textureRect = Rectf(1, 2, 3, 4);
        SpriteRenderData rd;
        ReadOldForm(old, rd);
        const SharedMeshData& mesh = *rd.GetMesh();
        EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u);
        EXPECT_EQ(Indices(mesh), old.indices);
        ASSERT_EQ(mesh.subMeshes.size(), 1u);
        EXPECT_EQ(mesh.subMeshes[0].indexCount, 6u);
        EXPECT_EQ(mesh.subMeshes[0].vertexCount, 4u);
        EXPECT_EQ(Channel2(mesh, kShaderChannelVertex)[3].y, -3.0f);
        EXPECT_EQ(Channel2(mesh, kShaderChannelTexCoord0)[2].x, 0.5f);
        // The texture rectangle is stored after the geometry, so a correct height also shows that
        // the fields behind the arrays were found.
        EXPECT_EQ(rd.textureRect.height, 4.0f);
    }

    // Runs once with a skin entry for each of the 4 vertices and once with only 3. The short skin
    // is ignored as a whole: no blend channel appears, and the vertices still load.
    TEST_F(SpriteRenderDataTest, SecondStoredFormGainsBoneWeightsOnlyWhenTheyMatchTheVertices)
    {
        for (size_t skinLength : {size_t(4), size_t(3)})
        {
            SpriteRenderData source;
            source.GenerateQuadMesh(Rectf(0, 0, 4, 4), Vector2f(0, 0), 1);
            // The reference taken here is held through old.mesh and released once the old form has
            // been read.
            SecondFormRenderData old{source.AcquireUnsharedMesh(), {}};
            for (size_t i = 0; i < skinLength; ++i)
            {
                StoredSkin s;
                s.w.weight[0] = 0.75f;
                s.w.weight[1] = 0.25f;
                // The first bone index equals the vertex number, so a value read from the mesh
                // tells which vertex it came from.
                s.w.boneIndex[0] = int32_t(i);
                s.w.boneIndex[1] = 7;
                old.skin.push_back(s);
            }
            SpriteRenderData rd;
            ReadOldForm(old, rd);
            old.mesh->Release();
            const VertexData& vertices = rd.GetMesh()->vertexData;
            EXPECT_EQ(vertices.GetVertexCount(), 4u);
            const bool matching = skinLength == 4;
            EXPECT_EQ(vertices.HasChannel(kShaderChannelBlendWeights), matching) << skinLength;
            EXPECT_EQ(vertices.HasChannel(kShaderChannelBlendIndices), matching) << skinLength;
            if (matching)
            {
                float weight = 0;
                int32_t index = 0;
                // Reads the first weight and first bone index of vertex 2, two strides into each
                // channel; 0.75 and 2 show that the skin landed on the right vertex.
                std::memcpy(&weight,
                            vertices.GetChannelDataPtr(kShaderChannelBlendWeights) +
                                2 * vertices.GetChannelStride(kShaderChannelBlendWeights),
                            4);
                std::memcpy(&index,
                            vertices.GetChannelDataPtr(kShaderChannelBlendIndices) +
                                2 * vertices.GetChannelStride(kShaderChannelBlendIndices),
                            4);
                EXPECT_EQ(weight, 0.75f);
                EXPECT_EQ(index, 2);
            }
        }
    }

    // Weights and bone indices come from the same BoneWeights4 array, so writing the weights
    // channel fills both. Naming the indices channel by itself is refused with a logged message.
    TEST_F(SpriteRenderDataTest, ChannelWriterAddsBlendChannelsAndRefusesTheIndicesAlone)
    {
        SpriteRenderData rd;
        rd.GenerateQuadMesh(Rectf(0, 0, 4, 4), Vector2f(0, 0), 1);
        SharedMeshData* mesh = rd.AcquireUnsharedMesh();
        std::vector<BoneWeights4> weights(4);
        for (int i = 0; i < 4; ++i)
        {
            // Bone indices start at 1, so the 4 expected at vertex 3 cannot be confused with a
            // zero-filled channel.
            weights[i] = BoneWeights4{{1, 0, 0, 0}, {i + 1, 0, 0, 0}};
        }
        SpriteDataAccess::SetVertexChannel(*mesh, kShaderChannelBlendWeights, weights.data());
        EXPECT_TRUE(mesh->vertexData.HasChannel(kShaderChannelBlendIndices));
        int32_t index = 0;
        std::memcpy(&index,
                    mesh->vertexData.GetChannelDataPtr(kShaderChannelBlendIndices) +
                        3 * mesh->vertexData.GetChannelStride(kShaderChannelBlendIndices),
                    4);
        EXPECT_EQ(index, 4);
        // The positions survive the re-layout.
        EXPECT_NEAR(Channel2(*mesh, kShaderChannelVertex)[3].x, 2.0f, 1e-5f);

        SpriteRenderData bare;
        bare.GenerateQuadMesh(Rectf(0, 0, 4, 4), Vector2f(0, 0), 1);
        SharedMeshData* other = bare.AcquireUnsharedMesh();
        // Created just before the call under test, so that entries logged earlier are not in its
        // list.
        LogSourceCapture sources;
        SpriteDataAccess::SetVertexChannel(*other, kShaderChannelBlendIndices, weights.data());
        EXPECT_EQ(log.Count("Trying to write to an invalid channel from Sprite"), 1);
        // The whole list is compared, so a second log entry fails the test, and so does moving the
        // reported line in the writer.
        EXPECT_EQ(sources.Seen(), (std::vector<std::string>{"Runtime/2D/Common/SpriteDataAccess:211"}));
        // The refused call still leaves the mesh with a weights channel; refusal concerns the
        // write, not the layout.
        EXPECT_TRUE(other->vertexData.HasChannel(kShaderChannelBlendWeights));
        other->Release();
        mesh->Release();
    }

    // Each case spoils one thing in an otherwise valid quad, stores it and loads it again. Loading
    // must log once and leave neither vertices nor indices, so that nothing later reads past the
    // buffers.
    TEST_F(SpriteRenderDataTest, StoredGeometryThatDisagreesWithItsSizesLoadsEmpty)
    {
        Texture2D* texture = NewTexture2D(8, 8, kTexFormatRGBA32);
        const struct
        {
            const char* what;
            uint16_t index;      // written over index 5
            uint32_t indexCount; // of the sub-mesh
        } cases[] = {
            {"index past the vertices", 9, 6},
            {"sub-mesh past the index buffer", 3, 12},
        };
        for (const auto& c : cases)
        {
            Sprite* sprite = Track(Sprite::CreateSprite(texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100, 0,
                                                        kSpriteMeshFullRect, Vector4f(0, 0, 0, 0), false));
            SharedMeshData* mesh = sprite->GetRenderData().AcquireUnsharedMesh();
            reinterpret_cast<uint16_t*>(mesh->indexBuffer.data())[5] = c.index;
            mesh->subMeshes[0].indexCount = c.indexCount;
            // The reference is returned before the sprite is stored; the edits stay because the
            // record holds the same mesh.
            mesh->Release();
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*sprite, bytes);
            Sprite* copy = Track(Object::Produce<Sprite>());
            ReadObjectFromVector(*copy, bytes);
            // Cleared after the read so that the count covers AwakeFromLoad alone, where the
            // mismatch is reported.
            log.Clear();
            copy->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(log.Count("has geometry that does not match its stored sizes"), 1) << c.what;
            EXPECT_EQ(copy->GetRenderData().GetMesh()->vertexData.GetVertexCount(), 0u) << c.what;
            EXPECT_TRUE(copy->GetRenderData().GetMesh()->indexBuffer.empty()) << c.what;
        }
    }

    // The requested type is recorded in the settings, yet the mesh has the quad's 4 vertices
    // either way. The 0 passed for pixels per unit comes out as 100.
    TEST_F(SpriteRenderDataTest, CreatedSpriteIsAQuadWhateverMeshTypeIsAsked)
    {
        Texture2D* texture = NewTexture2D(16, 16, kTexFormatRGBA32);
        for (SpriteMeshType type : {kSpriteMeshFullRect, kSpriteMeshTight})
        {
            Sprite* sprite = Track(Sprite::CreateSprite(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 0, 0, type,
                                                        Vector4f(0, 0, 0, 0), false));
            EXPECT_EQ(sprite->GetPixelsToUnits(), 100.0f);
            EXPECT_NE(sprite->GetSpriteID(), 0u);
            const SharedMeshData& mesh = *sprite->GetRenderData().GetMesh();
            EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u);
            EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
            EXPECT_EQ((sprite->GetRenderData().settingsRaw & kSpriteMeshTypeTight) != 0, type == kSpriteMeshTight);
            // Preparing without upload regenerates the UVs from the texture rectangle.
            EXPECT_TRUE(sprite->PrepareRenderData(false));
            const std::vector<Vector2f> uvs = Channel2(*sprite->GetRenderData().GetMesh(), kShaderChannelTexCoord0);
            // The rectangle covers the whole texture, so the UVs reach the full range: top-left is
            // (0, 1) and bottom-right is (1, 0).
            EXPECT_FLOAT_EQ(uvs[0].x, 0.0f);
            EXPECT_FLOAT_EQ(uvs[0].y, 1.0f);
            EXPECT_FLOAT_EQ(uvs[3].x, 1.0f);
            EXPECT_FLOAT_EQ(uvs[3].y, 0.0f);
        }
    }

    // The record's description, the fields in their stored order with their stored types:
    // files written elsewhere are read back by these names.
    TEST_F(SpriteRenderDataTest, TypeTreeNamesEveryFieldInStoredOrder)
    {
        // An empty record is enough, since the tree describes types and names and an array's
        // element node is there without elements.
        SpriteRenderData record;
        TypeTree tree;
        GenerateTypeTree(record, tree, 0, "SpriteRenderData");
        const TypeTreeIterator root = tree.Root();
        EXPECT_EQ(3, root.GetNode().m_Version);
        struct Field
        {
            const char* name;
            const char* type;
            const char* element; // the array's element type, null for a plain field
        } const expected[] = {
            {"texture", "PPtr<Texture2D>", nullptr},
            {"alphaTexture", "PPtr<Texture2D>", nullptr},
            {"secondaryTextures", "vector", "SecondarySpriteTexture"},
            {"m_SubMeshes", "vector", "SubMesh"},
            {"m_IndexBuffer", "vector", "UInt8"},
            {"m_VertexData", "VertexData", nullptr},
            {"m_Bindpose", "vector", "Matrix4x4f"},
            {"textureRect", "Rectf", nullptr},
            {"textureRectOffset", "Vector2f", nullptr},
            {"atlasRectOffset", "Vector2f", nullptr},
            {"settingsRaw", "unsigned int", nullptr},
            {"uvTransform", "Vector4f", nullptr},
            {"downscaleMultiplier", "float", nullptr},
        };
        // Walks the root's children as siblings, in step with the table, so a missing, renamed or
        // reordered field fails at its position.
        TypeTreeIterator it = root.Children();
        for (const Field& f : expected)
        {
            // A fatal check: past the last child the iterator has no name or type to read.
            ASSERT_FALSE(it.IsNull()) << f.name;
            EXPECT_STREQ(f.name, it.Name());
            EXPECT_STREQ(f.type, it.Type()) << f.name;
            if (f.element != nullptr)
            {
                // vector > Array > size, data
                const TypeTreeIterator array = it.Children();
                ASSERT_FALSE(array.IsNull()) << f.name;
                ASSERT_FALSE(array.Children().IsNull()) << f.name;
                // The array node's first child is the size and the second the element description,
                // hence the Next.
                const TypeTreeIterator data = array.Children().Next();
                ASSERT_FALSE(data.IsNull()) << f.name;
                EXPECT_STREQ(f.element, data.Type()) << f.name;
                // The texture must come before the name: the stored order differs from the order
                // in which the struct declares its members.
                if (std::strcmp(f.element, "SecondarySpriteTexture") == 0)
                {
                    ASSERT_FALSE(data.Children().IsNull());
                    EXPECT_STREQ("texture", data.Children().Name());
                    ASSERT_FALSE(data.Children().Next().IsNull());
                    EXPECT_STREQ("name", data.Children().Next().Name());
                    EXPECT_STREQ("string", data.Children().Next().Type());
                }
            }
            if (std::strcmp(f.name, "textureRect") == 0)
            {
                // This field's type carries its own version, separate from the record's 3.
                EXPECT_EQ(2, it.GetNode().m_Version);
            }
            it = it.Next();
        }
        // The iterator must be used up here, so a field added at the end fails the test until the
        // table lists it.
        EXPECT_TRUE(it.IsNull()) << "no field after downscaleMultiplier";
    }

    // The streamed form ends with the placement fields, each in its stored width and order.
    TEST_F(SpriteRenderDataTest, StreamedFormEndsWithThePlacementFieldsInOrder)
    {
        // Gives the fields distinct values so that two swapped ones cannot pass.
        SpriteRenderData record;
        record.textureRect = Rectf(1, 2, 3, 4);
        record.textureRectOffset = Vector2f(5, 6);
        record.atlasRectOffset = Vector2f(7, 8);
        record.settingsRaw = 0x12345678u;
        record.uvTransform = Vector4f(9, 10, 11, 12);
        record.downscaleMultiplier = 0.5f;
        std::vector<uint8_t> bytes = StoredBytesOf(record);
        // The tail is 14 values of 4 bytes, 56 in all, and the two leading texture references take
        // 12 bytes each.
        ASSERT_GE(bytes.size(), 56u + 12u + 12u);
        // Measured from the end, because the geometry in front has no fixed length.
        const uint8_t* tail = bytes.data() + bytes.size() - 56;
        float floats[14];
        std::memcpy(floats, tail, sizeof(floats));
        uint32_t settings = 0;
        // Eight floats (rectangle, texture offset, atlas offset) come first, so the settings word
        // starts at 8 * 4 = 32.
        std::memcpy(&settings, tail + 32, 4);
        EXPECT_EQ(0x12345678u, settings);
        const float expected[14] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 10, 11, 12, 0.5f};
        for (int i = 0; i < 14; ++i)
        {
            // Slot 8 holds the settings word, an integer checked above; its bits mean nothing as a
            // float.
            if (i != 8)
            {
                EXPECT_EQ(expected[i], floats[i]) << "float " << i;
            }
        }
        // A record no object filled starts with two null texture references.
        for (size_t i = 0; i < 24; ++i)
            EXPECT_EQ(0u, bytes[i]) << "byte " << i;
    }

} // namespace

namespace
{
    // A sub-mesh as stored before topologies: the strip flag, or nothing at all.
    struct FirstFormSubMesh
    {
        // Static: the type tree is generated from a default element.
        static bool& HasStripFlag()
        {
            static bool s_HasStripFlag = false;
            return s_HasStripFlag;
        }
        uint32_t isTriStrip = 0;
        uint32_t indexCount = 6;
        static const char* GetTypeString() { return "SubMesh"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Version 1 marks the layout without a topology field, where the reader has to work
            // the topology out.
            transfer.SetVersion(1);
            uint32_t firstByte = 0, baseVertex = 0, firstVertex = 0, vertexCount = 4;
            transfer.Transfer(firstByte, "firstByte");
            transfer.Transfer(indexCount, "indexCount");
            // When the switch is off the field is absent from both the type tree and the bytes,
            // not merely zero. The switch must therefore not change between generating one and
            // writing the other.
            if (HasStripFlag())
                transfer.Transfer(isTriStrip, "isTriStrip");
            transfer.Transfer(baseVertex, "baseVertex");
            transfer.Transfer(firstVertex, "firstVertex");
            transfer.Transfer(vertexCount, "vertexCount");
        }
    };

    // Holds nothing but sub-meshes, so the reader finds no index or vertex data in it and the test
    // sees the sub-mesh conversion by itself.
    struct SubMeshOnlyRenderData
    {
        std::vector<FirstFormSubMesh> subMeshes;
        static const char* GetTypeString() { return "SpriteRenderData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(subMeshes, "m_SubMeshes", kAlignBytesFlag);
        }
    };

    // Logs each ID it is asked about, in order, and answers with that ID plus 100, so a reference
    // that was visited and stored back can be told from one left alone.
    class RecordingIDs : public GenerateIDFunctor
    {
      public:
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
        {
            seen.push_back(instanceID);
            return instanceID + 100;
        }
        std::vector<int32_t> seen;
    };

    // Sub-meshes stored before topologies take theirs from the strip flag; without one they
    // are triangle lists.
    TEST_F(SpriteRenderDataTest, SubMeshesStoredWithTheStripFlagGetTheirTopologyFromIt)
    {
        struct Case
        {
            bool hasFlag;
            uint32_t flag;
            int32_t topology;
        } const cases[] = {
            {true, 1, kPrimitiveTriangleStrip},
            {true, 7, kPrimitiveTriangleStrip},
            {true, 0, kPrimitiveTriangles},
            {false, 0, kPrimitiveTriangles},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.hasFlag << " " << c.flag);
            SubMeshOnlyRenderData old;
            old.subMeshes.resize(2);
            // Set before ReadOldForm, which generates the tree and writes the bytes under this
            // setting.
            FirstFormSubMesh::HasStripFlag() = c.hasFlag;
            for (FirstFormSubMesh& s : old.subMeshes)
                s.isTriStrip = c.flag;
            // The second count differs from the first, so a reader that repeated one element for
            // both would be caught.
            old.subMeshes[1].indexCount = 3;
            SpriteRenderData rd;
            ReadOldForm(old, rd);
            const SharedMeshData& mesh = *rd.GetMesh();
            ASSERT_EQ(mesh.subMeshes.size(), 2u);
            for (const SubMesh& s : mesh.subMeshes)
            {
                EXPECT_EQ(s.topology, c.topology);
                EXPECT_EQ(s.vertexCount, 4u);
            }
            EXPECT_EQ(mesh.subMeshes[0].indexCount, 6u);
            EXPECT_EQ(mesh.subMeshes[1].indexCount, 3u);
        }
        // The switch is static and outlives the test, so it goes back to its initial value.
        FirstFormSubMesh::HasStripFlag() = false;
    }

    // The streamed form of the textures and geometry: each secondary texture's reference before
    // its name (padded to 4 bytes), then each sub-mesh's seven fields and bounds, then the
    // index bytes with their count.
    TEST_F(SpriteRenderDataTest, StreamedFormLaysOutSecondaryTexturesAndSubMeshesInOrder)
    {
        // Offsets add up as follows: two null references fill 0 to 23, the secondary count is at
        // 24, its null reference fills 28 to 39, the name length is at 40 and its text with
        // padding fills 44 to 47. The sub-mesh count is at 48, its fields fill 52 to 75, the
        // bounds 76 to 99, the index byte count is at 100 and the indices end at 116.
        SpriteRenderData record;
        record.secondaryTextures.resize_initialized(1);
        record.secondaryTextures[0].name = "abc";
        record.GenerateQuadMesh(Rectf(0, 0, 64, 32), Vector2f(0, 0), 100);
        std::vector<uint8_t> bytes = StoredBytesOf(record);
        // Reads four bytes at a byte offset; the size check that follows covers the offsets used
        // below.
        auto u32 = [&](size_t at)
        {
            uint32_t v = 0;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        ASSERT_GE(bytes.size(), 116u);
        EXPECT_EQ(u32(24), 1u) << "secondary texture count";
        for (size_t i = 28; i < 40; ++i)
            EXPECT_EQ(bytes[i], 0u) << "null secondary texture byte " << i;
        EXPECT_EQ(u32(40), 3u) << "name length";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 44), 3), "abc");
        EXPECT_EQ(bytes[47], 0u) << "name padding";
        EXPECT_EQ(u32(48), 1u) << "sub-mesh count";
        // Six 4-byte values: the 6 is the index count, followed by the topology, and the last one
        // is the vertex count of 4.
        const uint32_t subMesh[6] = {0, 6, uint32_t(kPrimitiveTriangles), 0, 0, 4};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(u32(52 + 4 * i), subMesh[i]) << "sub-mesh field " << i;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(u32(76 + 4 * i), 0u) << "bounds float " << i;
        // Counts bytes, not indices: 6 indices of 2 bytes make 12.
        EXPECT_EQ(u32(100), 12u) << "index byte count";
        uint16_t indices[6];
        std::memcpy(indices, bytes.data() + 104, sizeof(indices));
        EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    }

    // Reference remapping sees the texture, the alpha texture and every secondary texture, in
    // that order, and stores the new IDs; the mesh is not part of it.
    TEST_F(SpriteRenderDataTest, RemappingVisitsEveryTextureReferenceAndNothingElse)
    {
        // The four IDs are distinct, so the recorded list shows both the order of the visits and
        // that none was skipped or repeated.
        SpriteRenderData record;
        record.texture = PPtr<Texture2D>(11);
        record.alphaTexture = PPtr<Texture2D>(12);
        record.secondaryTextures.resize_initialized(2);
        record.secondaryTextures[0].texture = PPtr<Texture2D>(13);
        record.secondaryTextures[1].texture = PPtr<Texture2D>(14);
        record.GenerateQuadMesh(Rectf(0, 0, 8, 8), Vector2f(0, 0), 1);
        const SharedMeshData* mesh = record.GetMesh();
        RecordingIDs ids;
        RemapPPtrTransfer remap(0, true);
        // The transfer is given the functor's address, so `ids` is declared first and outlives it.
        remap.SetGenerateIDFunctor(&ids);
        record.Transfer(remap);
        EXPECT_EQ(ids.seen, (std::vector<int32_t>{11, 12, 13, 14}));
        EXPECT_EQ(record.texture.GetInstanceID(), 111);
        EXPECT_EQ(record.alphaTexture.GetInstanceID(), 112);
        EXPECT_EQ(record.secondaryTextures[1].texture.GetInstanceID(), 114);
        // The same pointer as before: remapping must not make a private copy or replace the mesh.
        EXPECT_EQ(record.GetMesh(), mesh);
        EXPECT_EQ(Indices(*mesh).size(), 6u);
    }
} // namespace
