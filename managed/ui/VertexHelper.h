#pragma once
// KolviEngine.UI.VertexHelper: the mesh builder every graphic and mesh effect fills: eight
// vertex channels of equal length plus an index list (three per triangle), taken from the
// list pools on first use and returned by Dispose (after which the helper takes new ones
// when used again). One shared helper serves every graphic's rebuild in turn. A mesh of
// 65000 vertices or more is refused with ArgumentException. Main thread.

#include "KolviEngine/Mesh.h"
#include "KolviEngine/UIVertex.h"
#include "xk/collections.h"
#include "xk/interfaces.h"

namespace KolviEngine::UI
{
    using xk::Ref;

    class VertexHelper : public System::Object, public System::IDisposable
    {
        XK_CLASS(VertexHelper, System::Object)
      public:
        Ref<xk::List<Vector3>> m_Positions;
        Ref<xk::List<Color32>> m_Colors;
        Ref<xk::List<Vector2>> m_Uv0S;
        Ref<xk::List<Vector2>> m_Uv1S;
        Ref<xk::List<Vector2>> m_Uv2S;
        Ref<xk::List<Vector2>> m_Uv3S;
        Ref<xk::List<Vector3>> m_Normals;
        Ref<xk::List<Vector4>> m_Tangents;
        Ref<xk::List<int32_t>> m_Indices;
        bool m_ListsInitialized;

        static inline const Vector4 s_DefaultTangent{1.0f, 0.0f, 0.0f, -1.0f};
        static inline const Vector3 s_DefaultNormal{0.0f, 0.0f, -1.0f};

        void ctor() {}
        // The mesh's vertices, 32-bit colours, four UV channels, normals, tangents and the
        // indices of sub-mesh 0.
        void ctor(Ref<Mesh> m);

        void Clear();
        int32_t get_currentVertCount() { return m_Positions.raw() ? m_Positions->get_Count() : 0; }
        int32_t get_currentIndexCount() { return m_Indices.raw() ? m_Indices->get_Count() : 0; }
        // ArgumentOutOfRangeException outside the vertices.
        void PopulateUIVertex(UIVertex& vertex, int32_t i);
        void SetUIVertex(UIVertex vertex, int32_t i);
        void FillMesh(Ref<Mesh> mesh);
        void Dispose() override;

        void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector2 uv2, Vector2 uv3,
                     Vector3 normal, Vector4 tangent);
        void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
        void AddVert(Vector3 position, Color32 color, Vector2 uv0);
        void AddVert(UIVertex v);
        void AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2);
        // Four records; their triangles follow the vertices already held.
        void AddUIVertexQuad(Ref<xk::Array<UIVertex>> verts);
        // Appends the vertices after those already held and the indices offset by that
        // count, so streams can be added one after another.
        void AddUIVertexStream(Ref<xk::List<UIVertex>> verts, Ref<xk::List<int32_t>> indices);
        // Replaces the content with the vertices, one index per vertex.
        void AddUIVertexTriangleStream(Ref<xk::List<UIVertex>> verts);
        // The content as a flat triangle list (one vertex per index).
        void GetUIVertexStream(Ref<xk::List<UIVertex>> stream);

      private:
        void InitializeListIfRequired();
    };
} // namespace KolviEngine::UI
