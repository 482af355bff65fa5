#pragma once
// KolviEngine.Experimental.Audio.DSPGraph, DSPCommandBlock, DSPNode and DSPConnection (image
// "KolviEngine.AudioModule.dll"): a script's DSP graph. The graph makes command blocks; a
// block records node creation, ports, connections, parameter values and keys on the graph's
// sample clock, attenuations and node releases, and Complete sends them to the mixing side
// as one. Kernels are native kernel records (their address); AttachToDefaultOutput plays the
// graph's root into the device output; Update handles what the mixing side sent back (node
// events go to the handlers added for their type);
// Dispose destroys the graph (a second Dispose does nothing). Nodes and connections are
// versioned handles: one that was released or refused names nothing. Main thread.

#include "KolviEngine/Object.h"
#include "xk/delegate.h"
#include "xk/interfaces.h"

namespace KolviEngine::Experimental::Audio
{
    using xk::Ref;

    class DSPNode : public System::Object
    {
        XK_CLASS(DSPNode, System::Object)
      public:
        intptr_t m_Record = 0;
        int32_t m_Version = 0;
    };

    class DSPConnection : public System::Object
    {
        XK_CLASS(DSPConnection, System::Object)
      public:
        intptr_t m_Record = 0;
        int32_t m_Version = 0;
    };

    class DSPCommandBlock;

    class DSPGraph : public System::Object, public System::IDisposable
    {
        XK_CLASS(DSPGraph, System::Object)
      public:
        // A node's event: the node's handle words, its graph's handle words, the payload's
        // address and size (valid during the call).
        class NodeEventHandler : public xk::DelegateOf<void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t)>
        {
            XK_CLASS(NodeEventHandler, xk::DelegateOf<void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t)>)
        };

        intptr_t m_Record = 0;
        int32_t m_Version = 0;

        static Ref<DSPGraph> Create(int32_t channels, int32_t sampleRate);
        Ref<DSPCommandBlock> CreateCommandBlock();
        bool AttachToDefaultOutput();
        Ref<DSPNode> get_RootDSP();
        uint64_t get_DSPClock();
        // Handles, in Update, the events that nodes post under `eventType`.
        void AddNodeEventHandler(uint64_t eventType, Ref<NodeEventHandler> handler);
        void Update();
        void Dispose() override;
    };

    class AudioSampleProvider;

    class DSPCommandBlock : public System::Object
    {
        XK_CLASS(DSPCommandBlock, System::Object)
      public:
        // An update job's end, in DSPGraph.Update: the job's data and whether it failed (the
        // node was gone or its kernel was not the one named).
        class UpdateFinishedHandler : public xk::DelegateOf<void(intptr_t, int32_t)>
        {
            XK_CLASS(UpdateFinishedHandler, xk::DelegateOf<void(intptr_t, int32_t)>)
        };

        Ref<DSPGraph> m_Graph;
        intptr_t m_Record = 0;
        int32_t m_Version = 0;

        Ref<DSPNode> CreateDSPNode(intptr_t kernel, intptr_t jobData, int32_t parameterCount);
        // A node with `providerSlots` sample-provider slots of `slotSize` entries each.
        Ref<DSPNode> CreateDSPNodeWithProviders(intptr_t kernel, intptr_t jobData, int32_t parameterCount,
                                                int32_t providerSlots, int32_t slotSize);
        // The node's slot entry `item` reads `provider` (null empties it); with
        // `transferOwnership` the graph destroys the provider when it drops it.
        void SetSampleProvider(Ref<AudioSampleProvider> provider, Ref<DSPNode> node, int32_t slot, int32_t item,
                               bool transferOwnership);
        // Inserted before `item` (appended when it is negative).
        void InsertSampleProvider(Ref<AudioSampleProvider> provider, Ref<DSPNode> node, int32_t slot, int32_t item,
                                  bool transferOwnership);
        // One entry, or the whole slot when `item` is negative.
        void RemoveSampleProvider(Ref<DSPNode> node, int32_t slot, int32_t item);
        // Runs the native update record `update` with `updateData` and the node's kernel data on
        // the mixing side, when the node's kernel is `kernel`; `finished` hears of it (may be
        // null). False when the update or the block is not there.
        bool UpdateAudioJob(Ref<DSPNode> node, intptr_t kernel, intptr_t update, intptr_t updateData,
                            Ref<UpdateFinishedHandler> finished);
        void AddInletPort(Ref<DSPNode> node, int32_t channels);
        void AddOutletPort(Ref<DSPNode> node, int32_t channels);
        Ref<DSPConnection> Connect(Ref<DSPNode> output, int32_t outputPort, Ref<DSPNode> input, int32_t inputPort);
        void SetFloat(Ref<DSPNode> node, intptr_t kernel, int32_t parameter, float value, int32_t interpolationLength);
        void AddFloatKey(Ref<DSPNode> node, intptr_t kernel, int32_t parameter, uint64_t dspClock, float value);
        void SetAttenuation(Ref<DSPConnection> connection, float value, int32_t interpolationLength);
        // A key on the connection's attenuation at `dspClock`; a sustain key holds the value
        // before it until then.
        void AddAttenuationKey(Ref<DSPConnection> connection, uint64_t dspClock, float value);
        void SustainAttenuation(Ref<DSPConnection> connection, uint64_t dspClock);
        void Disconnect(Ref<DSPConnection> connection);
        // The connection between these ports, found by its ends (an error when there is none).
        void DisconnectNodes(Ref<DSPNode> output, int32_t outputPort, Ref<DSPNode> input, int32_t inputPort);
        void ReleaseDSPNode(Ref<DSPNode> node);
        bool Complete();
    };
} // namespace KolviEngine::Experimental::Audio
