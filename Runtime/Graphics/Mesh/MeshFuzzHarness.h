#pragma once
// What the mesh fuzz targets run, shared with the test that replays their corpora: a
// stored mesh read by the plain reader and woken (the load-time checks run), the same read
// by the checked reader against a stored type tree (the upgrades of older layouts run),
// and a compressed mesh read and decompressed into a mesh. Also the seeds of the corpora.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/StoredChannelInfo.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamRead.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamWrite.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <string>
#include <utility>
#include <vector>

namespace MeshFuzz
{
    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterMeshClass();
    }

    inline void ReadStoredMesh(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        Mesh* mesh = Object::Produce<Mesh>();
        ReadObjectFromVector(*mesh, bytes);
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh->GetTriangles(triangles);
        mesh->RecalculateBounds();
        Object::DestroyAndFree(mesh);
    }

    // The object-file form of the type tree that leads a checked-reader input.
    constexpr int kStoredTreeFormat = 20;

    // A type tree (kStoredTreeFormat), then the bytes it describes: read into a new mesh by the
    // checked reader, which converts what the tree stores under other names, types or
    // versions. The mesh is not woken; null when the type tree does not read.
    inline Mesh* SafeReadIntoNewMesh(const uint8_t* data, size_t size)
    {
        const uint8_t* cursor = data;
        const uint8_t* end = data + size;
        TypeTree tree(kMemTypeTree, true);
        if (!tree.ReadTypeTree(cursor, end, kStoredTreeFormat, false))
            return nullptr;
        const std::vector<uint8_t> bytes(cursor, end);
        Mesh* mesh = Object::Produce<Mesh>();
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        reader.BeginTransfer(CommonString(Base), "Mesh", nullptr, false);
        mesh->VirtualRedirectTransfer(reader);
        reader.EndTransfer();
        reader.GetCachedReader().End();
        return mesh;
    }

    // The same input, read and then woken.
    inline void SafeReadStoredMesh(const uint8_t* data, size_t size)
    {
        Setup();
        Mesh* mesh = SafeReadIntoNewMesh(data, size);
        if (mesh == nullptr)
            return;
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh->GetTriangles(triangles);
        mesh->RecalculateBounds();
        Object::DestroyAndFree(mesh);
    }

    // A vertex block as its first version stored it: position, normal, colour, UV, tangent
    // (last), in one stream.
    struct FirstVersionVertexData
    {
        static const char* GetTypeString() { return "VertexData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            uint32_t vertexCount = 3;
            transfer.Transfer(vertexCount, "m_VertexCount");
            // Stored format bytes of version 1: 0 float, 2 a packed colour.
            const ChannelInfo channels[6] = {{0, 0, 0, 3},  {0, 12, 0, 3}, {0, 24, 2, 1},
                                             {0, 28, 0, 2}, {0, 0, 0, 0},  {0, 36, 0, 4}};
            std::vector<StoredChannelInfo> stored;
            for (const ChannelInfo& c : channels)
                stored.push_back(StoredChannelInfo{c});
            transfer.Transfer(stored, "m_Channels", kAlignBytesFlag);
            std::vector<uint8_t> block(3 * 52);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = uint8_t(i * 7);
            int32_t size = int32_t(block.size());
            transfer.TransferTypelessDataSize(size, "m_DataSize");
            transfer.TransferTypelessDataPayload(size, block.data());
        }
    };

    // A mesh of version 6 around that block, with 16-bit triangle indices.
    struct VersionSixMesh
    {
        static const char* GetTypeString() { return "Mesh"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(6);
            std::string name = "old";
            transfer.Transfer(name, "m_Name");
            std::vector<uint8_t> indices = {0, 0, 1, 0, 2, 0};
            transfer.Transfer(indices, "m_IndexBuffer", kAlignBytesFlag);
            FirstVersionVertexData vertices;
            transfer.Transfer(vertices, "m_VertexData", kAlignBytesFlag);
        }
    };

    // The checked-reader input of a stored record: its tree, then its bytes.
    inline std::vector<uint8_t> SafeReadInput(const TypeTree& tree, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> input;
        tree.WriteTypeTree(input, kStoredTreeFormat, false);
        input.insert(input.end(), bytes.begin(), bytes.end());
        return input;
    }

    inline std::vector<uint8_t> SafeReadInput(VersionSixMesh& stored)
    {
        TypeTree tree(kMemTypeTree, true);
        GenerateTypeTree(stored, tree, 0, "Mesh");
        std::vector<uint8_t> bytes = StoredBytesOf(stored);
        return SafeReadInput(tree, bytes);
    }

    inline std::vector<uint8_t> SafeReadInput(Mesh& mesh)
    {
        TypeTree tree(kMemTypeTree, true);
        BuildObjectTypeTree(&mesh, 0, tree);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(mesh, bytes);
        return SafeReadInput(tree, bytes);
    }

    inline void ReadCompressedMesh(const uint8_t* data, size_t size)
    {
        Setup();
        // The first byte picks the index format; the rest is a stored CompressedMesh.
        if (size < 1)
            return;
        Mesh* mesh = Object::Produce<Mesh>();
        mesh->GetWritableSharedData().indexFormat = data[0] & 1;
        std::vector<uint8_t> bytes(data + 1, data + size);
        CompressedMesh packed;
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        CachedReader& cache = reader.Init(0);
        cache.InitRead(source, 0, bytes.size());
        packed.Transfer(reader);
        cache.End();
        packed.Decompress(*mesh);
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        Object::DestroyAndFree(mesh);
    }

    // A small mesh with every channel kind, bone weights and two sub-meshes.
    inline Mesh* MakeSeedMesh(uint8_t compression, int32_t topology)
    {
        Setup();
        Mesh* mesh = Object::Produce<Mesh>();
        const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}};
        const Vector3f normals[5] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
        const ColorRGBA32 colors[5] = {};
        const float uvs[10] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f};
        mesh->SetVertices(positions, 5);
        mesh->SetNormals(normals, 5);
        mesh->SetColors32(colors, 5);
        mesh->SetUVs(0, uvs, 2, 5);
        mesh->SetSubMeshCount(2, false);
        const uint32_t first[6] = {0, 1, 2, 0, 2, 3};
        const uint32_t second[4] = {1, 2, 4, 3};
        mesh->SetIndices(first, 6, 0, kPrimitiveTriangles, 0);
        mesh->SetIndices(second, 4, 1, topology, 0);
        BoneWeights4 weights[5] = {};
        for (int v = 0; v < 5; ++v)
        {
            weights[v].weight[0] = 0.75f;
            weights[v].weight[1] = 0.25f;
            weights[v].boneIndex[1] = v % 3;
        }
        mesh->SetBoneWeights(weights, 5);
        mesh->SetMeshCompression(compression);
        return mesh;
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> StoredMeshSeeds()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        struct
        {
            const char* name;
            uint8_t compression;
            int32_t topology;
        } const kinds[] = {{"plain-strip", 0, kPrimitiveTriangleStrip},
                           {"plain-quads", 0, kPrimitiveQuads},
                           {"compressed-low", 1, kPrimitiveLines},
                           {"compressed-high", 3, kPrimitiveTriangleStrip}};
        for (const auto& kind : kinds)
        {
            Mesh* mesh = MakeSeedMesh(kind.compression, kind.topology);
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*mesh, bytes);
            seeds.emplace_back(kind.name, std::move(bytes));
            Object::DestroyAndFree(mesh);
        }
        return seeds;
    }

    // The current layout of two seed meshes, and a version-6 mesh whose first-version vertex
    // block goes through every channel upgrade.
    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> SafeStoredMeshSeeds()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        for (uint8_t compression : {uint8_t(0), uint8_t(2)})
        {
            Mesh* mesh = MakeSeedMesh(compression, compression == 0 ? kPrimitiveQuads : kPrimitiveLines);
            seeds.emplace_back(compression == 0 ? "current-plain" : "current-compressed", SafeReadInput(*mesh));
            Object::DestroyAndFree(mesh);
        }
        VersionSixMesh old;
        seeds.emplace_back("version-6-first-vertex-block", SafeReadInput(old));
        return seeds;
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> CompressedMeshSeeds()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        for (uint8_t level : {uint8_t(1), uint8_t(2), uint8_t(3)})
        {
            Mesh* mesh = MakeSeedMesh(level, kPrimitiveTriangles);
            CompressedMesh packed;
            packed.Compress(*mesh, GetMeshCompressionBits(level));
            std::vector<uint8_t> block = StoredBytesOf(packed);
            std::vector<uint8_t> bytes(1, uint8_t(mesh->GetIndexFormat()));
            bytes.insert(bytes.end(), block.begin(), block.end());
            seeds.emplace_back("level-" + std::to_string(level), std::move(bytes));
            Object::DestroyAndFree(mesh);
        }
        return seeds;
    }
} // namespace MeshFuzz
