/*
 * Runs vertex skinning and blend shape deformation as compute dispatches. Both device methods
 * follow one path: find the built-in shader, refuse a channel mask they cannot serve, pick a
 * kernel, bind values and buffers by name, then dispatch groups of 64 vertices inside a profiler
 * scope. The shader lookup keeps an instance ID per shader in an atomic, shared by later calls.
 * Bone matrices travel separately: ReleaseSkinningData waits for the jobs that write them, uploads
 * them and drops a reference.
 */
#include "Runtime/Graphics/Batching/GpuSkinning.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"

namespace
{
    // The marker is a function-local static, so it is constructed by whichever caller comes first,
    // even during static start-up of another source file.
    const ProfilerMarker& ComputeSkinningMarker()
    {
        static ProfilerMarker marker(kProfilerCategoryRender, "ComputeSkinningDispatch",
                                     kProfilerMarkerFlagAvailabilityNonDev);
        return marker;
    }
    // Registered with the device layer's static start-up, not at the first dispatch.
    const ProfilerMarker& s_ComputeSkinningMarkerAtStartUp = ComputeSkinningMarker();

    // The shader of the name from the built-in resources; the instance ID of the last find
    // is kept, so a shader that went away is looked up again.
    ComputeShader* FindBuiltinComputeShader(std::atomic<int32_t>& cachedID, const char* name)
    {
        // Zero means nothing is cached. An ID that no longer yields a compute shader falls through
        // to the full lookup below.
        if (const int32_t id = cachedID.load(std::memory_order_acquire); id != 0)
            if (auto* shader = dynamic_kolvi_object_cast<ComputeShader>(DereferenceObjectByInstanceID(id)))
                return shader;
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        // No entry: no message (the resource file of a build without the shaders).
        if (resources.GetResourceInstanceID(TypeOf<ComputeShader>(), name) == 0)
            return nullptr;
        auto* shader = dynamic_kolvi_object_cast<ComputeShader>(resources.GetResource(TypeOf<ComputeShader>(), name));
        // A failed load stores 0, so the next call repeats the lookup instead of trusting an old
        // ID.
        cachedID.store(shader != nullptr ? shader->GetInstanceID() : 0, std::memory_order_release);
        return shader;
    }

    // A missing buffer is bound as ID 0, which lets the callers set their parameters without a
    // null check for each buffer.
    int32_t BufferID(const ComputeBuffer* buffer)
    {
        return buffer != nullptr ? int32_t(buffer->GetID()) : 0;
    }
} // namespace

// The bones value selects a block of four kernels and the normal and tangent bits select one
// inside it. Two bones with mask 5 (positions and tangents) give 8 | ((5 >> 1) & 3) = 8 | 2 = 10.
int GetSkinningKernel(uint32_t bonesPerVertex, uint32_t channelMask)
{
    int base;
    switch (bonesPerVertex)
    {
    case kGpuSkinningOneBone:
        base = 4;
        break;
    case kGpuSkinningTwoBones:
        base = 8;
        break;
    case kGpuSkinningFourBones:
        base = 12;
        break;
    case kGpuSkinningVariableBones:
        base = 0;
        break;
    default:
        return -1;
    }
    // The bases are multiples of 4, so their two low bits are free and the OR cannot disturb them.
    // The shift drops the positions bit, which has no influence on the choice.
    return base | int((channelMask >> 1) & 3u);
}

// Tangents count only together with normals: mask 7 gives kernel 2, mask 3 gives 1, and mask 5
// gives 0, the positions kernel.
int GetBlendShapeKernel(uint32_t channelMask)
{
    const uint32_t both = kGpuSkinningNormals | kGpuSkinningTangents;
    if ((channelMask & both) == both)
        return 2;
    return (channelMask & kGpuSkinningNormals) != 0 ? 1 : 0;
}

// Clears the two optional bits and requires that exactly the positions bit remains. Mask 9 fails
// because its unknown bit 3 survives, mask 6 because nothing does.
bool IsGpuSkinningChannelMaskValid(uint32_t channelMask)
{
    return (channelMask & ~uint32_t(kGpuSkinningNormals | kGpuSkinningTangents)) == kGpuSkinningPositions;
}

ComputeShader* FindGpuSkinningShader()
{
    static std::atomic<int32_t> s_SkinningShaderID{0};
    return FindBuiltinComputeShader(s_SkinningShaderID, "Internal-Skinning.compute");
}

ComputeShader* FindGpuBlendShapeShader()
{
    static std::atomic<int32_t> s_BlendShapeShaderID{0};
    return FindBuiltinComputeShader(s_BlendShapeShaderID, "Internal-BlendShape.compute");
}

void GfxDevice::SkinOnGPU(const GpuSkinningRequest& request)
{
    ComputeShader* shader = FindGpuSkinningShader();
    // The source is dereferenced below for its two buffers, so a request without one ends here.
    if (shader == nullptr || request.source == nullptr)
        return;
    static const FastPropertyName kMatrices("inMatrices"), kVertices("inVertices"), kSkin("inSkin"),
        kOutput("outVertices"), kVertexCount("g_VertCount");
    if (!IsGpuSkinningChannelMaskValid(request.channelMask))
        return;
    ProfilerMarkerScope scope(ComputeSkinningMarker());
    GfxDevice& device = GetGfxDevice();
    device.BeginProfileEvent(&ComputeSkinningMarker());
    // A bones value without kernels goes on as an index the shader refuses with its message.
    const int kernel = GetSkinningKernel(request.bonesPerVertex, request.channelMask);
    // The kernel count is one past the last valid index, which makes it a value that names no
    // kernel of this shader.
    const uint32_t k = kernel >= 0 ? uint32_t(kernel) : uint32_t(shader->GetKernelCount());
    const int32_t count = int32_t(request.vertexCount);
    shader->SetValueParam(kVertexCount, 4, &count, false);
    shader->SetBuffer(k, kMatrices, BufferID(request.boneMatrices), false);
    shader->SetBuffer(k, kVertices, BufferID(request.source->vertexBuffer), false);
    shader->SetBuffer(k, kSkin, BufferID(request.source->skinBuffer), false);
    shader->SetBuffer(k, kOutput, BufferID(request.output), false);
    // The group count rounds up, so the last group may be partly used: 65 vertices dispatch 2
    // groups, room for 128.
    shader->Dispatch(k, int(GetGpuSkinningGroupCount(request.vertexCount)), 1, 1, nullptr);
    device.EndProfileEvent();
}

void GfxDevice::ApplyBlendShape(const GpuBlendShapeRequest& request)
{
    ComputeShader* shader = FindGpuBlendShapeShader();
    if (shader == nullptr)
        return;
    static const FastPropertyName kMesh("inOutMeshVertices"), kShape("inBlendShapeVertices"), kFirst("g_FirstVert"),
        kVertexCount("g_VertCount"), kWeight("g_Weight");
    // An empty request stops before the profiler event and the parameter calls, so it leaves no
    // trace on the device.
    if (!IsGpuSkinningChannelMaskValid(request.channelMask) || request.vertexCount == 0)
        return;
    ProfilerMarkerScope scope(ComputeSkinningMarker());
    GfxDevice& device = GetGfxDevice();
    device.BeginProfileEvent(&ComputeSkinningMarker());
    const uint32_t kernel = uint32_t(GetBlendShapeKernel(request.channelMask));
    const int32_t first = int32_t(request.firstVertex), count = int32_t(request.vertexCount);
    shader->SetValueParam(kFirst, 4, &first, false);
    shader->SetValueParam(kVertexCount, 4, &count, false);
    shader->SetValueParam(kWeight, 4, &request.weight, false);
    shader->SetBuffer(kernel, kMesh, BufferID(request.meshVertices), false);
    shader->SetBuffer(kernel, kShape, BufferID(request.blendShapeVertices), false);
    shader->Dispatch(kernel, int(GetGpuSkinningGroupCount(request.vertexCount)), 1, 1, nullptr);
    device.EndProfileEvent();
}

void GfxDevice::ReleaseSkinningData(GpuSkinningData* data)
{
    if (data == nullptr)
        return;
    // Jobs may still be writing the matrices, so this wait has to come before the upload reads
    // them.
    data->fence.Complete();
    if (data->boneBuffer != nullptr && data->boneMatrices != nullptr)
        SetComputeBufferData(data->boneBuffer, data->boneMatrices, size_t(data->boneCount) * sizeof(Matrix4x4f), 0);
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The acquire-release order makes the other holders' earlier writes visible before
    // the memory is freed.
    if (data->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label lives inside the object being deleted, so it is copied out first.
        const MemLabelId label = data->label;
        KOLVI_FREE(label, data->boneMatrices);
        KOLVI_DELETE(data, label);
    }
}
