/*
 * Drives the streamed load of a mesh from file bytes to device buffers, and the command pool on
 * its own. The fixture writes a source mesh as an object, puts its vertex bytes in a resource file
 * in a temporary folder, points the object's stream record at that file and loads a second mesh
 * from both. Tests then compare the loaded mesh, the device's recorded calls and the log with the
 * source. The current directory must be the temporary folder while a mesh loads, because the
 * stored path is relative.
 */
#include "Runtime/Graphics/Mesh/AsyncMeshUpload.h"

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/Graphics/Mesh/MeshTestFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    class AsyncMeshUploadTest : public MeshTest
    {
      protected:
        void SetUp() override
        {
            // The base fixture is set up first and torn down last, so the services and the changed
            // directory exist only inside its lifetime.
            MeshTest::SetUp();
            m_Services.Acquire();
            // Stored stream paths are relative to the data folder: this folder plays it.
            m_DataFolder = std::make_unique<ScopedCurrentDirectory>(m_Folder.Path().c_str());
            // A device that fetches every format at every dimension.
            for (uint8_t& dimensions : GetGraphicsCaps().vertexFormatDimensions)
                dimensions = 0xF;
        }
        void TearDown() override
        {
            // Steps back out of the temporary folder while it still exists; m_Folder goes only
            // when the fixture is destroyed.
            m_DataFolder.reset();
            m_Services.Release();
            MeshTest::TearDown();
        }

        // A quad with positions, colours and coordinates, named "Streamed".
        Mesh* NewSource(bool readable)
        {
            Mesh* mesh = NewQuad();
            mesh->SetName("Streamed");
            mesh->SetColors32(kColors, 4);
            const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            mesh->SetUVs(0, uvs, 2, 4);
            // The flag is written with the object, so it also decides what the loaded copy keeps
            // on the CPU.
            mesh->SetIsReadable(readable);
            return mesh;
        }

        // The source as the bake stores a streamed mesh: its vertex bytes at offset 16 of the
        // resource file, the object's own vertex block empty; loaded and awoken.
        // With `readFails` the stream record checks out but its read fails: no file reader
        // runs while the mesh loads, so the upload manager fails the read as it queues it.
        Mesh* LoadStreamed(Mesh& source, bool readFails = false)
        {
            const VertexData& vertices = source.GetVertexData();
            // The 16 filler bytes make the stream start at a non-zero offset, so a read that
            // ignored the offset would bring in 0xEE bytes instead of the first vertices.
            std::vector<uint8_t> file(16, 0xEE);
            file.insert(file.end(), vertices.GetDataPtr(), vertices.GetDataPtr() + vertices.GetDataSize());
            FILE* out = fopen(m_Folder.PathOf(kResourceName).c_str(), "wb");
            fwrite(file.data(), 1, file.size(), out);
            fclose(out);

            std::vector<uint8_t> bytes;
            WriteObjectToVector(source, bytes);
            // The record of the data's file is stored last: offset, size and an empty path.
            EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), std::vector<uint8_t>(4, 0));
            // These three values overwrite the last 12 bytes: offset, size and path length. The
            // length was 0 and becomes 22, the characters in kResourceName, which the insert below
            // then appends. The path must stay at the very end, since nothing after it is moved or
            // rewritten.
            const uint32_t record[3] = {16, uint32_t(vertices.GetDataSize()), uint32_t(std::strlen(kResourceName))};
            std::memcpy(bytes.data() + bytes.size() - 12, record, 12);
            bytes.insert(bytes.end(), kResourceName, kResourceName + record[2]);
            Mesh* copy = NewMesh();
            ReadObjectFromVector(*copy, bytes);
            // The written object still carried its vertex bytes. Emptying the block leaves the
            // resource file as the one source of vertices, so a passing test cannot owe its data
            // to the object.
            copy->GetWritableSharedData().vertexData.AllocateStoredData(0);
            // Both logs are emptied here, so what the tests find in them comes from the two awake
            // calls or later.
            device->ClearLog();
            log.Clear();
            if (readFails)
                AsyncReadManagerThreaded::Destroy();
            // The threaded awake fills and issues the command; the second awake waits for it and
            // adopts the buffers, so their order is fixed. Both run on the test's thread here.
            copy->AwakeFromLoadThreaded();
            copy->AwakeFromLoad(kDefaultAwakeFromLoad);
            // The reader is absent for the wait as well as for the issue, and is back before the
            // mesh is returned.
            if (readFails)
                AsyncReadManagerThreaded::Create();
            return copy;
        }

        static constexpr const char* kResourceName = "sharedassets0.resource";
        // The last colour has four different components and the third an alpha of 128, so swapped
        // components or an inexact conversion would show in a byte comparison.
        const ColorRGBA32 kColors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                        ColorRGBA32(0, 0, 255, 128), ColorRGBA32(9, 8, 7, 6)};
        // Declared before m_DataFolder and so destroyed after it: the folder outlives the object
        // that made it the current directory.
        testsupport::TemporaryFolder m_Folder{"async-mesh-upload"};
        std::unique_ptr<ScopedCurrentDirectory> m_DataFolder;
        TestFileServices m_Services;
    };

    TEST_F(AsyncMeshUploadTest, StreamedBytesGoStraightIntoBuffersNamedAfterTheMesh)
    {
        Mesh* source = NewSource(false);
        const VertexData& stored = source->GetVertexData();
        Mesh* mesh = LoadStreamed(*source);
        EXPECT_TRUE(log.Messages().empty());
        const MeshBuffers& buffers = mesh->GetMeshBuffers();
        // The stored layout is what the device takes: no conversion area, the streams as stored.
        for (int s = 0; s < 4; ++s)
        {
            const VertexStream& stream = stored.GetStream(s);
            // A buffer must exist exactly for the streams that carry channels; an empty stream has
            // to leave its slot null.
            ASSERT_EQ(buffers.vertexBuffers[s] != nullptr, stream.channelMask != 0) << s;
            if (buffers.vertexBuffers[s] != nullptr)
            {
                // The quad has four vertices, so each buffer is four strides long, with no padding
                // behind a stream.
                EXPECT_EQ(buffers.vertexBuffers[s]->GetBufferSize(), uint64_t(stream.stride) * 4) << s;
                EXPECT_EQ(buffers.vertexBuffers[s]->GetStride(), stream.stride) << s;
            }
        }
        ASSERT_NE(buffers.indexBuffer, nullptr);
        EXPECT_EQ(buffers.indexBuffer->GetBufferSize(), 6u * mesh->GetSharedData().GetIndexSize());
        const std::vector<std::string> names = Recorded("SetBufferName");
        // Equal counts, together with the name check below, show that the index buffer is named as
        // well as the vertex buffers.
        EXPECT_EQ(names.size(), Recorded("CreateBuffer").size());
        for (const std::string& name : names)
            EXPECT_NE(name.find("Streamed"), std::string::npos) << name;
        EXPECT_EQ(mesh->GetDirtyFlags() & 3, 0);
        // A mesh that is not readable keeps neither vertex bytes nor indices on the CPU.
        EXPECT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
        // Counts and sub-mesh ranges outlive the bytes they describe.
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        EXPECT_TRUE(mesh->GetSharedData().indexBuffer.empty());
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 6u);
        EXPECT_TRUE(mesh->GetAsyncUploadHandle().IsNull());
    }

    TEST_F(AsyncMeshUploadTest, AFormatTheDeviceCannotFetchIsConvertedAndAReadableMeshKeepsItsCopy)
    {
        Mesh* source = NewSource(true);
        ASSERT_EQ(source->GetVertexData().GetChannel(kShaderChannelColor).format, uint32_t(kChannelFormatUNorm8));
        // Changed only after the source was built, so the stored layout keeps its UNorm8 colours
        // and the load meets a format the device cannot fetch.
        GetGraphicsCaps().vertexFormatDimensions[kChannelFormatUNorm8] = 0;
        Mesh* mesh = LoadStreamed(*source);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_NE(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, uint32_t(kChannelFormatUNorm8));
        // The readable mesh has its vertices, in the device's formats, and its indices.
        ASSERT_NE(mesh->GetVertexData().GetDataPtr(), nullptr);
        ColorRGBA32 colors[4];
        mesh->GetColors32(colors);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(std::memcmp(&colors[v], &kColors[v], sizeof(ColorRGBA32)), 0) << v;
        EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        // The stream is looked up in the loaded mesh's layout, because conversion may give the
        // channel another place than it had in the source.
        const GfxBuffer* colorStream =
            mesh->GetMeshBuffers().vertexBuffers[mesh->GetVertexData().GetChannel(kShaderChannelColor).stream];
        ASSERT_NE(colorStream, nullptr);
        EXPECT_GT(colorStream->GetStride(), source->GetVertexData().GetStream(0).stride);
    }

    TEST_F(AsyncMeshUploadTest, AQuadSubMeshDrawsFromATriangleListUploadedBehindItsIndices)
    {
        Mesh* source = NewSource(false);
        const uint32_t quad[4] = {0, 1, 2, 3};
        // Replaces the two triangles of sub-mesh 0, which leaves four indices in the mesh.
        ASSERT_TRUE(source->SetIndices(quad, 4, 0, kPrimitiveQuads, 0));
        Mesh* mesh = LoadStreamed(*source);
        EXPECT_TRUE(log.Messages().empty());
        const uint32_t indexSize = mesh->GetSharedData().GetIndexSize();
        ASSERT_NE(mesh->GetMeshBuffers().indexBuffer, nullptr);
        // Four quad indices are followed by the six of the triangle list. With 2-byte indices that
        // is 20 bytes, and the list starts at byte 8.
        EXPECT_EQ(mesh->GetMeshBuffers().indexBuffer->GetBufferSize(), (4u + 6u) * indexSize);
        const SubMeshDrawRange range = mesh->GetSubMeshDrawRange(0, false);
        EXPECT_EQ(range.topology, kPrimitiveTriangles);
        EXPECT_EQ(range.firstByte, 4u * indexSize);
        EXPECT_EQ(range.indexCount, 6u);
        EXPECT_TRUE(mesh->GetSharedData().indexBuffer.empty());
    }

    TEST_F(AsyncMeshUploadTest, AReadThatFailsGivesStateTwoAndTheCommandGoesBack)
    {
        // The command is filled by hand and has no mesh, so the test itself plays the mesh's part:
        // it waits and drops the last reference.
        AsyncMeshUploadCommand* command = AcquireAsyncMeshUploadCommand();
        command->path = m_Folder.PathOf("missing.resource").c_str();
        // Four positions of three 4-byte floats: 4 x 12 = 48, matching the layout set below.
        command->size = 48;
        command->sourceLayout.SetSingleChannelLayout(4, kShaderChannelVertex, {kChannelFormatFloat32, 3});
        command->destinationLayout.CopyLayout(command->sourceLayout);
        command->vertexCount = 4;
        IssueAsyncMeshUpload(*command);
        EXPECT_EQ(WaitForAsyncMeshUpload(*command), kAsyncMeshUploadFailed);
        // Counted before the release and compared as a difference, because the number already
        // pooled depends on what ran earlier. The count rises only if the failed read has dropped
        // its own reference: issuing makes two, the failure leaves one, and this release takes the
        // last.
        const int pooled = GetAsyncMeshUploadPoolCount();
        ReleaseAsyncMeshUploadCommand(command);
        EXPECT_EQ(command, nullptr);
        EXPECT_EQ(GetAsyncMeshUploadPoolCount(), pooled + 1);
        EXPECT_TRUE(Recorded("CreateBuffer").empty());
    }

    // Holds its own copies of the strings, so an entry can be checked after the callback has
    // returned.
    struct MeshLogEntry
    {
        std::string message, file;
        int line, instanceID;
    };
    // Global because the log callback is a plain function with no room for a context pointer. The
    // test that uses it clears it first.
    std::vector<MeshLogEntry> g_MeshLog;
    void CollectMeshLog(const LogEntry& entry, LogType, bool)
    {
        g_MeshLog.push_back({entry.message, entry.file, entry.line, entry.instanceID});
    }

    TEST_F(AsyncMeshUploadTest, AFailedStreamReadIsReportedOnceForTheMeshAndAdoptsNothing)
    {
        Mesh* source = NewSource(false);
        g_MeshLog.clear();
        Mesh* mesh = nullptr;
        {
            // Collects only during the load; the block ends the collection before the entries are
            // examined.
            ScopedLogCallback collect(&CollectMeshLog);
            mesh = LoadStreamed(*source, true);
        }
        std::vector<MeshLogEntry> failures;
        // Other messages logged during the load are passed over; what counts is that this one
        // appears once.
        for (const MeshLogEntry& entry : g_MeshLog)
            if (entry.message == "Failed loading async data for mesh")
                failures.push_back(entry);
        // Must stop the test on a mismatch, since failures[0] is read next.
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].file, "Runtime/Graphics/Mesh/Mesh");
        EXPECT_EQ(failures[0].line, 2810);
        EXPECT_EQ(failures[0].instanceID, mesh->GetInstanceID());
        EXPECT_TRUE(Recorded("CreateBuffer").empty());
        EXPECT_EQ(mesh->GetMeshBuffers().indexBuffer, nullptr);
    }

    TEST(AsyncMeshUploadPool, ThirtyThreeCommandsAtOnceLeaveThirtyThreeInThePool)
    {
        // Drops whatever earlier tests left in the pool, so that the fill gives exactly 32.
        EmptyAsyncMeshUploadPool();
        FillAsyncMeshUploadPool();
        EXPECT_EQ(GetAsyncMeshUploadPoolCount(), 32);
        std::vector<AsyncMeshUploadCommand*> commands;
        // One more than the pool holds: the 33rd acquire finds it empty and has to make a new
        // command.
        for (int i = 0; i < 33; ++i)
            commands.push_back(AcquireAsyncMeshUploadCommand());
        EXPECT_EQ(GetAsyncMeshUploadPoolCount(), 0);
        // Taken by reference because the release sets the pointer it is given to null.
        for (AsyncMeshUploadCommand*& command : commands)
        {
            EXPECT_EQ(command->references.load(), 1);
            ReleaseAsyncMeshUploadCommand(command);
        }
        // The extra command is kept as well, so the pool grows to the largest number that was out
        // at once.
        EXPECT_EQ(GetAsyncMeshUploadPoolCount(), 33);
        EmptyAsyncMeshUploadPool();
        EXPECT_EQ(GetAsyncMeshUploadPoolCount(), 0);
    }
} // namespace
