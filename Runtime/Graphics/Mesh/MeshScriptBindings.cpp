// The native side of the managed Mesh class: internal calls that translate between managed
// arrays and the mesh's channel and index operations.
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
    // Scripts' log readers know these messages by this source position.
    constexpr const char* kMeshBindingsLogFile = "Runtime/Graphics/Mesh/MeshScriptBindings";
    // Fixed numbers rather than the compiler's own line count, so editing this source leaves the
    // logged position unchanged. MeshBindingsTest compares both values and the file string.
    enum MeshBindingsLogLine : int
    {
        kMeshBindingsLineSetNotImplemented = 168,
        kMeshBindingsLineCantAccess = 423,
    };

    // Shared entry step of the mesh calls that work on an existing mesh: turns the managed wrapper
    // into its native Mesh. A wrapper that yields no Mesh raises the managed null reference
    // exception, so callers use the returned reference without a check of their own.
    Mesh& MeshFromWrapper(ScriptingObjectPtr self)
    {
        Mesh* mesh = dynamic_kolvi_object_cast<Mesh>(Scripting::GetEngineObjectFromWrapper(self));
        if (mesh == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        // Dereferenced without a second test, which relies on the raise above not returning.
        return *mesh;
    }

    // Relies on the eight texture coordinate channels having consecutive values.
    // Mesh_SetArrayForChannelImpl subtracts kShaderChannelTexCoord0 from such a channel to get a
    // UV set index from 0 to 7.
    bool IsUV(int32_t channel)
    {
        return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord7;
    }

    // Picks the managed element type for a float channel with this many components. Only 2, 3 and
    // 4 have one; for other dimensions the null result makes Mesh_GetAllocArrayFromChannelImpl
    // return null before it allocates.
    ScriptingClassPtr VectorClass(int32_t dimension)
    {
        const CoreScriptingClasses& classes = GetCoreScriptingClasses();
        switch (dimension)
        {
        case 2:
            return classes.vector2;
        case 3:
            return classes.vector3;
        case 4:
            return classes.vector4;
        default:
            return nullptr;
        }
    }

    // The one mesh call that does not go through MeshFromWrapper, because the wrapper has no
    // native mesh yet. Connecting the two is what lets the later calls find the mesh from `self`.
    void Mesh_Internal_Create(ScriptingObjectPtr self)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kMemBaseObject);
        Scripting::ConnectManagedWrapper(self, mesh);
    }

    // Fetches the indices into a temporary native array first, because the managed array can only
    // be allocated once their number is known. A non-zero applyBaseVertex is passed on as true.
    ScriptingArrayPtr Mesh_GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t applyBaseVertex)
    {
        Mesh& mesh = MeshFromWrapper(self);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh.GetIndices(indices, uint32_t(subMesh), applyBaseVertex != 0);
        // The native indices are uint32_t and the managed elements int32. Both are four bytes
        // wide, so the block is copied without converting single values.
        ScriptingArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses()->int32, 4, int64_t(indices.size()));
        // An empty sub-mesh gives an empty managed array, not null. The copy is skipped then, as
        // there is no element 0 to point at.
        if (array != nullptr && !indices.empty())
            std::memcpy(ScriptingArrayElementPtr(array, 0, 4), indices.data(), indices.size() * 4);
        return array;
    }

    // Replaces the indices of one sub-mesh from a managed int array. The count is first limited to
    // the array, then sub-mesh -1 is resolved, and only then are the flags and the data pointer
    // handed to Mesh::SetIndices.
    void Mesh_SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices,
                             int32_t count, int32_t calculateBounds, int32_t baseVertex)
    {
        Mesh& mesh = MeshFromWrapper(self);
        // The managed count never reaches past the array it came with.
        int32_t available = indices != nullptr ? ScriptingArrayLength(indices) : 0;
        // With six elements, a count of 9 becomes 6 and a count of -1 becomes 0. A null array has
        // nothing available, so its count ends as 0 whatever was passed.
        if (count < 0 || count > available)
            count = count < 0 ? 0 : available;
        // Sub-mesh -1 means the mesh is reduced to one sub-mesh and the indices go into that one.
        // Without the reset to 0, the unsigned cast below would turn -1 into 4294967295.
        if (subMesh == -1)
        {
            mesh.SetSubMeshCount(1, true);
            subMesh = 0;
        }
        // The flag has the opposite sense of the argument: calculateBounds of 0 sets
        // kSetIndicesKeepBounds, any other value leaves it out. The collision flag is set in both
        // cases.
        uint32_t flags = kSetIndicesDirtyCollision | (calculateBounds != 0 ? 0u : uint32_t(kSetIndicesKeepBounds));
        const void* data = indices != nullptr ? ScriptingArrayElementPtr(indices, 0, 4) : nullptr;
        mesh.SetIndices(data, uint32_t(count), uint32_t(subMesh), topology, flags, uint32_t(baseVertex));
    }

    // Only writes the message; it does not test IsReadable itself, so the caller decides when
    // access was refused. The mesh's name and the channel's script name go into the text.
    void Mesh_PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel)
    {
        Mesh& mesh = MeshFromWrapper(self);
        DebugStringToFile(Format("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be "
                                 "enabled in import settings)",
                                 GetShaderChannelScriptName(channel), mesh.GetName())
                              .c_str(),
                          kMeshBindingsLogFile, kMeshBindingsLineCantAccess, kLogMessageFlagError);
    }

    int32_t Mesh_HasChannel(ScriptingObjectPtr self, int32_t channel)
    {
        Mesh& mesh = MeshFromWrapper(self);
        // The range test must come before GetChannel, which is given the number as an index. A
        // channel outside the range counts as absent and raises nothing: -1 gives 0.
        if (channel < 0 || channel >= kShaderChannelCount)
            return 0;
        return mesh.GetVertexData().GetChannel(channel).IsZero() ? 0 : 1;
    }

    // Sends a managed array to the Mesh setter for its channel. `format` matters only for colours
    // and `dimension` only for texture coordinates; positions and normals are read as three floats
    // per element and tangents as four, whatever those arguments say.
    void Mesh_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
                                     ScriptingArrayPtr values, int32_t count)
    {
        Mesh& mesh = MeshFromWrapper(self);
        int32_t available = values != nullptr ? ScriptingArrayLength(values) : 0;
        // For an array of 4 elements, a count of 1000 becomes 4 and a negative count becomes 0.
        if (values != nullptr && (count < 0 || count > available))
            count = count < 0 ? 0 : available;
        // The setters get a bare pointer and a count. A null array must therefore come with 0, or
        // they would be told to read elements through a null pointer.
        if (values == nullptr)
            count = 0;
        // The element size of 1 has no effect here: element 0 starts at the same address for every
        // element type.
        const void* data = values != nullptr ? ScriptingArrayElementPtr(values, 0, 1) : nullptr;
        switch (channel)
        {
        case kShaderChannelVertex:
            mesh.SetVertices(static_cast<const Vector3f*>(data), size_t(count));
            return;
        case kShaderChannelNormal:
            mesh.SetNormals(static_cast<const Vector3f*>(data), size_t(count));
            return;
        case kShaderChannelTangent:
            mesh.SetTangents(static_cast<const Vector4f*>(data), size_t(count));
            return;
        case kShaderChannelColor:
            // Format 0 means four floats per colour; every other value is taken as four bytes per
            // colour. Mesh_GetAllocArrayFromChannelImpl splits the formats the same way.
            if (format == 0)
                mesh.SetColors(static_cast<const ColorRGBAf*>(data), size_t(count));
            else
                mesh.SetColors32(static_cast<const ColorRGBA32*>(data), size_t(count));
            return;
        default:
            break;
        }
        if (IsUV(channel))
        {
            // A texture coordinate channel with a dimension outside 2 to 4 returns without
            // changing the mesh and without a message.
            if (dimension >= 2 && dimension <= 4)
                mesh.SetUVs(channel - kShaderChannelTexCoord0, static_cast<const float*>(data), dimension,
                            size_t(count));
            return;
        }
        // Reached by channels that have no setter above, such as kShaderChannelBlendWeights. The
        // mesh is left unchanged.
        DebugStringToFile("Mesh component setting not implemented", kMeshBindingsLogFile,
                          kMeshBindingsLineSetNotImplemented, kLogMessageFlagError);
    }

    // Returns a new managed array with one element per vertex, converted to the type the script
    // asked for. Colours have their own path through Mesh and ignore `dimension`; other channels
    // are converted by CopyChannelsBetween. An invalid dimension or channel gives null, while a
    // mesh without vertices gives an empty array.
    ScriptingArrayPtr Mesh_GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format,
                                                        int32_t dimension)
    {
        Mesh& mesh = MeshFromWrapper(self);
        int64_t count = mesh.GetVertexCount();
        const CoreScriptingClasses& classes = GetCoreScriptingClasses();
        if (channel == kShaderChannelColor)
        {
            if (format != 0)
            {
                ScriptingArrayPtr array = ScriptingArrayNew(classes.color32, 4, count);
                if (array != nullptr && count != 0)
                    mesh.GetColors32(static_cast<ColorRGBA32*>(ScriptingArrayElementPtr(array, 0, 4)));
                return array;
            }
            ScriptingArrayPtr array = ScriptingArrayNew(classes.color, 16, count);
            if (array != nullptr && count != 0)
                mesh.GetColors(static_cast<ColorRGBAf*>(ScriptingArrayElementPtr(array, 0, 16)));
            return array;
        }
        ScriptingClassPtr klass = VectorClass(dimension);
        // Besides refusing bad requests, this keeps the channel in range for the shift that builds
        // the channel mask below.
        if (klass == nullptr || channel < 0 || channel >= kShaderChannelCount)
            return nullptr;
        ScriptingArrayPtr array = ScriptingArrayNew(klass, dimension * 4, count);
        if (array == nullptr || count == 0)
            return array;
        const VertexData& source = mesh.GetVertexData();
        VertexData target(kMemTempAlloc);
        // `target` only describes the layout of the result: one float channel with the requested
        // number of components. The data itself goes straight into the managed array through
        // `out`, so no second copy is needed.
        target.SetSingleChannelLayout(uint32_t(count), channel, {kChannelFormatFloat32, uint8_t(dimension)});
        auto* out = static_cast<uint8_t*>(ScriptingArrayElementPtr(array, 0, dimension * 4));
        // If the mesh lacks the channel, the copy below is skipped and the script gets zeros, one
        // element per vertex, rather than null.
        std::memset(out, 0, size_t(count) * size_t(dimension) * 4);
        if (source.HasChannel(channel))
            CopyChannelsBetween(uint32_t(count), 1u << channel, source, source.GetDataPtr(), target, out);
        return array;
    }

    // Truth values go back to managed code as an int32_t of 0 or 1, as in Mesh_HasChannel.
    int32_t Mesh_get_canAccess(ScriptingObjectPtr self)
    {
        return MeshFromWrapper(self).IsReadable() ? 1 : 0;
    }
    int32_t Mesh_get_vertexCount(ScriptingObjectPtr self)
    {
        return int32_t(MeshFromWrapper(self).GetVertexCount());
    }
    int32_t Mesh_get_subMeshCount(ScriptingObjectPtr self)
    {
        return int32_t(MeshFromWrapper(self).GetSubMeshCount());
    }
    // The bounds are returned through a pointer to storage that belongs to the caller, not as a
    // return value.
    void Mesh_get_bounds_Injected(ScriptingObjectPtr self, AABB* out)
    {
        *out = MeshFromWrapper(self).GetBounds();
    }
    void Mesh_set_bounds_Injected(ScriptingObjectPtr self, AABB* bounds)
    {
        MeshFromWrapper(self).SetBounds(*bounds);
    }
    void Mesh_ClearImpl(ScriptingObjectPtr self, int32_t keepVertexLayout)
    {
        MeshFromWrapper(self).Clear(keepVertexLayout != 0);
    }
    void Mesh_RecalculateBoundsImpl(ScriptingObjectPtr self)
    {
        MeshFromWrapper(self).RecalculateBounds();
    }
    void Mesh_RecalculateNormalsImpl(ScriptingObjectPtr self)
    {
        MeshFromWrapper(self).RecalculateNormals();
    }
    void Mesh_MarkDynamicImpl(ScriptingObjectPtr self)
    {
        MeshFromWrapper(self).MarkDynamic();
    }

    // The counterpart of MeshFromWrapper for filters, with the same exception when no MeshFilter
    // is found.
    MeshFilter& MeshFilterFromWrapper(ScriptingObjectPtr self)
    {
        MeshFilter* filter = dynamic_kolvi_object_cast<MeshFilter>(Scripting::GetEngineObjectFromWrapper(self));
        if (filter == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *filter;
    }

    // The filter keeps its mesh by instance ID (0 for none), however the script named it.
    void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        // The ID is taken from the wrapper directly. Unlike MeshFilter_set_mesh, this does not
        // look up the native object or check that it is a Mesh.
        MeshFilter& filter = MeshFilterFromWrapper(self);
        filter.SetSharedMesh(Scripting::GetInstanceIDFromManagedWrapper(mesh));
    }

    // Resolves the wrapper to a native Mesh before taking its ID. If that yields no Mesh, the ID
    // is 0 and the filter ends up without a mesh, with no exception raised.
    void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        MeshFilter& filter = MeshFilterFromWrapper(self);
        Mesh* native = dynamic_kolvi_object_cast<Mesh>(Scripting::GetEngineObjectFromWrapper(mesh));
        filter.SetSharedMesh(native != nullptr ? native->GetInstanceID() : 0);
    }
} // namespace

// Binds each function above to the managed class and method name it serves. The tests look the
// mesh functions up by these names and cast them to signatures written out by hand, so a changed
// name or parameter list has to be changed there too.
void RegisterMeshInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Mesh::Internal_Create", &Mesh_Internal_Create);
    RegisterInternalCall("KolviEngine.Mesh::GetIndicesImpl", &Mesh_GetIndicesImpl);
    RegisterInternalCall("KolviEngine.Mesh::SetIndicesImpl", &Mesh_SetIndicesImpl);
    RegisterInternalCall("KolviEngine.Mesh::PrintErrorCantAccessChannel", &Mesh_PrintErrorCantAccessChannel);
    RegisterInternalCall("KolviEngine.Mesh::HasChannel", &Mesh_HasChannel);
    RegisterInternalCall("KolviEngine.Mesh::SetArrayForChannelImpl", &Mesh_SetArrayForChannelImpl);
    RegisterInternalCall("KolviEngine.Mesh::GetAllocArrayFromChannelImpl", &Mesh_GetAllocArrayFromChannelImpl);
    RegisterInternalCall("KolviEngine.Mesh::get_canAccess", &Mesh_get_canAccess);
    RegisterInternalCall("KolviEngine.Mesh::get_vertexCount", &Mesh_get_vertexCount);
    RegisterInternalCall("KolviEngine.Mesh::get_subMeshCount", &Mesh_get_subMeshCount);
    RegisterInternalCall("KolviEngine.Mesh::get_bounds_Injected", &Mesh_get_bounds_Injected);
    RegisterInternalCall("KolviEngine.Mesh::set_bounds_Injected", &Mesh_set_bounds_Injected);
    RegisterInternalCall("KolviEngine.Mesh::ClearImpl", &Mesh_ClearImpl);
    RegisterInternalCall("KolviEngine.Mesh::RecalculateBoundsImpl", &Mesh_RecalculateBoundsImpl);
    RegisterInternalCall("KolviEngine.Mesh::RecalculateNormalsImpl", &Mesh_RecalculateNormalsImpl);
    RegisterInternalCall("KolviEngine.Mesh::MarkDynamicImpl", &Mesh_MarkDynamicImpl);
    RegisterInternalCall("KolviEngine.MeshFilter::set_sharedMesh", &MeshFilter_set_sharedMesh);
    RegisterInternalCall("KolviEngine.MeshFilter::set_mesh", &MeshFilter_set_mesh);
}
