#include "DSPGraphProbe.h"

#include "KolviEngine/AudioSettings.h"
#include "Modules/DSPGraph/Public/DSPKernel.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// clang-format off
XK_BEGIN_CLASS(TestBundle::DSPGraphProbe, "Assembly-CSharp.dll", "", "DSPGraphProbe", xk::TA_Public)
    XK_FIELD(stepAt, xk::FA_Public)
    XK_FIELD(fadeAt, xk::FA_Public)
    XK_FIELD(m_Graph, xk::FA_Private)
    XK_FIELD(m_Sine, xk::FA_Private)
    XK_FIELD(m_Spare, xk::FA_Private)
    XK_FIELD(m_Connection, xk::FA_Private)
    XK_FIELD(m_Step, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // The sine kernel's own state (one node uses it) and its event count (main thread).
        struct ProbeSineState
        {
            double phase = 0.0;
            uint32_t framesSinceEvent = 0;
        };
        ProbeSineState g_ProbeSine, g_ProbeSpare;
        // Node events seen by the handler, and the clock the last one carried.
        int32_t g_ProbeEvents = 0;
        uint64_t g_ProbeEventClock = 0;

        void ProbeSineExecute(DSPKernelContext& context, void* jobData)
        {
            ProbeSineState& state = *static_cast<ProbeSineState*>(jobData);
            if (context.outputCount == 0 || context.parameterCount < 2)
                return;
            const uint32_t channels = context.outputChannels[0];
            for (uint32_t f = 0; f < context.frames; ++f)
            {
                const float v = float(std::sin(state.phase)) * context.parameters[1][f];
                state.phase +=
                    2.0 * 3.14159265358979323846 * double(context.parameters[0][f]) / double(context.sampleRate);
                for (uint32_t c = 0; c < channels; ++c)
                    context.outputs[0][size_t(f) * channels + c] = v;
            }
            state.framesSinceEvent += context.frames;
            if (state.framesSinceEvent >= 4800)
            {
                state.framesSinceEvent -= 4800;
                const uint64_t clock = context.clock;
                context.postEvent(&context, 1, &clock, sizeof(clock));
            }
        }

        const DSPKernelType kProbeSine = {"Probe Sine", &ProbeSineExecute, nullptr};

        intptr_t ProbeKernel()
        {
            return reinterpret_cast<intptr_t>(&kProbeSine);
        }
    } // namespace

    void DSPGraphProbe::Start()
    {
        using namespace KolviEngine::Experimental::Audio;
        m_Graph = DSPGraph::Create(2, KolviEngine::AudioSettings::get_outputSampleRate());
        m_Graph->AddNodeEventHandler(
            1, xk::MakeDelegate<DSPGraph::NodeEventHandler>(
                   [](intptr_t, int32_t, intptr_t payload, int32_t size)
                   {
                       ++g_ProbeEvents;
                       if (size == int32_t(sizeof(uint64_t)))
                           std::memcpy(&g_ProbeEventClock, reinterpret_cast<const void*>(payload), sizeof(uint64_t));
                   }));
        const bool attached = m_Graph->AttachToDefaultOutput();
        Ref<DSPNode> root = m_Graph->get_RootDSP();
        Ref<DSPCommandBlock> block = m_Graph->CreateCommandBlock();
        m_Sine = block->CreateDSPNode(ProbeKernel(), reinterpret_cast<intptr_t>(&g_ProbeSine), 2);
        block->AddOutletPort(m_Sine, 2);
        m_Connection = block->Connect(m_Sine, 0, root, 0);
        block->SetFloat(m_Sine, ProbeKernel(), 0, 440.0f, 0);
        block->SetFloat(m_Sine, ProbeKernel(), 1, 0.25f, 0);
        m_Spare = block->CreateDSPNode(ProbeKernel(), reinterpret_cast<intptr_t>(&g_ProbeSpare), 2);
        const bool completed = block->Complete();
        LogLine("[DSPGraph] attached=")
            .Bool(attached)
            .Text(" root=")
            .Bool(root->m_Record != 0)
            .Text(" block=")
            .Bool(completed)
            .Post();
    }

    void DSPGraphProbe::Update()
    {
        using namespace KolviEngine::Experimental::Audio;
        if (!m_Graph)
            return;
        m_Graph->Update();
        const double now = KolviEngine::AudioSettings::get_dspTime();
        if (m_Step == 0 && now >= stepAt)
        {
            Ref<DSPCommandBlock> block = m_Graph->CreateCommandBlock();
            block->SetFloat(m_Sine, ProbeKernel(), 0, 880.0f, 0);
            block->Complete();
            LogLine("[DSPGraph] step at=").Fixed(now, 2).Text(" clock=").Int(int64_t(m_Graph->get_DSPClock())).Post();
            m_Step = 1;
        }
        else if (m_Step == 1 && now >= fadeAt)
        {
            Ref<DSPCommandBlock> block = m_Graph->CreateCommandBlock();
            block->SetAttenuation(m_Connection, 0.0f, 4800);
            block->ReleaseDSPNode(m_Spare);
            block->Complete();
            LogLine("[DSPGraph] fade at=").Fixed(now, 2).Post();
            // Events every 4,800 frames over the first 1.5 s: 14 or 15 so far, the last one
            // carrying a clock of the block that posted it.
            LogLine("[DSPGraph] events=")
                .Int(g_ProbeEvents >= 14 && g_ProbeEvents <= 15 ? 1 : 0)
                .Text(" last clock below=")
                .Bool(g_ProbeEventClock > 0 && g_ProbeEventClock < m_Graph->get_DSPClock())
                .Post();
            m_Step = 2;
        }
    }

    // With KOLVI_DSPGRAPH_PROBE_LEAVE set the graph is left for the engine's shutdown, which
    // destroys it with its error.
    void DSPGraphProbe::OnDestroy()
    {
        if (m_Graph && std::getenv("KOLVI_DSPGRAPH_PROBE_LEAVE") == nullptr)
            m_Graph->Dispose();
    }
} // namespace TestBundle
