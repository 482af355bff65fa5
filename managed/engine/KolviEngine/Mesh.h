#pragma once
// KolviEngine.Mesh and KolviEngine.MeshFilter: the managed wrappers of the engine's meshes
// and of the component that hands a mesh to a mesh renderer. A mesh keeps no managed state:
// vertex channels (positions, normals, tangents, colours, eight texture-coordinate sets),
// per-sub-mesh indices and bounds live in the native mesh.
//
// Access: every channel and index member first asks whether the mesh is readable from
// scripts; a mesh that is not logs (the engine's channel message, or a managed error for
// indices, bounds and normals) and reads as empty arrays or writes nothing; MarkDynamic is
// silent. Lists are handed to the engine through their backing arrays, without a copy, with
// the list's count. Size and range problems inside a write are the engine's to log.
// Main thread.

#include "KolviEngine/Bounds.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector4.h"
#include "xk/array.h"
#include "xk/collections.h"

namespace KolviEngine
{
    namespace Rendering
    {
        // The engine's vertex channels.
        enum class VertexAttribute : int32_t
        {
            Position = 0,
            Normal = 1,
            Tangent = 2,
            Color = 3,
            TexCoord0 = 4,
            TexCoord1 = 5,
            TexCoord2 = 6,
            TexCoord3 = 7,
            TexCoord4 = 8,
            TexCoord5 = 9,
            TexCoord6 = 10,
            TexCoord7 = 11,
            BlendWeight = 12,
            BlendIndices = 13,
        };
    } // namespace Rendering

    class Mesh : public Object
    {
        XK_CLASS(Mesh, Object)
      public:
        // Element type of a channel as scripts pass it.
        enum InternalVertexChannelType : int32_t
        {
            kChannelFloat = 0,
            kChannelColor = 2,
        };

        void ctor();

        int32_t get_vertexCount();
        int32_t get_subMeshCount();
        // Whether scripts may read and write the mesh's data.
        bool get_canAccess();
        Bounds get_bounds();
        void set_bounds(Bounds value);

        Ref<xk::Array<Vector3>> get_vertices();
        void set_vertices(Ref<xk::Array<Vector3>> value);
        Ref<xk::Array<Vector3>> get_normals();
        void set_normals(Ref<xk::Array<Vector3>> value);
        Ref<xk::Array<Vector4>> get_tangents();
        void set_tangents(Ref<xk::Array<Vector4>> value);
        Ref<xk::Array<Vector2>> get_uv();
        void set_uv(Ref<xk::Array<Vector2>> value);
        Ref<xk::Array<Vector2>> get_uv2();
        void set_uv2(Ref<xk::Array<Vector2>> value);
        Ref<xk::Array<Vector2>> get_uv3();
        Ref<xk::Array<Vector2>> get_uv4();
        Ref<xk::Array<Color32>> get_colors32();
        void set_colors32(Ref<xk::Array<Color32>> value);

        void SetVertices(Ref<xk::List<Vector3>> inVertices);
        void SetNormals(Ref<xk::List<Vector3>> inNormals);
        void SetTangents(Ref<xk::List<Vector4>> inTangents);
        void SetColors(Ref<xk::List<Color32>> inColors);
        // Texture-coordinate set `channel` (0 to 7; any other logs an error and changes nothing).
        void SetUVs(int32_t channel, Ref<xk::List<Vector2>> uvs);

        // Replaces every sub-mesh by one holding these triangles and recomputes the bounds.
        void set_triangles(Ref<xk::Array<int32_t>> value);
        // The sub-mesh's indices; an empty array (after a logged error) for a bad sub-mesh.
        Ref<xk::Array<int32_t>> GetIndices(int32_t submesh);
        Ref<xk::Array<int32_t>> GetIndices(int32_t submesh, bool applyBaseVertex);
        void SetTriangles(Ref<xk::List<int32_t>> triangles, int32_t submesh);
        void SetTriangles(Ref<xk::List<int32_t>> triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex);

        // Empties the mesh, keeping its vertex layout.
        void Clear();
        void RecalculateBounds();
        void RecalculateNormals();
        // Hints that the mesh changes often.
        void MarkDynamic();

        // The channel of texture-coordinate set 0 to 7; ArgumentException otherwise.
        static Rendering::VertexAttribute GetUVChannel(int32_t uvIndex);
        // Components per vertex of channels 0 to 11; ArgumentException otherwise.
        static int32_t DefaultDimensionForChannel(Rendering::VertexAttribute channel);

      private:
        bool HasChannel(Rendering::VertexAttribute channel);
        void PrintErrorCantAccessChannel(Rendering::VertexAttribute channel);
        Ref<System::Array> GetAllocArrayFromChannel(Rendering::VertexAttribute channel,
                                                    InternalVertexChannelType format, int32_t dimension);
        void SetSizedArrayForChannel(Rendering::VertexAttribute channel, InternalVertexChannelType format,
                                     int32_t dimension, Ref<System::Array> values, int32_t valuesCount);
        template <class T>
        Ref<xk::Array<T>> ReadChannel(Rendering::VertexAttribute channel, InternalVertexChannelType format,
                                      int32_t dimension);
        template <class T> Ref<xk::Array<T>> ReadChannel(Rendering::VertexAttribute channel);
        template <class T>
        void WriteChannel(Rendering::VertexAttribute channel, InternalVertexChannelType format, int32_t dimension,
                          Ref<xk::Array<T>> values);
        template <class T> void WriteChannel(Rendering::VertexAttribute channel, Ref<xk::Array<T>> values);
        template <class T>
        void WriteChannelList(Rendering::VertexAttribute channel, InternalVertexChannelType format, int32_t dimension,
                              Ref<xk::List<T>> values);
        void SetUvsImpl(int32_t uvIndex, int32_t dimension, Ref<xk::List<Vector2>> uvs);
        bool CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles);
    };

    class MeshFilter : public Component
    {
        XK_CLASS(MeshFilter, Component)
      public:
        void set_sharedMesh(Ref<Mesh> value);
        // Stores the mesh just as the shared setter does.
        void set_mesh(Ref<Mesh> value);
        // The engine looks this up by name to keep the class in a stripped build.
        void DontStripMeshFilter() {}
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::Rendering::VertexAttribute)
