/*
 * Models Metal-style command encoding as data that can be read back. A shared base holds the call
 * log, the open debug groups and the ended flag, and the render, compute and blit encoders add
 * their own calls on top. Setters change the encoder's current state, and a draw or dispatch takes
 * that state into a record, so a later setter affects later records and not earlier ones. A log
 * entry leads to its record by index. Render encoding keeps separate binding tables for the vertex
 * and fragment stages, compute keeps one, and blit has none. Calls belong between creation of the
 * encoder and endEncoding.
 */
#pragma once
// Command encoders: every call is appended to the encoder's command log (name, integer
// arguments, objects); draws and dispatches also get a record of the state they were
// issued with, for tests to inspect. Nothing is rasterised or run: blit commands, the
// render pass's clear load actions and its multisample resolves (a copy of sample 0)
// are queued as CPU work that the GPU timeline carries out when the command buffer
// executes, in encoding order.
//
// Ownership: the command buffer owns its encoders; an encoder keeps references to every
// object it was given. Threading: one thread encodes into a command buffer at a time.
#include "platform/metal/Descriptors.h"
#include "platform/metal/PipelineState.h"
#include "platform/metal/Resource.h"

#include <functional>
#include <string>
#include <vector>

namespace mtl
{
    class CommandBuffer;

    // One logged call.
    struct Command
    {
        std::string name; // the selector, e.g. "setVertexBuffer:offset:atIndex:"
        std::vector<int64_t> args;
        // Floating-point arguments, such as a depth bias, go here because args holds integers and
        // would drop the fraction.
        std::vector<double> values;
        std::vector<Ref<Object>> objects;
        std::string text; // a name argument (debug groups)
        // Counts from zero within one encoder: the third draw of a render encoder has record 2,
        // which is draws()[2]. In a compute encoder the same number indexes dispatches().
        int record = -1;  // index of the draw or dispatch record, -1 for other calls
    };

    // One occupied slot in a sparse list. The slot number is stored with the buffer because the
    // position in the list says nothing about it: buffers in slots 0 and 5 give two entries with
    // index 0 and 5.
    struct BoundBuffer
    {
        NSUInteger index = 0;
        Ref<Buffer> buffer;
        NSUInteger offset = 0;
    };

    struct BoundTexture
    {
        NSUInteger index = 0;
        Ref<Texture> texture;
    };

    struct BoundSampler
    {
        NSUInteger index = 0;
        Ref<SamplerState> sampler;
    };

    // What one stage has bound (slots 0..30 buffers, 0..63 textures, 0..31 samplers).
    struct StageBindings
    {
        // These are table sizes, so the highest valid index is one less: 30, 63 and 31. The tables
        // are plain arrays without bounds checks, so an index must be tested before it is used on
        // them.
        static constexpr int kBuffers = 31, kTextures = 64, kSamplers = 32;
        Ref<Buffer> buffers[kBuffers];
        // Parallel to buffers: offsets[i] belongs to buffers[i], so the two must change together
        // when a buffer is rebound.
        NSUInteger offsets[kBuffers] = {};
        Ref<Texture> textures[kTextures];
        Ref<SamplerState> samplers[kSamplers];

        // The three lists are built by value, so they stay as they were when the tables change
        // afterwards. They are what the draw and dispatch records store; the full tables of two
        // stages would put 254 references in each draw record, however few slots were in use.
        std::vector<BoundBuffer> boundBuffers() const;
        std::vector<BoundTexture> boundTextures() const;
        std::vector<BoundSampler> boundSamplers() const;
    };

    // The kind decides which of the geometry fields carry meaning; the others keep their defaults.
    // The bindings are captured as references and offsets, not as buffer contents, so memory
    // written after the draw shows through the record.
    struct DrawRecord
    {
        enum Kind
        {
            Primitives,
            IndexedPrimitives,
            PrimitivesIndirect,
            IndexedPrimitivesIndirect,
            Patches,
        };
        Kind kind = Primitives;
        PrimitiveType primitiveType = PrimitiveTypeTriangle;
        NSUInteger vertexStart = 0, vertexCount = 0;
        NSUInteger indexCount = 0;
        IndexType indexType = IndexTypeUInt16;
        Ref<Buffer> indexBuffer;
        // Counted in bytes, not indices: starting at the seventh index means 12 with 16-bit
        // indices and 24 with 32-bit ones.
        NSUInteger indexBufferOffset = 0;
        NSUInteger instanceCount = 1;
        NSInteger baseVertex = 0;
        NSUInteger baseInstance = 0;
        // An indirect draw is encoded without counts. They lie in this buffer, starting at the
        // byte offset below, so look there and not in the count fields above.
        Ref<Buffer> indirectBuffer;
        NSUInteger indirectBufferOffset = 0;
        NSUInteger patchControlPoints = 0, patchStart = 0, patchCount = 0;

        // State at the draw.
        Ref<RenderPipelineState> pipeline;
        Ref<DepthStencilState> depthStencil;
        // Kept apart from depthStencil because it is set by its own call and can change between
        // draws that share one state object.
        uint32_t stencilReference = 0;
        CullMode cullMode = CullModeNone;
        Winding winding = WindingClockwise;
        TriangleFillMode fillMode = TriangleFillModeFill;
        Viewport viewport;
        ScissorRect scissor;
        std::vector<BoundBuffer> vertexBuffers, fragmentBuffers;
        std::vector<BoundTexture> vertexTextures, fragmentTextures;
        std::vector<BoundSampler> vertexSamplers, fragmentSamplers;
    };

    struct DispatchRecord
    {
        Ref<ComputePipelineState> pipeline;
        Size threadgroups;
        // The threads per axis are the product of both sizes: 8 x 8 x 1 groups of 8 x 8 x 1
        // threads cover a 64 x 64 grid.
        Size threadsPerThreadgroup;
        Ref<Buffer> indirectBuffer;
        NSUInteger indirectBufferOffset = 0;
        Region stageInRegion;
        std::vector<BoundBuffer> buffers;
        std::vector<BoundTexture> textures;
        std::vector<BoundSampler> samplers;
    };

    class CommandEncoder : public Object
    {
      public:
        enum Kind
        {
            Render,
            Compute,
            Blit,
        };

        // Tells callers which derived class they hold, so they can choose the right cast from a
        // CommandEncoder pointer.
        Kind kind() const { return m_Kind; }
        const std::string& label() const { return m_Label; }
        void setLabel(std::string label) { m_Label = std::move(label); }
        // This is the live log, not a copy. Encoding another call can reallocate it, so don't keep
        // element references or iterators across one.
        const std::vector<Command>& commands() const { return m_Commands; }
        bool isEnded() const { return m_Ended; }
        // Names pushed and not popped yet.
        const std::vector<std::string>& debugGroups() const { return m_DebugGroups; }

        void pushDebugGroup(const std::string& name);
        void popDebugGroup();
        void endEncoding();
        // Compute and blit fences; render encoders also take stages.
        void waitForFence(Fence* fence);
        void updateFence(Fence* fence);
        bool conformsToProtocol(const char* protocol) const;

        // The names of the logged calls (tests).
        std::vector<std::string> commandNames() const;
        // How many logged calls have this name.
        size_t countCommands(const std::string& name) const;

      protected:
        CommandEncoder(Kind kind, CommandBuffer* owner) : m_Kind(kind), m_Owner(owner) {}
        // The parameters cover the name, integers and objects; floating-point values, text and the
        // record index are filled in through the returned reference. Do that before logging again,
        // since growth of the log can move its entries.
        Command& Log(const char* name, std::vector<int64_t> args = {}, std::vector<Ref<Object>> objects = {});
        // CPU work the timeline runs for this encoder, in order.
        void QueueWork(std::function<void()> work);
        // Hook for work a derived encoder must do when encoding ends. The empty default serves
        // compute and blit; the render encoder overrides it.
        virtual void OnEnd() {}
        bool CheckOpen(const char* what) const;

        Kind m_Kind;
        // A plain pointer because the command buffer owns the encoder: a counted reference back
        // would form a cycle and keep both alive. It is valid only as long as that command buffer
        // exists.
        CommandBuffer* m_Owner;
        std::string m_Label;
        std::vector<Command> m_Commands;
        std::vector<std::string> m_DebugGroups;
        bool m_Ended = false;
    };

    class RenderCommandEncoder : public CommandEncoder
    {
      public:
        RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& descriptor);
        const char* className() const override { return "MTLRenderCommandEncoder"; }

        // Dereferences the reference without a test, so m_Descriptor must be set from construction
        // onwards.
        const RenderPassDescriptor& descriptor() const { return *m_Descriptor; }
        const std::vector<DrawRecord>& draws() const { return m_Draws; }
        const StageBindings& vertexBindings() const { return m_Vertex; }
        const StageBindings& fragmentBindings() const { return m_Fragment; }

        void setRenderPipelineState(RenderPipelineState* state);
        void setDepthStencilState(DepthStencilState* state);
        void setStencilReferenceValue(uint32_t value);
        void setViewport(const Viewport& viewport);
        void setScissorRect(const ScissorRect& rect);
        void setCullMode(CullMode mode);
        void setFrontFacingWinding(Winding winding);
        void setTriangleFillMode(TriangleFillMode mode);
        // DrawRecord has no field for depth bias, depth clip mode or the tessellation factors. A
        // test that needs them has to look for the call in commands().
        void setDepthBias(float bias, float slopeScale, float clamp);
        void setDepthClipMode(DepthClipMode mode);

        void setVertexBuffer(Buffer* buffer, NSUInteger offset, NSUInteger index);
        void setVertexBufferOffset(NSUInteger offset, NSUInteger index);
        // Element i of both arrays goes to slot range start + i: a range starting at 2 with length
        // 3 puts elements 0, 1 and 2 into slots 2, 3 and 4. Start plus length must therefore not
        // exceed 31. The texture and sampler forms count the same way against their own table
        // sizes.
        void setVertexBuffers(Buffer* const* buffers, const NSUInteger* offsets, Range range);
        void setFragmentBuffer(Buffer* buffer, NSUInteger offset, NSUInteger index);
        void setFragmentBufferOffset(NSUInteger offset, NSUInteger index);
        void setFragmentBuffers(Buffer* const* buffers, const NSUInteger* offsets, Range range);
        void setVertexTexture(Texture* texture, NSUInteger index);
        void setVertexTextures(Texture* const* textures, Range range);
        void setFragmentTexture(Texture* texture, NSUInteger index);
        void setFragmentTextures(Texture* const* textures, Range range);
        void setVertexSamplerState(SamplerState* sampler, NSUInteger index);
        void setVertexSamplerStates(SamplerState* const* samplers, Range range);
        void setFragmentSamplerState(SamplerState* sampler, NSUInteger index);
        void setFragmentSamplerStates(SamplerState* const* samplers, Range range);
        void setTessellationFactorBuffer(Buffer* buffer, NSUInteger offset, NSUInteger instanceStride);
        void setTessellationFactorScale(float scale);

        void drawPrimitives(PrimitiveType type, NSUInteger vertexStart, NSUInteger vertexCount,
                            NSUInteger instanceCount = 1);
        // A literal 0 converts equally well to a count and to a null pointer, so a three-argument
        // call such as (type, 0, 3) is ambiguous with the overload above. Pass an NSUInteger
        // variable or spell out the instance count.
        void drawPrimitives(PrimitiveType type, Buffer* indirectBuffer, NSUInteger indirectOffset);
        void drawIndexedPrimitives(PrimitiveType type, NSUInteger indexCount, IndexType indexType, Buffer* indexBuffer,
                                   NSUInteger indexBufferOffset, NSUInteger instanceCount = 1);
        void drawIndexedPrimitives(PrimitiveType type, IndexType indexType, Buffer* indexBuffer,
                                   NSUInteger indexBufferOffset, Buffer* indirectBuffer, NSUInteger indirectOffset);
        void drawPatches(NSUInteger controlPoints, NSUInteger patchStart, NSUInteger patchCount,
                         Buffer* patchIndexBuffer, NSUInteger patchIndexBufferOffset, NSUInteger instanceCount,
                         NSUInteger baseInstance);

        void setColorStoreAction(StoreAction action, NSUInteger index);
        void setDepthStoreAction(StoreAction action);
        void setStencilStoreAction(StoreAction action);
        // Declaring the two-argument fence calls hides the one-argument versions of the base
        // class, which aren't virtual. On a render encoder the stages must be given; through a
        // CommandEncoder reference the base version runs.
        void waitForFence(Fence* fence, NSUInteger stages);
        void updateFence(Fence* fence, NSUInteger stages);

      private:
        // Takes the record by value, so a draw method can fill in its own geometry arguments and
        // hand it over. The returned reference is good until the next draw is added, as m_Draws
        // may then reallocate.
        DrawRecord& AddDraw(const char* name, DrawRecord record);
        void OnEnd() override;

        Ref<RenderPassDescriptor> m_Descriptor;
        std::vector<DrawRecord> m_Draws;
        StageBindings m_Vertex, m_Fragment;
        Ref<RenderPipelineState> m_Pipeline;
        Ref<DepthStencilState> m_DepthStencil;
        uint32_t m_StencilReference = 0;
        CullMode m_CullMode = CullModeNone;
        Winding m_Winding = WindingClockwise;
        TriangleFillMode m_FillMode = TriangleFillModeFill;
        Viewport m_Viewport;
        ScissorRect m_Scissor;
    };

    class ComputeCommandEncoder : public CommandEncoder
    {
      public:
        explicit ComputeCommandEncoder(CommandBuffer* owner) : CommandEncoder(Compute, owner) {}
        const char* className() const override { return "MTLComputeCommandEncoder"; }

        const std::vector<DispatchRecord>& dispatches() const { return m_Dispatches; }
        const StageBindings& bindings() const { return m_Bindings; }

        void setComputePipelineState(ComputePipelineState* state);
        void setBuffer(Buffer* buffer, NSUInteger offset, NSUInteger index);
        void setBufferOffset(NSUInteger offset, NSUInteger index);
        void setBuffers(Buffer* const* buffers, const NSUInteger* offsets, Range range);
        void setTexture(Texture* texture, NSUInteger index);
        void setTextures(Texture* const* textures, Range range);
        void setSamplerState(SamplerState* sampler, NSUInteger index);
        void setSamplerStates(SamplerState* const* samplers, Range range);
        void setStageInRegion(const Region& region);
        void dispatchThreadgroups(Size threadgroups, Size threadsPerThreadgroup);
        void dispatchThreadgroupsWithIndirectBuffer(Buffer* buffer, NSUInteger offset, Size threadsPerThreadgroup);

      private:
        DispatchRecord& AddDispatch(const char* name, DispatchRecord record);

        std::vector<DispatchRecord> m_Dispatches;
        StageBindings m_Bindings;
        Ref<ComputePipelineState> m_Pipeline;
        // Encoder state like the bindings: it holds for the dispatches that follow, and each
        // record has its own stageInRegion.
        Region m_StageInRegion;
    };

    class BlitCommandEncoder : public CommandEncoder
    {
      public:
        explicit BlitCommandEncoder(CommandBuffer* owner) : CommandEncoder(Blit, owner) {}
        const char* className() const override { return "MTLBlitCommandEncoder"; }

        void copyFromBuffer(Buffer* source, NSUInteger sourceOffset, Buffer* destination, NSUInteger destinationOffset,
                            NSUInteger size);
        void copyFromTexture(Texture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, Origin sourceOrigin,
                             Size sourceSize, Texture* destination, NSUInteger destinationSlice,
                             NSUInteger destinationLevel, Origin destinationOrigin);
        // Row y of the copy starts at destinationOffset + y * destinationBytesPerRow: with an
        // offset of 256 and 64 bytes per row, row 3 starts at byte 448. For block-compressed
        // formats a row is a row of blocks. The bytes per image give the same kind of step between
        // depth slices.
        void copyFromTexture(Texture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, Origin sourceOrigin,
                             Size sourceSize, Buffer* destination, NSUInteger destinationOffset,
                             NSUInteger destinationBytesPerRow, NSUInteger destinationBytesPerImage);
        void copyFromBuffer(Buffer* source, NSUInteger sourceOffset, NSUInteger sourceBytesPerRow,
                            NSUInteger sourceBytesPerImage, Size sourceSize, Texture* destination,
                            NSUInteger destinationSlice, NSUInteger destinationLevel, Origin destinationOrigin);
        // Box-filters every level from the one above (8-bit unit-normalised channels in
        // linear space, 16- and 32-bit float channels); other formats are left alone.
        void generateMipmapsForTexture(Texture* texture);
        // The range is in bytes and the value is a single byte, so wider elements get it repeated:
        // filling with 1 makes each 32-bit integer 0x01010101, not 1.
        void fillBuffer(Buffer* buffer, Range range, uint8_t value);
        void optimizeContentsForGPUAccess(Texture* texture);
    };
} // namespace mtl
