/*
 * Looks up Metal classes by name at run time and keeps them in global pointers. LoadMetalClasses
 * walks a table that pairs each name with the address of its global and asks the platform
 * service's bundle for the class. Code that reads the globals, such as callers of
 * NewMetalDescriptor, sees null until the load has run.
 */
#include "Runtime/GfxDevice/metal/MetalClassTable.h"

#include "Runtime/GfxDevice/metal/MetalPlatform.h"

#include "platform/metal/Device.h"

// Constant initialisation sets these before any code runs, so an early read gives null and
// NewMetalDescriptor falls back to the layer's own object.
mtl::Class* g_MTLDepthStencilDescriptorClass = nullptr;
mtl::Class* g_MTLStencilDescriptorClass = nullptr;
mtl::Class* g_MTLRenderPipelineDescriptorClass = nullptr;
mtl::Class* g_MTLComputePipelineDescriptorClass = nullptr;
mtl::Class* g_MTLRenderPipelineColorAttachmentDescriptorClass = nullptr;
mtl::Class* g_MTLRenderPassDescriptorClass = nullptr;
mtl::Class* g_MTLRenderPassAttachmentDescriptorClass = nullptr;
mtl::Class* g_MTLRenderPassColorAttachmentDescriptorClass = nullptr;
mtl::Class* g_MTLRenderPassDepthAttachmentDescriptorClass = nullptr;
mtl::Class* g_MTLRenderPassStencilAttachmentDescriptorClass = nullptr;
mtl::Class* g_MTLSamplerDescriptorClass = nullptr;
mtl::Class* g_MTLVertexDescriptorClass = nullptr;
mtl::Class* g_MTLVertexAttributeDescriptorClass = nullptr;
mtl::Class* g_MTLVertexBufferLayoutDescriptorClass = nullptr;
mtl::Class* g_MTLTextureDescriptorClass = nullptr;
mtl::Class* g_MTLCompileOptionsClass = nullptr;
mtl::Class* g_MTLStageInputOutputDescriptorClass = nullptr;
mtl::Class* g_MTLHeapDescriptorClass = nullptr;
mtl::Class* g_MTLBufferLayoutDescriptorClass = nullptr;
mtl::Class* g_MTLAttributeDescriptorClass = nullptr;
mtl::Class* g_MTLCaptureManagerClass = nullptr;

void LoadMetalClasses()
{
    struct Slot
    {
        const char* name;
        mtl::Class** slot;
    };
    // Name and address are paired by hand, and a wrong pair would still compile because the
    // globals share one type. A new class needs its global, its extern declaration and a row here.
    static const Slot kSlots[] = {
        {"MTLDepthStencilDescriptor", &g_MTLDepthStencilDescriptorClass},
        {"MTLStencilDescriptor", &g_MTLStencilDescriptorClass},
        {"MTLRenderPipelineDescriptor", &g_MTLRenderPipelineDescriptorClass},
        {"MTLComputePipelineDescriptor", &g_MTLComputePipelineDescriptorClass},
        {"MTLRenderPipelineColorAttachmentDescriptor", &g_MTLRenderPipelineColorAttachmentDescriptorClass},
        {"MTLRenderPassDescriptor", &g_MTLRenderPassDescriptorClass},
        {"MTLRenderPassAttachmentDescriptor", &g_MTLRenderPassAttachmentDescriptorClass},
        {"MTLRenderPassColorAttachmentDescriptor", &g_MTLRenderPassColorAttachmentDescriptorClass},
        {"MTLRenderPassDepthAttachmentDescriptor", &g_MTLRenderPassDepthAttachmentDescriptorClass},
        {"MTLRenderPassStencilAttachmentDescriptor", &g_MTLRenderPassStencilAttachmentDescriptorClass},
        {"MTLSamplerDescriptor", &g_MTLSamplerDescriptorClass},
        {"MTLVertexDescriptor", &g_MTLVertexDescriptorClass},
        {"MTLVertexAttributeDescriptor", &g_MTLVertexAttributeDescriptorClass},
        {"MTLVertexBufferLayoutDescriptor", &g_MTLVertexBufferLayoutDescriptorClass},
        {"MTLTextureDescriptor", &g_MTLTextureDescriptorClass},
        {"MTLCompileOptions", &g_MTLCompileOptionsClass},
        {"MTLStageInputOutputDescriptor", &g_MTLStageInputOutputDescriptorClass},
        {"MTLHeapDescriptor", &g_MTLHeapDescriptorClass},
        {"MTLBufferLayoutDescriptor", &g_MTLBufferLayoutDescriptorClass},
        {"MTLAttributeDescriptor", &g_MTLAttributeDescriptorClass},
        {"MTLCaptureManager", &g_MTLCaptureManagerClass},
    };
    MetalPlatformService& platform = MetalPlatformService::Get();
    for (const Slot& s : kSlots)
    {
        // The bundle is requested again for each name, and the class table test checks that count.
        // Without a bundle the slot is set to null and the loop goes on, so a repeated load
        // overwrites every slot and leaves no old class behind.
        mtl::Bundle* bundle = platform.MetalBundle();
        *s.slot = bundle != nullptr ? bundle->classNamed(s.name) : nullptr;
    }
}
