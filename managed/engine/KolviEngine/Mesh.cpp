/*
 * Moves mesh data between managed arrays or lists and the native mesh, turning typed calls into
 * internal calls that take plain integers. Channel getters run through ReadChannel, which tests
 * access and presence before it asks the engine for an array; array and list setters meet in
 * SetSizedArrayForChannel, where channel writes are gated. Calls that name a sub-mesh pass
 * CheckCanAccessSubmesh first, while set_triangles names none and makes its own access test.
 * GetUVChannel and DefaultDimensionForChannel supply channel numbers and component counts, and
 * rely on the texture sets having consecutive VertexAttribute values.
 */
#include "KolviEngine/Mesh.h"

#include "KolviEngine/Debug.h"
#include "xk/format.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Rendering::VertexAttribute, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "VertexAttribute", xk::TA_Public)
    XK_ENUM_VALUE(Position) XK_ENUM_VALUE(Normal) XK_ENUM_VALUE(Tangent) XK_ENUM_VALUE(Color)
    XK_ENUM_VALUE(TexCoord0) XK_ENUM_VALUE(TexCoord1) XK_ENUM_VALUE(TexCoord2) XK_ENUM_VALUE(TexCoord3)
    XK_ENUM_VALUE(TexCoord4) XK_ENUM_VALUE(TexCoord5) XK_ENUM_VALUE(TexCoord6) XK_ENUM_VALUE(TexCoord7)
    XK_ENUM_VALUE(BlendWeight) XK_ENUM_VALUE(BlendIndices)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Mesh, "KolviEngine.CoreModule.dll", "KolviEngine", "Mesh", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_vertexCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_subMeshCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_canAccess, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_bounds, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_bounds, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_vertices, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_vertices, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normals, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_normals, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tangents, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_tangents, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uv, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uv, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uv2, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uv2, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uv3, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uv4, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_colors32, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_colors32, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetVertices, xk::MA_Public)
    XK_METHOD(SetNormals, xk::MA_Public)
    XK_METHOD(SetTangents, xk::MA_Public)
    XK_METHOD(SetColors, xk::MA_Public)
    XK_METHOD(SetUVs, xk::MA_Public)
    XK_METHOD(set_triangles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(GetIndices, Ref<xk::Array<int32_t>>(int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetIndices, Ref<xk::Array<int32_t>>(int32_t, bool), xk::MA_Public)
    XK_METHOD_SIG(SetTriangles, void(Ref<xk::List<int32_t>>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(SetTriangles, void(Ref<xk::List<int32_t>>, int32_t, bool, int32_t), xk::MA_Public)
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD(RecalculateBounds, xk::MA_Public)
    XK_METHOD(RecalculateNormals, xk::MA_Public)
    XK_METHOD(MarkDynamic, xk::MA_Public)
    XK_METHOD(GetUVChannel, xk::MA_Public)
    XK_METHOD(DefaultDimensionForChannel, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.Mesh::Internal_Create(KolviEngine.Mesh)", void(Ref<Self>))
    XK_INTERNAL_CALL(GetIndicesImpl, "KolviEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)", Ref<xk::Array<int32_t>>(Ref<Self>, int32_t, int32_t))
    XK_INTERNAL_CALL(SetIndicesImpl, "KolviEngine.Mesh::SetIndicesImpl(System.Int32,KolviEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System.Int32)",
                     void(Ref<Self>, int32_t, int32_t, Ref<System::Array>, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(PrintErrorCantAccessChannel, "KolviEngine.Mesh::PrintErrorCantAccessChannel(KolviEngine.Rendering.VertexAttribute)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(HasChannel, "KolviEngine.Mesh::HasChannel(KolviEngine.Rendering.VertexAttribute)", int32_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetArrayForChannelImpl, "KolviEngine.Mesh::SetArrayForChannelImpl(KolviEngine.Rendering.VertexAttribute,KolviEngine.Mesh/InternalVertexChannelType,System.Int32,System.Array,System.Int32)",
                     void(Ref<Self>, int32_t, int32_t, int32_t, Ref<System::Array>, int32_t))
    XK_INTERNAL_CALL(GetAllocArrayFromChannelImpl, "KolviEngine.Mesh::GetAllocArrayFromChannelImpl(KolviEngine.Rendering.VertexAttribute,KolviEngine.Mesh/InternalVertexChannelType,System.Int32)",
                     Ref<System::Array>(Ref<Self>, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(get_canAccess, "KolviEngine.Mesh::get_canAccess()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_vertexCount, "KolviEngine.Mesh::get_vertexCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_subMeshCount, "KolviEngine.Mesh::get_subMeshCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_bounds_Injected, "KolviEngine.Mesh::get_bounds_Injected(KolviEngine.Bounds&)", void(Ref<Self>, KolviEngine::Bounds*))
    XK_INTERNAL_CALL(set_bounds_Injected, "KolviEngine.Mesh::set_bounds_Injected(KolviEngine.Bounds&)", void(Ref<Self>, KolviEngine::Bounds*))
    XK_INTERNAL_CALL(ClearImpl, "KolviEngine.Mesh::ClearImpl(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(RecalculateBoundsImpl, "KolviEngine.Mesh::RecalculateBoundsImpl()", void(Ref<Self>))
    XK_INTERNAL_CALL(RecalculateNormalsImpl, "KolviEngine.Mesh::RecalculateNormalsImpl()", void(Ref<Self>))
    XK_INTERNAL_CALL(MarkDynamicImpl, "KolviEngine.Mesh::MarkDynamicImpl()", void(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::MeshFilter, "KolviEngine.CoreModule.dll", "KolviEngine", "MeshFilter", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(set_sharedMesh, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_mesh, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(DontStripMeshFilter, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_sharedMesh, "KolviEngine.MeshFilter::set_sharedMesh(KolviEngine.Mesh)", void(Ref<Self>, Ref<KolviEngine::Mesh>))
    XK_INTERNAL_CALL(set_mesh, "KolviEngine.MeshFilter::set_mesh(KolviEngine.Mesh)", void(Ref<Self>, Ref<KolviEngine::Mesh>))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    using Rendering::VertexAttribute;

    namespace
    {
        // A null array counts as 0 elements, so a write given null can still reach the engine, as
        // null with a count of 0.
        template <class T> int32_t MeshArrayLength(Ref<xk::Array<T>> values)
        {
            return values ? values->get_Length() : 0;
        }

        // Gives the number of items in use, not the capacity of the backing array; null counts as
        // 0.
        template <class T> int32_t MeshListCount(Ref<xk::List<T>> values)
        {
            return values ? values->get_Count() : 0;
        }
    } // namespace

    void Mesh::ctor()
    {
        XK_CALL(Internal_Create)(this);
    }

    int32_t Mesh::get_vertexCount()
    {
        return XK_CALL(get_vertexCount)(this);
    }

    int32_t Mesh::get_subMeshCount()
    {
        return XK_CALL(get_subMeshCount)(this);
    }

    bool Mesh::get_canAccess()
    {
        // Booleans cross the internal-call boundary as int32_t, so the result is compared with 0
        // and not read as a bool.
        return XK_CALL(get_canAccess)(this) != 0;
    }

    Bounds Mesh::get_bounds()
    {
        Bounds bounds;
        // The struct comes back through a pointer to the local, not as a return value. No
        // get_canAccess test is made here, unlike in the channel readers.
        XK_CALL(get_bounds_Injected)(this, &bounds);
        return bounds;
    }

    void Mesh::set_bounds(Bounds value)
    {
        XK_CALL(set_bounds_Injected)(this, &value);
    }

    bool Mesh::HasChannel(VertexAttribute channel)
    {
        return XK_CALL(HasChannel)(this, int32_t(channel)) != 0;
    }

    void Mesh::PrintErrorCantAccessChannel(VertexAttribute channel)
    {
        XK_CALL(PrintErrorCantAccessChannel)(this, int32_t(channel));
    }

    Ref<System::Array> Mesh::GetAllocArrayFromChannel(VertexAttribute channel, InternalVertexChannelType format,
                                                      int32_t dimension)
    {
        return XK_CALL(GetAllocArrayFromChannelImpl)(this, int32_t(channel), int32_t(format), dimension);
    }

    // Array and list writes both end here, so the access test stands in one place. valuesCount is
    // separate from values because a list's backing array can be longer than the data in it.
    void Mesh::SetSizedArrayForChannel(VertexAttribute channel, InternalVertexChannelType format, int32_t dimension,
                                       Ref<System::Array> values, int32_t valuesCount)
    {
        if (get_canAccess())
            XK_CALL(SetArrayForChannelImpl)(this, int32_t(channel), int32_t(format), dimension, values, valuesCount);
        else
            PrintErrorCantAccessChannel(channel);
    }

    // Both early exits return a new empty array and not null, so callers can take its length
    // without a test. Access is tested first: an unreadable mesh logs, while a readable mesh that
    // merely lacks the channel reads as empty without a message.
    template <class T>
    Ref<xk::Array<T>> Mesh::ReadChannel(VertexAttribute channel, InternalVertexChannelType format, int32_t dimension)
    {
        if (!get_canAccess())
        {
            PrintErrorCantAccessChannel(channel);
            return xk::Array<T>::New(0);
        }
        if (!HasChannel(channel))
            return xk::Array<T>::New(0);
        // The untyped array is rewrapped through its raw pointer as an array of T, so T has to
        // match format and dimension: Vector3 for three floats, Color32 for kChannelColor with 4.
        return Ref<xk::Array<T>>::FromRaw(GetAllocArrayFromChannel(channel, format, dimension).raw());
    }

    // Suits float channels where T has as many components as the channel's default: Position gives
    // 3 and pairs with Vector3, TexCoord0 gives 2 and pairs with Vector2. BlendWeight and
    // BlendIndices cannot be read this way, as DefaultDimensionForChannel throws for them.
    template <class T> Ref<xk::Array<T>> Mesh::ReadChannel(VertexAttribute channel)
    {
        return ReadChannel<T>(channel, kChannelFloat, DefaultDimensionForChannel(channel));
    }

    template <class T>
    void Mesh::WriteChannel(VertexAttribute channel, InternalVertexChannelType format, int32_t dimension,
                            Ref<xk::Array<T>> values)
    {
        SetSizedArrayForChannel(channel, format, dimension, values, MeshArrayLength(values));
    }

    // T is not checked against the dimension looked up here, so the pairing needed for reading has
    // to hold for writing as well.
    template <class T> void Mesh::WriteChannel(VertexAttribute channel, Ref<xk::Array<T>> values)
    {
        WriteChannel(channel, kChannelFloat, DefaultDimensionForChannel(channel), values);
    }

    // A list of 5 items with a backing array of 8 is sent as that array with a count of 5, so the
    // 3 spare slots are not taken as vertices. A null list is sent as a null array with a count of
    // 0, and ExtractArrayFromList is not called for it.
    template <class T>
    void Mesh::WriteChannelList(VertexAttribute channel, InternalVertexChannelType format, int32_t dimension,
                                Ref<xk::List<T>> values)
    {
        SetSizedArrayForChannel(channel, format, dimension,
                                values ? NoAllocHelpers::ExtractArrayFromList(Ref<System::Object>(values)) : nullptr,
                                MeshListCount(values));
    }

    Ref<xk::Array<Vector3>> Mesh::get_vertices()
    {
        return ReadChannel<Vector3>(VertexAttribute::Position);
    }
    void Mesh::set_vertices(Ref<xk::Array<Vector3>> value)
    {
        WriteChannel(VertexAttribute::Position, value);
    }
    Ref<xk::Array<Vector3>> Mesh::get_normals()
    {
        return ReadChannel<Vector3>(VertexAttribute::Normal);
    }
    void Mesh::set_normals(Ref<xk::Array<Vector3>> value)
    {
        WriteChannel(VertexAttribute::Normal, value);
    }
    Ref<xk::Array<Vector4>> Mesh::get_tangents()
    {
        return ReadChannel<Vector4>(VertexAttribute::Tangent);
    }
    void Mesh::set_tangents(Ref<xk::Array<Vector4>> value)
    {
        WriteChannel(VertexAttribute::Tangent, value);
    }
    // The property names run one ahead of the channel names: uv is TexCoord0, uv2 is TexCoord1, up
    // to uv4 on TexCoord3. SetUVs counts from 0, so channel 1 there writes what get_uv2 reads.
    Ref<xk::Array<Vector2>> Mesh::get_uv()
    {
        return ReadChannel<Vector2>(VertexAttribute::TexCoord0);
    }
    void Mesh::set_uv(Ref<xk::Array<Vector2>> value)
    {
        WriteChannel(VertexAttribute::TexCoord0, value);
    }
    Ref<xk::Array<Vector2>> Mesh::get_uv2()
    {
        return ReadChannel<Vector2>(VertexAttribute::TexCoord1);
    }
    void Mesh::set_uv2(Ref<xk::Array<Vector2>> value)
    {
        WriteChannel(VertexAttribute::TexCoord1, value);
    }
    Ref<xk::Array<Vector2>> Mesh::get_uv3()
    {
        return ReadChannel<Vector2>(VertexAttribute::TexCoord2);
    }
    Ref<xk::Array<Vector2>> Mesh::get_uv4()
    {
        return ReadChannel<Vector2>(VertexAttribute::TexCoord3);
    }
    Ref<xk::Array<Color32>> Mesh::get_colors32()
    {
        // Format and dimension are spelled out because the short form would ask for four floats
        // per vertex, which does not fit Color32.
        return ReadChannel<Color32>(VertexAttribute::Color, kChannelColor, 4);
    }
    void Mesh::set_colors32(Ref<xk::Array<Color32>> value)
    {
        WriteChannel(VertexAttribute::Color, kChannelColor, 4, value);
    }

    // The list setters name the dimension outright; the numbers here and in the next three methods
    // equal what DefaultDimensionForChannel returns: 3, 3, 4 and 4.
    void Mesh::SetVertices(Ref<xk::List<Vector3>> inVertices)
    {
        WriteChannelList(VertexAttribute::Position, kChannelFloat, 3, inVertices);
    }
    void Mesh::SetNormals(Ref<xk::List<Vector3>> inNormals)
    {
        WriteChannelList(VertexAttribute::Normal, kChannelFloat, 3, inNormals);
    }
    void Mesh::SetTangents(Ref<xk::List<Vector4>> inTangents)
    {
        WriteChannelList(VertexAttribute::Tangent, kChannelFloat, 4, inTangents);
    }
    void Mesh::SetColors(Ref<xk::List<Color32>> inColors)
    {
        WriteChannelList(VertexAttribute::Color, kChannelColor, 4, inColors);
    }

    void Mesh::SetUvsImpl(int32_t uvIndex, int32_t dimension, Ref<xk::List<Vector2>> uvs)
    {
        // The cast to unsigned covers both ends in one comparison: -1 becomes 4294967295 and fails
        // just as 8 does. Testing here turns a bad index into a logged error, where GetUVChannel
        // would throw.
        if (uint32_t(uvIndex) > 7u)
        {
            Debug::LogError(u"The index passed to SetUVs is outside the range 0 to 7."_s);
            return;
        }
        WriteChannelList(GetUVChannel(uvIndex), kChannelFloat, dimension, uvs);
    }

    void Mesh::SetUVs(int32_t channel, Ref<xk::List<Vector2>> uvs)
    {
        SetUvsImpl(channel, 2, uvs);
    }

    // Gate for the calls that name a sub-mesh. It logs the failure itself, so callers only have to
    // return; errorAboutTriangles changes nothing but the wording of the range message.
    bool Mesh::CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles)
    {
        // Access comes before range, so an unreadable mesh gives the access message even when the
        // index is bad too.
        if (!get_canAccess())
        {
            Debug::LogError(xk::Format(u"Not allowed to access triangles/indices on mesh '{0}' (isReadable is false; "
                                       u"Read/Write must be enabled in import settings)"_s,
                                       get_name()));
            return false;
        }
        // A mesh with 2 sub-meshes accepts 0 and 1. Refusing negatives matters for SetTriangles,
        // because -1 is what set_triangles sends to address the whole mesh.
        if (submesh >= 0 && submesh < get_subMeshCount())
            return true;
        Debug::LogError(xk::Format(u"Failed getting {0}. Submesh index is out of bounds."_s,
                                   errorAboutTriangles ? u"triangles"_s : u"indices"_s),
                        Ref<Object>(this));
        return false;
    }

    void Mesh::set_triangles(Ref<xk::Array<int32_t>> value)
    {
        // CheckCanAccessSubmesh cannot serve here: there is no index to test, and a mesh without
        // sub-meshes would be refused.
        if (!get_canAccess())
        {
            Debug::LogError(xk::Format(u"Not allowed to access triangles on mesh '{0}' (isReadable is false; "
                                       u"Read/Write must be enabled in import settings)"_s,
                                       get_name()));
            return;
        }
        // After the mesh come -1 for no single sub-mesh, topology 0, the array and its length, 1
        // to recompute the bounds, and a base vertex of 0.
        XK_CALL(SetIndicesImpl)(this, -1, 0, value, MeshArrayLength(value), 1, 0);
    }

    Ref<xk::Array<int32_t>> Mesh::GetIndices(int32_t submesh)
    {
        return GetIndices(submesh, true);
    }

    Ref<xk::Array<int32_t>> Mesh::GetIndices(int32_t submesh, bool applyBaseVertex)
    {
        // Passing false selects the word "indices" for the range message. Failure returns an empty
        // array, so a caller can loop over the result without a null test.
        if (!CheckCanAccessSubmesh(submesh, false))
            return xk::Array<int32_t>::New(0);
        return XK_CALL(GetIndicesImpl)(this, submesh, applyBaseVertex ? 1 : 0);
    }

    void Mesh::SetTriangles(Ref<xk::List<int32_t>> triangles, int32_t submesh)
    {
        // Bounds are recomputed and the base vertex is 0. When filling several sub-meshes, the
        // longer form with calculateBounds false avoids a recomputation after each one.
        SetTriangles(triangles, submesh, true, 0);
    }

    void Mesh::SetTriangles(Ref<xk::List<int32_t>> triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex)
    {
        // The sub-mesh has to exist already: an index equal to the current count is refused, not
        // appended.
        if (!CheckCanAccessSubmesh(submesh, true))
            return;
        // Same pairing of backing array and list count as in WriteChannelList; the array's own
        // length would send spare slots as indices.
        XK_CALL(SetIndicesImpl)
        (this, submesh, 0, triangles ? NoAllocHelpers::ExtractArrayFromList(Ref<System::Object>(triangles)) : nullptr,
         MeshListCount(triangles), calculateBounds ? 1 : 0, baseVertex);
    }

    void Mesh::Clear()
    {
        // The 1 asks the engine to keep the vertex layout. There is no access test here, unlike in
        // the two recalculating methods below.
        XK_CALL(ClearImpl)(this, 1);
    }

    void Mesh::RecalculateBounds()
    {
        // The method returns nothing, so the logged message is the caller's only sign that the
        // bounds were left as they were.
        if (get_canAccess())
            XK_CALL(RecalculateBoundsImpl)(this);
        else
            Debug::LogError(xk::Format(u"Not allowed to call RecalculateBounds() on mesh '{0}'"_s, get_name()));
    }

    void Mesh::RecalculateNormals()
    {
        if (get_canAccess())
            XK_CALL(RecalculateNormalsImpl)(this);
        else
            Debug::LogError(xk::Format(u"Not allowed to call RecalculateNormals() on mesh '{0}'"_s, get_name()));
    }

    void Mesh::MarkDynamic()
    {
        if (get_canAccess())
            XK_CALL(MarkDynamicImpl)(this);
    }

    VertexAttribute Mesh::GetUVChannel(int32_t uvIndex)
    {
        // Same unsigned test as in SetUvsImpl, but a bad index ends in an exception here and not
        // in a logged error.
        if (uint32_t(uvIndex) > 7u)
            xk::Throw(xk::New<System::ArgumentException>(u"GetUVChannel called for bad uvIndex"_s, u"uvIndex"_s));
        // Depends on TexCoord0 to TexCoord7 having consecutive values: set 3 gives 4 + 3 = 7,
        // which is TexCoord3.
        return VertexAttribute(int32_t(VertexAttribute::TexCoord0) + uvIndex);
    }

    // The count has to agree with the vector type used with the short ReadChannel and WriteChannel
    // forms; changing a number here changes what those forms ask the engine for.
    int32_t Mesh::DefaultDimensionForChannel(VertexAttribute channel)
    {
        switch (channel)
        {
        case VertexAttribute::Position:
        case VertexAttribute::Normal:
            return 3;
        case VertexAttribute::Tangent:
        case VertexAttribute::Color:
            return 4;
        default:
            // The eight texture sets are matched as a range, values 4 to 11, so BlendWeight (12)
            // and BlendIndices (13) go on to the exception.
            if (channel >= VertexAttribute::TexCoord0 && channel <= VertexAttribute::TexCoord7)
                return 2;
            // Throw has to leave the function, as no return follows it.
            xk::Throw(xk::New<System::ArgumentException>(u"DefaultDimensionForChannel called for bad channel"_s,
                                                         u"channel"_s));
        }
    }

    void MeshFilter::set_sharedMesh(Ref<Mesh> value)
    {
        // The reference goes on as it is, without a test for null, and the class has no field of
        // its own to keep it in.
        XK_CALL(set_sharedMesh)(this, value);
    }

    void MeshFilter::set_mesh(Ref<Mesh> value)
    {
        // Uses an internal call of its own, so a change to one setter does not reach the other.
        XK_CALL(set_mesh)(this, value);
    }
} // namespace KolviEngine
