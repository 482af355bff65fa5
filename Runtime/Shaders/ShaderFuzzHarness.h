#pragma once
// What the shader fuzz target runs over outside bytes: the first byte picks the reader,
// the rest is its input. 0: a stored Shader object (parsed form, program container) read
// and built on the null device; 1: one compiled program entry; 2: program data (the
// entry table, then every entry).
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/GpuPrograms/GpuProgramManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgramContainer.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ShaderFuzz
{
    inline void Prepare()
    {
        static bool ready = []
        {
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            return true;
        }();
        (void)ready;
    }

    inline void ReadShaderInput(const uint8_t* data, size_t size)
    {
        Prepare();
        if (size == 0)
            return;
        const uint8_t mode = data[0] % 3;
        std::vector<uint8_t> rest(data + 1, data + size);
        ShaderLocalKeywordMap keywords;
        if (mode == 0)
        {
            Shader* shader = Object::Produce<Shader>();
            ReadObjectFromVector(*shader, rest);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            Object::DestroyAndFree(shader);
        }
        else if (mode == 1)
        {
            std::unique_ptr<SerializedSubProgram> sub(
                ReadSerializedSubProgram(rest.data(), rest.data() + rest.size(), nullptr, &keywords));
        }
        else
        {
            const uint8_t* entry = nullptr;
            uint32_t length = 0;
            for (uint32_t k = 0; k < 64 && GetProgramDataEntry(rest, k, &entry, &length); ++k)
                std::unique_ptr<SerializedSubProgram>(
                    ReadSerializedSubProgram(entry, entry + length, nullptr, &keywords));
        }
    }
} // namespace ShaderFuzz
