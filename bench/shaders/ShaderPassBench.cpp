// Applying a material's pass against setting the same values with raw GL, in one process
// on the OpenGL ES device over Mesa's surfaceless EGL:
//   BM_ApplyPassWith20Properties: Material::SetPass of a pass whose program reads 20
//     vec4 properties (variant choice, parameter stream from the material and global
//     sheets, uniform cache, device states).
//   BM_GlUniformsByHand: the same 20 vec4 values given to the same linked program with one
//     glUniform4fv each (the program in use, locations looked up once).
//   BM_ApplyTwoMaterialsAlternately: two materials of that pass with different values,
//     applied one after the other: every apply uploads its 20 values (the uniform cache
//     skips only unchanged ones), against
//   BM_GlUniformsByHandTwice: both value sets given by hand, 40 glUniform4fv.
// The ratio of the two times per iteration is the cost of the general path. Run with
// --benchmark_repetitions (and --benchmark_enable_random_interleaving on a busy machine):
// the "min" rows are the least disturbed by other work.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "bench/support/GlesBenchShell.h"
#include "bench/support/SoftwareRasteriser.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgramContainer.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Threads/Thread.h"
#include "tools/shaderpack/ShaderPacker.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Builds a shader with a fixed number of vec4 properties in memory and compares applying it
    // through materials with calling glUniform4fv directly. Scene sets up the context, device,
    // shader and two materials once, and GetScene shares them between all four benchmarks. The
    // material benchmarks call SetPass, while the manual ones take the linked program out of the
    // same shader through UseBenchProgram and repeat the materials' values. This count drives the
    // shader text, the property list, the material values and the uniform locations, so they
    // change together.
    constexpr int kProperties = 20;

    // The single source of the names: shader text, serialized properties, material values and
    // location lookups all call it, so a uniform and its property can't drift apart. Index 3 gives
    // _Value3.
    std::string PropertyName(int i)
    {
        return "_Value" + std::to_string(i);
    }

    // Returns both stages in one text, separated by the VERTEX and FRAGMENT guards. The fragment
    // stage writes the sum of all the properties, such as _Value0 + _Value1 for two, so each
    // uniform contributes to the output and the linker has no reason to drop it.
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
        Material* other = nullptr;
        ShaderPassContext passContext;
        bool ok = false;

        // Each step needs the ones before it: a current context before the device's Init, the
        // device before the shader is loaded, and the class registrations before a Shader is
        // produced. An early return leaves ok false, which the benchmarks turn into a skip.
        Scene()
        {
            kolvi::bench::UseSoftwareRasteriser();
            eagl::UseSurfacelessDisplay();
            context = eagl::Context::Create(eagl::API::GLES3);
            if (!context || !eagl::Context::SetCurrent(context.get()))
                return;
            ShellServices::Set(&GlesBenchShell());
            ResetGraphicsCaps();
            SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
            RegisterGfxDeviceGLES();
            device = new GfxDeviceGLES();
            if (!device->Init(kLevelES30))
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
            // 6 has bits 1 and 2 set, the same two stage indices that the loop below fills.
            pass.programMask = 6;
            ShaderPlatformPrograms gles3;
            gles3.platform = kShaderCompPlatformGLES3Plus;
            for (int stage = 1; stage <= 2; ++stage)
            {
                SerializedSubProgram program;
                // Taken before the entry is pushed, so it is the index the entry is about to get:
                // 0 for stage 1 and 1 for stage 2. Both entries carry the full two-stage text.
                program.blobIndex = uint32_t(gles3.entries.size());
                pass.programs[stage].subPrograms.push_back(program);
                gles3.entries.push_back({4, {}, {}, ProgramText()});
            }
            sub.passes.push_back(pass);
            parsed.subShaders.push_back(sub);
            shader = Object::Produce<Shader>();
            // The description is turned into bytes and read back, so the shader goes through
            // object deserialization and AwakeFromLoad instead of being filled in by hand.
            ReadObjectFromVector(*shader, WriteShaderObjectBytes("Bench/Twenty", parsed, {gles3}));
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            material = Material::CreateMaterialFromShader(shader, 0);
            other = Material::CreateMaterialFromShader(shader, 0);
            for (int i = 0; i < kProperties; ++i)
            {
                // For each property the two materials share x and differ in y, z and w: property 3
                // is (3, 1, 2, 3) here and (3, 4, 5, 6) in the other. Switching materials
                // therefore changes every vector.
                material->SetVector(FastPropertyName(PropertyName(i).c_str()), Vector4f(float(i), 1, 2, 3));
                other->SetVector(FastPropertyName(PropertyName(i).c_str()), Vector4f(float(i), 4, 5, 6));
            }
            // Besides checking that the pass can be applied, this does the first apply of each
            // material here, outside any timed loop.
            ok = shader->IsSupported() && material->SetPass(0, passContext) != -1 &&
                 other->SetPass(0, passContext) != -1;
        }
    };

    Scene& GetScene()
    {
        static Scene scene;
        return scene;
    }

    // Receives one value per repetition and adds the smallest as a further statistic. The empty
    // case returns 0 because min_element would give end(), which must not be dereferenced.
    double Min(const std::vector<double>& values)
    {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    }

    void BM_ApplyPassWith20Properties(benchmark::State& state)
    {
        Scene& scene = GetScene();
        if (!scene.ok)
        {
            state.SkipWithError("no OpenGL ES device or the shader did not build");
            return;
        }
        // The same material is applied each time, so from the second turn on the values match
        // those of the previous apply.
        for (auto _ : state)
            benchmark::DoNotOptimize(scene.material->SetPass(0, scene.passContext));
    }
    BENCHMARK(BM_ApplyPassWith20Properties)->ComputeStatistics("min", Min);

    void BM_ApplyTwoMaterialsAlternately(benchmark::State& state)
    {
        Scene& scene = GetScene();
        if (!scene.ok)
        {
            state.SkipWithError("no OpenGL ES device or the shader did not build");
            return;
        }
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(scene.material->SetPass(0, scene.passContext));
            benchmark::DoNotOptimize(scene.other->SetPass(0, scene.passContext));
        }
    }
    BENCHMARK(BM_ApplyTwoMaterialsAlternately)->ComputeStatistics("min", Min);

    // The pass's linked program in use and its 20 locations; 0 when there is none.
    GLuint UseBenchProgram(GLint (&locations)[kProperties])
    {
        Scene& scene = GetScene();
        // Zeroed so that a scene that failed, or a stage for which nothing was selected, reads as
        // null below and ends in a return of 0.
        ShaderSubProgram* programs[6] = {};
        if (scene.ok)
        {
            SubShader& sub = scene.shader->GetShaderImpl()->GetSubShader(0);
            sub.GetPass(0)->state.SelectSubPrograms(scene.shader, programs, scene.passContext.keywords);
        }
        GpuProgram* gpu = programs[1] != nullptr ? programs[1]->GetGpuProgram() : nullptr;
        // The kind is checked before the cast because static_cast does no check of its own.
        if (gpu == nullptr || gpu->GetKind() != kGpuProgramKindGLSL)
            return 0;
        const GLuint program = static_cast<GlslGpuProgramGLES*>(gpu)->GetGLProgram();
        glUseProgram(program);
        // Uniform locations belong to a linked program, so they are looked up in the one just put
        // in use. Doing it here keeps the string lookups out of the timed loops.
        for (int i = 0; i < kProperties; ++i)
            locations[i] = glGetUniformLocation(program, PropertyName(i).c_str());
        return program;
    }

    void BM_GlUniformsByHand(benchmark::State& state)
    {
        GLint locations[kProperties];
        if (UseBenchProgram(locations) == 0)
        {
            state.SkipWithError("no OpenGL ES device or the shader did not build");
            return;
        }
        // The same vectors that Scene gives to its first material, so both ways set equal data.
        Vector4f values[kProperties];
        for (int i = 0; i < kProperties; ++i)
            values[i] = Vector4f(float(i), 1, 2, 3);
        for (auto _ : state)
        {
            // The call reads four floats starting at x, so it relies on Vector4f storing its
            // components one after another.
            for (int i = 0; i < kProperties; ++i)
                glUniform4fv(locations[i], 1, &values[i].x);
            // Makes the compiler treat memory as changed, so the values have to be read again on
            // the next turn.
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK(BM_GlUniformsByHand)->ComputeStatistics("min", Min);

    void BM_GlUniformsByHandTwice(benchmark::State& state)
    {
        GLint locations[kProperties];
        if (UseBenchProgram(locations) == 0)
        {
            state.SkipWithError("no OpenGL ES device or the shader did not build");
            return;
        }
        // These match the vectors of Scene's two materials, set by set.
        Vector4f first[kProperties], second[kProperties];
        for (int i = 0; i < kProperties; ++i)
        {
            first[i] = Vector4f(float(i), 1, 2, 3);
            second[i] = Vector4f(float(i), 4, 5, 6);
        }
        for (auto _ : state)
        {
            // One whole set goes out before the other, in the order in which the alternating
            // benchmark applies its materials. Each location thus gets a different vector from the
            // one it last held.
            for (int i = 0; i < kProperties; ++i)
                glUniform4fv(locations[i], 1, &first[i].x);
            for (int i = 0; i < kProperties; ++i)
                glUniform4fv(locations[i], 1, &second[i].x);
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK(BM_GlUniformsByHandTwice)->ComputeStatistics("min", Min);
} // namespace
