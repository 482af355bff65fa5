#pragma once
// The device, the framework bundle and its class table, and the system default device.
//
// The device makes every object of the layer. Its facts (name, feature sets, sample
// counts, thread-group limit, linear texture alignment) come from a DeviceConfig; the
// defaults describe the most capable GPU family the engine asks about, with 1, 2 and 4
// samples. A few switches let tests make creations fail.
//
// There is no system default device unless one is switched on: the program does so when
// its opt-in option is given, tests do so themselves. `Bundle::Framework` is the loaded
// framework whose `classNamed:` hands out the descriptor classes; tests may remove a name.
//
// Threading: creation calls may come from any thread; config switches are for tests.
#include "platform/metal/CommandBuffer.h"
#include "platform/metal/Descriptors.h"
#include "platform/metal/Library.h"
#include "platform/metal/PipelineState.h"
#include "platform/metal/Resource.h"

#include <atomic>
#include <string>
#include <vector>

namespace mtl
{
    struct DeviceConfig
    {
        std::string name = "Kolvi Metal Layer";
        // Feature sets answered yes; empty: every published one.
        std::vector<NSUInteger> featureSets;
        std::vector<NSUInteger> sampleCounts = {1, 2, 4};
        NSUInteger maxTotalThreadsPerThreadgroup = 1024;
        NSUInteger linearTextureAlignment = 16;
        // Test switches: creations that return nil.
        bool failTextures = false;
        bool failBuffers = false;
        bool failHeaps = false;
    };

    // The surface object that textures may share memory with (no contents of its own here).
    class IOSurface : public Object
    {
      public:
        IOSurface(NSUInteger width, NSUInteger height) : m_Width(width), m_Height(height) {}
        const char* className() const override { return "IOSurface"; }
        NSUInteger width() const { return m_Width; }
        NSUInteger height() const { return m_Height; }

      private:
        NSUInteger m_Width, m_Height;
    };

    class Device : public Object
    {
      public:
        explicit Device(DeviceConfig config = {});
        const char* className() const override { return "MTLDevice"; }

        const std::string& name() const { return m_Config.name; }
        DeviceConfig& config() { return m_Config; }
        bool supportsFeatureSet(NSUInteger featureSet) const;
        bool supportsTextureSampleCount(NSUInteger count) const;
        NSUInteger maxTotalThreadsPerThreadgroup() const { return m_Config.maxTotalThreadsPerThreadgroup; }

        Ref<CommandQueue> newCommandQueue();
        Ref<Buffer> newBufferWithLength(NSUInteger length, NSUInteger options);
        Ref<Buffer> newBufferWithBytes(const void* bytes, NSUInteger length, NSUInteger options);
        Ref<Texture> newTextureWithDescriptor(const TextureDescriptor& descriptor);
        Ref<Texture> newTextureWithDescriptor(const TextureDescriptor& descriptor, IOSurface* surface,
                                              NSUInteger plane);
        Ref<SamplerState> newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor);
        Ref<DepthStencilState> newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor);
        Ref<RenderPipelineState> newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor,
                                                                      Ref<Error>* error);
        Ref<ComputePipelineState> newComputePipelineStateWithFunction(Function* function, Ref<Error>* error);
        Ref<ComputePipelineState> newComputePipelineStateWithDescriptor(const ComputePipelineDescriptor& descriptor,
                                                                        NSUInteger options, Object** reflection,
                                                                        Ref<Error>* error);
        Ref<Library> newLibraryWithSource(const std::string& source, const CompileOptions* options, Ref<Error>* error);
        Ref<Heap> newHeapWithDescriptor(const HeapDescriptor& descriptor);
        Ref<Fence> newFence();
        SizeAndAlign heapBufferSizeAndAlignWithLength(NSUInteger length, NSUInteger options) const;
        SizeAndAlign heapTextureSizeAndAlignWithDescriptor(const TextureDescriptor& descriptor) const;
        NSUInteger minimumLinearTextureAlignmentForPixelFormat(PixelFormat format) const;

        // How many objects of each kind were made (tests).
        struct Counters
        {
            std::atomic<uint64_t> buffers{0}, textures{0}, libraries{0}, renderPipelines{0}, computePipelines{0},
                depthStencilStates{0}, samplerStates{0}, heaps{0}, commandQueues{0};
        };
        const Counters& counters() const { return m_Counters; }

      private:
        DeviceConfig m_Config;
        Counters m_Counters;
    };

    // The system default device (MTLCreateSystemDefaultDevice): nil unless switched on.
    Ref<Device> CreateSystemDefaultDevice();
    // Switches the system default device on with `config` (the layer answers with a new
    // device of it each time it is asked) or off (null).
    void SetSystemDefaultDevice(const DeviceConfig* config);
    bool IsSystemDefaultDeviceAvailable();

    class Bundle : public Object
    {
      public:
        // The framework bundle (classes of every descriptor the device code makes).
        static Ref<Bundle> Framework();
        const char* className() const override { return "NSBundle"; }

        // The class object, or nil when the framework has no class of that name.
        Class* classNamed(const std::string& name) const;
        void removeClassForTesting(const std::string& name);
        // Back to the full table.
        void restoreClassesForTesting();

      private:
        Bundle();
        void Fill();
        std::vector<Ref<Class>> m_Classes;
    };

    // Whether a protocol declares a required instance method (protocol_getMethodDescription).
    bool ProtocolDeclaresMethod(const std::string& protocol, const std::string& selector);
    void SetProtocolMethodForTesting(const std::string& protocol, const std::string& selector, bool declared);
} // namespace mtl
