#pragma once
// The shared fixture of the shader and material tests: the shader registries started as
// engine start-up starts them (they stay for the process, as they do in the engine), the
// device layer's property-sheet view installed for the test and the previous one given
// back afterwards, and a capture of the log.
#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Core/Services/ScopedService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shadertest
{
    // Log entries posted while alive.
    class ShaderLogCapture
    {
      public:
        ShaderLogCapture()
        {
            Messages().clear();
            RegisterLogCallback(&Capture);
        }
        ~ShaderLogCapture() { UnregisterLogCallback(&Capture); }
        ShaderLogCapture(const ShaderLogCapture&) = delete;
        ShaderLogCapture& operator=(const ShaderLogCapture&) = delete;
        const std::vector<std::string>& messages() const { return Messages(); }
        size_t Count(const std::string& text) const
        {
            size_t n = 0;
            for (const std::string& m : Messages())
                n += m.find(text) != std::string::npos ? 1 : 0;
            return n;
        }

      private:
        static std::vector<std::string>& Messages()
        {
            static std::vector<std::string> messages;
            return messages;
        }
        static void Capture(const LogEntry& entry, LogType, bool) { Messages().emplace_back(entry.message); }
    };

    class ShaderTest : public ::testing::Test
    {
      protected:
        void SetUp() override { InitializeShaderRegistries(); }

      private:
        ScopedService<ShaderPropertyLookup> m_PreviousLookup{&ShaderPropertyLookup::Get()};
        ScopedService<ShaderPropertyNameService> m_PreviousNames{&ShaderPropertyNameService::Get()};
    };
} // namespace shadertest
