/*
 * Turns a descriptor, or for compute a set of ready-made parts, into an object with getters and no
 * setters. The render, depth-stencil and sampler classes call copy() on what they are given and
 * read both the settings and the label from that copy. The compute class stores the handles,
 * thread limit and label it is passed. Labels and descriptors come back as references into the
 * state, so they must not be used after it is gone.
 */
#pragma once
// The state objects a device makes once and encoders set: render and compute pipeline
// states, depth-stencil states and sampler states. Each keeps a copy of what it was made
// from, so tests can read back what a pipeline fixes.
#include "platform/metal/Descriptors.h"
#include "platform/metal/Library.h"

namespace mtl
{
    class RenderPipelineState : public Object
    {
      public:
        explicit RenderPipelineState(const RenderPipelineDescriptor& descriptor) : m_Descriptor(descriptor.copy()) {}
        const char* className() const override { return "MTLRenderPipelineState"; }
        const RenderPipelineDescriptor& descriptor() const { return *m_Descriptor; }
        const std::string& label() const { return m_Descriptor->label; }

      private:
        Ref<RenderPipelineDescriptor> m_Descriptor;
    };

    class ComputePipelineState : public Object
    {
      public:
        // Handles and label arrive by value and are moved into the members. The stage input object
        // itself is not copied here, so its other holders still share it with this state.
        ComputePipelineState(Ref<Function> function, Ref<StageInputOutputDescriptor> stageInput,
                             NSUInteger maxTotalThreads, std::string label)
            : m_Function(std::move(function)), m_StageInput(std::move(stageInput)), m_MaxThreads(maxTotalThreads),
              m_Label(std::move(label))
        {
        }
        const char* className() const override { return "MTLComputePipelineState"; }
        Function* function() const { return m_Function.get(); }
        // Null when the pipeline was made with an empty stage input handle.
        const StageInputOutputDescriptor* stageInputDescriptor() const { return m_StageInput.get(); }
        NSUInteger maxTotalThreadsPerThreadgroup() const { return m_MaxThreads; }
        // The same width for every pipeline, whatever its function or thread limit.
        NSUInteger threadExecutionWidth() const { return 32; }
        const std::string& label() const { return m_Label; }

      private:
        Ref<Function> m_Function;
        Ref<StageInputOutputDescriptor> m_StageInput;
        NSUInteger m_MaxThreads;
        std::string m_Label;
    };

    class DepthStencilState : public Object
    {
      public:
        explicit DepthStencilState(const DepthStencilDescriptor& descriptor) : m_Descriptor(descriptor.copy()) {}
        const char* className() const override { return "MTLDepthStencilState"; }
        const DepthStencilDescriptor& descriptor() const { return *m_Descriptor; }
        const std::string& label() const { return m_Descriptor->label; }

      private:
        Ref<DepthStencilDescriptor> m_Descriptor;
    };

    class SamplerState : public Object
    {
      public:
        explicit SamplerState(const SamplerDescriptor& descriptor) : m_Descriptor(descriptor.copy()) {}
        const char* className() const override { return "MTLSamplerState"; }
        const SamplerDescriptor& descriptor() const { return *m_Descriptor; }
        const std::string& label() const { return m_Descriptor->label; }

      private:
        Ref<SamplerDescriptor> m_Descriptor;
    };
} // namespace mtl
