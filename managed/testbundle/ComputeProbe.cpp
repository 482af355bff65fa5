/*
 * Tests compute kernels, indirect dispatch and hidden buffer counters through one command buffer.
 * Start looks up the kernels, creates the texture and buffers, records the commands in the order
 * they must run and attaches the command buffer to the camera, so the recorded work runs when the
 * camera renders. Update lets a frame go by, then reads the buffers back on its second call and
 * logs them. The members keep these objects between the two methods, and a null m_Copies tells
 * Update that Start did not get far enough to leave results.
 */
#include "ComputeProbe.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/RenderTextureDescriptor.h"
#include "KolviEngine/Resources.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ComputeProbe, "Assembly-CSharp.dll", "", "ComputeProbe", xk::TA_Public)
    XK_FIELD(shader, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(kernelName, xk::FA_Public)
    XK_FIELD(rightKernelName, xk::FA_Public)
    XK_FIELD(countKernelName, xk::FA_Public)
    XK_FIELD(m_Target, xk::FA_Private)
    XK_FIELD(m_Buffer, xk::FA_Private)
    XK_FIELD(m_Arguments, xk::FA_Private)
    XK_FIELD(m_Counted, xk::FA_Private)
    XK_FIELD(m_Copies, xk::FA_Private)
    XK_FIELD(m_Items, xk::FA_Private)
    XK_FIELD(m_Count, xk::FA_Private)
    XK_FIELD(m_Updates, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace xk::literals;
    using KolviEngine::Rendering::CameraEvent;
    using KolviEngine::Rendering::CommandBuffer;
    using KolviEngine::Rendering::RenderTargetIdentifier;

    void ComputeProbe::Start()
    {
        xk::Ref<KolviEngine::Camera> camera = GetComponent<KolviEngine::Camera>();
        if (!camera || !shader || !material)
        {
            LogLine("[Compute] missing camera, shader or material").Post();
            return;
        }
        // An exception from this lookup leaves Start before m_Copies exists, which keeps Update
        // silent.
        const int32_t kernel = shader->FindKernel(kernelName);
        LogLine("[Compute] kernel=").Int(kernel).Post();
        try
        {
            // The exception is the expected outcome here; the log line after the call is reached
            // when the lookup returns instead.
            shader->FindKernel(u"NoSuchKernel"_s);
            LogLine("[Compute] unknown kernel: no exception").Post();
        }
        catch (const xk::Thrown<System::ArgumentException>& e)
        {
            LogLine("[Compute] unknown kernel: ArgumentException ").Str(e.get()->get_Message()).Post();
        }
        // The engine's own kernels load from its resource file and link on this context.
        auto builtinKernel = [](xk::Ref<System::String> file, xk::Ref<System::String> name, const char* label)
        {
            xk::Ref<KolviEngine::ComputeShader> builtin =
                KolviEngine::Resources::GetBuiltinResource<KolviEngine::ComputeShader>(file);
            if (!builtin)
                LogLine("[Compute] no built-in ").Text(label).Post();
            else
            {
                // The engine's kernels are GLSL only: a Metal device finds none.
                try
                {
                    LogLine("[Compute] ").Text(label).Text("=").Int(builtin->FindKernel(name)).Post();
                }
                catch (const xk::Thrown<System::ArgumentException>&)
                {
                    LogLine("[Compute] ").Text(label).Text(": ArgumentException").Post();
                }
            }
        };
        builtinKernel(u"Internal-Skinning.compute"_s, u"SkinFourBonesNormalsTangents"_s, "skinning kernel");
        builtinKernel(u"Internal-BlendShape.compute"_s, u"BlendPositionsNormalsTangents"_s, "blend shape kernel");
        KolviEngine::RenderTextureDescriptor desc(16, 16, KolviEngine::RenderTextureFormat::RGBA32, 0);
        // Set before the texture is built from the descriptor, because a kernel can write to a
        // texture only if it was created for random writes.
        desc.m_Flags |= 0x10; // random write
        m_Target = xk::New<KolviEngine::RenderTexture>(desc);
        m_Target->set_filterMode(0);
        material->SetTexture(u"_MainTex"_s, m_Target);
        m_Buffer = xk::New<CommandBuffer>();
        m_Buffer->set_name(u"Probe Dispatch"_s);
        // Both kernels name their output "Result", so one property id serves both bindings.
        const int32_t result = KolviEngine::Shader::PropertyToID(u"Result"_s);
        m_Buffer->SetComputeTextureParam(shader, kernel, result,
                                         RenderTargetIdentifier(xk::Ref<KolviEngine::Texture>(m_Target)));
        // The left half is 8 x 16 texels, so 1 x 2 groups cover 8 x 8 texels each.
        m_Buffer->DispatchCompute(shader, kernel, 1, 2, 1);
        // The right half from group counts the buffer holds when the command runs.
        const int32_t right = shader->FindKernel(rightKernelName);
        // Three 4-byte integers hold the x, y and z group counts; the dispatch below reads them
        // from byte offset 0.
        m_Arguments = xk::New<KolviEngine::ComputeBuffer>(3, 4, KolviEngine::ComputeBufferType::IndirectArguments);
        xk::Ref<xk::Array<int32_t>> groups = xk::Array<int32_t>::New(3);
        (*groups)[0] = 1;
        (*groups)[1] = 2;
        (*groups)[2] = 1;
        m_Arguments->SetData(groups);
        // Texture parameters belong to a kernel, so the binding made for the left half does not
        // reach this one.
        m_Buffer->SetComputeTextureParam(shader, right, result,
                                         RenderTargetIdentifier(xk::Ref<KolviEngine::Texture>(m_Target)));
        m_Buffer->DispatchCompute(shader, right, m_Arguments, 0);
        // Counter copies around a random-write binding that resets the counter.
        m_Counted = xk::New<KolviEngine::ComputeBuffer>(4, 4, KolviEngine::ComputeBufferType::Counter);
        // Takes effect now and once, unlike the recorded commands, which run again each frame. The
        // first frame therefore copies 7 into word 1 and, after the reset, 0 into word 2; a later
        // frame would find the counter already reset and put 0 in both.
        m_Counted->SetCounterValue(7);
        m_Copies = xk::New<KolviEngine::ComputeBuffer>(4, 4);
        xk::Ref<xk::Array<int32_t>> marks = xk::Array<int32_t>::New(4);
        // -1 differs from both expected counter values, so a word that no copy reached stands out.
        for (int32_t i = 0; i < 4; ++i)
            (*marks)[i] = -1;
        m_Copies->SetData(marks);
        // The last argument is a byte offset: 4 is word 1, and 8 in the later copy is word 2.
        m_Buffer->CopyCounterValue(m_Counted, m_Copies, 4);
        m_Buffer->SetRandomWriteTarget(1, m_Counted, false);
        m_Buffer->CopyCounterValue(m_Counted, m_Copies, 8);
        // Unbinds target 1 so that the counter buffer does not stay bound for the drawing that
        // follows.
        m_Buffer->ClearRandomWriteTargets();
        // Each invocation of the counting kernel appends through the buffer's hidden counter.
        const int32_t count = shader->FindKernel(countKernelName);
        m_Items = xk::New<KolviEngine::ComputeBuffer>(64, 4, KolviEngine::ComputeBufferType::Append);
        m_Count = xk::New<KolviEngine::ComputeBuffer>(4, 4);
        m_Buffer->SetComputeBufferParam(shader, count, KolviEngine::Shader::PropertyToID(u"Items"_s), m_Items);
        // Three groups of one invocation append three items a frame. No recorded command resets
        // this counter, so it grows from 3 after one frame to 6 after two.
        m_Buffer->DispatchCompute(shader, count, 3, 1, 1);
        m_Buffer->CopyCounterValue(m_Items, m_Count, 0);
        // Runs ahead of the opaque pass, so the texture is filled before opaque geometry using the
        // material samples it.
        camera->AddCommandBuffer(CameraEvent::BeforeForwardOpaque, m_Buffer);
    }

    void ComputeProbe::Update()
    {
        // The increment comes first, so calls are counted even when there is nothing to read.
        // Waiting for a later update would change the logged counters, since the commands repeat
        // each frame.
        if (++m_Updates != 2 || !m_Copies)
            return;
        xk::Ref<xk::Array<int32_t>> words = xk::Array<int32_t>::New(4);
        m_Copies->GetData(words);
        // Expected after one frame: 7 and 0 copied, with word 0 still -1.
        LogLine("[Compute] counters copied=")
            .Int((*words)[1])
            .Text(",")
            .Int((*words)[2])
            .Text(" untouched=")
            .Int((*words)[0])
            .Post();
        // One frame has run the counting kernel.
        xk::Ref<xk::Array<int32_t>> counted = xk::Array<int32_t>::New(4);
        m_Count->GetData(counted);
        xk::Ref<xk::Array<int32_t>> items = xk::Array<int32_t>::New(64);
        m_Items->GetData(items);
        // Expected: a count of 3 and three items of 5. The fourth item lies past the count, so it
        // shows an element the kernel has not written.
        LogLine("[Compute] appended=")
            .Int((*counted)[0])
            .Text(" items=")
            .Int((*items)[0])
            .Text(",")
            .Int((*items)[1])
            .Text(",")
            .Int((*items)[2])
            .Text(",")
            .Int((*items)[3])
            .Post();
    }
} // namespace TestBundle
