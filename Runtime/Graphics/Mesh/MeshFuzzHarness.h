#pragma once
// What the mesh fuzz targets run, shared with the test that replays their corpora: a
// stored mesh read by the plain reader and woken (the load-time checks run), and a
// compressed mesh read and decompressed into a mesh. Also the seeds of both corpora.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamRead.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamWrite.h"
#include "Runtime/Persistence/TransferUtility.h"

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

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> CompressedMeshSeeds()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        for (uint8_t level : {uint8_t(1), uint8_t(2), uint8_t(3)})
        {
            Mesh* mesh = MakeSeedMesh(level, kPrimitiveTriangles);
            CompressedMesh packed;
            packed.Compress(*mesh, GetMeshCompressionBits(level));
            std::vector<uint8_t> block;
            MemoryCacheWriter sink(block);
            BinaryStreamWrite writer;
            writer.Init(0).InitWrite(sink);
            packed.Transfer(writer);
            writer.GetCachedWriter().CompleteWriting();
            std::vector<uint8_t> bytes(1, uint8_t(mesh->GetIndexFormat()));
            bytes.insert(bytes.end(), block.begin(), block.end());
            seeds.emplace_back("level-" + std::to_string(level), std::move(bytes));
            Object::DestroyAndFree(mesh);
        }
        return seeds;
    }
} // namespace MeshFuzz
