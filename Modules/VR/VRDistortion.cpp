/*
 * Turns the back end's lens grids into meshes and draws the eye images through them. A Prepare
 * call sets up the material, learns from the back end whether the meshes must be made again, and
 * fills each missing one with a checked grid mapped to that eye's half of the screen. For a
 * double-wide texture the two eye meshes are also joined into one. The matching Draw call uses
 * what Prepare left behind, so Prepare has to come first.
 */
#include "Modules/VR/VRDistortion.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <vector>

namespace
{
    constexpr uint32_t kVRDistortionMaterialHideFlags = 125;
    constexpr uint32_t kVRDistortionMeshHideFlags = 61;
    const char kVRDistortionShaderName[] = "Hidden/VR/Internal-VRDistortion";

    // The material is held by instance ID and looked up at each use; an ID that no longer leads to
    // a Material gives null, and SetupMaterial then makes a new one.
    Material* DistortionMaterial(int32_t instanceID)
    {
        return instanceID != 0 ? dynamic_cast<Material*>(Object::IDToPointer(instanceID)) : nullptr;
    }

    Mesh* NewDistortionMesh()
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kMemBaseObject);
        if (mesh == nullptr)
            return nullptr;
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetHideFlags(kVRDistortionMeshHideFlags);
        mesh->SetName("DistortMesh");
        return mesh;
    }

    void DestroyDistortionMesh(Mesh*& mesh)
    {
        if (mesh != nullptr)
            Object::DestroyAndFree(mesh);
        mesh = nullptr;
    }
} // namespace

// On false the mesh may already hold vertices, as the indices are set after them, so MakeEyeMesh
// destroys it. uvScale is a divisor and must not be zero.
bool VRDistortion::BuildDistortionMesh(const VRDeviceContext& context, int eye, Mesh& mesh, bool doubleWide,
                                       float uvScale)
{
    if (context.GetDistortionMesh == nullptr)
        return false;
    // An unset (zero) size becomes 40, giving 40 * 40 = 1600 vertices and 6 * 39 * 39 = 9126
    // indices. A size of 1 has no cell to make triangles from and is refused.
    const uint32_t columns = context.distortionColumns != 0 ? context.distortionColumns : kVRDistortionDefaultGrid;
    const uint32_t rows = context.distortionRows != 0 ? context.distortionRows : kVRDistortionDefaultGrid;
    if (columns < 2 || rows < 2)
        return false;
    const size_t n = size_t(columns) * rows;
    const size_t indexCount = size_t(6) * (columns - 1) * (rows - 1);
    // The callback gets bare pointers without lengths, so these sizes are the contract: two floats
    // per vertex in both arrays, six indices per grid cell.
    std::vector<float> positions(n * 2, 0.0f), uvs(n * 2, 0.0f);
    std::vector<uint32_t> indices(indexCount, 0);
    context.GetDistortionMesh(eye, columns, rows, positions.data(), uvs.data(), indices.data());
    // An index outside the grid would read past the vertices: the grid is refused.
    for (uint32_t index : indices)
        if (index >= n)
            return false;

    std::vector<Vector3f> vertices(n);
    std::vector<float> texcoords(n * 2);
    for (size_t k = 0; k < n; ++k)
    {
        // The grid's x range of 0 to 1 shrinks to half the screen: x 0.5 lands at 0.25 for the
        // left eye and at 0.75 for the right.
        vertices[k] = Vector3f(positions[2 * k] * 0.5f + (eye == 1 ? 0.5f : 0.0f), positions[2 * k + 1], 0.0f);
        // With a double-wide texture and uvScale 2, u 1.0 becomes 0.5 for the left eye and 1.0 for
        // the right, so each eye keeps to its own half.
        texcoords[2 * k] = uvs[2 * k] / uvScale + (eye == 1 && doubleWide ? 0.5f : 0.0f);
        texcoords[2 * k + 1] = uvs[2 * k + 1];
    }
    mesh.SetVertices(vertices.data(), n);
    mesh.SetUVs(0, texcoords.data(), 2, n);
    mesh.SetSubMeshCount(1, false);
    if (!mesh.SetIndices(indices.data(), uint32_t(indexCount), 0, kPrimitiveTriangles, 0))
        return false;
    mesh.RecalculateBounds();
    mesh.UploadMeshData(false);
    return true;
}

bool VRDistortion::SetupMaterial(const VRDeviceContext& context)
{
    // A shader that is not found leaves m_Shader null and is looked up again at the next call.
    if (m_Shader == nullptr)
        if (ScriptMapper* mapper = GetScriptMapper())
            m_Shader = mapper->FindShader(kVRDistortionShaderName);
    if (DistortionMaterial(m_Material) == nullptr)
    {
        Material* material = m_Shader != nullptr
                                 ? Material::CreateMaterialFromShader(m_Shader, kVRDistortionMaterialHideFlags)
                                 : nullptr;
        m_Material = material != nullptr ? material->GetInstanceID() : 0;
    }
    // The back end is called even when no material could be made; the ID is then 0. Without the
    // callback the answer is false and existing meshes stay.
    return context.SetupDistortionMaterial != nullptr && context.SetupDistortionMaterial(m_Material);
}

void VRDistortion::DestroyEyeMesh(int eye)
{
    DestroyDistortionMesh(m_EyeMeshes[eye]);
}

Mesh* VRDistortion::MakeEyeMesh(const VRDeviceContext& context, int eye, bool doubleWide, float uvScale)
{
    // Without the back end's grid there is nothing to build or draw.
    if (context.GetDistortionMesh == nullptr)
        return nullptr;
    Mesh* mesh = NewDistortionMesh();
    if (mesh != nullptr && !BuildDistortionMesh(context, eye, *mesh, doubleWide, uvScale))
        DestroyDistortionMesh(mesh);
    return mesh;
}

void VRDistortion::PrepareEyeMeshes(const VRDeviceContext& context)
{
    const bool rebuild = SetupMaterial(context);
    for (int eye = 0; eye < 2; ++eye)
    {
        // A mesh whose build failed is null, so it is tried again on the next call.
        if (m_EyeMeshes[eye] != nullptr && !rebuild)
            continue;
        DestroyEyeMesh(eye);
        m_EyeMeshes[eye] = MakeEyeMesh(context, eye, false, 1.0f);
    }
}

void VRDistortion::PrepareCombinedMesh(const VRDeviceContext& context)
{
    const bool rebuild = SetupMaterial(context);
    // The combined mesh holds copies of the eye grids, so it must go when they are rebuilt; null
    // makes the join below run again.
    if (rebuild)
        DestroyDistortionMesh(m_CombinedMesh);
    for (int eye = 0; eye < 2; ++eye)
    {
        if (m_EyeMeshes[eye] != nullptr && !rebuild)
            continue;
        DestroyEyeMesh(eye);
        m_EyeMeshes[eye] = MakeEyeMesh(context, eye, true, 2.0f);
    }
    if (m_CombinedMesh != nullptr || m_EyeMeshes[0] == nullptr || m_EyeMeshes[1] == nullptr)
        return;
    // Both eyes' grids in one mesh, their triangles in one sub-mesh, untransformed.
    std::vector<Vector3f> vertices;
    std::vector<float> texcoords;
    std::vector<uint32_t> indices;
    for (Mesh* eyeMesh : m_EyeMeshes)
    {
        // Each eye mesh counts its indices from 0, so the right eye's are moved past the left
        // eye's vertices: with 3 by 2 grids its index 0 becomes 6.
        const uint32_t base = uint32_t(vertices.size());
        const uint32_t count = eyeMesh->GetVertexCount();
        std::vector<Vector3f> eyeVertices(count);
        std::vector<float> eyeUVs(size_t(count) * 2);
        eyeMesh->GetVertices(eyeVertices.data());
        eyeMesh->GetUVs(0, eyeUVs.data(), 2);
        vertices.insert(vertices.end(), eyeVertices.begin(), eyeVertices.end());
        texcoords.insert(texcoords.end(), eyeUVs.begin(), eyeUVs.end());
        dynamic_array<uint32_t> eyeIndices;
        eyeMesh->GetIndices(eyeIndices, 0, true);
        for (uint32_t index : eyeIndices)
            indices.push_back(base + index);
    }
    m_CombinedMesh = NewDistortionMesh();
    if (m_CombinedMesh == nullptr)
        return;
    m_CombinedMesh->SetVertices(vertices.data(), vertices.size());
    m_CombinedMesh->SetUVs(0, texcoords.data(), 2, vertices.size());
    m_CombinedMesh->SetSubMeshCount(1, false);
    if (!m_CombinedMesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0))
    {
        DestroyDistortionMesh(m_CombinedMesh);
        return;
    }
    m_CombinedMesh->RecalculateBounds();
    m_CombinedMesh->UploadMeshData(false);
}

void VRDistortion::Draw(Mesh& mesh, RenderTexture* texture)
{
    Material* material = DistortionMaterial(m_Material);
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (material == nullptr || device == nullptr || texture == nullptr)
        return;
    const FastPropertyName mainTex("_MainTex");
    material->SetTexture(mainTex, texture->GetInstanceID());
    // A texture stored upside down is read from its top.
    const bool flip = ImageFilters::NeedsVerticalFlip(texture, RenderTexture::GetActive(0));
    // The flip maps v to 1 - v, so v 0.25 reads at 0.75.
    material->SetTextureScaleAndOffset(mainTex, Vector2f(1, flip ? -1.0f : 1.0f), Vector2f(0, flip ? 1.0f : 0.0f));
    const int channels = material->SetPass(0, GetDefaultPassContext());
    if (channels >= 0)
    {
        LoadFullScreenOrthoMatrix(*device, -1.0f, 100.0f);
        DrawUtil::DrawMesh(uint32_t(channels), mesh, 0, Matrix4x4f::identity, 0);
    }
    // Clears the slot so the material does not go on naming an eye texture between draws.
    material->SetTexture(mainTex, 0);
}

void VRDistortion::DrawEyeMeshes(RenderTexture* left, RenderTexture* right, RenderTexture* target)
{
    if (m_EyeMeshes[0] == nullptr && m_EyeMeshes[1] == nullptr)
        return;
    // Bound before Draw, which compares the eye texture with the active target to decide on the
    // flip.
    RenderTexture::SetActive(target);
    RenderTexture* eyes[2] = {left, right};
    for (int eye = 0; eye < 2; ++eye)
        if (m_EyeMeshes[eye] != nullptr)
            Draw(*m_EyeMeshes[eye], eyes[eye]);
}

void VRDistortion::DrawCombinedMesh(RenderTexture* eyeTexture)
{
    if (m_CombinedMesh == nullptr)
        return;
    RenderTexture::SetActive(nullptr);
    Draw(*m_CombinedMesh, eyeTexture);
}

// Leaves the mesh pointers null and the material ID 0, so the destructor can run it again after an
// explicit call. The shader is not destroyed and stays cached.
void VRDistortion::Release()
{
    if (Material* material = DistortionMaterial(m_Material))
        Object::DestroyAndFree(material);
    m_Material = 0;
    for (int eye = 0; eye < 2; ++eye)
        DestroyEyeMesh(eye);
    DestroyDistortionMesh(m_CombinedMesh);
}
