/*
 * Draws the sky behind a camera, or one cube face of it, from two vertex buffers that are built
 * lazily and then reused. The two drawing functions set the device's matrices, look at the active
 * sub-shader and pick a path: the cube, six vertices per pass, or the sphere, drawn whole for each
 * pass that qualifies. The full camera draw also publishes the sun and ambient values before any
 * pass is applied, because passes are set up from that state. The buffers and the sphere's vertex
 * list are file-level state without a lock. ReleaseSkyboxGeometry resets them, and the next draw
 * builds them again.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ReflectionProbeCapture.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightShaderParameters.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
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
    // One marker serves both the CPU scope and the device's profile event in RenderSkybox.
    ProfilerMarker g_RenderSkyboxMarker(kProfilerCategoryRender, "Camera.RenderSkybox",
                                        kProfilerMarkerFlagAvailabilityNonDev);

    // The vertices of the static buffers: position, white colour, texture coordinate.
    struct SkyboxCubeVertex
    {
        float x, y, z;
        uint8_t colour[4];
        float u, v;
    };
    // Same layout as the cube vertex with a third texture coordinate, as the sphere is sampled by
    // direction.
    struct SkyboxSphereVertex
    {
        float x, y, z;
        uint8_t colour[4];
        float u, v, w;
    };
    // CreateSkyboxGeometry hard-codes the byte offsets 0, 12 and 16. Padding would shift the
    // fields away from them, so the sizes are pinned: 12 + 4 + 8 = 24 and 12 + 4 + 12 = 28.
    static_assert(sizeof(SkyboxCubeVertex) == 24 && sizeof(SkyboxSphereVertex) == 28, "packed skybox vertices");

#define KOLVI_SKYBOX_VERTEX(x, y, z, u, v)                                                                             \
    {                                                                                                                  \
        x, y, z, {255, 255, 255, 255}, u, v                                                                            \
    }
    // Six faces of two triangles each, in the order +Z, -Z, +X, -X, +Y, -Y.
    const SkyboxCubeVertex kSkyboxCubeVertices[36] = {
        KOLVI_SKYBOX_VERTEX(-1, 1, 1, 0, 1),   KOLVI_SKYBOX_VERTEX(1, 1, 1, 1, 1),
        KOLVI_SKYBOX_VERTEX(1, -1, 1, 1, 0),   KOLVI_SKYBOX_VERTEX(-1, 1, 1, 0, 1),
        KOLVI_SKYBOX_VERTEX(1, -1, 1, 1, 0),   KOLVI_SKYBOX_VERTEX(-1, -1, 1, 0, 0),
        KOLVI_SKYBOX_VERTEX(1, 1, -1, 0, 1),   KOLVI_SKYBOX_VERTEX(-1, 1, -1, 1, 1),
        KOLVI_SKYBOX_VERTEX(-1, -1, -1, 1, 0), KOLVI_SKYBOX_VERTEX(1, 1, -1, 0, 1),
        KOLVI_SKYBOX_VERTEX(-1, -1, -1, 1, 0), KOLVI_SKYBOX_VERTEX(1, -1, -1, 0, 0),
        KOLVI_SKYBOX_VERTEX(1, 1, 1, 0, 1),    KOLVI_SKYBOX_VERTEX(1, 1, -1, 1, 1),
        KOLVI_SKYBOX_VERTEX(1, -1, -1, 1, 0),  KOLVI_SKYBOX_VERTEX(1, 1, 1, 0, 1),
        KOLVI_SKYBOX_VERTEX(1, -1, -1, 1, 0),  KOLVI_SKYBOX_VERTEX(1, -1, 1, 0, 0),
        KOLVI_SKYBOX_VERTEX(-1, 1, -1, 0, 1),  KOLVI_SKYBOX_VERTEX(-1, 1, 1, 1, 1),
        KOLVI_SKYBOX_VERTEX(-1, -1, 1, 1, 0),  KOLVI_SKYBOX_VERTEX(-1, 1, -1, 0, 1),
        KOLVI_SKYBOX_VERTEX(-1, -1, 1, 1, 0),  KOLVI_SKYBOX_VERTEX(-1, -1, -1, 0, 0),
        KOLVI_SKYBOX_VERTEX(-1, 1, -1, 0, 1),  KOLVI_SKYBOX_VERTEX(1, 1, -1, 1, 1),
        KOLVI_SKYBOX_VERTEX(1, 1, 1, 1, 0),    KOLVI_SKYBOX_VERTEX(-1, 1, -1, 0, 1),
        KOLVI_SKYBOX_VERTEX(1, 1, 1, 1, 0),    KOLVI_SKYBOX_VERTEX(-1, 1, 1, 0, 0),
        KOLVI_SKYBOX_VERTEX(-1, -1, 1, 0, 1),  KOLVI_SKYBOX_VERTEX(1, -1, 1, 1, 1),
        KOLVI_SKYBOX_VERTEX(1, -1, -1, 1, 0),  KOLVI_SKYBOX_VERTEX(-1, -1, 1, 0, 1),
        KOLVI_SKYBOX_VERTEX(1, -1, -1, 1, 0),  KOLVI_SKYBOX_VERTEX(-1, -1, -1, 0, 0),
    };
#undef KOLVI_SKYBOX_VERTEX

    // A skybox geometry in a static buffer of the device, made on first use.
    struct SkyboxGeometry
    {
        // Null means not built yet; both the creation and the draw code test this field.
        GfxBuffer* buffer = nullptr;
        uint32_t vertexCount = 0;
        uint32_t stride = 0;
        VertexDeclaration* declaration = nullptr;
    };
    // The two are independent, so a program whose skies all use the sphere does not build the
    // cube.
    SkyboxGeometry s_CubeGeometry;
    SkyboxGeometry s_SphereGeometry;

    // Fills `out` once. If it already holds a buffer the other arguments are ignored and the call
    // succeeds. `out` is written after the buffer exists, so a failed creation leaves it empty and
    // the next draw tries again.
    bool CreateSkyboxGeometry(GfxDevice& device, const void* vertices, uint32_t count, uint32_t stride,
                              int texCoordDimension, SkyboxGeometry& out)
    {
        if (out.buffer != nullptr)
            return true;
        GfxBufferDesc desc;
        // Widened before the multiplication so the product is computed in 64 bits; the cube takes
        // 36 * 24 = 864 bytes.
        desc.size = uint64_t(count) * stride;
        desc.stride = stride;
        desc.target = kGfxBufferTargetVertex;
        desc.mode = kGfxBufferModeImmutable;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer == nullptr)
            return false;
        // The contents go in here, once; nothing in this code writes to the buffer later.
        device.InitializeBuffer(buffer, vertices, 0);
        VertexChannelsInfo channels;
        // The second value is the byte offset in the vertex and the last the number of components,
        // so both must follow the vertex structs. Texture coordinates have 2 components for the
        // cube and 3 for the sphere.
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, 2, 4};
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, 0, uint8_t(texCoordDimension)};
        out.buffer = buffer;
        out.vertexCount = count;
        out.stride = stride;
        out.declaration = device.GetVertexDeclaration(channels);
        return true;
    }

    // Draws without an index buffer, one instance from one stream. The caller must have applied a
    // pass and checked that the geometry has a buffer.
    void DrawSkyboxGeometry(GfxDevice& device, const SkyboxGeometry& geometry, uint32_t first, uint32_t count)
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.firstVertex = first;
        range.vertexCount = count;
        range.instanceCount = 1;
        device.DrawBuffers(nullptr, 0, &geometry.buffer, &geometry.stride, 1, &range, 1, geometry.declaration);
    }

    // The sun lights the skybox: the render settings' sun, else the brightest directional
    // light of the camera's scenes. Its colour becomes the main light colour and its
    // direction the main light direction; without a sun the colour is black and the
    // direction (0, 0, -1). A sky captured into a reflection probe takes the sun's direction
    // but not its colour.
    void SetupSkyboxLighting(GfxDevice& device, bool capturingProbe)
    {
        // May be null, in which case the brightest light is still searched for but the ambient
        // step at the end is skipped.
        RenderSettings* settings = GetRenderSettingsPtr();
        // No layer passes the mask, so only the settings' own sun can answer.
        Light* sun = settings != nullptr ? settings->GetSun(0) : nullptr;
        if (sun == nullptr)
            sun = FindBrightestDirectionalLight(true, kDefaultSceneCullingMask);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // These defaults stand when no sun is found, and the colour also when a probe is being
        // captured.
        Vector4f colour(0, 0, 0, 0);
        Vector4f direction(0, 0, -1, 0);
        if (sun != nullptr)
        {
            const SharedLightData& light = sun->GetLightData();
            const ColorRGBAf& c = light.m_ShaderRecord.color;
            if (!capturingProbe)
                colour = Vector4f(c.r, c.g, c.b, c.a);
            // Negated because shaders expect the direction towards the light: a sun shining
            // straight down has forward (0, -1, 0) and gives (0, 1, 0, 0).
            const Vector3f forward = light.GetWorldForward();
            direction = Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
            // Goes to the same pass context ApplySkyboxPass uses, so this function has to run
            // before the passes are applied.
            SetLightKeywords(light, GetDefaultPassContext());
        }
        builtins.SetVectorParam(kShaderVecLightColor0Forward, colour);
        builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0, direction);
        builtins.SetDirty();
        if (settings != nullptr)
            settings->SetupAmbient(device);
    }

    // A pointer, so that null can mark the list as not built; ReleaseSkyboxGeometry owns the
    // deletion.
    std::vector<Vector3f>* s_SkyboxSphere = nullptr;

    Vector3f SkyboxMidpoint(const Vector3f& a, const Vector3f& b)
    {
        // Normalizing pushes the midpoint of the chord back out to the unit sphere: (1, 0, 0) and
        // (0, 1, 0) give (0.707, 0.707, 0).
        return Normalize((a + b) * 0.5f);
    }

    // Replaces each triangle by four, cutting its edges at their midpoints and keeping its
    // winding.
    void SubdivideSkyboxSphere(std::vector<Vector3f>& triangles)
    {
        std::vector<Vector3f> out;
        out.reserve(triangles.size() * 4);
        // Written as i + 2 < size so that an empty list does not wrap around, as size - 2 would.
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
            const Vector3f ab = SkyboxMidpoint(a, b), bc = SkyboxMidpoint(b, c), ca = SkyboxMidpoint(c, a);
            // Three corner triangles and then the middle one, all in the order of a, b, c.
            const Vector3f tris[12] = {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca};
            out.insert(out.end(), tris, tris + 12);
        }
        triangles.swap(out);
    }

    // Near the horizon the triangles are split once more, so the sky gradient stays smooth.
    void RefineSkyboxHorizon(std::vector<Vector3f>& triangles, float limit)
    {
        // A triangle with all corners within `limit` of y = 0 becomes three; the others are
        // copied. Three times the input is therefore the most this can hold, and the reserve
        // avoids reallocation.
        std::vector<Vector3f> out;
        out.reserve(triangles.size() * 3);
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        {
            const Vector3f p[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
            // The highest corner decides: with limit 0.5, corners at y 0, 0.3 and 0.6 leave the
            // triangle whole.
            float maxY = std::max(std::fabs(p[0].y), std::max(std::fabs(p[1].y), std::fabs(p[2].y)));
            if (maxY > limit)
            {
                out.insert(out.end(), p, p + 3);
                continue;
            }
            // Height differences along the three edges; the edge with the smallest one is the
            // flattest.
            const float d01 = std::fabs(p[1].y - p[0].y), d12 = std::fabs(p[1].y - p[2].y),
                        d20 = std::fabs(p[2].y - p[0].y);
            // q is the corner opposite the flattest edge, so the two steeper edges are cut and the
            // flat one stays whole. Heights 0, 0 and 0.2 give d01 = 0 and q = 2. Corner 1 is kept
            // when d20 is smallest or the smallest is tied.
            int q = 1;
            if (d01 < d12 && d01 < d20)
                q = 2;
            else if (d01 > d12 && d12 < d20)
                q = 0;
            const Vector3f& vq = p[q];
            // The modulo keeps the corners in winding order: q = 2 gives corners 0 and 1.
            const Vector3f& va = p[(q + 1) % 3];
            const Vector3f& vb = p[(q + 2) % 3];
            const Vector3f m1 = SkyboxMidpoint(vq, va), m2 = SkyboxMidpoint(vq, vb);
            const Vector3f first[3] = {vq, m1, m2};
            out.insert(out.end(), first, first + 3);
            // What remains under the cut is the quad m1, va, vb, m2. It is split along its shorter
            // diagonal, which avoids the thinner triangles; equal lengths take the second branch.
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

    // A projection whose far plane lies at infinity and whose near plane is the given one,
    // so no part of the sky is ever clipped.
    Matrix4x4f SkyboxProjection(Matrix4x4f projection, float nearPlane, float epsilon)
    {
        // For a perspective input, whose (3, 3) is 0, depth at the near plane is -1 and approaches
        // 1 - epsilon as distance grows. A positive epsilon thus keeps even the farthest point
        // just inside the clip limit of 1. The matrix is a copy, so the caller's stays unchanged.
        projection.Get(2, 2) = epsilon - 1.0f;
        projection.Get(2, 3) = nearPlane * (epsilon - 2.0f);
        projection.Get(3, 2) = -1.0f;
        return projection;
    }

    // Makes one pass current for the next draw. False means the caller must skip that draw: the
    // pass is null, unsupported, or was refused with a negative mask. `channels` is written on
    // success alone.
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

// Built on the first call from an octahedron. The reference stays valid until
// ReleaseSkyboxGeometry deletes the list.
const std::vector<Vector3f>& GetSkyboxSphereVertices()
{
    if (s_SkyboxSphere == nullptr)
    {
        s_SkyboxSphere = new std::vector<Vector3f>();
        const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
        // Eight triangles, one per octant, wound counter-clockwise seen from outside.
        const Vector3f octahedron[24] = {x, y, z,  y,  -x, z,  -x, -y, z,  -y, x,  z,
                                         y, x, -z, -x, y,  -z, -y, -x, -z, x,  -y, -z};
        s_SkyboxSphere->assign(octahedron, octahedron + 24);
        // Each round multiplies the vertices by four: 24, 96, 384, 1536.
        for (int i = 0; i < 3; ++i)
            SubdivideSkyboxSphere(*s_SkyboxSphere);
        // The second band lies inside the first, so triangles closest to the horizon are split
        // twice.
        RefineSkyboxHorizon(*s_SkyboxSphere, 0.5f);
        RefineSkyboxHorizon(*s_SkyboxSphere, 0.25f);
    }
    return *s_SkyboxSphere;
}

void ReleaseSkyboxGeometry()
{
    delete s_SkyboxSphere;
    s_SkyboxSphere = nullptr;
    // Without a device the buffers cannot be deleted, but the pointers are still cleared below.
    if (HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        for (SkyboxGeometry* geometry : {&s_CubeGeometry, &s_SphereGeometry})
            if (geometry->buffer != nullptr)
                device.DeleteBuffer(geometry->buffer);
    }
    // Clearing the buffer pointers is what makes the next draw build new geometry instead of using
    // deleted buffers.
    s_CubeGeometry = SkyboxGeometry();
    s_SphereGeometry = SkyboxGeometry();
}

// The rows are the camera's right, up and backward axes, so face 0 with third row (-1, 0, 0) looks
// along +X. The pointer refers to three vectors in static storage, which the caller does not free.
const Vector3f* GetCubemapFaceBasis(int face)
{
    // The rows of the view rotation of each face, +X, -X, +Y, -Y, +Z, -Z.
    static const Vector3f kBasis[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
    };
    return face >= 0 && face < 6 ? kBasis[face] : nullptr;
}

namespace
{
    // The sky sphere drawn with every pass of the sub-shader that a sky may use; whether any drew.
    bool DrawSkyboxSphere(Material& material, SubShader& sub, Shader* shader, GfxDevice& device, uint32_t& channels)
    {
        // The temporary vertex array is filled only while no buffer exists; later draws go
        // straight to the passes.
        if (s_SphereGeometry.buffer == nullptr)
        {
            const std::vector<Vector3f>& sphere = GetSkyboxSphereVertices();
            std::vector<SkyboxSphereVertex> vertices(sphere.size());
            for (size_t i = 0; i < sphere.size(); ++i)
            {
                const Vector3f& v = sphere[i];
                // The position doubles as the texture direction, since the sphere has radius 1
                // around the origin.
                vertices[i] = SkyboxSphereVertex{v.x, v.y, v.z, {255, 255, 255, 255}, v.x, v.y, v.z};
            }
            CreateSkyboxGeometry(device, vertices.data(), uint32_t(vertices.size()), sizeof(SkyboxSphereVertex), 3,
                                 s_SphereGeometry);
        }
        bool drawn = false;
        // A failed buffer creation leaves the pointer null, so the loop does not start and the
        // result is false.
        for (int p = 0; s_SphereGeometry.buffer != nullptr && p < sub.GetPassCount(); ++p)
        {
            ShaderPass* pass = sub.GetPass(p);
            // A null pass gets -1 here, and ApplySkyboxPass rejects null as well.
            const int lightMode = pass != nullptr ? pass->state.lightMode : -1;
            if (lightMode != kPassAlways && lightMode != kPassVertex && lightMode != kPassForwardBase)
                continue;
            if (ApplySkyboxPass(material, pass, shader, device, channels))
            {
                DrawSkyboxGeometry(device, s_SphereGeometry, 0, s_SphereGeometry.vertexCount);
                drawn = true;
            }
        }
        return drawn;
    }
} // namespace

// The device is asked only for a camera that is drawing stereo eyes; a missing device counts as a
// stereo sky.
bool SkyboxIsMono(const Camera& camera)
{
    if (!camera.IsRenderingStereoEyes())
        return false;
    const IVRDevice* device = XRService::Get().Device();
    return device != nullptr && !device->GetStereoSkybox();
}

bool RenderSkyboxCubeFace(Material* material, int face)
{
    // Null for a face outside 0 to 5, so the check below also protects the kPassOfFace lookup.
    const Vector3f* basis = GetCubemapFaceBasis(face);
    if (material == nullptr || basis == nullptr || !HasGfxDevice())
        return false;
    Shader* shader = material->GetShader();
    ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    if (impl == nullptr || impl->GetSubShaderCount() == 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    // Only the rotation part is filled in, so the view stays at the origin.
    Matrix4x4f view = Matrix4x4f::identity;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            view.Get(row, column) = basis[row][column];
    Matrix4x4f world;
    // Everything must fit between near 0.1 and far 10: the cube's sides lie at 5 and its corners
    // at 5 * 1.732 = 8.66.
    world.SetScale(Vector3f(5, 5, 5));
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    SubShader& sub = impl->GetActiveSubShader();
    uint32_t channels = 0;
    if (sub.GetPassCount() == 6 && !impl->usesLightingPasses)
    {
        // Passes follow the face order of the vertex table, +Z first, not the cubemap order. Face
        // 0 (+X) maps to pass 2, which draws vertices 12 to 17. Reordering the table means
        // changing this mapping too.
        static const int kPassOfFace[6] = {2, 3, 4, 5, 0, 1};
        const int pass = kPassOfFace[face];
        if (!CreateSkyboxGeometry(device, kSkyboxCubeVertices, 36, sizeof(SkyboxCubeVertex), 2, s_CubeGeometry) ||
            !ApplySkyboxPass(*material, sub.GetPass(pass), shader, device, channels))
            return false;
        DrawSkyboxGeometry(device, s_CubeGeometry, uint32_t(pass * 6), 6);
        return true;
    }
    return DrawSkyboxSphere(*material, sub, shader, device, channels);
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
    ProfilerMarkerScope marker(g_RenderSkyboxMarker);
    device.BeginProfileEvent(&g_RenderSkyboxMarker);
    // Non-null only when both eyes are drawn in one pass; this selects the matrix path below and
    // the reload at the end.
    const CameraStereoEyes* eyes = device.GetSinglePassStereo() != 0 ? camera.GetSinglePassEyes() : nullptr;
    {
        // Puts the earlier matrices back when this block closes, which has to happen before the
        // eye matrices are reloaded.
        ScopedDeviceMatrices matrices(device);

        Matrix4x4f world;
        world.SetTranslate(camera.GetPosition());
        const bool monoSky = SkyboxIsMono(camera);
        // A mono sky keeps the finite projection the eyes already have, so the geometry must
        // fit inside the far plane: the unit cube's corners (sqrt(3) out) just short of it.
        const float scale = monoSky ? camera.GetFar() * 0.99f * 0.57735026f : camera.GetFar() * 10.0f;
        // With a far plane of 40 a mono sky gets 22.86, whose cube corners lie at 39.6, and the
        // infinite one gets 400. Scaling leaves the translation alone, so the sky remains centred
        // on the camera.
        world.Scale(Vector3f(scale, scale, scale));
        // A hundredth of the camera's near plane: 0.5 becomes 0.005.
        const float nearPlane = camera.GetNear() * 0.01f;
        const float epsilon = GetGraphicsCaps().skyboxProjectionEpsilon * 0.000001f;
        if (monoSky)
        {
            // One sky, not one per eye: it goes through the camera's own finite frustum
            // (the eye being drawn) or, both eyes in one pass, through each eye's unchanged.
            device.SetProjectionMatrix(camera.GetProjectionMatrix());
            device.SetViewMatrix(camera.GetWorldToCameraMatrix());
            // Must follow the two setters above, whose matrices would otherwise stand for both
            // eyes.
            if (eyes != nullptr)
                camera.LoadSinglePassEyeMatrices(device);
        }
        else if (eyes != nullptr)
        {
            // Both eyes in one pass: each eye's sky through its own frustum and view.
            for (int eye = 0; eye < 2; ++eye)
            {
                device.SetStereoMatrix(eye, kShaderMatProj,
                                       SkyboxProjection(eyes->projection[eye], nearPlane, epsilon));
                device.SetStereoMatrix(eye, kShaderMatView, eyes->view[eye]);
            }
        }
        else
        {
            // An eye's projection is a perspective one whatever the camera's own mode.
            const bool perspective = !camera.GetOrthographic() || camera.IsRenderingStereoEyes();
            // An orthographic camera has no field of view to reuse. Identity has 1 at (0, 0) and
            // (1, 1), the same values as a square 90-degree perspective.
            device.SetProjectionMatrix(SkyboxProjection(
                perspective ? camera.GetProjectionMatrix() : Matrix4x4f::identity, nearPlane, epsilon));
            device.SetViewMatrix(camera.GetWorldToCameraMatrix());
        }
        device.SetWorldMatrix(world);
        SetupSkyboxLighting(device, camera.GetCameraType() == kReflectionProbeCameraType);

        SubShader& sub = impl->GetActiveSubShader();
        uint32_t channels = 0;
        if (sub.GetPassCount() == 6 && !impl->usesLightingPasses)
        {
            // Without the buffer nothing is drawn; a pass that cannot be applied leaves out its
            // own face and the rest still draw.
            if (CreateSkyboxGeometry(device, kSkyboxCubeVertices, 36, sizeof(SkyboxCubeVertex), 2, s_CubeGeometry))
                for (int face = 0; face < 6; ++face)
                    if (ApplySkyboxPass(*material, sub.GetPass(face), shader, device, channels))
                        DrawSkyboxGeometry(device, s_CubeGeometry, uint32_t(face * 6), 6);
        }
        else
            DrawSkyboxSphere(*material, sub, shader, device, channels);
    }
    // The restored mono matrices went to both eyes; the geometry after the sky draws with each
    // eye's own.
    if (eyes != nullptr)
        camera.LoadSinglePassEyeMatrices(device);
    // Nothing returns after BeginProfileEvent, so the two calls stay paired.
    device.EndProfileEvent();
}
