/*
 * Computes the light meshes and the spot cookie from formulas and writes them, with a quad, into a
 * resource file. The geometry and pixel functions are pure: they return plain vectors and know
 * nothing of the writer. AddBuiltinLightVolumes copies their results into engine objects held by
 * one BuiltinObjects, collects each with its local ID, and hands the list to WriteBuiltinObjects
 * in a single call at the end. A failure while the objects are being made therefore returns before
 * anything is written.
 */
#include "tools/shaderpack/BuiltinLightVolumes.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "tools/shaderpack/BuiltinFont.h"

#include <algorithm>
#include <cmath>
#include <map>

// Starts from an icosahedron on the unit sphere, splits each triangle into four per subdivision,
// then enlarges the whole so that its flat faces no longer cut into the sphere. Zero subdivisions
// give the icosahedron itself.
LightVolumeGeometry MakeLightSphereGeometry(int subdivisions)
{
    // The golden ratio, about 1.618: the corners (0, ±1, ±t) and their rotations form a regular
    // icosahedron.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    LightVolumeGeometry g;
    const float corners[12][3] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& c : corners)
        g.vertices.push_back(Normalize(Vector3f(c[0], c[1], c[2])));
    g.indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
                 3, 9,  4, 3, 4, 2, 3, 2, 6, 3, 6, 8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
    for (int s = 0; s < subdivisions; ++s)
    {
        // Maps an edge to its midpoint's index, so the two triangles sharing it also share the new
        // vertex. One round turns 12 vertices into 12 + 30 = 42; without the map it would be 72.
        // Each round needs a fresh map, as its edges are new.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
        auto middle = [&](uint32_t a, uint32_t b)
        {
            // Neighbouring triangles walk their shared edge in opposite directions, so the key is
            // ordered to make (a, b) and (b, a) the same edge.
            const std::pair<uint32_t, uint32_t> key(std::min(a, b), std::max(a, b));
            auto it = middles.find(key);
            if (it != middles.end())
                return it->second;
            // The midpoint is pushed out onto the unit sphere. Appending leaves the existing
            // indices valid.
            g.vertices.push_back(Normalize(g.vertices[a] + g.vertices[b]));
            const uint32_t index = uint32_t(g.vertices.size() - 1);
            middles[key] = index;
            return index;
        };
        std::vector<uint32_t> split;
        for (size_t i = 0; i < g.indices.size(); i += 3)
        {
            const uint32_t a = g.indices[i], b = g.indices[i + 1], c = g.indices[i + 2];
            const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            // Three corner triangles, then the middle one, each wound like its parent so the faces
            // still turn outward.
            split.insert(split.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        g.indices.swap(split);
    }
    // Out from the sphere until the nearest face plane touches it.
    float nearest = 1.0f;
    // A face's plane lies closer to the centre than its corners do. For the plain icosahedron the
    // distance is about 0.795, so the vertices end at radius 1.258.
    for (size_t i = 0; i < g.indices.size(); i += 3)
    {
        const Vector3f& a = g.vertices[g.indices[i]];
        const Vector3f n = Normalize(Cross(g.vertices[g.indices[i + 1]] - a, g.vertices[g.indices[i + 2]] - a));
        nearest = std::min(nearest, std::fabs(Dot(n, a)));
    }
    for (Vector3f& v : g.vertices)
        v = v * (1.0f / nearest);
    return g;
}

LightVolumeGeometry MakeLightPyramidGeometry()
{
    LightVolumeGeometry g;
    g.vertices = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    // Four sides fanning from the apex, then two triangles closing the base at z = 1.
    g.indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    return g;
}

LightVolumeGeometry MakeUnitCubeGeometry()
{
    LightVolumeGeometry g;
    // The bits of the index choose the signs of x, y and z: vertex 5 (binary 101) is (0.5, -0.5,
    // 0.5). The index list below depends on this numbering.
    for (int i = 0; i < 8; ++i)
        g.vertices.push_back(Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f));
    // Two triangles a face: -x, +x, -y, +y, -z, +z.
    g.indices = {0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                 2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
    return g;
}

std::vector<uint8_t> BuiltinSpotCookiePixels()
{
    const int n = kBuiltinSpotCookieSize;
    // Filling with 255 makes the colour white, so the loop has only the alpha byte to write.
    std::vector<uint8_t> pixels(size_t(n) * n * 4, 255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // The texel centre's distance from the middle, 1 at the cone's edge.
            const float dx = (x + 0.5f) / (n * 0.5f) - 1.0f, dy = (y + 0.5f) / (n * 0.5f) - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // The slope of 2 reaches full alpha at r = 0.5 and zero at r = 1, and the clamp holds
            // the middle and the corners. Texel (28, 16) has r of about 0.782, so alpha 0.436,
            // stored as 111.
            const float alpha = std::min(1.0f, std::max(0.0f, 2.0f * (1.0f - r)));
            pixels[(size_t(y) * n + x) * 4 + 3] = uint8_t(alpha * 255.0f + 0.5f);
        }
    return pixels;
}

bool AddBuiltinLightVolumes(SerializedFileWriter& writer, std::string& error)
{
    BuiltinObjects made;
    const struct
    {
        const char* name;
        int64_t id;
        LightVolumeGeometry geometry;
    } volumes[4] = {{"icosphere", kBuiltinIcosphereID, MakeLightSphereGeometry(1)},
                    {"icosahedron", kBuiltinIcosahedronID, MakeLightSphereGeometry(0)},
                    {"pyramid", kBuiltinPyramidID, MakeLightPyramidGeometry()},
                    {"Cube", kBuiltinCubeID, MakeUnitCubeGeometry()}};
    std::vector<std::pair<Object*, int64_t>> objects;
    for (const auto& volume : volumes)
    {
        Mesh* mesh = made.Make<Mesh>();
        if (mesh == nullptr)
        {
            error = "the mesh class is not registered";
            return false;
        }
        const LightVolumeGeometry& g = volume.geometry;
        mesh->SetVertices(g.vertices.data(), g.vertices.size());
        // The light shaders take the volume's own positions; normals only fill the channel
        // the full-screen quads use.
        std::vector<Vector3f> normals;
        // The pyramid's apex is at the origin and has no direction to normalize, so it gets a
        // fixed normal.
        for (const Vector3f& v : g.vertices)
            normals.push_back(Magnitude(v) > 0.0f ? Normalize(v) : Vector3f(0, 0, -1));
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetSubMeshCount(1, false);
        if (!mesh->SetIndices(g.indices.data(), uint32_t(g.indices.size()), 0, kPrimitiveTriangles, 0))
        {
            error = std::string("the light volume ") + volume.name + " cannot be made";
            return false;
        }
        mesh->RecalculateBounds();
        mesh->SetName(volume.name);
        objects.emplace_back(mesh, volume.id);
    }
    // The unit quad in the xy plane facing -z, with its texture's corners.
    Mesh* quad = made.Make<Mesh>();
    if (quad == nullptr)
    {
        error = "the mesh class is not registered";
        return false;
    }
    const Vector3f quadVertices[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(-0.5f, 0.5f, 0),
                                      Vector3f(0.5f, 0.5f, 0)};
    const Vector3f quadNormals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const float quadUVs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const ColorRGBAf quadColors[4] = {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1),
                                      ColorRGBAf(1, 1, 1, 1)};
    // Both triangles wind so that their cross product points to -z, matching the normals. The
    // vertices run in rows, with 0 and 1 at the bottom and 2 and 3 at the top.
    const uint32_t quadIndices[6] = {0, 3, 1, 3, 0, 2};
    quad->SetVertices(quadVertices, 4);
    quad->SetNormals(quadNormals, 4);
    quad->SetUVs(0, quadUVs, 2, 4);
    quad->SetColors(quadColors, 4);
    quad->SetSubMeshCount(1, false);
    if (!quad->SetIndices(quadIndices, 6, 0, kPrimitiveTriangles, 0))
    {
        error = "the quad cannot be made";
        return false;
    }
    quad->RecalculateBounds();
    quad->SetName("Quad");
    objects.emplace_back(quad, kBuiltinQuadID);

    Texture2D* cookie = made.Make<Texture2D>();
    const std::vector<uint8_t> pixels = BuiltinSpotCookiePixels();
    // The order matters: the null test guards both calls, and the texture must have its size and
    // format before it takes the 32 * 32 * 4 = 4096 bytes.
    if (cookie == nullptr ||
        !cookie->InitTexture(kBuiltinSpotCookieSize, kBuiltinSpotCookieSize, kTexFormatRGBA32, kTextureCreationNone, 1,
                             1) ||
        !cookie->LoadRawTextureData(pixels.data(), pixels.size()))
    {
        error = "the spot cookie cannot be made";
        return false;
    }
    cookie->SetName("Soft");
    // The settings alone: there is no device to apply them to here.
    GLTextureSettings& settings = cookie->GetSettings();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    settings.m_FilterMode = kTexFilterBilinear;
    objects.emplace_back(cookie, kBuiltinSpotCookieID);
    // The empty reference map means that any link from these objects to something outside the list
    // fails the write.
    return WriteBuiltinObjects(writer, objects, {}, "the light volumes", error);
}
