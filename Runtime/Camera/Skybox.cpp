#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

namespace
{
    struct SkyboxCubeVertex
    {
        float x, y, z, u, v;
    };

    // Six faces of two triangles each, in the order +Z, -Z, +X, -X, +Y, -Y.
    const SkyboxCubeVertex kSkyboxCubeVertices[36] = {
        {-1, 1, 1, 0, 1},   {1, 1, 1, 1, 1},   {1, -1, 1, 1, 0},  {-1, 1, 1, 0, 1},   {1, -1, 1, 1, 0},
        {-1, -1, 1, 0, 0},  {1, 1, -1, 0, 1},  {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, 1, -1, 0, 1},
        {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}, {1, 1, 1, 0, 1},   {1, 1, -1, 1, 1},   {1, -1, -1, 1, 0},
        {1, 1, 1, 0, 1},    {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0},  {-1, 1, -1, 0, 1},  {-1, 1, 1, 1, 1},
        {-1, -1, 1, 1, 0},  {-1, 1, -1, 0, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}, {-1, 1, -1, 0, 1},
        {1, 1, -1, 1, 1},   {1, 1, 1, 1, 0},   {-1, 1, -1, 0, 1}, {1, 1, 1, 1, 0},    {-1, 1, 1, 0, 0},
        {-1, -1, 1, 0, 1},  {1, -1, 1, 1, 1},  {1, -1, -1, 1, 0}, {-1, -1, 1, 0, 1},  {1, -1, -1, 1, 0},
        {-1, -1, -1, 0, 0},
    };

    std::vector<Vector3f>* s_SkyboxSphere = nullptr;

    Vector3f SkyboxMidpoint(const Vector3f& a, const Vector3f& b)
    {
        return Normalize((a + b) * 0.5f);
    }

    void SubdivideSkyboxSphere(std::vector<Vector3f>& triangles)
    {
        std::vector<Vector3f> out;
        out.reserve(triangles.size() * 4);
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
            const Vector3f ab = SkyboxMidpoint(a, b), bc = SkyboxMidpoint(b, c), ca = SkyboxMidpoint(c, a);
            const Vector3f tris[12] = {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca};
            out.insert(out.end(), tris, tris + 12);
        }
        triangles.swap(out);
    }

    // Near the horizon the triangles are split once more, so the sky gradient stays smooth.
    void RefineSkyboxHorizon(std::vector<Vector3f>& triangles, float limit)
    {
        std::vector<Vector3f> out;
        out.reserve(triangles.size() * 3);
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f p[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
            float maxY = std::max(std::fabs(p[0].y), std::max(std::fabs(p[1].y), std::fabs(p[2].y)));
            if (maxY > limit)
            {
                out.insert(out.end(), p, p + 3);
                continue;
            }
            const float d01 = std::fabs(p[1].y - p[0].y), d12 = std::fabs(p[1].y - p[2].y),
                        d20 = std::fabs(p[2].y - p[0].y);
            int q = 1;
            if (d01 < d12 && d01 < d20)
                q = 2;
            else if (d01 > d12 && d12 < d20)
                q = 0;
            const Vector3f& vq = p[q];
            const Vector3f& va = p[(q + 1) % 3];
            const Vector3f& vb = p[(q + 2) % 3];
            const Vector3f m1 = SkyboxMidpoint(vq, va), m2 = SkyboxMidpoint(vq, vb);
            const Vector3f first[3] = {vq, m1, m2};
            out.insert(out.end(), first, first + 3);
            if (Magnitude(m2 - va) > Magnitude(m1 - vb))
            {
                const Vector3f quad[6] = {m1, va, vb, m2, m1, vb};
                out.insert(out.end(), quad, quad + 6);
            }
            else
            {
                const Vector3f quad[6] = {m2, m1, va, m2, va, vb};
                out.insert(out.end(), quad, quad + 6);
            }
        }
        triangles.swap(out);
    }

    void ApplySkyboxFarPlane(Matrix4x4f& projection, float nearPlane, float epsilon)
    {
        projection.Get(2, 2) = epsilon - 1.0f;
        projection.Get(2, 3) = nearPlane * (epsilon - 2.0f);
        projection.Get(3, 2) = -1.0f;
    }

    bool ApplySkyboxPass(Material& material, ShaderPass* pass, Shader* shader, GfxDevice& device, uint32_t& channels)
    {
        if (pass == nullptr || !pass->IsSupported(shader->GetName()))
            return false;
        int mask = material.SetPassWithShader(*pass, GetDefaultPassContext(), shader);
        if (mask < 0)
            return false;
        channels = uint32_t(mask);
        return true;
    }
} // namespace

const std::vector<Vector3f>& GetSkyboxSphereVertices()
{
    if (s_SkyboxSphere == nullptr)
    {
        s_SkyboxSphere = new std::vector<Vector3f>();
        const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
        const Vector3f octahedron[24] = {x, y, z,  y,  -x, z,  -x, -y, z,  -y, x,  z,
                                         y, x, -z, -x, y,  -z, -y, -x, -z, x,  -y, -z};
        s_SkyboxSphere->assign(octahedron, octahedron + 24);
        for (int i = 0; i < 3; ++i)
            SubdivideSkyboxSphere(*s_SkyboxSphere);
        RefineSkyboxHorizon(*s_SkyboxSphere, 0.5f);
        RefineSkyboxHorizon(*s_SkyboxSphere, 0.25f);
    }
    return *s_SkyboxSphere;
}

void ReleaseSkyboxGeometry()
{
    delete s_SkyboxSphere;
    s_SkyboxSphere = nullptr;
}

void RenderSkybox(Material* material, Camera& camera)
{
    if (material == nullptr || !HasGfxDevice())
        return;
    Shader* shader = material->GetShader();
    ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    if (impl == nullptr || impl->GetSubShaderCount() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    ScopedDeviceMatrices matrices(device);

    Matrix4x4f world;
    world.SetTranslate(camera.GetPosition());
    const float scale = camera.GetFar() * 10.0f;
    world.Scale(Vector3f(scale, scale, scale));
    const float nearPlane = camera.GetNear() * 0.01f;
    const float epsilon = GetGraphicsCaps().skyboxProjectionEpsilon * 0.000001f;
    Matrix4x4f projection;
    if (!camera.GetOrthographic())
    {
        projection = camera.GetProjectionMatrix();
        // The camera's projection with the near plane moved in.
        const float f = camera.GetFar();
        projection.Get(2, 2) = -(nearPlane + f) / (f - nearPlane);
        projection.Get(2, 3) = -2.0f * f * nearPlane / (f - nearPlane);
    }
    ApplySkyboxFarPlane(projection, nearPlane, epsilon);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetWorldMatrix(world);

    SubShader& sub = impl->GetActiveSubShader();
    uint32_t channels = 0;
    if (sub.GetPassCount() == 6 && !impl->usesLightingPasses)
    {
        for (int face = 0; face < 6; ++face)
        {
            if (!ApplySkyboxPass(*material, sub.GetPass(face), shader, device, channels))
                continue;
            device.ImmediateBegin(kPrimitiveTriangles, channels);
            for (int v = face * 6; v < face * 6 + 6; ++v)
            {
                const SkyboxCubeVertex& c = kSkyboxCubeVertices[v];
                device.ImmediateColor(1, 1, 1, 1);
                device.ImmediateTexCoordAll(c.u, c.v, 0);
                device.ImmediateVertex(c.x, c.y, c.z);
            }
            device.ImmediateEnd();
        }
        return;
    }
    const std::vector<Vector3f>& sphere = GetSkyboxSphereVertices();
    for (int p = 0; p < sub.GetPassCount(); ++p)
    {
        ShaderPass* pass = sub.GetPass(p);
        const int lightMode = pass != nullptr ? pass->state.lightMode : -1;
        if (lightMode != kPassAlways && lightMode != kPassVertex && lightMode != kPassForwardBase)
            continue;
        if (!ApplySkyboxPass(*material, pass, shader, device, channels))
            continue;
        device.ImmediateBegin(kPrimitiveTriangles, channels);
        for (const Vector3f& v : sphere)
        {
            device.ImmediateColor(1, 1, 1, 1);
            device.ImmediateTexCoordAll(v.x, v.y, v.z);
            device.ImmediateVertex(v.x, v.y, v.z);
        }
        device.ImmediateEnd();
    }
}
