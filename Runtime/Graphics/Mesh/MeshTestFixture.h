#pragma once
// The shared fixture of the mesh tests: the recording device of the graphics-device tests
// (so uploads can be inspected), the Mesh class registered, meshes made through NewMesh and
// destroyed afterwards, and helpers that build a mesh channel by channel.
//
// Test-only header.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"

#include <vector>

class MeshTest : public GfxDeviceTest
{
  protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        RegisterObjectModelClasses();
        RegisterMeshClass();
        RegisterMeshFilterClass();
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            Object::DestroyAndFree(mesh);
        m_Meshes.clear();
        GfxDeviceTest::TearDown();
    }

    Mesh* NewMesh()
    {
        Mesh* mesh = Object::Produce<Mesh>();
        m_Meshes.push_back(mesh);
        return mesh;
    }

    // A unit quad in the z = 0 plane: four vertices, two triangles on sub-mesh 0.
    Mesh* NewQuad()
    {
        Mesh* mesh = NewMesh();
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetVertices(positions, 4);
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0);
        return mesh;
    }

    std::vector<uint32_t> Indices(const Mesh& mesh, uint32_t subMesh, bool addBase = false)
    {
        dynamic_array<uint32_t> out(kMemTempAlloc);
        mesh.GetIndices(out, subMesh, addBase);
        return std::vector<uint32_t>(out.begin(), out.end());
    }

    std::vector<uint32_t> Triangles(const Mesh& mesh, uint32_t subMesh)
    {
        dynamic_array<uint32_t> out(kMemTempAlloc);
        mesh.GetTriangles(out, subMesh, false);
        return std::vector<uint32_t>(out.begin(), out.end());
    }

  private:
    std::vector<Mesh*> m_Meshes;
};
