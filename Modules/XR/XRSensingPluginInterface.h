#pragma once
// What a plug-in of the camera, depth and meshing kinds sees: the records it exchanges with
// the engine and the kinds' tables. Every provider function receives the subsystem handle
// and the record's userData first. Status codes: 0 success, 1 failure (what every default
// answers), 2 invalid argument (the meshing kind answers 1 for a null handle or record).
//
// Threading: camera calls on the main thread; the depth provider's GetPointCloud and the
// point-cloud entries on a job worker; the meshing allocation entries on whatever thread the
// provider runs, one allocator from one thread at a time; registration on the main thread.

#include "Modules/XR/XRPluginInterface.h"

#include <cstddef>
#include <cstdint>

// ---- Camera ----------------------------------------------------------------------------
struct XRCameraParams
{
    float zNear;
    float zFar;
    float screenWidth;
    float screenHeight;
    // 1 to 4 as the screen reports its orientation, any other value sent as 0.
    int32_t screenOrientation;
};
static_assert(sizeof(XRCameraParams) == 20, "camera params are 20 bytes");

inline constexpr size_t kXRCameraPropertyNameSize = 128;
inline constexpr size_t kXRCameraMaxTextures = 8;

struct XRCameraTextureDescriptor
{
    uint64_t nativeTexture;
    uint64_t width;
    uint64_t height;
    int32_t format; // a GraphicsFormat
    char propertyName[kXRCameraPropertyNameSize];
    uint8_t padding[4];
};
static_assert(sizeof(XRCameraTextureDescriptor) == 160, "camera texture descriptors are 160 bytes");

// Which of a frame's values the plug-in filled.
enum XRCameraProvidedField : uint32_t
{
    kXRCameraProvidesTimestamp = 1u << 0,
    kXRCameraProvidesAverageBrightness = 1u << 1,
    kXRCameraProvidesAverageColorTemperature = 1u << 2,
    kXRCameraProvidesProjectionMatrix = 1u << 3,
    kXRCameraProvidesDisplayMatrix = 1u << 4,
};

struct XRCameraFrame
{
    int64_t timestamp;
    float averageBrightness;
    float averageColorTemperature;
    float projectionMatrix[16]; // column-major
    float displayMatrix[16];    // column-major
    XRCameraTextureDescriptor textures[kXRCameraMaxTextures];
    uint64_t textureCount;
    uint32_t providedFields; // XRCameraProvidedField bits
    uint8_t padding[4];
};
static_assert(sizeof(XRCameraFrame) == 1440 && offsetof(XRCameraFrame, textures) == 144 &&
                  offsetof(XRCameraFrame, textureCount) == 1424 && offsetof(XRCameraFrame, providedFields) == 1432,
              "the camera frame's layout is shared with plug-ins");

struct XRCameraProvider
{
    void* userData;
    int32_t (*GetFrame)(KolviSubsystemHandle handle, void* userData, const XRCameraParams* params,
                        XRCameraFrame* frame);
    // Optional; the engine stores it (a null one answers its first argument) and never calls it.
    void* (*Reserved1)(void* value);
    // Required; stored, never called by the engine.
    int32_t (*Reserved2)(KolviSubsystemHandle handle, void* userData);
};

struct IKolviXRCamera : IKolviXRSubsystemInterface
{
    int32_t (*RegisterCameraProvider)(KolviSubsystemHandle handle, const XRCameraProvider* provider);
};

// ---- Depth -----------------------------------------------------------------------------
// A point cloud handle is valid only during the GetPointCloud call that received it.
typedef void* KolviXRPointCloudHandle;

struct XRDepthProvider
{
    void* userData;
    int32_t (*GetPointCloud)(KolviSubsystemHandle handle, void* userData, KolviXRPointCloudHandle pointCloud);
};

struct IKolviXRDepth : IKolviXRSubsystemInterface
{
    int32_t (*RegisterDepthProvider)(KolviSubsystemHandle handle, const XRDepthProvider* provider);
    // Both arrays of the cloud get count elements, all zero.
    int32_t (*SetPointCloudSize)(KolviXRPointCloudHandle pointCloud, size_t count);
    // Three floats per point.
    float* (*GetPointCloudPositions)(KolviXRPointCloudHandle pointCloud);
    float* (*GetPointCloudConfidences)(KolviXRPointCloudHandle pointCloud);
};

// ---- Meshing ---------------------------------------------------------------------------
// The managed MeshVertexAttributes; positions are always present.
enum MeshVertexAttributes : uint32_t
{
    kMeshVertexAttributeNone = 0,
    kMeshVertexAttributeNormals = 1u << 0,
    kMeshVertexAttributeTangents = 1u << 1,
    kMeshVertexAttributeUVs = 1u << 2,
    kMeshVertexAttributeColors = 1u << 3,
};

enum KolviXRMeshIndexFormat : int32_t
{
    kKolviXRMeshIndexFormat16 = 0,
    kKolviXRMeshIndexFormat32 = 1,
    // Any other value: no index buffer.
};

struct KolviXRMeshDescriptor
{
    float* positions; // 3 floats per vertex
    float* normals;   // 3 floats per vertex, or null
    float* tangents;  // 4 floats per vertex, or null
    float* uvs;       // 2 floats per vertex, or null
    uint32_t* colors; // 4 bytes per vertex, or null
    void* indices;    // 16- or 32-bit per index, or null
    size_t vertexCount;
    size_t indexCount;
    int32_t indexFormat;    // KolviXRMeshIndexFormat
    int32_t extraParameter; // passed through, not interpreted
};
static_assert(sizeof(KolviXRMeshDescriptor) == 72, "the mesh descriptor is shared with plug-ins");

struct KolviXRMeshInfo
{
    uint8_t bytes[24]; // defined by the provider and the array's reader
};
static_assert(sizeof(KolviXRMeshInfo) == 24, "mesh info records are 24 bytes");

class KolviXRMeshDataAllocator;
struct KolviXRMeshInfoArray;

struct KolviXRMeshProvider
{
    void* userData;
    int32_t (*Function1)(KolviSubsystemHandle handle, void* userData, void* a);
    int32_t (*Function2)(KolviSubsystemHandle handle, void* userData, void* a, void* b);
    int32_t (*Function3)(KolviSubsystemHandle handle, void* userData, void* a, void* b, void* c);
    int32_t (*Function4)(KolviSubsystemHandle handle, void* userData);
    int32_t (*Function5)(KolviSubsystemHandle handle, void* userData);
};

struct KolviXRMeshProviderV1
{
    void* userData;
    int32_t (*Function1)(KolviSubsystemHandle handle, void* userData, void* a);
    int32_t (*Function2)(KolviSubsystemHandle handle, void* userData, void* a, void* b);
    int32_t (*Function3)(KolviSubsystemHandle handle, void* userData, void* a, void* b, void* c);
};
static_assert(sizeof(KolviXRMeshProviderV1) == 32, "version-1 mesh providers are 32 bytes");

// Unlike the other kinds, RegisterLifecycleProvider comes last.
template <class Provider> struct IKolviXRMeshingTable : IKolviInterface
{
    KolviXRMeshInfo* (*AllocateMeshInfos)(KolviXRMeshInfoArray* infos, size_t count);
    KolviXRMeshDescriptor* (*AllocateMesh)(KolviXRMeshDataAllocator* allocator, size_t vertexCount, size_t indexCount,
                                           int32_t indexFormat, uint32_t attributes, int32_t extraParameter);
    void (*SetMeshBuffers)(KolviXRMeshDataAllocator* allocator, const KolviXRMeshDescriptor* descriptor);
    void (*SetMeshValue)(KolviXRMeshDataAllocator* allocator, uint64_t value);
    int32_t (*RegisterMeshProvider)(KolviSubsystemHandle handle, const Provider* provider);
    KolviRegisterLifecycleProviderFunction RegisterLifecycleProvider;
};
using IKolviXRMeshing = IKolviXRMeshingTable<KolviXRMeshProvider>;
using IKolviXRMeshingV1 = IKolviXRMeshingTable<KolviXRMeshProviderV1>;
inline constexpr KolviInterfaceGUID kKolviXRMeshingInterfaceV1GUID = {0xaef802f8a7a948e8ULL, 0x8942b37c1a580f5eULL};
