/*
 * Creates the layer's GPU objects from descriptors, and keeps the class and protocol tables that
 * lookup code asks. Creation methods that can refuse check their input first and return null,
 * reaching their counter only when nothing can refuse any more, so the counters hold successes.
 * Pipeline creation explains a refusal through an Error out-parameter, while bad buffer and
 * texture arguments go to ReportValidationError. A device answers from its own DeviceConfig; the
 * system default device is built anew from a config held under a lock, and the protocol table has
 * a lock of its own.
 */
#include "platform/metal/Device.h"

#include "platform/metal/PixelFormats.h"
#include "platform/metal/Validation.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace mtl
{
    namespace
    {
        // Fills the caller's slot only when there is one, so pipeline creation may be called with
        // a null error pointer and still fails in the same way.
        Ref<Error> MakeError(const std::string& description, const std::string& reason, Ref<Error>* out)
        {
            Ref<Error> error = Make<Error>(description, reason);
            if (out != nullptr)
                *out = error;
            return error;
        }

        // Length of a full mip chain: the largest side is halved, rounding down, until it reaches
        // 1, and each halving adds a level. A 256x64 texture takes eight halvings and gives 9; a
        // side of 100 goes 100, 50, 25, 12, 6, 3 and gives 7. A size of zero would still give 1,
        // so the caller has to refuse it first.
        NSUInteger LevelsFor(NSUInteger width, NSUInteger height, NSUInteger depth)
        {
            NSUInteger levels = 1;
            for (NSUInteger size = std::max({width, height, depth}); size > 1; size >>= 1)
                ++levels;
            return levels;
        }

        // The attributes a vertex function reads must be described by the vertex descriptor.
        bool CheckVertexInput(const RenderPipelineDescriptor& d, Ref<Error>* error)
        {
            const Function& f = *d.vertexFunction;
            const std::vector<ShaderAttribute>& attributes =
                f.patchType() != PatchTypeNone ? f.stageInputAttributes() : f.vertexAttributes();
            for (const ShaderAttribute& a : attributes)
            {
                // With no vertex descriptor at all, the first attribute already fails. A function
                // that reads no attributes never enters the loop and passes without a descriptor.
                const VertexAttributeDescriptor* described =
                    d.vertexDescriptor ? d.vertexDescriptor->attributes.existing(int(a.attributeIndex)) : nullptr;
                // A described slot that still has the invalid format counts as missing too. The
                // check stops at the first such attribute, so the error names one even when
                // several are absent.
                if (described == nullptr || described->format == VertexFormatInvalid)
                {
                    MakeError("Render pipeline creation failed",
                              "vertex attribute " + a.name + " at index " + std::to_string(a.attributeIndex) +
                                  " is missing from the vertex descriptor",
                              error);
                    return false;
                }
            }
            return true;
        }
    } // namespace

    Device::Device(DeviceConfig config) : m_Config(std::move(config)) {}

    bool Device::supportsFeatureSet(NSUInteger featureSet) const
    {
        // An empty list sets a ceiling: values up to and including FeatureSet_iOS_GPUFamily4_v1
        // are accepted. Once the list has entries only an exact match counts, so listing a high
        // set does not imply the lower ones.
        if (m_Config.featureSets.empty())
            return featureSet <= FeatureSet_iOS_GPUFamily4_v1;
        return std::find(m_Config.featureSets.begin(), m_Config.featureSets.end(), featureSet) !=
               m_Config.featureSets.end();
    }

    // With the default list of 1, 2 and 4, a count of 0, 3 or 8 is refused. Textures and render
    // pipelines both ask here, so they cannot disagree on what the device supports.
    bool Device::supportsTextureSampleCount(NSUInteger count) const
    {
        return std::find(m_Config.sampleCounts.begin(), m_Config.sampleCounts.end(), count) !=
               m_Config.sampleCounts.end();
    }

    Ref<CommandQueue> Device::newCommandQueue()
    {
        ++m_Counters.commandQueues;
        return Make<CommandQueue>();
    }

    Ref<Buffer> Device::newBufferWithLength(NSUInteger length, NSUInteger options)
    {
        // Null bytes mean there are no initial contents to pass on. Going through the other method
        // keeps the checks in one place and counts the buffer once.
        return newBufferWithBytes(nullptr, length, options);
    }

    Ref<Buffer> Device::newBufferWithBytes(const void* bytes, NSUInteger length, NSUInteger options)
    {
        // The test switch refuses without a validation report, so a simulated failure can be told
        // from bad arguments.
        if (m_Config.failBuffers)
            return nullptr;
        if (length == 0)
        {
            ReportValidationError("newBuffer: zero length");
            return nullptr;
        }
        if (StorageModeOf(options) == StorageModeMemoryless)
        {
            ReportValidationError("newBuffer: buffers cannot be memoryless");
            return nullptr;
        }
        ++m_Counters.buffers;
        return Make<Buffer>(length, options, bytes);
    }

    Ref<Texture> Device::newTextureWithDescriptor(const TextureDescriptor& d)
    {
        if (m_Config.failTextures)
            return nullptr;
        // This has to come before the mip check, because LevelsFor would grant one level to a
        // zero-sized texture.
        if (d.width == 0 || d.height == 0 || d.depth == 0 || GetPixelFormatInfo(d.pixelFormat) == nullptr)
        {
            ReportValidationError("newTextureWithDescriptor: zero size or unknown pixel format");
            return nullptr;
        }
        // The two comparisons must agree: more than one sample goes with the multisample type and
        // with no other. Four samples on another type give true against false and are refused, and
        // so is the multisample type with one sample.
        if (!supportsTextureSampleCount(d.sampleCount) ||
            (d.sampleCount > 1) != (d.textureType == TextureType2DMultisample))
        {
            ReportValidationError("newTextureWithDescriptor: sample count does not fit the texture type");
            return nullptr;
        }
        // Depth lengthens the chain only for 3D textures; for other types it is replaced by 1. A
        // 4x4 texture that is not 3D may have 3 levels whatever its depth field says, while a 3D
        // one of 4x4x16 may have 5.
        if (d.mipmapLevelCount == 0 ||
            d.mipmapLevelCount > LevelsFor(d.width, d.height, d.textureType == TextureType3D ? d.depth : 1))
        {
            ReportValidationError("newTextureWithDescriptor: more mip levels than the size allows");
            return nullptr;
        }
        ++m_Counters.textures;
        return Make<Texture>(d);
    }

    Ref<Texture> Device::newTextureWithDescriptor(const TextureDescriptor& descriptor, IOSurface* surface,
                                                  NSUInteger plane)
    {
        if (surface == nullptr)
            return nullptr;
        return newTextureWithDescriptor(descriptor);
    }

    Ref<SamplerState> Device::newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor)
    {
        ++m_Counters.samplerStates;
        return Make<SamplerState>(descriptor);
    }

    Ref<DepthStencilState> Device::newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor)
    {
        ++m_Counters.depthStencilStates;
        return Make<DepthStencilState>(descriptor);
    }

    Ref<RenderPipelineState> Device::newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& d,
                                                                          Ref<Error>* error)
    {
        // The checks run in a fixed order and the first to fail sets the error. CheckVertexInput
        // dereferences the vertex function, so it must stay behind this null test.
        if (!d.vertexFunction)
        {
            MakeError("Render pipeline creation failed", "no vertex function", error);
            return nullptr;
        }
        if (d.vertexFunction->functionType() != FunctionTypeVertex)
        {
            MakeError("Render pipeline creation failed", "the vertex function is not a vertex function", error);
            return nullptr;
        }
        // The fragment function is optional; only one of the wrong type is refused.
        if (d.fragmentFunction && d.fragmentFunction->functionType() != FunctionTypeFragment)
        {
            MakeError("Render pipeline creation failed", "the fragment function is not a fragment function", error);
            return nullptr;
        }
        if (!supportsTextureSampleCount(d.sampleCount))
        {
            MakeError("Render pipeline creation failed", "unsupported sample count", error);
            return nullptr;
        }
        if (!CheckVertexInput(d, error))
            return nullptr;
        ++m_Counters.renderPipelines;
        return Make<RenderPipelineState>(d);
    }

    Ref<ComputePipelineState> Device::newComputePipelineStateWithFunction(Function* function, Ref<Error>* error)
    {
        ComputePipelineDescriptor d;
        // A null function becomes an empty reference, which the descriptor version refuses with
        // its own error, so no test is needed here.
        d.computeFunction = Ref<Function>(function);
        return newComputePipelineStateWithDescriptor(d, 0, nullptr, error);
    }

    Ref<ComputePipelineState> Device::newComputePipelineStateWithDescriptor(const ComputePipelineDescriptor& d,
                                                                            NSUInteger options, Object** reflection,
                                                                            Ref<Error>* error)
    {
        // Cleared before the first exit, so the caller never reads a stale pointer, whether
        // creation fails or succeeds.
        if (reflection != nullptr)
            *reflection = nullptr;
        if (!d.computeFunction || d.computeFunction->functionType() != FunctionTypeKernel)
        {
            MakeError("Compute pipeline creation failed", "no kernel function", error);
            return nullptr;
        }
        ++m_Counters.computePipelines;
        // The pipeline gets its own copy of the stage-input descriptor, so the caller may go on
        // changing the one it passed in.
        Ref<StageInputOutputDescriptor> stageIn =
            d.stageInputDescriptor ? Ref<StageInputOutputDescriptor>(d.stageInputDescriptor->copy()) : nullptr;
        return Make<ComputePipelineState>(d.computeFunction, stageIn, m_Config.maxTotalThreadsPerThreadgroup, d.label);
    }

    Ref<Library> Device::newLibraryWithSource(const std::string& source, const CompileOptions* options,
                                              Ref<Error>* error)
    {
        // Success is judged by the returned library and not by the error slot, so a compile that
        // yields a library counts whatever it wrote to error.
        Ref<Library> library = CompileLibrary(source, options, error);
        if (library)
            ++m_Counters.libraries;
        return library;
    }

    Ref<Heap> Device::newHeapWithDescriptor(const HeapDescriptor& descriptor)
    {
        // Only shared and private storage with a size above zero are accepted. A refusal here is
        // silent: the caller sees null and no validation report is made.
        if (m_Config.failHeaps || descriptor.size == 0 ||
            (descriptor.storageMode != StorageModeShared && descriptor.storageMode != StorageModePrivate))
            return nullptr;
        ++m_Counters.heaps;
        return Make<Heap>(descriptor.size, descriptor.storageMode, descriptor.cpuCacheMode);
    }

    Ref<Fence> Device::newFence()
    {
        return Make<Fence>();
    }

    SizeAndAlign Device::heapBufferSizeAndAlignWithLength(NSUInteger length, NSUInteger options) const
    {
        return Heap::BufferSizeAndAlign(length);
    }

    SizeAndAlign Device::heapTextureSizeAndAlignWithDescriptor(const TextureDescriptor& descriptor) const
    {
        return Heap::TextureSizeAndAlign(descriptor);
    }

    NSUInteger Device::minimumLinearTextureAlignmentForPixelFormat(PixelFormat format) const
    {
        return m_Config.linearTextureAlignment;
    }

    // ---------------------------------------------------------------------------------
    // System default device

    namespace
    {
        std::mutex s_DefaultLock;
        bool s_DefaultOn = false;
        DeviceConfig s_DefaultConfig;
    } // namespace

    Ref<Device> CreateSystemDefaultDevice()
    {
        std::lock_guard<std::mutex> lock(s_DefaultLock);
        // Each call makes a separate device with its own copy of the config and its own counters
        // starting at zero. Code that wants to compare counts has to keep hold of one device.
        return s_DefaultOn ? Make<Device>(s_DefaultConfig) : nullptr;
    }

    void SetSystemDefaultDevice(const DeviceConfig* config)
    {
        std::lock_guard<std::mutex> lock(s_DefaultLock);
        s_DefaultOn = config != nullptr;
        // The config is copied, so the caller's object may go away after the call. Switching off
        // also resets the stored config to its defaults, leaving no values from an earlier
        // switch-on behind.
        s_DefaultConfig = config != nullptr ? *config : DeviceConfig();
    }

    bool IsSystemDefaultDeviceAvailable()
    {
        // The answer holds only while the lock is held; a caller that needs a device should test
        // the result of CreateSystemDefaultDevice.
        std::lock_guard<std::mutex> lock(s_DefaultLock);
        return s_DefaultOn;
    }

    // ---------------------------------------------------------------------------------
    // Bundle and protocols

    namespace
    {
        // Gives each descriptor type a plain function with one common signature, which the class
        // table can store as a factory. The type must derive from Object and have a default
        // constructor.
        template <class T> Object* Create()
        {
            return new T();
        }
    } // namespace

    Bundle::Bundle()
    {
        Fill();
    }

    Ref<Bundle> Bundle::Framework()
    {
        // A function-local static is initialised once even when several threads arrive together,
        // so callers all share one class table, including names removed by a test.
        static Bundle* bundle = []
        {
            Bundle* b = new Bundle();
            b->retain(); // the loaded framework stays for the process
            return b;
        }();
        return Ref<Bundle>(bundle);
    }

    void Bundle::Fill()
    {
        // Clearing first makes a refill give the full table without duplicates, whatever was
        // removed before. The old Class references are dropped and new ones made, so a pointer
        // obtained earlier does not match the new entry.
        m_Classes.clear();
        auto add = [&](const char* name, Class::Factory factory, std::vector<std::string> properties = {})
        { m_Classes.push_back(Make<Class>(name, factory, std::move(properties))); };
        add("MTLDepthStencilDescriptor", &Create<DepthStencilDescriptor>);
        add("MTLStencilDescriptor", &Create<StencilDescriptor>);
        add("MTLRenderPipelineDescriptor", &Create<RenderPipelineDescriptor>);
        add("MTLComputePipelineDescriptor", &Create<ComputePipelineDescriptor>);
        add("MTLRenderPipelineColorAttachmentDescriptor", &Create<RenderPipelineColorAttachmentDescriptor>);
        add("MTLRenderPassDescriptor", &Create<RenderPassDescriptor>);
        add("MTLRenderPassAttachmentDescriptor", &Create<RenderPassAttachmentDescriptor>);
        add("MTLRenderPassColorAttachmentDescriptor", &Create<RenderPassColorAttachmentDescriptor>);
        add("MTLRenderPassDepthAttachmentDescriptor", &Create<RenderPassDepthAttachmentDescriptor>);
        add("MTLRenderPassStencilAttachmentDescriptor", &Create<RenderPassStencilAttachmentDescriptor>);
        add("MTLSamplerDescriptor", &Create<SamplerDescriptor>);
        add("MTLVertexDescriptor", &Create<VertexDescriptor>);
        add("MTLVertexAttributeDescriptor", &Create<VertexAttributeDescriptor>);
        add("MTLVertexBufferLayoutDescriptor", &Create<VertexBufferLayoutDescriptor>);
        add("MTLTextureDescriptor", &Create<TextureDescriptor>);
        add("MTLCompileOptions", &Create<CompileOptions>);
        add("MTLStageInputOutputDescriptor", &Create<StageInputOutputDescriptor>);
        add("MTLHeapDescriptor", &Create<HeapDescriptor>, {"size", "storageMode", "cpuCacheMode"});
        add("MTLBufferLayoutDescriptor", &Create<BufferLayoutDescriptor>);
        add("MTLAttributeDescriptor", &Create<AttributeDescriptor>);
        add("MTLCaptureManager", &Create<CompileOptions>); // looked up only, never made
    }

    // The returned pointer is borrowed from the table. A caller that keeps it across a removal or
    // a restore must hold a reference of its own.
    Class* Bundle::classNamed(const std::string& name) const
    {
        for (const Ref<Class>& c : m_Classes)
            if (c->name() == name)
                return c.get();
        return nullptr;
    }

    void Bundle::removeClassForTesting(const std::string& name)
    {
        // remove_if only moves the kept entries forward; erase then cuts off the tail. An unknown
        // name leaves the table as it was.
        m_Classes.erase(
            std::remove_if(m_Classes.begin(), m_Classes.end(), [&](const Ref<Class>& c) { return c->name() == name; }),
            m_Classes.end());
    }

    void Bundle::restoreClassesForTesting()
    {
        Fill();
    }

    namespace
    {
        std::mutex s_ProtocolLock;
        // Callers must hold s_ProtocolLock for as long as they use the returned map, since it is
        // the shared table itself.
        std::map<std::string, std::set<std::string>>& Protocols()
        {
            static std::map<std::string, std::set<std::string>> protocols = {
                {"MTLFunction", {"setLabel:"}},
                {"MTLBlitCommandEncoder", {"optimizeContentsForGPUAccess:"}},
            };
            return protocols;
        }
    } // namespace

    bool ProtocolDeclaresMethod(const std::string& protocol, const std::string& selector)
    {
        std::lock_guard<std::mutex> lock(s_ProtocolLock);
        // Uses find and not the index operator, so asking about an unknown protocol answers false
        // without adding an entry for it.
        auto it = Protocols().find(protocol);
        return it != Protocols().end() && it->second.count(selector) != 0;
    }

    void SetProtocolMethodForTesting(const std::string& protocol, const std::string& selector, bool declared)
    {
        std::lock_guard<std::mutex> lock(s_ProtocolLock);
        // Indexing adds the protocol if it is new, and erasing an absent selector does nothing.
        // Restoring the bundle's classes does not touch this table, so a test has to undo its
        // change with a second call.
        if (declared)
            Protocols()[protocol].insert(selector);
        else
            Protocols()[protocol].erase(selector);
    }
} // namespace mtl
