/*
 * Collects UI geometry in pooled lists and moves it into and out of meshes and flat vertex
 * streams. The eight vertex lists are read together by one vertex number, and the index list
 * refers to those numbers. Methods that touch the lists make sure they are held first, or do
 * nothing without them, so a helper works straight after construction or after Dispose. The
 * AddVert overloads funnel into the eight-channel one. FillMesh hands the result to a mesh without
 * emptying the helper; Clear empties the lists and Dispose gives them back.
 */
#include "ui/VertexHelper.h"

#include "KolviEngine/CanvasRenderer.h"
#include "ui/ClassTables.h"
#include "ui/ListPool.h"

using KolviEngine::UI::VertexHelper;

// clang-format off
XK_BEGIN_CLASS(VertexHelper, "KolviEngine.UI.dll", "KolviEngine.UI", "VertexHelper", xk::TA_Public)
    XK_IMPLEMENTS(System::IDisposable)
    XK_FIELD(m_Positions, xk::FA_Private)
    XK_FIELD(m_Colors, xk::FA_Private)
    XK_FIELD(m_Uv0S, xk::FA_Private)
    XK_FIELD(m_Uv1S, xk::FA_Private)
    XK_FIELD(m_Uv2S, xk::FA_Private)
    XK_FIELD(m_Uv3S, xk::FA_Private)
    XK_FIELD(m_Normals, xk::FA_Private)
    XK_FIELD(m_Tangents, xk::FA_Private)
    XK_FIELD(m_Indices, xk::FA_Private)
    XK_FIELD(m_ListsInitialized, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<KolviEngine::Mesh>))
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD(get_currentVertCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_currentIndexCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(PopulateUIVertex, xk::MA_Public)
    XK_METHOD(SetUIVertex, xk::MA_Public)
    XK_METHOD(FillMesh, xk::MA_Public)
    XK_METHOD(Dispose, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(AddVert, void(KolviEngine::UIVertex), xk::MA_Public)
    XK_METHOD(AddTriangle, xk::MA_Public)
    XK_METHOD(AddUIVertexQuad, xk::MA_Public)
    XK_METHOD(AddUIVertexStream, xk::MA_Public)
    XK_METHOD(AddUIVertexTriangleStream, xk::MA_Public)
    XK_METHOD(GetUIVertexStream, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    // One flag stands for all nine lists because they are taken and returned as a set. A repeated
    // call costs one test and keeps the content.
    void VertexHelper::InitializeListIfRequired()
    {
        if (m_ListsInitialized)
            return;
        m_Positions = ListPool<Vector3>::Get();
        m_Colors = ListPool<Color32>::Get();
        m_Uv0S = ListPool<Vector2>::Get();
        m_Uv1S = ListPool<Vector2>::Get();
        m_Uv2S = ListPool<Vector2>::Get();
        m_Uv3S = ListPool<Vector2>::Get();
        m_Normals = ListPool<Vector3>::Get();
        m_Tangents = ListPool<Vector4>::Get();
        m_Indices = ListPool<int32_t>::Get();
        // Raised after the last list is assigned, so a raised flag means that all the list fields
        // are set.
        m_ListsInitialized = true;
    }

    // Copies element by element, so later edits to vertices here leave the mesh alone until
    // FillMesh is called.
    void VertexHelper::ctor(Ref<Mesh> m)
    {
        InitializeListIfRequired();
        auto append = [](auto list, auto array)
        {
            // A null array adds nothing, and the loop bound keeps i within the array for the
            // unchecked read.
            if (array.raw())
                for (int32_t i = 0; i < array->get_Length(); ++i)
                    list->Add(array->at_unchecked(i));
        };
        append(m_Positions, m->get_vertices());
        append(m_Colors, m->get_colors32());
        append(m_Uv0S, m->get_uv());
        append(m_Uv1S, m->get_uv2());
        append(m_Uv2S, m->get_uv3());
        append(m_Uv3S, m->get_uv4());
        append(m_Normals, m->get_normals());
        append(m_Tangents, m->get_tangents());
        append(m_Indices, m->GetIndices(0));
    }

    // The guard makes a second call do nothing, so no list goes back to its pool twice.
    void VertexHelper::Dispose()
    {
        if (!m_ListsInitialized)
            return;
        ListPool<Vector3>::Release(m_Positions);
        ListPool<Color32>::Release(m_Colors);
        ListPool<Vector2>::Release(m_Uv0S);
        ListPool<Vector2>::Release(m_Uv1S);
        ListPool<Vector2>::Release(m_Uv2S);
        ListPool<Vector2>::Release(m_Uv3S);
        ListPool<Vector3>::Release(m_Normals);
        ListPool<Vector4>::Release(m_Tangents);
        ListPool<int32_t>::Release(m_Indices);
        // Dropped after the release because the lists now belong to the pool. The two count
        // getters then return 0 through their null tests.
        m_Positions = nullptr;
        m_Colors = nullptr;
        m_Uv0S = nullptr;
        m_Uv1S = nullptr;
        m_Uv2S = nullptr;
        m_Uv3S = nullptr;
        m_Normals = nullptr;
        m_Tangents = nullptr;
        m_Indices = nullptr;
        m_ListsInitialized = false;
    }

    // Unlike Dispose, this keeps the lists for the next fill; a helper without lists takes none.
    void VertexHelper::Clear()
    {
        if (!m_ListsInitialized)
            return;
        m_Positions->Clear();
        m_Colors->Clear();
        m_Uv0S->Clear();
        m_Uv1S->Clear();
        m_Uv2S->Clear();
        m_Uv3S->Clear();
        m_Normals->Clear();
        m_Tangents->Clear();
        m_Indices->Clear();
    }

    // Gathers vertex i from the eight channels, so i must be below the length of each.
    void VertexHelper::PopulateUIVertex(UIVertex& vertex, int32_t i)
    {
        InitializeListIfRequired();
        vertex.position = m_Positions->get_Item(i);
        vertex.color = m_Colors->get_Item(i);
        vertex.uv0 = m_Uv0S->get_Item(i);
        vertex.uv1 = m_Uv1S->get_Item(i);
        vertex.uv2 = m_Uv2S->get_Item(i);
        vertex.uv3 = m_Uv3S->get_Item(i);
        vertex.normal = m_Normals->get_Item(i);
        vertex.tangent = m_Tangents->get_Item(i);
    }

    // Overwrites an existing vertex and leaves the indices alone, so triangles that use i follow
    // the change. All eight fields are written: to alter one, read the vertex with
    // PopulateUIVertex first.
    void VertexHelper::SetUIVertex(UIVertex vertex, int32_t i)
    {
        InitializeListIfRequired();
        m_Positions->set_Item(i, vertex.position);
        m_Colors->set_Item(i, vertex.color);
        m_Uv0S->set_Item(i, vertex.uv0);
        m_Uv1S->set_Item(i, vertex.uv1);
        m_Uv2S->set_Item(i, vertex.uv2);
        m_Uv3S->set_Item(i, vertex.uv3);
        m_Normals->set_Item(i, vertex.normal);
        m_Tangents->set_Item(i, vertex.tangent);
    }

    void VertexHelper::FillMesh(Ref<Mesh> mesh)
    {
        InitializeListIfRequired();
        mesh->Clear();
        // The target is already cleared at this point, so a refused fill leaves it empty. 64999
        // vertices pass, 65000 throw.
        if (m_Positions->get_Count() >= 65000)
            xk::Throw(xk::New<System::ArgumentException>(u"Mesh can not have more than 65000 vertices"_s));
        // The vertices go in before the triangles, whose indices refer to them, and the bounds
        // come last, from the new positions.
        mesh->SetVertices(m_Positions);
        mesh->SetColors(m_Colors);
        mesh->SetUVs(0, m_Uv0S);
        mesh->SetUVs(1, m_Uv1S);
        mesh->SetUVs(2, m_Uv2S);
        mesh->SetUVs(3, m_Uv3S);
        mesh->SetNormals(m_Normals);
        mesh->SetTangents(m_Tangents);
        mesh->SetTriangles(m_Indices, 0);
        mesh->RecalculateBounds();
    }

    // Adds one entry to each vertex channel per call, which keeps their lengths in step. The new
    // vertex's number is the count before the call.
    void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector2 uv2, Vector2 uv3,
                               Vector3 normal, Vector4 tangent)
    {
        InitializeListIfRequired();
        m_Positions->Add(position);
        m_Colors->Add(color);
        m_Uv0S->Add(uv0);
        m_Uv1S->Add(uv1);
        m_Uv2S->Add(uv2);
        m_Uv3S->Add(uv3);
        m_Normals->Add(normal);
        m_Tangents->Add(tangent);
    }

    // The last two UV channels get zero instead of no entry, since a gap would shift the later
    // vertices in them.
    void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal,
                               Vector4 tangent)
    {
        AddVert(position, color, uv0, uv1, Vector2::get_zero(), Vector2::get_zero(), normal, tangent);
    }

    void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0)
    {
        AddVert(position, color, uv0, Vector2::get_zero(), s_DefaultNormal, s_DefaultTangent);
    }

    void VertexHelper::AddVert(UIVertex v)
    {
        AddVert(v.position, v.color, v.uv0, v.uv1, v.uv2, v.uv3, v.normal, v.tangent);
    }

    // The numbers are absolute positions in the vertex lists and are not checked here.
    void VertexHelper::AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2)
    {
        InitializeListIfRequired();
        m_Indices->Add(idx0);
        m_Indices->Add(idx1);
        m_Indices->Add(idx2);
    }

    // Reads the first four records only. Their uv2 and uv3 are not passed on; the overload used
    // stores zero for both.
    void VertexHelper::AddUIVertexQuad(Ref<xk::Array<UIVertex>> verts)
    {
        int32_t startIndex = get_currentVertCount();
        for (int32_t i = 0; i < 4; ++i)
        {
            UIVertex v = (*verts)[i];
            AddVert(v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent);
        }
        // The triangles share the edge between the first and third corners and run the same way
        // round. With 8 vertices held before the call they are (8, 9, 10) and (10, 11, 8).
        AddTriangle(startIndex, startIndex + 1, startIndex + 2);
        AddTriangle(startIndex + 2, startIndex + 3, startIndex);
    }

    void VertexHelper::AddUIVertexStream(Ref<xk::List<UIVertex>> verts, Ref<xk::List<int32_t>> indices)
    {
        // AddVert does this too, but with null or empty verts the index loop would otherwise reach
        // m_Indices before any list is held.
        InitializeListIfRequired();
        // Read before the vertices go in, which raises the count. With 4 held, incoming indices 0,
        // 1, 2 become 4, 5, 6.
        int32_t offset = get_currentVertCount();
        if (verts.raw())
            for (int32_t i = 0; i < verts->get_Count(); ++i)
                AddVert(verts->get_Item(i));
        if (indices.raw())
            for (int32_t i = 0; i < indices->get_Count(); ++i)
                m_Indices->Add(indices->get_Item(i) + offset);
    }

    // A null stream returns early and leaves the old content in place.
    void VertexHelper::AddUIVertexTriangleStream(Ref<xk::List<UIVertex>> verts)
    {
        if (!verts.raw())
            return;
        InitializeListIfRequired();
        CanvasRenderer::SplitUIVertexStreams(verts, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals,
                                             m_Tangents, m_Indices);
    }

    void VertexHelper::GetUIVertexStream(Ref<xk::List<UIVertex>> stream)
    {
        if (!stream.raw())
            return;
        InitializeListIfRequired();
        CanvasRenderer::CreateUIVertexStream(stream, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals,
                                             m_Tangents, m_Indices);
    }
} // namespace KolviEngine::UI
