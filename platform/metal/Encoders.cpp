/*
 * Records what render, compute and blit encoders are told to do, and queues the memory effects on
 * the owning command buffer. Encoding calls first pass CheckOpen, then change the encoder's state
 * and add a Command to its log. Draws and dispatches copy the bound state into a record of their
 * own, which the log entry names by index; they are not run here. Clears, resolves, copies,
 * mipmaps and fills are closures handed to QueueWork, holding references to what they touch.
 * endEncoding closes the encoder, after which encoding calls report an error and do nothing.
 */
#include "platform/metal/Encoders.h"

#include "platform/metal/CommandBuffer.h"
#include "platform/metal/TextureOps.h"
#include "platform/metal/Validation.h"

#include <cstring>

namespace mtl
{
    // ---------------------------------------------------------------------------------
    // Bindings

    std::vector<BoundBuffer> StageBindings::boundBuffers() const
    {
        // Empty slots are skipped, so a position in the result is not a slot number; the slot
        // travels inside each entry. With buffers in slots 0 and 3 the list has two entries,
        // carrying 0 and 3. Textures and samplers below are packed in the same way.
        std::vector<BoundBuffer> out;
        for (int i = 0; i < kBuffers; ++i)
            if (buffers[i])
                out.push_back(BoundBuffer{NSUInteger(i), buffers[i], offsets[i]});
        return out;
    }

    std::vector<BoundTexture> StageBindings::boundTextures() const
    {
        std::vector<BoundTexture> out;
        for (int i = 0; i < kTextures; ++i)
            if (textures[i])
                out.push_back(BoundTexture{NSUInteger(i), textures[i]});
        return out;
    }

    std::vector<BoundSampler> StageBindings::boundSamplers() const
    {
        std::vector<BoundSampler> out;
        for (int i = 0; i < kSamplers; ++i)
            if (samplers[i])
                out.push_back(BoundSampler{NSUInteger(i), samplers[i]});
        return out;
    }

    namespace
    {
        // Shared by the vertex, fragment and compute tables. The index is unsigned, so a negative
        // value converted by a caller arrives as a huge one and fails the same test. Nothing
        // changes on failure, and the false result lets the single-slot setters skip their log
        // entry. A null buffer is accepted and empties the slot, which boundBuffers then leaves
        // out.
        bool SetBufferSlot(StageBindings& b, Buffer* buffer, NSUInteger offset, NSUInteger index)
        {
            if (index >= NSUInteger(StageBindings::kBuffers))
            {
                // The range in this text is written by hand and has to follow kBuffers if that
                // limit changes. The texture and sampler messages below are tied to their limits
                // in the same way.
                ReportValidationError("buffer index outside 0..30");
                return false;
            }
            b.buffers[index] = Ref<Buffer>(buffer);
            // The offset is replaced together with the buffer, so an offset set earlier for this
            // slot does not carry over to a newly bound buffer.
            b.offsets[index] = offset;
            return true;
        }

        bool SetTextureSlot(StageBindings& b, Texture* texture, NSUInteger index)
        {
            if (index >= NSUInteger(StageBindings::kTextures))
            {
                ReportValidationError("texture index outside 0..63");
                return false;
            }
            b.textures[index] = Ref<Texture>(texture);
            return true;
        }

        bool SetSamplerSlot(StageBindings& b, SamplerState* sampler, NSUInteger index)
        {
            if (index >= NSUInteger(StageBindings::kSamplers))
            {
                ReportValidationError("sampler index outside 0..31");
                return false;
            }
            b.samplers[index] = Ref<SamplerState>(sampler);
            return true;
        }

        // Turns raw pointers into counted references, so the log keeps its objects alive. Nulls
        // stay in the list and each object keeps its position: a copy with a null source still has
        // its destination second.
        std::vector<Ref<Object>> Objects(std::initializer_list<Object*> list)
        {
            std::vector<Ref<Object>> out;
            for (Object* o : list)
                out.push_back(Ref<Object>(o));
            return out;
        }
    } // namespace

    // ---------------------------------------------------------------------------------
    // CommandEncoder

    Command& CommandEncoder::Log(const char* name, std::vector<int64_t> args, std::vector<Ref<Object>> objects)
    {
        // The returned reference lets the caller add what does not fit the parameters, such as
        // text, values or a record index. Callers finish with it before they log anything else.
        Command c;
        c.name = name;
        c.args = std::move(args);
        c.objects = std::move(objects);
        m_Commands.push_back(std::move(c));
        return m_Commands.back();
    }

    void CommandEncoder::QueueWork(std::function<void()> work)
    {
        // The command buffer owns the queue, not the encoder. The closures therefore must not
        // depend on the encoder still existing when they run, and those in this code capture
        // references and plain values instead.
        m_Owner->QueueWork(std::move(work));
    }

    bool CommandEncoder::CheckOpen(const char* what) const
    {
        // Encoding calls return early when this is false, so a call after endEncoding leaves the
        // log, the state and the queued work untouched. Reading the log with commandNames or
        // countCommands stays possible.
        if (m_Ended)
        {
            ReportValidationError(std::string(what) + " on an encoder that has ended");
            return false;
        }
        return true;
    }

    void CommandEncoder::pushDebugGroup(const std::string& name)
    {
        if (!CheckOpen("pushDebugGroup"))
            return;
        // The name goes on the stack so that pops can be paired, and into the log entry's text so
        // that it outlives the pop.
        m_DebugGroups.push_back(name);
        Log("pushDebugGroup:").text = name;
    }

    void CommandEncoder::popDebugGroup()
    {
        if (!CheckOpen("popDebugGroup"))
            return;
        // A pop with nothing pushed is reported and dropped before pop_back, which must not be
        // called on an empty container. It leaves no log entry.
        if (m_DebugGroups.empty())
        {
            ReportValidationError("popDebugGroup without a pushed group");
            return;
        }
        m_DebugGroups.pop_back();
        Log("popDebugGroup");
    }

    void CommandEncoder::endEncoding()
    {
        // A second endEncoding stops here, which keeps the resolves from being queued twice and
        // the owner from being told twice.
        if (!CheckOpen("endEncoding"))
            return;
        // Unbalanced groups are only reported. The encoder still ends, since the owner would
        // otherwise never hear that it is done.
        if (!m_DebugGroups.empty())
            ReportValidationError("endEncoding with debug groups still pushed");
        // The order counts. OnEnd queues the last work before the owner is told, the log entry
        // comes next so that endEncoding closes the log, and the ended flag is set before
        // EncoderEnded so that the owner meets a closed encoder.
        OnEnd();
        Log("endEncoding");
        m_Ended = true;
        m_Owner->EncoderEnded(this);
    }

    void CommandEncoder::waitForFence(Fence* fence)
    {
        // Nothing waits here: the fence is only noted in the log, as it is for updateFence below.
        if (CheckOpen("waitForFence:"))
            Log("waitForFence:", {}, Objects({fence}));
    }

    void CommandEncoder::updateFence(Fence* fence)
    {
        if (CheckOpen("updateFence:"))
            Log("updateFence:", {}, Objects({fence}));
    }

    bool CommandEncoder::conformsToProtocol(const char* protocol) const
    {
        // Building the string needs a non-null pointer. The base protocol is accepted without
        // looking at m_Kind; beyond that an encoder conforms only to the protocol of its own kind,
        // so a render encoder answers no for MTLBlitCommandEncoder.
        const std::string p = protocol;
        if (p == "MTLCommandEncoder")
            return true;
        return (p == "MTLRenderCommandEncoder" && m_Kind == Render) ||
               (p == "MTLComputeCommandEncoder" && m_Kind == Compute) ||
               (p == "MTLBlitCommandEncoder" && m_Kind == Blit);
    }

    std::vector<std::string> CommandEncoder::commandNames() const
    {
        std::vector<std::string> names;
        for (const Command& c : m_Commands)
            names.push_back(c.name);
        return names;
    }

    size_t CommandEncoder::countCommands(const std::string& name) const
    {
        size_t n = 0;
        // The comparison gives 0 or 1, so the sum is the number of matches. The name has to be the
        // full logged selector with its colons: pushDebugGroup: has one, popDebugGroup has none.
        for (const Command& c : m_Commands)
            n += c.name == name;
        return n;
    }

    // ---------------------------------------------------------------------------------
    // RenderCommandEncoder

    RenderCommandEncoder::RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& descriptor)
        : CommandEncoder(Render, owner), m_Descriptor(descriptor.copy())
    {
        // The closure gets its own reference to the descriptor, so it stays valid if the encoder
        // is gone when the work runs. Being queued from the constructor, the clears go in ahead of
        // the resolves that OnEnd queues.
        Ref<RenderPassDescriptor> d = m_Descriptor;
        // The load actions run when the pass begins on the timeline.
        QueueWork(
            [d]
            {
                for (int i = 0; i < 8; ++i)
                {
                    // Colour slots may be absent, so the lookup result is tested for null before
                    // use. A slot whose load action is not a clear keeps its contents.
                    RenderPassColorAttachmentDescriptor* a = d->colorAttachments.existing(i);
                    if (a != nullptr && a->texture && a->loadAction == LoadActionClear)
                        ops::ClearColorPlane(a->texture.get(), a->level, a->slice, a->depthPlane, a->clearColor);
                }
                // The depth and stencil attachments are used without a null test, unlike the
                // colour slots, so a descriptor must carry both objects. An unused one is
                // recognised by its empty texture.
                RenderPassDepthAttachmentDescriptor* depth = d->depthAttachment.get();
                // Depth and stencil are cleared separately because each has its own texture, level
                // and load action. The closing flags are true, false here and false, true for
                // stencil, so clearing one plane of a combined texture does not ask for the other.
                if (depth->texture && depth->loadAction == LoadActionClear)
                    ops::ClearDepthStencil(depth->texture.get(), depth->level, depth->slice, depth->depthPlane,
                                           depth->clearDepth, 0, true, false);
                RenderPassStencilAttachmentDescriptor* stencil = d->stencilAttachment.get();
                if (stencil->texture && stencil->loadAction == LoadActionClear)
                    ops::ClearDepthStencil(stencil->texture.get(), stencil->level, stencil->slice, stencil->depthPlane,
                                           0, stencil->clearStencil, false, true);
            });
    }

    void RenderCommandEncoder::OnEnd()
    {
        // These checks only report; whatever they find, the resolves below are still queued and
        // the encoder still ends. A missing colour slot arrives as null and passes.
        auto check = [](const RenderPassAttachmentDescriptor* a, const char* which)
        {
            // An attachment may start with an unknown store action as a promise to choose one
            // later. This is the last moment at which the choice can be found missing, because the
            // setters refuse an ended encoder.
            if (a != nullptr && a->texture && a->storeAction == StoreActionUnknown)
                ReportValidationError(std::string("endEncoding: ") + which + " store action left unknown");
            const bool resolves = a != nullptr && (a->storeAction == StoreActionMultisampleResolve ||
                                                   a->storeAction == StoreActionStoreAndMultisampleResolve);
            if (resolves && a->texture && !a->resolveTexture)
                ReportValidationError(std::string("endEncoding: ") + which + " resolves without a resolve texture");
        };
        for (int i = 0; i < 8; ++i)
            check(m_Descriptor->colorAttachments.existing(i), "colour");
        check(m_Descriptor->depthAttachment.get(), "depth");
        check(m_Descriptor->stencilAttachment.get(), "stencil");

        // The copy is taken once the store actions are settled, so the queued resolves use the
        // actions chosen during encoding and not those the pass began with.
        Ref<RenderPassDescriptor> d(m_Descriptor->copy());
        QueueWork(
            [d]
            {
                // Tests the resolve texture again because the checks above do not stop anything: a
                // resolve action without a target gets this far and has to be skipped, not
                // dereferenced.
                auto resolves = [](const RenderPassAttachmentDescriptor& a)
                {
                    return a.texture && a.resolveTexture &&
                           (a.storeAction == StoreActionMultisampleResolve ||
                            a.storeAction == StoreActionStoreAndMultisampleResolve);
                };
                for (int i = 0; i < 8; ++i)
                {
                    RenderPassColorAttachmentDescriptor* a = d->colorAttachments.existing(i);
                    if (a == nullptr || !resolves(*a))
                        continue;
                    // With storage, the samples are read from the attachment at the time the work
                    // runs. Without storage there is nothing to read, so the result has to come
                    // from the descriptor alone.
                    if (a->texture->hasStorage())
                        ops::Resolve(a->texture.get(), a->level, a->slice, a->depthPlane, a->resolveTexture.get(),
                                     a->resolveLevel, a->resolveSlice, a->resolveDepthPlane);
                    else if (a->loadAction == LoadActionClear)
                        // A memoryless attachment lives in tile memory only: what the pass
                        // left there is its clear, which the resolve writes out.
                        ops::ClearColorPlane(a->resolveTexture.get(), a->resolveLevel, a->resolveSlice,
                                             a->resolveDepthPlane, a->clearColor);
                }
                RenderPassDepthAttachmentDescriptor* depth = d->depthAttachment.get();
                if (resolves(*depth))
                {
                    // The same choice as for colour. The clear passes a stencil value of 0 but
                    // leaves the stencil flag off, so only depth is written to the resolve
                    // texture.
                    if (depth->texture->hasStorage())
                        ops::Resolve(depth->texture.get(), depth->level, depth->slice, depth->depthPlane,
                                     depth->resolveTexture.get(), depth->resolveLevel, depth->resolveSlice,
                                     depth->resolveDepthPlane);
                    else if (depth->loadAction == LoadActionClear)
                        ops::ClearDepthStencil(depth->resolveTexture.get(), depth->resolveLevel, depth->resolveSlice,
                                               depth->resolveDepthPlane, depth->clearDepth, 0, true, false);
                }
            });
    }

    // Completes a record whose draw arguments the caller has filled in, by copying the encoder's
    // current state into it. Later set calls do not alter draws already recorded: with back-face
    // culling set, a draw, culling set to none and a second draw, record 0 keeps back and record 1
    // has none. Depth bias, depth clip mode and tessellation factors are not copied; they are
    // found only in the log.
    DrawRecord& RenderCommandEncoder::AddDraw(const char* name, DrawRecord record)
    {
        record.pipeline = m_Pipeline;
        record.depthStencil = m_DepthStencil;
        record.stencilReference = m_StencilReference;
        record.cullMode = m_CullMode;
        record.winding = m_Winding;
        record.fillMode = m_FillMode;
        record.viewport = m_Viewport;
        record.scissor = m_Scissor;
        record.vertexBuffers = m_Vertex.boundBuffers();
        record.fragmentBuffers = m_Fragment.boundBuffers();
        record.vertexTextures = m_Vertex.boundTextures();
        record.fragmentTextures = m_Fragment.boundTextures();
        record.vertexSamplers = m_Vertex.boundSamplers();
        record.fragmentSamplers = m_Fragment.boundSamplers();
        // A missing pipeline is reported but the draw is still recorded, so code that reads the
        // records has to expect an empty pipeline.
        if (!m_Pipeline)
            ReportValidationError(std::string(name) + " without a render pipeline state");
        // The record is stored before the command is logged, so size minus one is its index; the
        // first draw gets 0. The index keeps its meaning as further draws are added.
        m_Draws.push_back(std::move(record));
        Command& c = Log(name);
        c.record = int(m_Draws.size() - 1);
        return m_Draws.back();
    }

    void RenderCommandEncoder::setRenderPipelineState(RenderPipelineState* state)
    {
        if (!CheckOpen("setRenderPipelineState:"))
            return;
        // Stays in force until replaced. Null is accepted and logged, and the next draw then
        // reports the missing pipeline.
        m_Pipeline = Ref<RenderPipelineState>(state);
        Log("setRenderPipelineState:", {}, Objects({state}));
    }

    void RenderCommandEncoder::setDepthStencilState(DepthStencilState* state)
    {
        if (!CheckOpen("setDepthStencilState:"))
            return;
        m_DepthStencil = Ref<DepthStencilState>(state);
        Log("setDepthStencilState:", {}, Objects({state}));
    }

    void RenderCommandEncoder::setStencilReferenceValue(uint32_t value)
    {
        if (!CheckOpen("setStencilReferenceValue:"))
            return;
        m_StencilReference = value;
        Log("setStencilReferenceValue:", {int64_t(value)});
    }

    void RenderCommandEncoder::setViewport(const Viewport& viewport)
    {
        if (!CheckOpen("setViewport:"))
            return;
        m_Viewport = viewport;
        // Viewport numbers may have fractions, which args could not hold as it stores int64_t, so
        // they go into values.
        Log("setViewport:").values = {viewport.originX, viewport.originY, viewport.width,
                                      viewport.height,  viewport.znear,   viewport.zfar};
    }

    void RenderCommandEncoder::setScissorRect(const ScissorRect& rect)
    {
        if (!CheckOpen("setScissorRect:"))
            return;
        m_Scissor = rect;
        Log("setScissorRect:", {int64_t(rect.x), int64_t(rect.y), int64_t(rect.width), int64_t(rect.height)});
    }

    void RenderCommandEncoder::setCullMode(CullMode mode)
    {
        if (!CheckOpen("setCullMode:"))
            return;
        m_CullMode = mode;
        Log("setCullMode:", {int64_t(mode)});
    }

    void RenderCommandEncoder::setFrontFacingWinding(Winding winding)
    {
        if (!CheckOpen("setFrontFacingWinding:"))
            return;
        m_Winding = winding;
        Log("setFrontFacingWinding:", {int64_t(winding)});
    }

    void RenderCommandEncoder::setTriangleFillMode(TriangleFillMode mode)
    {
        if (!CheckOpen("setTriangleFillMode:"))
            return;
        m_FillMode = mode;
        Log("setTriangleFillMode:", {int64_t(mode)});
    }

    void RenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp)
    {
        // There is no member to update: the bias lives in the log alone, and a reader who needs
        // the value for a certain draw has to look for the last such command before it.
        if (CheckOpen("setDepthBias:slopeScale:clamp:"))
            Log("setDepthBias:slopeScale:clamp:").values = {bias, slopeScale, clamp};
    }

    void RenderCommandEncoder::setDepthClipMode(DepthClipMode mode)
    {
        if (CheckOpen("setDepthClipMode:"))
            Log("setDepthClipMode:", {int64_t(mode)});
    }

    void RenderCommandEncoder::setVertexBuffer(Buffer* buffer, NSUInteger offset, NSUInteger index)
    {
        // The order of the two tests matters: the slot is touched only on an open encoder, and the
        // command is logged only if the slot was accepted. An index out of range leaves an error
        // but no log entry.
        if (CheckOpen("setVertexBuffer:offset:atIndex:") && SetBufferSlot(m_Vertex, buffer, offset, index))
            Log("setVertexBuffer:offset:atIndex:", {int64_t(offset), int64_t(index)}, Objects({buffer}));
    }

    void RenderCommandEncoder::setVertexBufferOffset(NSUInteger offset, NSUInteger index)
    {
        // Returns without a report when the index is out of range, because SetBufferSlot, which
        // would report it, is not involved. The test also guards the array access below.
        if (!CheckOpen("setVertexBufferOffset:atIndex:") || index >= NSUInteger(StageBindings::kBuffers))
            return;
        // Only the offset changes and the bound buffer stays. Draws already recorded keep the old
        // offset, since they hold their own list.
        m_Vertex.offsets[index] = offset;
        Log("setVertexBufferOffset:atIndex:", {int64_t(offset), int64_t(index)});
    }

    // Both arrays must have at least range.length entries. Null buffers are allowed and empty
    // their slots; a length of zero leaves just the log entry.
    void RenderCommandEncoder::setVertexBuffers(Buffer* const* buffers, const NSUInteger* offsets, Range range)
    {
        if (!CheckOpen("setVertexBuffers:offsets:withRange:"))
            return;
        // Logged once for the whole range and then extended, so args holds the location, the
        // length and one offset per buffer. Location 2, length 2 and offsets 0 and 256 end up as
        // 2, 2, 0, 256. The reference can be used throughout because the loop logs nothing.
        Command& c = Log("setVertexBuffers:offsets:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            // The result is not used: a slot beyond the limit is reported and skipped, while the
            // others in the range are still bound. The log entry lists the buffers as they were
            // passed, including any that were skipped.
            SetBufferSlot(m_Vertex, buffers[i], offsets[i], range.location + i);
            c.objects.push_back(Ref<Object>(buffers[i]));
            c.args.push_back(int64_t(offsets[i]));
        }
    }

    void RenderCommandEncoder::setFragmentBuffer(Buffer* buffer, NSUInteger offset, NSUInteger index)
    {
        // The fragment stage has a table of its own, so the same index can hold different buffers
        // for the two stages.
        if (CheckOpen("setFragmentBuffer:offset:atIndex:") && SetBufferSlot(m_Fragment, buffer, offset, index))
            Log("setFragmentBuffer:offset:atIndex:", {int64_t(offset), int64_t(index)}, Objects({buffer}));
    }

    void RenderCommandEncoder::setFragmentBufferOffset(NSUInteger offset, NSUInteger index)
    {
        if (!CheckOpen("setFragmentBufferOffset:atIndex:") || index >= NSUInteger(StageBindings::kBuffers))
            return;
        m_Fragment.offsets[index] = offset;
        Log("setFragmentBufferOffset:atIndex:", {int64_t(offset), int64_t(index)});
    }

    void RenderCommandEncoder::setFragmentBuffers(Buffer* const* buffers, const NSUInteger* offsets, Range range)
    {
        if (!CheckOpen("setFragmentBuffers:offsets:withRange:"))
            return;
        // Same layout as the vertex call: location and length first, then the offsets in step with
        // the objects.
        Command& c = Log("setFragmentBuffers:offsets:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            SetBufferSlot(m_Fragment, buffers[i], offsets[i], range.location + i);
            c.objects.push_back(Ref<Object>(buffers[i]));
            c.args.push_back(int64_t(offsets[i]));
        }
    }

    void RenderCommandEncoder::setVertexTexture(Texture* texture, NSUInteger index)
    {
        if (CheckOpen("setVertexTexture:atIndex:") && SetTextureSlot(m_Vertex, texture, index))
            Log("setVertexTexture:atIndex:", {int64_t(index)}, Objects({texture}));
    }

    void RenderCommandEncoder::setVertexTextures(Texture* const* textures, Range range)
    {
        if (!CheckOpen("setVertexTextures:withRange:"))
            return;
        // Textures have no offsets, so args stays at location and length, and the objects give the
        // textures in slot order. Entry i belongs to slot location + i.
        Command& c = Log("setVertexTextures:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            SetTextureSlot(m_Vertex, textures[i], range.location + i);
            c.objects.push_back(Ref<Object>(textures[i]));
        }
    }

    void RenderCommandEncoder::setFragmentTexture(Texture* texture, NSUInteger index)
    {
        if (CheckOpen("setFragmentTexture:atIndex:") && SetTextureSlot(m_Fragment, texture, index))
            Log("setFragmentTexture:atIndex:", {int64_t(index)}, Objects({texture}));
    }

    void RenderCommandEncoder::setFragmentTextures(Texture* const* textures, Range range)
    {
        if (!CheckOpen("setFragmentTextures:withRange:"))
            return;
        Command& c = Log("setFragmentTextures:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            SetTextureSlot(m_Fragment, textures[i], range.location + i);
            c.objects.push_back(Ref<Object>(textures[i]));
        }
    }

    void RenderCommandEncoder::setVertexSamplerState(SamplerState* sampler, NSUInteger index)
    {
        if (CheckOpen("setVertexSamplerState:atIndex:") && SetSamplerSlot(m_Vertex, sampler, index))
            Log("setVertexSamplerState:atIndex:", {int64_t(index)}, Objects({sampler}));
    }

    void RenderCommandEncoder::setVertexSamplerStates(SamplerState* const* samplers, Range range)
    {
        if (!CheckOpen("setVertexSamplerStates:withRange:"))
            return;
        // Built like the texture call, with one log entry for the range. Reading it back takes the
        // first argument as the slot of the first object.
        Command& c = Log("setVertexSamplerStates:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            SetSamplerSlot(m_Vertex, samplers[i], range.location + i);
            c.objects.push_back(Ref<Object>(samplers[i]));
        }
    }

    void RenderCommandEncoder::setFragmentSamplerState(SamplerState* sampler, NSUInteger index)
    {
        if (CheckOpen("setFragmentSamplerState:atIndex:") && SetSamplerSlot(m_Fragment, sampler, index))
            Log("setFragmentSamplerState:atIndex:", {int64_t(index)}, Objects({sampler}));
    }

    void RenderCommandEncoder::setFragmentSamplerStates(SamplerState* const* samplers, Range range)
    {
        if (!CheckOpen("setFragmentSamplerStates:withRange:"))
            return;
        Command& c = Log("setFragmentSamplerStates:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            SetSamplerSlot(m_Fragment, samplers[i], range.location + i);
            c.objects.push_back(Ref<Object>(samplers[i]));
        }
    }

    void RenderCommandEncoder::setTessellationFactorBuffer(Buffer* buffer, NSUInteger offset, NSUInteger instanceStride)
    {
        // Only logged. A patch draw does not carry the factor buffer in its record, so the
        // reference in this log entry is where it can be found.
        if (CheckOpen("setTessellationFactorBuffer:offset:instanceStride:"))
            Log("setTessellationFactorBuffer:offset:instanceStride:", {int64_t(offset), int64_t(instanceStride)},
                Objects({buffer}));
    }

    void RenderCommandEncoder::setTessellationFactorScale(float scale)
    {
        if (CheckOpen("setTessellationFactorScale:"))
            Log("setTessellationFactorScale:").values = {scale};
    }

    void RenderCommandEncoder::drawPrimitives(PrimitiveType type, NSUInteger vertexStart, NSUInteger vertexCount,
                                              NSUInteger instanceCount)
    {
        // The short name is for the error text only. The log gets the full selector handed to
        // AddDraw, and that is the name countCommands has to be given.
        if (!CheckOpen("drawPrimitives"))
            return;
        DrawRecord r;
        r.kind = DrawRecord::Primitives;
        r.primitiveType = type;
        r.vertexStart = vertexStart;
        r.vertexCount = vertexCount;
        r.instanceCount = instanceCount;
        AddDraw("drawPrimitives:vertexStart:vertexCount:instanceCount:", std::move(r));
    }

    void RenderCommandEncoder::drawPrimitives(PrimitiveType type, Buffer* indirectBuffer, NSUInteger indirectOffset)
    {
        if (!CheckOpen("drawPrimitives"))
            return;
        DrawRecord r;
        // The vertex and instance counts lie in the indirect buffer and are not read here, so
        // those fields keep their initial values. The kind tells a reader of the record which
        // fields were filled in.
        r.kind = DrawRecord::PrimitivesIndirect;
        r.primitiveType = type;
        r.indirectBuffer = Ref<Buffer>(indirectBuffer);
        r.indirectBufferOffset = indirectOffset;
        AddDraw("drawPrimitives:indirectBuffer:indirectBufferOffset:", std::move(r));
    }

    void RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType type, NSUInteger indexCount, IndexType indexType,
                                                     Buffer* indexBuffer, NSUInteger indexBufferOffset,
                                                     NSUInteger instanceCount)
    {
        if (!CheckOpen("drawIndexedPrimitives"))
            return;
        // An index takes 4 bytes for UInt32 and otherwise 2. Six 16-bit indices at offset 12 end
        // at byte 24, so a buffer of 24 bytes is enough and one of 22 is reported. The null test
        // comes first because length() is called on the buffer. The draw is recorded even after a
        // report.
        if (indexBuffer == nullptr ||
            indexBufferOffset + indexCount * (indexType == IndexTypeUInt32 ? 4 : 2) > indexBuffer->length())
            ReportValidationError("drawIndexedPrimitives: the indices lie outside the index buffer");
        DrawRecord r;
        r.kind = DrawRecord::IndexedPrimitives;
        r.primitiveType = type;
        r.indexCount = indexCount;
        r.indexType = indexType;
        r.indexBuffer = Ref<Buffer>(indexBuffer);
        r.indexBufferOffset = indexBufferOffset;
        r.instanceCount = instanceCount;
        AddDraw("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount:",
                std::move(r));
    }

    void RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType type, IndexType indexType, Buffer* indexBuffer,
                                                     NSUInteger indexBufferOffset, Buffer* indirectBuffer,
                                                     NSUInteger indirectOffset)
    {
        if (!CheckOpen("drawIndexedPrimitives"))
            return;
        // The index count lies in the indirect buffer and is unknown at this point, so there is no
        // range to compare with the index buffer as the direct form does.
        DrawRecord r;
        r.kind = DrawRecord::IndexedPrimitivesIndirect;
        r.primitiveType = type;
        r.indexType = indexType;
        r.indexBuffer = Ref<Buffer>(indexBuffer);
        r.indexBufferOffset = indexBufferOffset;
        r.indirectBuffer = Ref<Buffer>(indirectBuffer);
        r.indirectBufferOffset = indirectOffset;
        AddDraw("drawIndexedPrimitives:indexType:indexBuffer:indexBufferOffset:indirectBuffer:indirectBufferOffset:",
                std::move(r));
    }

    void RenderCommandEncoder::drawPatches(NSUInteger controlPoints, NSUInteger patchStart, NSUInteger patchCount,
                                           Buffer* patchIndexBuffer, NSUInteger patchIndexBufferOffset,
                                           NSUInteger instanceCount, NSUInteger baseInstance)
    {
        if (!CheckOpen("drawPatches"))
            return;
        DrawRecord r;
        r.kind = DrawRecord::Patches;
        r.patchControlPoints = controlPoints;
        r.patchStart = patchStart;
        r.patchCount = patchCount;
        // A patch draw shares the index buffer fields with indexed draws, so the kind must be
        // looked at before they are interpreted. The reference may be empty when no patch index
        // buffer is passed.
        r.indexBuffer = Ref<Buffer>(patchIndexBuffer);
        r.indexBufferOffset = patchIndexBufferOffset;
        r.instanceCount = instanceCount;
        r.baseInstance = baseInstance;
        AddDraw("drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance:",
                std::move(r));
    }

    void RenderCommandEncoder::setColorStoreAction(StoreAction action, NSUInteger index)
    {
        // Colour slots run from 0 to 7. A higher index is dropped without a report or a log entry.
        if (!CheckOpen("setColorStoreAction:atIndex:") || index >= 8)
            return;
        RenderPassColorAttachmentDescriptor* a = m_Descriptor->colorAttachments.existing(int(index));
        // The action can be chosen only while it is still unknown. After a first call with a real
        // action, a second one is reported and the first choice stands. An absent slot gets the
        // same message.
        if (a == nullptr || a->storeAction != StoreActionUnknown)
            ReportValidationError("setColorStoreAction:atIndex: on an attachment whose store action is set");
        else
            a->storeAction = action;
        // Logged in both cases, so the log shows what was asked for, and the attachment in the
        // descriptor shows what was accepted.
        Log("setColorStoreAction:atIndex:", {int64_t(action), int64_t(index)});
    }

    void RenderCommandEncoder::setDepthStoreAction(StoreAction action)
    {
        if (!CheckOpen("setDepthStoreAction:"))
            return;
        // Same rule as for colour, without a lookup: there is one depth attachment and it must
        // exist, even if it has no texture.
        if (m_Descriptor->depthAttachment->storeAction != StoreActionUnknown)
            ReportValidationError("setDepthStoreAction: on an attachment whose store action is set");
        else
            m_Descriptor->depthAttachment->storeAction = action;
        Log("setDepthStoreAction:", {int64_t(action)});
    }

    void RenderCommandEncoder::setStencilStoreAction(StoreAction action)
    {
        if (!CheckOpen("setStencilStoreAction:"))
            return;
        if (m_Descriptor->stencilAttachment->storeAction != StoreActionUnknown)
            ReportValidationError("setStencilStoreAction: on an attachment whose store action is set");
        else
            m_Descriptor->stencilAttachment->storeAction = action;
        Log("setStencilStoreAction:", {int64_t(action)});
    }

    void RenderCommandEncoder::waitForFence(Fence* fence, NSUInteger stages)
    {
        // The stage mask is kept as a plain integer beside the fence. The stage-less form in the
        // base class logs under another selector, so the two are counted separately.
        if (CheckOpen("waitForFence:beforeStages:"))
            Log("waitForFence:beforeStages:", {int64_t(stages)}, Objects({fence}));
    }

    void RenderCommandEncoder::updateFence(Fence* fence, NSUInteger stages)
    {
        if (CheckOpen("updateFence:afterStages:"))
            Log("updateFence:afterStages:", {int64_t(stages)}, Objects({fence}));
    }

    // ---------------------------------------------------------------------------------
    // ComputeCommandEncoder

    DispatchRecord& ComputeCommandEncoder::AddDispatch(const char* name, DispatchRecord record)
    {
        // The compute counterpart of AddDraw: the caller has filled in the group sizes or the
        // indirect buffer, and the bound state is copied on top. Bindings changed afterwards
        // affect only later dispatches.
        record.pipeline = m_Pipeline;
        record.stageInRegion = m_StageInRegion;
        record.buffers = m_Bindings.boundBuffers();
        record.textures = m_Bindings.boundTextures();
        record.samplers = m_Bindings.boundSamplers();
        // As with draws, the report does not prevent the record, which then has an empty pipeline.
        if (!m_Pipeline)
            ReportValidationError(std::string(name) + " without a compute pipeline state");
        m_Dispatches.push_back(std::move(record));
        Command& c = Log(name);
        // The index counts dispatches only, so it differs from the command's position in the log:
        // two set calls followed by a first dispatch give record 0 at log position 2.
        c.record = int(m_Dispatches.size() - 1);
        return m_Dispatches.back();
    }

    void ComputeCommandEncoder::setComputePipelineState(ComputePipelineState* state)
    {
        if (!CheckOpen("setComputePipelineState:"))
            return;
        m_Pipeline = Ref<ComputePipelineState>(state);
        Log("setComputePipelineState:", {}, Objects({state}));
    }

    void ComputeCommandEncoder::setBuffer(Buffer* buffer, NSUInteger offset, NSUInteger index)
    {
        // Compute has a single binding table, so there is no stage to choose. The helper and its
        // rules are those of the render encoder.
        if (CheckOpen("setBuffer:offset:atIndex:") && SetBufferSlot(m_Bindings, buffer, offset, index))
            Log("setBuffer:offset:atIndex:", {int64_t(offset), int64_t(index)}, Objects({buffer}));
    }

    void ComputeCommandEncoder::setBufferOffset(NSUInteger offset, NSUInteger index)
    {
        if (!CheckOpen("setBufferOffset:atIndex:") || index >= NSUInteger(StageBindings::kBuffers))
            return;
        m_Bindings.offsets[index] = offset;
        Log("setBufferOffset:atIndex:", {int64_t(offset), int64_t(index)});
    }

    void ComputeCommandEncoder::setBuffers(Buffer* const* buffers, const NSUInteger* offsets, Range range)
    {
        if (!CheckOpen("setBuffers:offsets:withRange:"))
            return;
        // The entry grows in the loop as in the render encoder's range calls, ending with
        // location, length and the offsets.
        Command& c = Log("setBuffers:offsets:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            SetBufferSlot(m_Bindings, buffers[i], offsets[i], range.location + i);
            c.objects.push_back(Ref<Object>(buffers[i]));
            c.args.push_back(int64_t(offsets[i]));
        }
    }

    void ComputeCommandEncoder::setTexture(Texture* texture, NSUInteger index)
    {
        if (CheckOpen("setTexture:atIndex:") && SetTextureSlot(m_Bindings, texture, index))
            Log("setTexture:atIndex:", {int64_t(index)}, Objects({texture}));
    }

    void ComputeCommandEncoder::setTextures(Texture* const* textures, Range range)
    {
        if (!CheckOpen("setTextures:withRange:"))
            return;
        // Slots outside the table are reported one by one in the loop, after the entry for the
        // whole call has already been logged.
        Command& c = Log("setTextures:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            SetTextureSlot(m_Bindings, textures[i], range.location + i);
            c.objects.push_back(Ref<Object>(textures[i]));
        }
    }

    void ComputeCommandEncoder::setSamplerState(SamplerState* sampler, NSUInteger index)
    {
        if (CheckOpen("setSamplerState:atIndex:") && SetSamplerSlot(m_Bindings, sampler, index))
            Log("setSamplerState:atIndex:", {int64_t(index)}, Objects({sampler}));
    }

    void ComputeCommandEncoder::setSamplerStates(SamplerState* const* samplers, Range range)
    {
        if (!CheckOpen("setSamplerStates:withRange:"))
            return;
        Command& c = Log("setSamplerStates:withRange:", {int64_t(range.location), int64_t(range.length)});
        for (NSUInteger i = 0; i < range.length; ++i)
        {
            SetSamplerSlot(m_Bindings, samplers[i], range.location + i);
            c.objects.push_back(Ref<Object>(samplers[i]));
        }
    }

    void ComputeCommandEncoder::setStageInRegion(const Region& region)
    {
        if (!CheckOpen("setStageInRegion:"))
            return;
        // Remains set for the dispatches that follow, and is copied into their records whether or
        // not their pipeline uses stage input.
        m_StageInRegion = region;
        Log("setStageInRegion:", {int64_t(region.origin.x), int64_t(region.origin.y), int64_t(region.origin.z),
                                  int64_t(region.size.width), int64_t(region.size.height), int64_t(region.size.depth)});
    }

    void ComputeCommandEncoder::dispatchThreadgroups(Size threadgroups, Size threadsPerThreadgroup)
    {
        if (!CheckOpen("dispatchThreadgroups:threadsPerThreadgroup:"))
            return;
        DispatchRecord r;
        // The first size counts groups and the second the threads inside one: 4x4x1 groups of
        // 8x8x1 threads cover 32x32x1 threads.
        r.threadgroups = threadgroups;
        r.threadsPerThreadgroup = threadsPerThreadgroup;
        AddDispatch("dispatchThreadgroups:threadsPerThreadgroup:", std::move(r));
    }

    void ComputeCommandEncoder::dispatchThreadgroupsWithIndirectBuffer(Buffer* buffer, NSUInteger offset,
                                                                       Size threadsPerThreadgroup)
    {
        if (!CheckOpen("dispatchThreadgroupsWithIndirectBuffer"))
            return;
        DispatchRecord r;
        // The number of groups lies in this buffer and is not read here, so threadgroups keeps its
        // initial value. A set indirect buffer marks the record as indirect.
        r.indirectBuffer = Ref<Buffer>(buffer);
        r.indirectBufferOffset = offset;
        r.threadsPerThreadgroup = threadsPerThreadgroup;
        AddDispatch("dispatchThreadgroupsWithIndirectBuffer:indirectBufferOffset:threadsPerThreadgroup:", std::move(r));
    }

    // ---------------------------------------------------------------------------------
    // BlitCommandEncoder

    void BlitCommandEncoder::copyFromBuffer(Buffer* source, NSUInteger sourceOffset, Buffer* destination,
                                            NSUInteger destinationOffset, NSUInteger size)
    {
        if (!CheckOpen("copyFromBuffer"))
            return;
        // Logged before the arguments are checked, so a refused copy still shows in the log; what
        // it lacks is the queued work. The other blit calls follow the same order.
        Log("copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size:",
            {int64_t(sourceOffset), int64_t(destinationOffset), int64_t(size)}, Objects({source, destination}));
        // The null tests come first because the lengths are read from the buffers. A range may end
        // exactly at the end: in a buffer of 64 bytes, offset 48 with size 16 passes and size 17
        // is refused.
        if (source == nullptr || destination == nullptr || sourceOffset + size > source->length() ||
            destinationOffset + size > destination->length())
        {
            ReportValidationError("copyFromBuffer: range outside a buffer");
            return;
        }
        // The closure needs counted references, as the caller may release its buffers before the
        // work runs.
        Ref<Buffer> s(source), d(destination);
        // The bytes are read when the work runs, not when the copy is encoded, so earlier queued
        // writes to the source can show in the result. memmove is needed because source and
        // destination may be the same buffer with overlapping ranges.
        QueueWork([s, d, sourceOffset, destinationOffset, size]
                  { std::memmove(d->memory() + destinationOffset, s->memory() + sourceOffset, size_t(size)); });
    }

    void BlitCommandEncoder::copyFromTexture(Texture* source, NSUInteger sourceSlice, NSUInteger sourceLevel,
                                             Origin sourceOrigin, Size sourceSize, Texture* destination,
                                             NSUInteger destinationSlice, NSUInteger destinationLevel,
                                             Origin destinationOrigin)
    {
        if (!CheckOpen("copyFromTexture"))
            return;
        // The structures are flattened into 13 integers: slice, level, origin and size of the
        // source, then slice, level and origin of the destination. The destination has no size of
        // its own, as the source size applies.
        Log("copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toTexture:destinationSlice:"
            "destinationLevel:destinationOrigin:",
            {int64_t(sourceSlice), int64_t(sourceLevel), int64_t(sourceOrigin.x), int64_t(sourceOrigin.y),
             int64_t(sourceOrigin.z), int64_t(sourceSize.width), int64_t(sourceSize.height), int64_t(sourceSize.depth),
             int64_t(destinationSlice), int64_t(destinationLevel), int64_t(destinationOrigin.x),
             int64_t(destinationOrigin.y), int64_t(destinationOrigin.z)},
            Objects({source, destination}));
        // Null ends the call without a validation report, after the command has been logged.
        if (source == nullptr || destination == nullptr)
            return;
        Ref<Texture> s(source), d(destination);
        // Capturing by value copies only the variables the body names: the two references and the
        // plain numbers. The raw pointers and the encoder itself are not captured.
        QueueWork(
            [=]
            {
                ops::CopyTexture(s.get(), sourceSlice, sourceLevel, sourceOrigin, sourceSize, d.get(), destinationSlice,
                                 destinationLevel, destinationOrigin);
            });
    }

    void BlitCommandEncoder::copyFromTexture(Texture* source, NSUInteger sourceSlice, NSUInteger sourceLevel,
                                             Origin sourceOrigin, Size sourceSize, Buffer* destination,
                                             NSUInteger destinationOffset, NSUInteger destinationBytesPerRow,
                                             NSUInteger destinationBytesPerImage)
    {
        if (!CheckOpen("copyFromTexture"))
            return;
        // Eleven integers: eight for the source region, then the offset, bytes per row and bytes
        // per image that describe the layout in the buffer. The objects keep the order source,
        // destination, although their types differ.
        Log("copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toBuffer:destinationOffset:"
            "destinationBytesPerRow:destinationBytesPerImage:",
            {int64_t(sourceSlice), int64_t(sourceLevel), int64_t(sourceOrigin.x), int64_t(sourceOrigin.y),
             int64_t(sourceOrigin.z), int64_t(sourceSize.width), int64_t(sourceSize.height), int64_t(sourceSize.depth),
             int64_t(destinationOffset), int64_t(destinationBytesPerRow), int64_t(destinationBytesPerImage)},
            Objects({source, destination}));
        if (source == nullptr || destination == nullptr)
            return;
        Ref<Texture> s(source);
        Ref<Buffer> d(destination);
        QueueWork(
            [=]
            {
                ops::CopyTextureToBuffer(s.get(), sourceSlice, sourceLevel, sourceOrigin, sourceSize, d.get(),
                                         destinationOffset, destinationBytesPerRow, destinationBytesPerImage);
            });
    }

    void BlitCommandEncoder::copyFromBuffer(Buffer* source, NSUInteger sourceOffset, NSUInteger sourceBytesPerRow,
                                            NSUInteger sourceBytesPerImage, Size sourceSize, Texture* destination,
                                            NSUInteger destinationSlice, NSUInteger destinationLevel,
                                            Origin destinationOrigin)
    {
        if (!CheckOpen("copyFromBuffer"))
            return;
        // The buffer layout comes first here because the buffer is the source: offset, bytes per
        // row and bytes per image, then the size, and last the slice, level and origin in the
        // texture.
        Log("copyFromBuffer:sourceOffset:sourceBytesPerRow:sourceBytesPerImage:sourceSize:toTexture:"
            "destinationSlice:destinationLevel:destinationOrigin:",
            {int64_t(sourceOffset), int64_t(sourceBytesPerRow), int64_t(sourceBytesPerImage), int64_t(sourceSize.width),
             int64_t(sourceSize.height), int64_t(sourceSize.depth), int64_t(destinationSlice),
             int64_t(destinationLevel), int64_t(destinationOrigin.x), int64_t(destinationOrigin.y),
             int64_t(destinationOrigin.z)},
            Objects({source, destination}));
        if (source == nullptr || destination == nullptr)
            return;
        Ref<Buffer> s(source);
        Ref<Texture> d(destination);
        QueueWork(
            [=]
            {
                // No range is checked while encoding; the arguments go to the copy routine as they
                // were given.
                ops::CopyBufferToTexture(s.get(), sourceOffset, sourceBytesPerRow, sourceBytesPerImage, sourceSize,
                                         d.get(), destinationSlice, destinationLevel, destinationOrigin);
            });
    }

    void BlitCommandEncoder::generateMipmapsForTexture(Texture* texture)
    {
        if (!CheckOpen("generateMipmapsForTexture:"))
            return;
        Log("generateMipmapsForTexture:", {}, Objects({texture}));
        if (texture == nullptr)
            return;
        Ref<Texture> t(texture);
        // Runs from the queue so that it works on the base level as it stands at that time,
        // including uploads whose work ran before it.
        QueueWork([t] { ops::GenerateMipmaps(t.get()); });
    }

    void BlitCommandEncoder::fillBuffer(Buffer* buffer, Range range, uint8_t value)
    {
        if (!CheckOpen("fillBuffer:range:value:"))
            return;
        Log("fillBuffer:range:value:", {int64_t(range.location), int64_t(range.length), int64_t(value)},
            Objects({buffer}));
        // The end of the range may equal the length: location 16 with length 48 fits a buffer of
        // 64 bytes, and length 49 does not. Null is reported with the same message.
        if (buffer == nullptr || range.location + range.length > buffer->length())
        {
            ReportValidationError("fillBuffer: range outside the buffer");
            return;
        }
        Ref<Buffer> b(buffer);
        // The value is a single byte repeated over the range, so a fill with 1 makes each 32-bit
        // word 0x01010101 and not 1.
        QueueWork([b, range, value] { std::memset(b->memory() + range.location, value, size_t(range.length)); });
    }

    void BlitCommandEncoder::optimizeContentsForGPUAccess(Texture* texture)
    {
        // Leaves a log entry and queues no work, so the texture's contents are not touched.
        if (CheckOpen("optimizeContentsForGPUAccess:"))
            Log("optimizeContentsForGPUAccess:", {}, Objects({texture}));
    }
} // namespace mtl
