/*
 * Holds the descriptor records, the lazily filled array behind their indexed elements, and the
 * Class objects that create instances through a factory. Descriptors are filled by writing their
 * fields directly, so nothing here checks a value or notices a change. Optional parts are either
 * null Refs or array slots that stay empty until object() touches them; code that must not create
 * an element asks existing() instead. Array elements need a copy() returning their own type,
 * because DescriptorArray calls it whenever it stores or clones one. NewObject joins the two
 * halves by narrowing what a Class makes to the wanted type.
 */
#pragma once
// Descriptors: the plain property records that objects are created from (textures,
// samplers, depth-stencil states, render and compute pipelines, vertex and stage-input
// layouts, render passes, heaps, compile options). Properties are public fields with
// the framework's property names and defaults; indexed arrays create their element on
// first access (`object(i)`) and accept a replacement (`setObject(obj, i)`).
//
// Ownership: reference counted (Object.h); `copy` makes an independent descriptor whose
// sub-objects are copied too.
#include "platform/metal/Object.h"
#include "platform/metal/Types.h"

#include <string>
#include <vector>

namespace mtl
{
    // Declared only, since this header does no more than hold Refs to them.
    class Function;
    class Texture;

    // A fixed table of N slots, each one empty or holding one descriptor. Empty and default-valued
    // are different states, and reading through object() turns the first into the second.
    template <class T, int N> class DescriptorArray
    {
      public:
        // The element at `index` (made on first access; nil outside 0..N-1).
        T* object(int index)
        {
            // With N = 8, index 7 is the last valid one, and 8 or -1 gives nil. Code that reaches
            // straight through the result needs an index in range.
            if (index < 0 || index >= N)
                return nullptr;
            // This writes to the array, so even a look through object() or [] counts as a change
            // and needs the same exclusive access as one. The slot holds the reference; a caller
            // that keeps the pointer past a replacement of the slot needs its own Ref.
            if (!m_Items[index])
                m_Items[index] = Make<T>();
            return m_Items[index].get();
        }
        T* operator[](int index) { return object(index); }
        // The element at `index` if one was made, else nil (no element is made).
        T* existing(int index) const { return index >= 0 && index < N ? m_Items[index].get() : nullptr; }
        // Stores a copy, so later edits to `item` do not reach the array; change the stored
        // element through object() instead. A null item empties the slot, and the next object()
        // call makes a fresh default there. An index out of range is ignored without a report.
        void setObject(T* item, int index)
        {
            if (index >= 0 && index < N)
                m_Items[index] = item != nullptr ? Ref<T>(item->copy()) : Ref<T>();
        }
        // Overwrites all N slots and empties those that are empty in `other`, so nothing of the
        // former contents remains. Pointers obtained earlier from object() no longer refer to the
        // array's elements.
        void copyFrom(const DescriptorArray& other)
        {
            for (int i = 0; i < N; ++i)
                m_Items[i] = other.m_Items[i] ? Ref<T>(other.m_Items[i]->copy()) : Ref<T>();
        }
        static constexpr int size() { return N; }

      private:
        Ref<T> m_Items[N];
    };

    class TextureDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLTextureDescriptor"; }
        static Ref<TextureDescriptor> texture2DDescriptorWithPixelFormat(PixelFormat format, NSUInteger width,
                                                                         NSUInteger height, bool mipmapped);
        TextureDescriptor* copy() const;

        // Storage and cache mode have no fields of their own. Both getters decode resourceOptions,
        // so they follow any direct write to it.
        StorageMode storageMode() const { return StorageModeOf(resourceOptions); }
        CPUCacheMode cpuCacheMode() const { return CacheModeOf(resourceOptions); }
        // Keeps the low four bits and places the mode from bit 4 upwards. With options 0x1 and a
        // mode of value 2 the result is 0x21. The cast comes before the shift, so the shift is
        // done in NSUInteger.
        void setStorageMode(StorageMode mode) { resourceOptions = (resourceOptions & 0xF) | (NSUInteger(mode) << 4); }

        TextureType textureType = TextureType2D;
        PixelFormat pixelFormat = PixelFormatRGBA8Unorm;
        NSUInteger width = 1;
        NSUInteger height = 1;
        NSUInteger depth = 1;
        NSUInteger mipmapLevelCount = 1;
        NSUInteger sampleCount = 1;
        NSUInteger arrayLength = 1;
        NSUInteger resourceOptions = 0;
        NSUInteger usage = TextureUsageShaderRead;
    };

    class SamplerDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLSamplerDescriptor"; }
        // Copies through the copy constructor below instead of assigning field by field.
        SamplerDescriptor* copy() const { return new SamplerDescriptor(*this); }
        // Has to be spelled out because declaring a copy constructor suppresses the implicit
        // default one.
        SamplerDescriptor() = default;
        // Starts the base as a new Object instead of copying it, so the copy does not take over
        // the source's reference count. A new field must be added to this list, or the copy would
        // get its default value.
        SamplerDescriptor(const SamplerDescriptor& other)
            : Object(), minFilter(other.minFilter), magFilter(other.magFilter), mipFilter(other.mipFilter),
              maxAnisotropy(other.maxAnisotropy), sAddressMode(other.sAddressMode), tAddressMode(other.tAddressMode),
              rAddressMode(other.rAddressMode), label(other.label)
        {
        }

        SamplerMinMagFilter minFilter = SamplerMinMagFilterNearest;
        SamplerMinMagFilter magFilter = SamplerMinMagFilterNearest;
        SamplerMipFilter mipFilter = SamplerMipFilterNotMipmapped;
        NSUInteger maxAnisotropy = 1;
        SamplerAddressMode sAddressMode = SamplerAddressModeClampToEdge;
        SamplerAddressMode tAddressMode = SamplerAddressModeClampToEdge;
        SamplerAddressMode rAddressMode = SamplerAddressModeClampToEdge;
        std::string label;
    };

    class StencilDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLStencilDescriptor"; }
        StencilDescriptor* copy() const;

        // With these defaults the test always passes and each outcome keeps the stored value, so a
        // fresh descriptor leaves the stencil contents unchanged.
        CompareFunction stencilCompareFunction = CompareFunctionAlways;
        StencilOperation stencilFailureOperation = StencilOperationKeep;
        StencilOperation depthFailureOperation = StencilOperationKeep;
        StencilOperation depthStencilPassOperation = StencilOperationKeep;
        uint32_t readMask = 0xFFFFFFFFu;
        uint32_t writeMask = 0xFFFFFFFFu;
    };

    class DepthStencilDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLDepthStencilDescriptor"; }
        DepthStencilDescriptor* copy() const;

        // Always passing and never writing is the same as having no depth test, so both this and
        // depthWriteEnabled must be set for ordinary depth testing.
        CompareFunction depthCompareFunction = CompareFunctionAlways;
        bool depthWriteEnabled = false;
        // Both faces are null until set, so assign a StencilDescriptor before reaching through
        // them.
        Ref<StencilDescriptor> frontFaceStencil;
        Ref<StencilDescriptor> backFaceStencil;
        std::string label;
    };

    class RenderPipelineColorAttachmentDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLRenderPipelineColorAttachmentDescriptor"; }
        RenderPipelineColorAttachmentDescriptor* copy() const;

        PixelFormat pixelFormat = PixelFormatInvalid;
        bool blendingEnabled = false;
        // These defaults give source * 1 + destination * 0, so switching blending on alone changes
        // nothing: 0.25 drawn over 0.75 stays 0.25.
        BlendFactor sourceRGBBlendFactor = BlendFactorOne;
        BlendFactor destinationRGBBlendFactor = BlendFactorZero;
        BlendOperation rgbBlendOperation = BlendOperationAdd;
        BlendFactor sourceAlphaBlendFactor = BlendFactorOne;
        BlendFactor destinationAlphaBlendFactor = BlendFactorZero;
        BlendOperation alphaBlendOperation = BlendOperationAdd;
        NSUInteger writeMask = ColorWriteMaskAll;
    };

    class VertexAttributeDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLVertexAttributeDescriptor"; }
        VertexAttributeDescriptor* copy() const;

        VertexFormat format = VertexFormatInvalid;
        NSUInteger offset = 0;
        // Names the vertex buffer the attribute is read from; the stride and stepping of that
        // buffer are in the layouts element of the same index.
        NSUInteger bufferIndex = 0;
    };

    class VertexBufferLayoutDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLVertexBufferLayoutDescriptor"; }
        VertexBufferLayoutDescriptor* copy() const;

        NSUInteger stride = 0;
        VertexStepFunction stepFunction = VertexStepFunctionPerVertex;
        // Matters for per-instance stepping: at a rate of 2, instances 0 and 1 read the same
        // element, and 2 and 3 the next.
        NSUInteger stepRate = 1;
    };

    class VertexDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLVertexDescriptor"; }
        static Ref<VertexDescriptor> vertexDescriptor() { return Make<VertexDescriptor>(); }
        VertexDescriptor* copy() const;

        // Valid indexes for attributes and layouts are 0 to 30; object(31) gives nil.
        DescriptorArray<VertexAttributeDescriptor, 31> attributes;
        DescriptorArray<VertexBufferLayoutDescriptor, 31> layouts;
    };

    class RenderPipelineDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLRenderPipelineDescriptor"; }
        RenderPipelineDescriptor* copy() const;

        Ref<Function> vertexFunction;
        Ref<Function> fragmentFunction;
        // Null until assigned, unlike the color attachments below, which appear on first access.
        Ref<VertexDescriptor> vertexDescriptor;
        DescriptorArray<RenderPipelineColorAttachmentDescriptor, 8> colorAttachments;
        PixelFormat depthAttachmentPixelFormat = PixelFormatInvalid;
        PixelFormat stencilAttachmentPixelFormat = PixelFormatInvalid;
        NSUInteger sampleCount = 1;
        bool alphaToCoverageEnabled = false;
        std::string label;
        // Tessellation.
        NSUInteger maxTessellationFactor = 16;
        bool tessellationFactorScaleEnabled = false;
        NSUInteger tessellationFactorFormat = 0; // 0: half precision
        NSUInteger tessellationControlPointIndexType = 0;
        NSUInteger tessellationFactorStepFunction = 0; // 0 constant, 1 per patch
        NSUInteger tessellationOutputWindingOrder = WindingClockwise;
        NSUInteger tessellationPartitionMode = 0;
    };

    // copy() is virtual in this family because the subclasses add a clear value, which a copy made
    // through a base pointer would otherwise lose. Each override narrows the return type to its
    // own class.
    class RenderPassAttachmentDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLRenderPassAttachmentDescriptor"; }
        virtual RenderPassAttachmentDescriptor* copy() const;

        Ref<Texture> texture;
        NSUInteger level = 0;
        NSUInteger slice = 0;
        NSUInteger depthPlane = 0;
        Ref<Texture> resolveTexture;
        NSUInteger resolveLevel = 0;
        NSUInteger resolveSlice = 0;
        NSUInteger resolveDepthPlane = 0;
        // The defaults promise neither the old contents at the start of the pass nor the results
        // after it. A pass that needs either must set the matching action.
        LoadAction loadAction = LoadActionDontCare;
        StoreAction storeAction = StoreActionDontCare;
    };

    class RenderPassColorAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
      public:
        const char* className() const override { return "MTLRenderPassColorAttachmentDescriptor"; }
        RenderPassColorAttachmentDescriptor* copy() const override;

        // Opaque black. As with the depth and stencil values below, it takes effect only when the
        // load action asks for a clear.
        ClearColor clearColor{0, 0, 0, 1};
    };

    class RenderPassDepthAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
      public:
        const char* className() const override { return "MTLRenderPassDepthAttachmentDescriptor"; }
        RenderPassDepthAttachmentDescriptor* copy() const override;

        // The far end of Metal's 0 to 1 depth range, so after a clear nearer fragments pass a
        // less-than test.
        double clearDepth = 1.0;
    };

    class RenderPassStencilAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
      public:
        const char* className() const override { return "MTLRenderPassStencilAttachmentDescriptor"; }
        RenderPassStencilAttachmentDescriptor* copy() const override;

        uint32_t clearStencil = 0;
    };

    class RenderPassDescriptor : public Object
    {
      public:
        RenderPassDescriptor();
        const char* className() const override { return "MTLRenderPassDescriptor"; }
        static Ref<RenderPassDescriptor> renderPassDescriptor() { return Make<RenderPassDescriptor>(); }
        RenderPassDescriptor* copy() const;

        DescriptorArray<RenderPassColorAttachmentDescriptor, 8> colorAttachments;
        // Made by the constructor together with stencilAttachment, and expected to stay non-null
        // because copy() dereferences both. Whether depth is in use therefore shows in the
        // attachment's texture, not in this Ref.
        Ref<RenderPassDepthAttachmentDescriptor> depthAttachment;
        Ref<RenderPassStencilAttachmentDescriptor> stencilAttachment;
        NSUInteger renderTargetArrayLength = 0;
    };

    // Stage input of compute pipelines.
    class AttributeDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLAttributeDescriptor"; }
        AttributeDescriptor* copy() const;

        // A plain integer where VertexAttributeDescriptor has the enum, so moving a value from
        // here into that field takes a cast.
        NSUInteger format = 0; // vertex-format numbering
        NSUInteger offset = 0;
        NSUInteger bufferIndex = 0;
    };

    class BufferLayoutDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLBufferLayoutDescriptor"; }
        BufferLayoutDescriptor* copy() const;

        NSUInteger stride = 0;
        StepFunction stepFunction = StepFunctionPerVertex;
        NSUInteger stepRate = 1;
    };

    // The compute counterpart of VertexDescriptor, with the same two tables of 31 slots and also
    // the index type and index buffer slot.
    class StageInputOutputDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLStageInputOutputDescriptor"; }
        static Ref<StageInputOutputDescriptor> stageInputOutputDescriptor()
        {
            return Make<StageInputOutputDescriptor>();
        }
        StageInputOutputDescriptor* copy() const;

        DescriptorArray<AttributeDescriptor, 31> attributes;
        DescriptorArray<BufferLayoutDescriptor, 31> layouts;
        IndexType indexType = IndexTypeUInt16;
        NSUInteger indexBufferIndex = 0;
    };

    class ComputePipelineDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLComputePipelineDescriptor"; }
        ComputePipelineDescriptor* copy() const;

        Ref<Function> computeFunction;
        // Optional: null until set, and copy() keeps it null.
        Ref<StageInputOutputDescriptor> stageInputDescriptor;
        std::string label;
    };

    // Keeps storage and cache mode as two separate fields, where a texture descriptor packs them
    // into resourceOptions.
    class HeapDescriptor : public Object
    {
      public:
        const char* className() const override { return "MTLHeapDescriptor"; }
        HeapDescriptor* copy() const;

        NSUInteger size = 0;
        StorageMode storageMode = StorageModePrivate;
        CPUCacheMode cpuCacheMode = CPUCacheModeDefaultCache;
    };

    // Declares no copy(), so holders of a Ref to one instance share its setting.
    class CompileOptions : public Object
    {
      public:
        const char* className() const override { return "MTLCompileOptions"; }

        bool fastMathEnabled = true;
    };

    // The objects of one class name, as the loaded framework bundle hands them out
    // (`classNamed:`): `newObject` is `alloc` + `init` (or `new`). Property and method
    // queries serve the start-up patch that adds missing setters to a class.
    class Class : public Object
    {
      public:
        using Factory = Object* (*)();
        Class(std::string name, Factory factory, std::vector<std::string> properties);
        const char* className() const override { return "Class"; }

        const std::string& name() const { return m_Name; }
        // Runs the factory on each call. Added methods and removed properties have no effect on
        // the object that is made.
        Ref<Object> newObject() const { return Ref<Object>(m_Factory()); }
        bool hasProperty(const std::string& property) const;
        // Adds a method under a selector (kept with its type encoding); false when the
        // class already answers it.
        bool addMethod(const std::string& selector, const std::string& typeEncoding);
        // Answers from the names held in this Class, not by looking at an object.
        bool respondsToSelector(const std::string& selector) const;
        void removePropertyForTesting(const std::string& property);

      private:
        std::string m_Name;
        // A plain function pointer, so the factory cannot carry captured state.
        Factory m_Factory;
        // Names in getter form, such as "label". Setter names are derived at query time and not
        // stored.
        std::vector<std::string> m_Properties;
        // Selector and type encoding in the order added. addMethod keeps the selectors unique, and
        // no implementation is stored with them.
        std::vector<std::pair<std::string, std::string>> m_AddedMethods;
    };

    // A new object of the class, as T; nil for a nil class or another class.
    template <class T> Ref<T> NewObject(const Class* cls)
    {
        // The null test has to come first, as newObject is called through `cls`. For a class of
        // another type the object is still made, and then let go when the cast yields nil.
        return cls != nullptr ? Cast<T>(cls->newObject()) : Ref<T>();
    }
} // namespace mtl
