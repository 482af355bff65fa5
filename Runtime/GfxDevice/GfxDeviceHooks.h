#pragma once
// Seams through which the graphics device layer reaches subsystems built elsewhere.
//
// Every entry is a plain function pointer, null until the subsystem named beside it
// installs it at its start-up (and clears it at shutdown). A null entry means "that
// service does not exist here": the device skips the call and answers as stated.
// Tests may install their own and restore the previous struct (a copy is a snapshot).
//
// Threading: installed on the main thread before the device is created; called on the
// thread that drives the device.

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdint>

class DynamicVBO;
class GfxDevice;
class VertexDeclaration;
struct RenderSurfaceBase;
struct VertexChannelsInfo;
class Matrix4x4f;

struct GfxDeviceHooks
{
    // ---- Meshes: the per-frame dynamic geometry buffer (DynamicVBO) ----
    DynamicVBO* (*createDynamicVBO)(GfxDevice& device, MemLabelId label) = nullptr;
    void (*destroyDynamicVBO)(DynamicVBO* vbo, MemLabelId label) = nullptr;
    // Reserves `count` elements of `size` bytes of kind 1 (vertices) or 2 (indices).
    GeometryBufferRef (*allocateGeometrySpace)(DynamicVBO& vbo, int kind, uint32_t count, uint32_t size) = nullptr;
    // A chunk of the buffer (quads drawn as triangles, 16-bit indices); false when none.
    bool (*getChunk)(DynamicVBO& vbo, uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int topology,
                     void** outVertices, void** outIndices) = nullptr;
    void (*releaseChunk)(DynamicVBO& vbo, uint32_t vertexCount, uint32_t indexCount) = nullptr;
    void (*drawChunk)(DynamicVBO& vbo, GfxDevice& device, VertexDeclaration* declaration) = nullptr;
    // The CPU transform and index copy of dynamic batching.
    uint32_t (*transformBatchVertices)(uint8_t* destination, const Matrix4x4f& matrix, const uint8_t* vertexData,
                                       uint32_t firstVertex, uint32_t vertexCount,
                                       const VertexChannelsInfo& sourceChannels, uint32_t shaderChannels,
                                       uint32_t transformFlags) = nullptr;

    // ---- Immediate mode (the device's immediate-mode object) ----
    void* (*createImmediateMode)(GfxDevice& device) = nullptr;
    void (*destroyImmediateMode)(void* immediate) = nullptr;
    void (*resetImmediateMode)(void* immediate) = nullptr;
    // op: 0 vertex, 1 normal, 2 colour, 3 texcoord-all, 4 texcoord (unit in `unit`).
    void (*immediateAttribute)(void* immediate, int op, int unit, float x, float y, float z, float w) = nullptr;
    void (*immediateBegin)(void* immediate, int primitiveType, uint32_t channelMask) = nullptr;
    void (*immediateEnd)(void* immediate, GfxDevice& device) = nullptr;

    // ---- Native plug-ins: the command-buffer hook ----
    void (*executeCommandBuffer)(void* commandBuffer) = nullptr;

    // ---- Shaders: the global property sheet (framebuffer-fetch inputs of render passes) ----
    void (*setGlobalTexture)(int nameID, TextureID texture) = nullptr;

    // ---- Native plug-ins: whether any plug-in answers true to a stereo extension query ----
    bool (*queryPluginExtension)(int queryId) = nullptr;
};

GfxDeviceHooks& GetGfxDeviceHooks();
