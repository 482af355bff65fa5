/*
 * Builds a small quad mesh in code, reads every array back through the mesh's getters and gathers
 * the answers in one log line. The line is filled step by step through Start and posted only at
 * the end, so a step that cannot run still adds a substitute text instead of leaving a gap.
 */
#include "MeshProbe.h"

#include "KolviEngine/Mesh.h"
#include "KolviEngine/Renderer.h"
#include "TestLogText.h"
#include "xk/exception.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::MeshProbe, "Assembly-CSharp.dll", "", "MeshProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Writes centre, a colon, then extents, which are half sizes: the quad from (0,0) to (4,2)
        // gives 2.00,1.00,0.00:2.00,1.00,0.00. The caller posts the line.
        void AppendBounds(LogLine& line, KolviEngine::Bounds b)
        {
            const KolviEngine::Vector3 c = b.get_center();
            const KolviEngine::Vector3 e = b.get_extents();
            line.Fixed(c.x, 2).Text(",").Fixed(c.y, 2).Text(",").Fixed(c.z, 2).Text(":");
            line.Fixed(e.x, 2).Text(",").Fixed(e.y, 2).Text(",").Fixed(e.z, 2);
        }
    } // namespace

    void MeshProbe::Start()
    {
        using namespace KolviEngine;
        Ref<Mesh> mesh = xk::New<Mesh>();
        Ref<xk::Array<Vector3>> vertices = xk::Array<Vector3>::New(4);
        Ref<xk::Array<Vector2>> uv = xk::Array<Vector2>::New(4);
        Ref<xk::Array<Color32>> colors = xk::Array<Color32>::New(4);
        // The corners run round the quad's edge in order, which the index list relies on. Dividing
        // by the size, 4 by 2, brings uv into 0..1, so corner 2 at (4,2) gets (1,1). Green rises
        // by 60 per corner to 180, which fits a byte.
        const float corners[4][2] = {{0, 0}, {0, 2}, {4, 2}, {4, 0}};
        for (int32_t i = 0; i < 4; ++i)
        {
            (*vertices)[i] = Vector3(corners[i][0], corners[i][1], 0);
            (*uv)[i] = Vector2(corners[i][0] / 4, corners[i][1] / 2);
            (*colors)[i] = Color32(255, uint8_t(i * 60), 0, 255);
        }
        // Vertices go in first, because the uv and colour arrays hold one entry per vertex and the
        // triangles index into them.
        mesh->set_vertices(vertices);
        mesh->set_uv(uv);
        mesh->set_colors32(colors);
        Ref<xk::Array<int32_t>> triangles = xk::Array<int32_t>::New(6);
        // Two triangles share the diagonal from corner 0 to corner 2, and both wind the same way,
        // so they face the same side.
        const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
        for (int32_t i = 0; i < 6; ++i)
            (*triangles)[i] = indices[i];
        mesh->set_triangles(triangles);

        LogLine line("[Mesh] vertices=");
        line.Int(mesh->get_vertices()->get_Length());
        line.Text(" uv=").Int(mesh->get_uv()->get_Length());
        line.Text(" colors=").Int(mesh->get_colors32()->get_Length());
        line.Text(" triangles=").Int(mesh->GetIndices(0)->get_Length());
        line.Text(" submeshes=").Int(mesh->get_subMeshCount());
        line.Text(" bounds=");
        AppendBounds(line, mesh->get_bounds());
        // This channel was never set, so the length shown is what the mesh answers for absent
        // data.
        line.Text(" uv3=").Int(mesh->get_uv3()->get_Length());
        try
        {
            // Only the exception matters here, so the result is dropped. An exception that the
            // handler below doesn't match would leave Start before the line is posted.
            Mesh::GetUVChannel(8);
            line.Text(" uvChannel8=accepted");
        }
        catch (const xk::Thrown<System::ArgumentException>& e)
        {
            line.Text(" uvChannel8=").Str(e.get()->get_ParamName());
        }
        Ref<MeshFilter> filter = GetComponent<MeshFilter>();
        Ref<Renderer> renderer = GetComponent<Renderer>();
        if (filter && renderer)
        {
            // The mesh must be assigned before the renderer is asked, since its bounds come from
            // the filter's mesh. They are in world space, so they equal the mesh's own only while
            // the object's transform is the identity.
            filter->set_sharedMesh(mesh);
            line.Text(" renderer=");
            AppendBounds(line, renderer->get_bounds());
        }
        else
        {
            line.Text(" renderer=none");
        }
        line.Post();
    }
} // namespace TestBundle
