// The Metal class table: the slots filled by name, in order, from the shell's bundle.
#include "Runtime/GfxDevice/metal/MetalClassTable.h"

#include "Runtime/GfxDevice/metal/MetalPlatform.h"

#include "platform/metal/Device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Hands out the framework bundle and counts how often it was asked for it.
    class BundleCountingPlatform : public NullMetalPlatformService
    {
      public:
        // The caller gets a plain pointer; the reference held in `bundle` keeps the object alive
        // for as long as this platform exists.
        mtl::Bundle* MetalBundle() override
        {
            ++asked;
            return bundle.get();
        }
        mtl::Ref<mtl::Bundle> bundle = mtl::Bundle::Framework();
        int asked = 0;
    };

    struct ClassSlot
    {
        const char* name;
        mtl::Class** slot;
    };
    // Repeats the pairing of the loader's own table, which is local to LoadMetalClasses, so a name
    // tied to the wrong global there shows up as a mismatch. A class added to the loader needs a
    // row here as well, or the request count differs.
    const ClassSlot kClassSlots[] = {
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
} // namespace

TEST(MetalClassTable, EverySlotTakesItsClassByNameAndAMissingClassLeavesOnlyItsSlotEmpty)
{
    BundleCountingPlatform platform;
    // The test platform is a local object, so the former service has to be set again before the
    // test ends.
    MetalPlatformService* previousPlatform = &MetalPlatformService::Get();
    MetalPlatformService::Set(&platform);
    // The slots are globals shared with other tests in the same program, so their values are saved
    // before the load overwrites them.
    std::vector<mtl::Class*> previous;
    for (const ClassSlot& s : kClassSlots)
        previous.push_back(*s.slot);

    // This is the seventh of 21 names, so the fourteen after it show that the loader carries on
    // past a missing class. The bundle is reached directly here, which leaves the request counter
    // at 0.
    platform.bundle->removeClassForTesting("MTLRenderPassAttachmentDescriptor");
    LoadMetalClasses();
    EXPECT_EQ(int(std::size(kClassSlots)), platform.asked) << "the bundle is fetched for every name";
    for (const ClassSlot& s : kClassSlots)
    {
        // Converting to std::string compares the characters; comparing the two pointers would
        // depend on where the literals are stored.
        if (std::string(s.name) == "MTLRenderPassAttachmentDescriptor")
        {
            EXPECT_EQ(nullptr, *s.slot);
            continue;
        }
        // ASSERT rather than EXPECT, because the next line dereferences the slot. Streaming the
        // name tells which row failed.
        ASSERT_NE(nullptr, *s.slot) << s.name;
        // A non-null slot alone would not reveal two swapped rows; the class's own name does.
        EXPECT_EQ(s.name, (*s.slot)->name());
    }

    // The descriptor helper makes objects of a slot's class, and the layer's own without one.
    EXPECT_TRUE(NewMetalDescriptor<mtl::TextureDescriptor>(g_MTLTextureDescriptorClass));
    EXPECT_TRUE(NewMetalDescriptor<mtl::RenderPassDescriptor>(nullptr));

    // Restoring the bundle's table makes its classes anew: the slots go back first.
    for (size_t i = 0; i < std::size(kClassSlots); ++i)
        *kClassSlots[i].slot = previous[i];
    platform.bundle->restoreClassesForTesting();
    MetalPlatformService::Set(previousPlatform);
}
