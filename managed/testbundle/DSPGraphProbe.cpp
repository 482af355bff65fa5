/*
 * Builds a small audio graph and alters it while it plays, logging each stage. Start creates the
 * graph, attaches it to the default output and connects a sine node. Update then walks through
 * timed steps, with m_Step as the state: retune, fade, add a node fed by a sample provider, update
 * that node's state, take the connections apart, and check that the provider has gone. Changes are
 * recorded in command blocks and submitted by Complete. The kernels' state sits in file-level
 * globals reached by pointer, so it outlives the nodes but suits one probe at a time.
 */
#include "DSPGraphProbe.h"

#include "KolviEngine/AudioSettings.h"
#include "KolviEngine/Experimental/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/DSPGraph/DSPSampleSource.h"
#include "Modules/DSPGraph/Public/DSPKernel.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(TestBundle::DSPGraphProbe, "Assembly-CSharp.dll", "", "DSPGraphProbe", xk::TA_Public)
    XK_FIELD(stepAt, xk::FA_Public)
    XK_FIELD(fadeAt, xk::FA_Public)
    XK_FIELD(providerAt, xk::FA_Public)
    XK_FIELD(updateAt, xk::FA_Public)
    XK_FIELD(removeAt, xk::FA_Public)
    XK_FIELD(m_Graph, xk::FA_Private)
    XK_FIELD(m_Sine, xk::FA_Private)
    XK_FIELD(m_Spare, xk::FA_Private)
    XK_FIELD(m_Connection, xk::FA_Private)
    XK_FIELD(m_Player, xk::FA_Private)
    XK_FIELD(m_PlayerConnection, xk::FA_Private)
    XK_FIELD(m_ProviderId, xk::FA_Private)
    XK_FIELD(m_TonePhase, xk::FA_Private)
    XK_FIELD(m_RemovedAt, xk::FA_Private)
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
            // In radians, and carried from one execute call to the next, so the wave runs on
            // without a jump across blocks and when the frequency changes.
            double phase = 0.0;
            uint32_t framesSinceEvent = 0;
        };
        // The spare node gets a record of its own, so two nodes of the same kernel do not share a
        // phase or a frame count.
        ProbeSineState g_ProbeSine, g_ProbeSpare;
        // Node events seen by the handler, and the clock the last one carried.
        int32_t g_ProbeEvents = 0;
        // The event handler captures nothing, so it finds the graph to compare with here.
        intptr_t g_ProbeGraphRecord = 0;
        uint64_t g_ProbeEventClock = 0;

        void ProbeSineExecute(DSPKernelContext& context, void* jobData)
        {
            ProbeSineState& state = *static_cast<ProbeSineState*>(jobData);
            // The spare node is given no outlet, so it returns here and posts no events, which
            // keeps the event count down to the sine node's.
            if (context.outputCount == 0 || context.parameterCount < 2)
                return;
            const uint32_t channels = context.outputChannels[0];
            for (uint32_t f = 0; f < context.frames; ++f)
            {
                // Parameter 0 is the frequency and parameter 1 the gain. Both hold a value per
                // frame, so a change can take effect inside a block.
                const float v = float(std::sin(state.phase)) * context.parameters[1][f];
                // The phase advances by 2 pi * frequency / rate per frame: 440 Hz at 48,000 Hz
                // gives about 0.0576 radians.
                state.phase +=
                    2.0 * 3.14159265358979323846 * double(context.parameters[0][f]) / double(context.sampleRate);
                // Samples are interleaved, so with two channels frame 3 fills elements 6 and 7.
                for (uint32_t c = 0; c < channels; ++c)
                    context.outputs[0][size_t(f) * channels + c] = v;
            }
            state.framesSinceEvent += context.frames;
            if (state.framesSinceEvent >= 4800)
            {
                // Subtracting keeps the remainder, so the average spacing stays at 4,800 frames.
                // With blocks of 1,024 the fifth call reaches 5,120, posts an event and carries
                // 320 over.
                state.framesSinceEvent -= 4800;
                const uint64_t clock = context.clock;
                // Event 1 is the number Start registers its handler for, and the handler checks
                // the payload size before it copies the clock.
                context.postEvent(&context, 1, &clock, sizeof(clock));
            }
        }

        const DSPKernelType kProbeSine = {"Probe Sine", &ProbeSineExecute, nullptr};

        intptr_t ProbeKernel()
        {
            // The address of the static record identifies the kernel, so calls about the sine node
            // must pass the same address that created it.
            return reinterpret_cast<intptr_t>(&kProbeSine);
        }

        // The provider node: its slot 0's provider (mono) into both channels, times the gain
        // its update job sets.
        struct ProbePlayerState
        {
            float gain = 1.0f;
            uint64_t consumed = 0;
            // Fixed storage spares the execute function an allocation while audio is being
            // produced; it also sets the limit of 4,096 frames per read.
            float scratch[4096];
        };
        ProbePlayerState g_ProbePlayer;

        void ProbePlayerExecute(DSPKernelContext& context, void* jobData)
        {
            ProbePlayerState& state = *static_cast<ProbePlayerState*>(jobData);
            if (context.outputCount == 0)
                return;
            const uint32_t channels = context.outputChannels[0];
            // An empty slot gives null, which counts as zero frames read and so plays as silence.
            DSPSampleSource* provider =
                context.providerSlotCount > 0 && context.providerCounts[0] > 0 ? context.providers[0][0] : nullptr;
            const uint32_t frames = std::min<uint32_t>(context.frames, 4096);
            const uint32_t got = provider != nullptr ? provider->ConsumeSampleFrames(state.scratch, frames) : 0;
            state.consumed += got;
            // Frames the provider could not supply are written as zero and not left with old
            // scratch data: if 300 of 512 frames arrive, frames 300 to 511 are silent.
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                    context.outputs[0][size_t(f) * channels + c] = f < got ? state.scratch[f] * state.gain : 0.0f;
        }
        const DSPKernelType kProbePlayer = {"Probe Provider Player", &ProbePlayerExecute, nullptr};

        // The update job: the gain to set, and what the node had consumed when it ran.
        struct ProbeGainUpdate
        {
            float gain = 0.0f;
            // Written by the job and read by the finished handler; a value above zero shows that
            // the job ran on a node that had already consumed samples.
            uint64_t consumed = 0;
        };
        // Both updates go into one command block, so each needs its own record. The records are
        // passed by address and read again in the finished handler, so they must stay alive until
        // then.
        ProbeGainUpdate g_ProbeUpdate, g_ProbeBadUpdate;
        const DSPUpdateType kProbeGainUpdate = {[](void* update, void* kernel)
                                                {
                                                    ProbeGainUpdate& u = *static_cast<ProbeGainUpdate*>(update);
                                                    ProbePlayerState& state = *static_cast<ProbePlayerState*>(kernel);
                                                    // Gain goes in and the consumed total comes out, so
                                                    // one run of the job shows access in both
                                                    // directions.
                                                    state.gain = u.gain;
                                                    u.consumed = state.consumed;
                                                },
                                                nullptr};
    } // namespace

    // Keeps about half a second of the 660 Hz tone queued in the probe's provider.
    void DSPGraphProbe::TopUpProvider()
    {
        AudioSampleProvider* provider = nullptr;
        // A successful Acquire is paired with the Release at the end; an id of 0 means that no
        // provider has been created yet.
        if (m_ProviderId == 0 || !AudioSampleProvider::Acquire(m_ProviderId, &provider))
            return;
        const uint32_t rate = provider->GetSampleRate();
        const uint32_t queued = provider->GetAvailableSampleFrameCount();
        // Comparing before subtracting keeps the unsigned result from wrapping when more than half
        // a second is queued. At 48,000 Hz with 20,000 frames queued, 4,000 are wanted; the next
        // line cuts that to the free space.
        uint32_t want = rate / 2 > queued ? rate / 2 - queued : 0;
        want = std::min(want, provider->GetFreeSampleFrameCount());
        std::vector<float> tone(want);
        // The phase is kept in m_TonePhase and advances once per generated frame, so one batch
        // continues where the last one ended.
        for (float& v : tone)
        {
            v = float(0.5 * std::sin(m_TonePhase));
            m_TonePhase += 2.0 * 3.14159265358979323846 * 660.0 / double(rate);
        }
        if (want > 0)
            provider->QueueSampleFrames(tone.data(), want);
        provider->Release();
    }

    void DSPGraphProbe::Start()
    {
        // The state is global and outlives the component, so a later run would otherwise begin
        // with the gain and total left by an earlier one.
        g_ProbePlayer.gain = 1.0f;
        g_ProbePlayer.consumed = 0;
        using namespace KolviEngine::Experimental::Audio;
        m_Graph = DSPGraph::Create(2, KolviEngine::AudioSettings::get_outputSampleRate());
        // Stored before the handler is registered, so that an event can be matched to this graph
        // from the start.
        g_ProbeGraphRecord = m_Graph->m_Record;
        m_Graph->AddNodeEventHandler(
            1, xk::MakeDelegate<DSPGraph::NodeEventHandler>(
                   [](intptr_t, int32_t, intptr_t graph, int32_t, intptr_t payload, int32_t size)
                   {
                       // Counted only when the event names the probe's own graph.
                       if (graph != g_ProbeGraphRecord)
                           return;
                       ++g_ProbeEvents;
                       // The size is checked first, so a payload of another length leaves the
                       // stored clock alone; memcpy also makes no demand on the payload's
                       // alignment.
                       if (size == int32_t(sizeof(uint64_t)))
                           std::memcpy(&g_ProbeEventClock, reinterpret_cast<const void*>(payload), sizeof(uint64_t));
                   }));
        const bool attached = m_Graph->AttachToDefaultOutput();
        Ref<DSPNode> root = m_Graph->get_RootDSP();
        Ref<DSPCommandBlock> block = m_Graph->CreateCommandBlock();
        m_Sine = block->CreateDSPNode(ProbeKernel(), reinterpret_cast<intptr_t>(&g_ProbeSine), 2);
        // The outlet has to be added before Connect can name it as port 0.
        block->AddOutletPort(m_Sine, 2);
        // Kept because the fade step later addresses this connection.
        m_Connection = block->Connect(m_Sine, 0, root, 0);
        block->SetFloat(m_Sine, ProbeKernel(), 0, 440.0f, 0);
        block->SetFloat(m_Sine, ProbeKernel(), 1, 0.25f, 0);
        // Gets no outlet and no connection: it is there to be released in the fade step.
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
        // The steps form an else-if chain, so one update performs one step at most. If the time
        // has already passed several thresholds, the steps still run in order, over successive
        // updates.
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
            // The fade spreads over 4,800 frames, 0.1 s at 48,000 Hz. It silences the connection
            // but leaves it in place for the remove step to break.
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
        else if (m_Step == 2 && now >= providerAt)
        {
            const uint32_t rate = uint32_t(KolviEngine::AudioSettings::get_outputSampleRate());
            // The leading :: selects the engine's own class; the using directive above also brings
            // in a script class of the same name, which would make the plain name ambiguous.
            m_ProviderId = ::AudioSampleProvider::Create(1, rate, rate);
            Ref<KolviEngine::Experimental::Audio::AudioSampleProvider> provider =
                xk::New<KolviEngine::Experimental::Audio::AudioSampleProvider>();
            // The script object refers to the engine's provider through this id.
            provider->m_Id = m_ProviderId;
            // Filled before the node is connected, so that its first block has samples to read.
            TopUpProvider();
            Ref<DSPCommandBlock> block = m_Graph->CreateCommandBlock();
            m_Player = block->CreateDSPNodeWithProviders(reinterpret_cast<intptr_t>(&kProbePlayer),
                                                         reinterpret_cast<intptr_t>(&g_ProbePlayer), 0, 1, 0);
            block->AddOutletPort(m_Player, 2);
            m_PlayerConnection = block->Connect(m_Player, 0, m_Graph->get_RootDSP(), 0);
            block->SetSampleProvider(provider, m_Player, 0, 0, true);
            block->Complete();
            LogLine("[DSPGraph] provider at=").Fixed(now, 2).Text(" id=").Bool(m_ProviderId != 0).Post();
            m_Step = 3;
        }
        else if (m_Step == 3 && now >= updateAt)
        {
            // Starts with consumed at 0, so a positive value in the log must come from the job.
            g_ProbeUpdate = ProbeGainUpdate{0.5f, 0};
            Ref<DSPCommandBlock> block = m_Graph->CreateCommandBlock();
            // One handler serves both updates and tells them apart by the record it is given: 0.5
            // for the accepted one, 2.0 for the refused one, whose consumed total stays 0.
            const auto finished = xk::MakeDelegate<DSPCommandBlock::UpdateFinishedHandler>(
                [](intptr_t data, int32_t failed)
                {
                    const ProbeGainUpdate& u = *reinterpret_cast<const ProbeGainUpdate*>(data);
                    LogLine("[DSPGraph] update finished failed=")
                        .Int(failed)
                        .Text(" gain=")
                        .Fixed(u.gain, 2)
                        .Text(" consumed=")
                        .Bool(u.consumed > 0)
                        .Post();
                });
            block->UpdateAudioJob(m_Player, reinterpret_cast<intptr_t>(&kProbePlayer),
                                  reinterpret_cast<intptr_t>(&kProbeGainUpdate),
                                  reinterpret_cast<intptr_t>(&g_ProbeUpdate), finished);
            // Naming the sine's kernel for the provider node: refused, and reported as failed.
            g_ProbeBadUpdate = ProbeGainUpdate{2.0f, 0};
            block->UpdateAudioJob(m_Player, ProbeKernel(), reinterpret_cast<intptr_t>(&kProbeGainUpdate),
                                  reinterpret_cast<intptr_t>(&g_ProbeBadUpdate), finished);
            const uint64_t clock = m_Graph->get_DSPClock();
            const uint64_t rate = uint64_t(KolviEngine::AudioSettings::get_outputSampleRate());
            // Holds the level for a quarter of a second, then moves to 0.5 at 0.3 s: at 48,000 Hz,
            // keys at 12,000 and 14,400 frames from now. With the tone at 0.5 and the gain at 0.5,
            // the peak ends at 0.125.
            block->SustainAttenuation(m_PlayerConnection, clock + rate / 4);
            block->AddAttenuationKey(m_PlayerConnection, clock + rate * 3 / 10, 0.5f);
            block->Complete();
            LogLine("[DSPGraph] update at=").Fixed(now, 2).Post();
            m_Step = 4;
        }
        else if (m_Step == 4 && now >= removeAt)
        {
            Ref<DSPCommandBlock> block = m_Graph->CreateCommandBlock();
            // This connection is broken by its handle, the sine's by naming its two nodes and
            // their ports, so both ways are exercised.
            block->Disconnect(m_PlayerConnection);
            block->DisconnectNodes(m_Sine, 0, m_Graph->get_RootDSP(), 0);
            block->DisconnectNodes(m_Sine, 0, m_Graph->get_RootDSP(), 0); // gone: fails
            block->RemoveSampleProvider(m_Player, 0, 0);
            block->Complete();
            LogLine("[DSPGraph] remove at=").Fixed(now, 2).Post();
            // The removal is given time to reach the graph: the next step waits 0.1 s from here
            // before it looks for the provider.
            m_RemovedAt = now;
            m_Step = 5;
        }
        else if (m_Step == 5 && now >= m_RemovedAt + 0.1)
        {
            LogLine("[DSPGraph] provider gone=").Bool(!::AudioSampleProvider::Exists(m_ProviderId)).Post();
            m_Step = 6;
        }
        // Tested after the chain, with the step just set: the update that adds the provider tops
        // it up too, and the one that removes it no longer touches it.
        if (m_Step == 3 || m_Step == 4)
            TopUpProvider();
    }

    // With KOLVI_DSPGRAPH_PROBE_LEAVE set the graph is left for the engine's shutdown, which
    // destroys it with its error.
    void DSPGraphProbe::OnDestroy()
    {
        // The graph is null if the component is destroyed before Start has created one.
        if (m_Graph && std::getenv("KOLVI_DSPGRAPH_PROBE_LEAVE") == nullptr)
            m_Graph->Dispose();
    }
} // namespace TestBundle
