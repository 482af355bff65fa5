#pragma once
// The Metal classes the device code instantiates or queries, fetched once by name from
// the framework bundle the shell loaded (LoadMetalClasses, called first by the device
// factory). A slot holds nil when the framework has no such class; the users touch
// such classes only where the system version allows them. Written once, read-only after.
#include "platform/metal/Descriptors.h"

extern mtl::Class* g_MTLDepthStencilDescriptorClass;
extern mtl::Class* g_MTLStencilDescriptorClass;
extern mtl::Class* g_MTLRenderPipelineDescriptorClass;
extern mtl::Class* g_MTLComputePipelineDescriptorClass;
extern mtl::Class* g_MTLRenderPipelineColorAttachmentDescriptorClass;
extern mtl::Class* g_MTLRenderPassDescriptorClass;
extern mtl::Class* g_MTLRenderPassAttachmentDescriptorClass;
extern mtl::Class* g_MTLRenderPassColorAttachmentDescriptorClass;
extern mtl::Class* g_MTLRenderPassDepthAttachmentDescriptorClass;
extern mtl::Class* g_MTLRenderPassStencilAttachmentDescriptorClass;
extern mtl::Class* g_MTLSamplerDescriptorClass;
extern mtl::Class* g_MTLVertexDescriptorClass;
extern mtl::Class* g_MTLVertexAttributeDescriptorClass;
extern mtl::Class* g_MTLVertexBufferLayoutDescriptorClass;
extern mtl::Class* g_MTLTextureDescriptorClass;
extern mtl::Class* g_MTLCompileOptionsClass;
extern mtl::Class* g_MTLStageInputOutputDescriptorClass;
extern mtl::Class* g_MTLHeapDescriptorClass;
extern mtl::Class* g_MTLBufferLayoutDescriptorClass;
extern mtl::Class* g_MTLAttributeDescriptorClass;
extern mtl::Class* g_MTLCaptureManagerClass;

// Fills the 21 slots in table order from the shell's framework bundle.
void LoadMetalClasses();

// A new descriptor made by its class object (`cls`, one of the slots above); the layer's
// own object of that kind when the slot is nil.
template <class T> mtl::Ref<T> NewMetalDescriptor(const mtl::Class* cls)
{
    mtl::Ref<T> d = mtl::NewObject<T>(cls);
    return d ? d : mtl::Make<T>();
}
