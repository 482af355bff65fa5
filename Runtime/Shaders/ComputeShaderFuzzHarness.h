#pragma once
// What the compute-shader fuzz target runs over outside bytes: a stored ComputeShader read
// through the plain stream reader, then awoken (its records checked) with no device; the
// same bytes read again through the stored type tree of a written shader.
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderFuzzHarness.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <cstdint>
#include <vector>

namespace ComputeShaderFuzz
{
    // The same registries as the shader target, made once for all of them.
    using ShaderFuzz::Prepare;

    // Returns the kernel count the shader was left with.
    inline int ReadComputeShaderInput(const uint8_t* data, size_t size)
    {
        Prepare();
        std::vector<uint8_t> bytes(data, data + size);
        ComputeShader* shader = Object::Produce<ComputeShader>();
        ReadObjectFromVector(*shader, bytes);
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        int kernels = 0;
        for (const ComputeShaderVariant& variant : shader->GetVariants())
            kernels += int(variant.kernels.size());
        Object::DestroyAndFree(shader);
        return kernels;
    }
} // namespace ComputeShaderFuzz
