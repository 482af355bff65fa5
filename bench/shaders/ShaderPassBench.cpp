// Applying a material's pass against writing the same values by hand, in one process on
// the OpenGL ES device over Mesa's surfaceless EGL:
//   BM_ApplyPassWith20Properties: Material::SetPass of a pass whose program reads 20
//     vec4 properties (variant choice, parameter stream from the material and global
//     sheets, uniform cache, device states), 100,000 times.
//   BM_ConstantBufferByHand: the same 20 vec4 values written into a 320-byte constant
//     buffer image by hand, 100,000 times.
// The ratio of the two times per iteration is the cost of the general path.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgramContainer.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Threads/Thread.h"
#include "tools/shaderpack/ShaderPacker.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
    constexpr int kProperties = 20;
    constexpr int kIterations = 100000;

    ContextHandleGLES CurrentBenchContext()
    {
        return ContextHandleGLES(reinterpret_cast<uintptr_t>(eagl::Context::Current()));
    }

    std::string PropertyName(int i)
    {
        return "_Value" + std::to_string(i);
    }

    std::string ProgramText()
    {
        std::string uniforms, sum;
        for (int i = 0; i < kProperties; ++i)
        {
            uniforms += "uniform vec4 " + PropertyName(i) + ";\n";
            sum += (i == 0 ? "" : " + ") + PropertyName(i);
        }
        return "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n"
               "void main() { gl_Position = in_POSITION0; }\n#endif\n"
               "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n" +
               uniforms + "layout(location = 0) out vec4 c;\nvoid main() { c = " + sum + "; }\n#endif\n";
    }

    struct Scene
    {
        std::unique_ptr<eagl::Context> context;
        GfxDeviceGLES* device = nullptr;
        Shader* shader = nullptr;
        Material* material = nullptr;
        ShaderPassContext passContext;
        bool ok = false;

        Scene()
        {
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            eagl::UseSurfacelessDisplay();
            context = eagl::Context::Create(eagl::API::GLES3);
            if (!context || !eagl::Context::SetCurrent(context.get()))
                return;
            SetCurrentContextQueryGLES(&CurrentBenchContext);
            ResetGraphicsCaps();
            SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
            RegisterGfxDeviceGLES();
            device = new GfxDeviceGLES();
            if (!device->Init(kGfxLevelES30))
                return;
            SetRealGfxDevice(device);
            SetGfxDevice(device);
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterShaderClasses();

            SerializedShader parsed;
            parsed.name = "Bench/Twenty";
            for (int i = 0; i < kProperties; ++i)
            {
                SerializedProperty property;
                property.name = PropertyName(i);
                property.type = kSerializedPropVector;
                parsed.propInfo.props.push_back(property);
            }
            SerializedSubShader sub;
            SerializedPass pass;
            pass.programMask = 6;
            ShaderPlatformPrograms gles3;
            gles3.platform = kShaderCompPlatformGLES3Plus;
            for (int stage = 1; stage <= 2; ++stage)
            {
                SerializedSubProgram program;
                program.blobIndex = uint32_t(gles3.entries.size());
                pass.programs[stage].subPrograms.push_back(program);
                gles3.entries.push_back({4, {}, {}, ProgramText()});
            }
            sub.passes.push_back(pass);
            parsed.subShaders.push_back(sub);
            shader = Object::Produce<Shader>();
            ReadObjectFromVector(*shader, WriteShaderObjectBytes("Bench/Twenty", parsed, {gles3}));
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            material = Material::CreateMaterialFromShader(shader, 0);
            for (int i = 0; i < kProperties; ++i)
                material->SetVector(FastPropertyName(PropertyName(i).c_str()), Vector4f(float(i), 1, 2, 3));
            ok = shader->IsSupported() && material->SetPass(0, passContext) != -1;
        }
    };

    Scene& GetScene()
    {
        static Scene scene;
        return scene;
    }

    void BM_ApplyPassWith20Properties(benchmark::State& state)
    {
        Scene& scene = GetScene();
        if (!scene.ok)
        {
            state.SkipWithError("no OpenGL ES device or the shader did not build");
            return;
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(scene.material->SetPass(0, scene.passContext));
    }
    BENCHMARK(BM_ApplyPassWith20Properties)->Iterations(kIterations);

    void BM_ConstantBufferByHand(benchmark::State& state)
    {
        Vector4f values[kProperties];
        for (int i = 0; i < kProperties; ++i)
            values[i] = Vector4f(float(i), 1, 2, 3);
        alignas(16) uint8_t buffer[kProperties * 16];
        for (auto _ : state)
        {
            for (int i = 0; i < kProperties; ++i)
                std::memcpy(buffer + 16 * i, &values[i], 16);
            benchmark::DoNotOptimize(buffer);
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK(BM_ConstantBufferByHand)->Iterations(kIterations);
} // namespace
