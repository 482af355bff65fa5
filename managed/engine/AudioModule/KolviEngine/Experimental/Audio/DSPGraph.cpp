/*
 * Registers the DSP graph, node, connection and command block classes and forwards their methods
 * to native calls. Each managed object is a handle of two words, a record and a version, which the
 * native side fills in through pointers when the object is made. A graph creates command blocks; a
 * block creates nodes, adds ports, connects them and sets values, and Complete finishes the block.
 * Each block command sends the words of the graph first, then those of the block, then those of
 * the node or connection it acts on. Apart from two argument tests that throw, input is passed on
 * as it stands.
 */
#include "KolviEngine/Experimental/Audio/DSPGraph.h"

#include "KolviEngine/Experimental/Audio/AudioSampleProvider.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::DSPNode, "KolviEngine.AudioModule.dll", "KolviEngine.Experimental.Audio", "DSPNode", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Record, xk::FA_Private)
    XK_FIELD(m_Version, xk::FA_Private)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::DSPConnection, "KolviEngine.AudioModule.dll", "KolviEngine.Experimental.Audio", "DSPConnection", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Record, xk::FA_Private)
    XK_FIELD(m_Version, xk::FA_Private)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::DSPGraph::NodeEventHandler, "KolviEngine.AudioModule.dll", "", "NodeEventHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Experimental::Audio::DSPGraph)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::DSPGraph, "KolviEngine.AudioModule.dll", "KolviEngine.Experimental.Audio", "DSPGraph", xk::TA_Public | xk::TA_Sealed)
    XK_IMPLEMENTS(System::IDisposable)
    XK_FIELD(m_Record, xk::FA_Private)
    XK_FIELD(m_Version, xk::FA_Private)
    XK_CTOR()
    XK_STATIC_METHOD_SIG(Create, xk::Ref<KolviEngine::Experimental::Audio::DSPGraph>(int32_t, int32_t), xk::MA_Public)
    XK_METHOD(CreateCommandBlock, xk::MA_Public)
    XK_METHOD(AttachToDefaultOutput, xk::MA_Public)
    XK_METHOD(get_RootDSP, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_DSPClock, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(AddNodeEventHandler, xk::MA_Public)
    XK_METHOD(Update, xk::MA_Public)
    XK_METHOD(Dispose, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.Experimental.Audio.DSPGraph::Internal_Create(System.Int32,System.Int32,System.IntPtr&,System.Int32&)", void(int32_t, int32_t, intptr_t*, int32_t*))
    XK_INTERNAL_CALL(Internal_Dispose, "KolviEngine.Experimental.Audio.DSPGraph::Internal_Dispose(System.IntPtr,System.Int32)", int32_t(intptr_t, int32_t))
    XK_INTERNAL_CALL(Internal_AttachToDefaultOutput, "KolviEngine.Experimental.Audio.DSPGraph::Internal_AttachToDefaultOutput(System.IntPtr,System.Int32)", int32_t(intptr_t, int32_t))
    XK_INTERNAL_CALL(Internal_Update, "KolviEngine.Experimental.Audio.DSPGraph::Internal_Update(System.IntPtr,System.Int32)", void(intptr_t, int32_t))
    XK_INTERNAL_CALL(Internal_AddNodeEventHandler, "KolviEngine.Experimental.Audio.DSPGraph::Internal_AddNodeEventHandler(System.IntPtr,System.Int32,System.UInt64,KolviEngine.Experimental.Audio.DSPGraph/NodeEventHandler)", void(intptr_t, int32_t, uint64_t, Ref<KolviEngine::Experimental::Audio::DSPGraph::NodeEventHandler>))
    XK_INTERNAL_CALL(Internal_GetRoot, "KolviEngine.Experimental.Audio.DSPGraph::Internal_GetRoot(System.IntPtr,System.Int32,System.IntPtr&,System.Int32&)", void(intptr_t, int32_t, intptr_t*, int32_t*))
    XK_INTERNAL_CALL(Internal_GetDSPClock, "KolviEngine.Experimental.Audio.DSPGraph::Internal_GetDSPClock(System.IntPtr,System.Int32)", uint64_t(intptr_t, int32_t))
    XK_INTERNAL_CALL(Internal_CreateCommandBlock, "KolviEngine.Experimental.Audio.DSPGraph::Internal_CreateCommandBlock(System.IntPtr,System.Int32,System.IntPtr&,System.Int32&)", void(intptr_t, int32_t, intptr_t*, int32_t*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::DSPCommandBlock::UpdateFinishedHandler, "KolviEngine.AudioModule.dll", "", "UpdateFinishedHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Experimental::Audio::DSPCommandBlock)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Audio::DSPCommandBlock, "KolviEngine.AudioModule.dll", "KolviEngine.Experimental.Audio", "DSPCommandBlock", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Graph, xk::FA_Private)
    XK_FIELD(m_Record, xk::FA_Private)
    XK_FIELD(m_Version, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(CreateDSPNode, xk::MA_Public)
    XK_METHOD(AddInletPort, xk::MA_Public)
    XK_METHOD(AddOutletPort, xk::MA_Public)
    XK_METHOD(Connect, xk::MA_Public)
    XK_METHOD(SetFloat, xk::MA_Public)
    XK_METHOD(AddFloatKey, xk::MA_Public)
    XK_METHOD(SetAttenuation, xk::MA_Public)
    XK_METHOD(ReleaseDSPNode, xk::MA_Public)
    XK_METHOD(Complete, xk::MA_Public)
    XK_METHOD(CreateDSPNodeWithProviders, xk::MA_Public)
    XK_METHOD(SetSampleProvider, xk::MA_Public)
    XK_METHOD(InsertSampleProvider, xk::MA_Public)
    XK_METHOD(RemoveSampleProvider, xk::MA_Public)
    XK_METHOD(UpdateAudioJob, xk::MA_Public)
    XK_METHOD(AddAttenuationKey, xk::MA_Public)
    XK_METHOD(SustainAttenuation, xk::MA_Public)
    XK_METHOD(Disconnect, xk::MA_Public)
    XK_METHOD(DisconnectNodes, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_CreateDSPNode, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_CreateDSPNode(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.IntPtr,System.Int32,System.IntPtr&,System.Int32&)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, intptr_t, int32_t, intptr_t*, int32_t*))
    XK_INTERNAL_CALL(Internal_AddPort, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_AddPort(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.Int32,System.Boolean)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_Connect, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_Connect(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.Int32,System.IntPtr,System.Int32,System.Int32,System.IntPtr&,System.Int32&)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, int32_t, intptr_t, int32_t, int32_t, intptr_t*, int32_t*))
    XK_INTERNAL_CALL(Internal_SetFloat, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_SetFloat(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.Single,System.Int32)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, float, int32_t))
    XK_INTERNAL_CALL(Internal_AddFloatKey, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_AddFloatKey(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.UInt64,System.Single)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, uint64_t, float))
    XK_INTERNAL_CALL(Internal_SetAttenuation, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_SetAttenuation(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.Single,System.Int32)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, float, int32_t))
    XK_INTERNAL_CALL(Internal_ReleaseDSPNode, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_ReleaseDSPNode(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t))
    XK_INTERNAL_CALL(Internal_CreateDSPNodeWithProviders, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_CreateDSPNodeWithProviders(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.IntPtr,System.Int32,System.Int32,System.Int32,System.IntPtr&,System.Int32&)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, intptr_t, int32_t, int32_t, int32_t, intptr_t*, int32_t*))
    XK_INTERNAL_CALL(Internal_SetSampleProvider, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_SetSampleProvider(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.UInt32,System.Int32,System.Int32,System.Boolean,System.Boolean)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_RemoveSampleProvider, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_RemoveSampleProvider(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.Int32,System.Int32)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_UpdateAudioJob, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_UpdateAudioJob(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.IntPtr,System.IntPtr,KolviEngine.Experimental.Audio.DSPCommandBlock/UpdateFinishedHandler)", int32_t(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, intptr_t, intptr_t, intptr_t, Ref<KolviEngine::Experimental::Audio::DSPCommandBlock::UpdateFinishedHandler>))
    XK_INTERNAL_CALL(Internal_AddAttenuationKey, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_AddAttenuationKey(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.UInt64,System.Single,System.Boolean)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, uint64_t, float, int32_t))
    XK_INTERNAL_CALL(Internal_Disconnect, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_Disconnect(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t))
    XK_INTERNAL_CALL(Internal_DisconnectNodes, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_DisconnectNodes(System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.IntPtr,System.Int32,System.Int32,System.IntPtr,System.Int32,System.Int32)", void(intptr_t, int32_t, intptr_t, int32_t, intptr_t, int32_t, int32_t, intptr_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_Complete, "KolviEngine.Experimental.Audio.DSPCommandBlock::Internal_Complete(System.IntPtr,System.Int32,System.IntPtr,System.Int32)", int32_t(intptr_t, int32_t, intptr_t, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Experimental::Audio
{
    using namespace xk::literals;

    namespace
    {
        // A handle's two words, nothing for null.
        template <class T> intptr_t DSPRecordOf(const Ref<T>& object)
        {
            // Null becomes record 0 instead of a null dereference, so a missing node or connection
            // reaches the native call as the pair 0, 0. The template works for any handle type
            // with these two fields.
            return object ? object->m_Record : 0;
        }
        // Both words must be read from the same object, since the native calls take them as a
        // pair.
        template <class T> int32_t DSPVersionOf(const Ref<T>& object)
        {
            return object ? object->m_Version : 0;
        }
    } // namespace

    Ref<DSPGraph> DSPGraph::Create(int32_t channels, int32_t sampleRate)
    {
        // The object has to exist before the native call, because that call writes the two words
        // straight into its fields. Channels and sample rate aren't checked here, and no status
        // comes back: the caller gets the object in any case.
        Ref<DSPGraph> graph = xk::New<DSPGraph>();
        XK_CALL(Internal_Create)(channels, sampleRate, &graph->m_Record, &graph->m_Version);
        return graph;
    }

    Ref<DSPCommandBlock> DSPGraph::CreateCommandBlock()
    {
        Ref<DSPCommandBlock> block = xk::New<DSPCommandBlock>();
        // The block keeps a reference to its graph because each command needs the graph's words as
        // well as its own. They are read at the time of each command, not copied now, so a graph
        // disposed later shows up in its blocks as record 0.
        block->m_Graph = this;
        XK_CALL(Internal_CreateCommandBlock)(m_Record, m_Version, &block->m_Record, &block->m_Version);
        return block;
    }

    bool DSPGraph::AttachToDefaultOutput()
    {
        // The native result is an integer, and any nonzero value is reported as success.
        return XK_CALL(Internal_AttachToDefaultOutput)(m_Record, m_Version) != 0;
    }

    Ref<DSPNode> DSPGraph::get_RootDSP()
    {
        // Each call makes a new handle object, so two calls give different references even for the
        // same root. Compare the record and version, not the references.
        Ref<DSPNode> node = xk::New<DSPNode>();
        XK_CALL(Internal_GetRoot)(m_Record, m_Version, &node->m_Record, &node->m_Version);
        return node;
    }

    // The clock has the same 64-bit unsigned type as the dspClock arguments of AddFloatKey,
    // AddAttenuationKey and SustainAttenuation, so key times can be computed from it without a
    // conversion.
    uint64_t DSPGraph::get_DSPClock()
    {
        return XK_CALL(Internal_GetDSPClock)(m_Record, m_Version);
    }

    void DSPGraph::AddNodeEventHandler(uint64_t eventType, Ref<NodeEventHandler> handler)
    {
        // A missing handler is refused here, before anything is registered. The event type isn't
        // checked, and this class offers no method to take a handler off again.
        if (!handler)
            xk::Throw(xk::New<System::ArgumentNullException>(u"handler"_s));
        XK_CALL(Internal_AddNodeEventHandler)(m_Record, m_Version, eventType, handler);
    }

    // Nothing else in this class calls Update, so it runs only when the graph's user calls it.
    void DSPGraph::Update()
    {
        XK_CALL(Internal_Update)(m_Record, m_Version);
    }

    void DSPGraph::Dispose()
    {
        // Record 0 means there is nothing to dispose, which covers a second call as well as a
        // graph object that was never filled in.
        if (m_Record == 0)
            return;
        XK_CALL(Internal_Dispose)(m_Record, m_Version);
        // The record is cleared only after the native call, which still needs it. The version
        // keeps its old value, so the record alone tells whether the graph is disposed. Blocks
        // that hold this graph send record 0 from now on.
        m_Record = 0;
    }

    // The kernel and job data are raw addresses, passed on without a copy or a null test. The
    // returned handle is filled in by this call and not by Complete, so the commands that follow
    // can already name the node.
    Ref<DSPNode> DSPCommandBlock::CreateDSPNode(intptr_t kernel, intptr_t jobData, int32_t parameterCount)
    {
        Ref<DSPNode> node = xk::New<DSPNode>();
        // The order is fixed by the registered signature: graph pair, block pair, the arguments
        // proper, then the two output pointers. Several neighbours share the same types, so a swap
        // would still compile.
        XK_CALL(Internal_CreateDSPNode)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, kernel, jobData, parameterCount,
         &node->m_Record, &node->m_Version);
        return node;
    }

    void DSPCommandBlock::AddInletPort(Ref<DSPNode> node, int32_t channels)
    {
        // Both kinds of port go through one native call, and the last argument tells them apart: 1
        // for an inlet, 0 for an outlet.
        XK_CALL(Internal_AddPort)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(node), DSPVersionOf(node),
         channels, 1);
    }

    // No port index comes back from either method, so the caller has to keep track of the ports it
    // adds in order to name them in Connect and DisconnectNodes.
    void DSPCommandBlock::AddOutletPort(Ref<DSPNode> node, int32_t channels)
    {
        XK_CALL(Internal_AddPort)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(node), DSPVersionOf(node),
         channels, 0);
    }

    // The signal's source comes first and its destination second. Connect(a, 0, b, 1) joins outlet
    // 0 of a to inlet 1 of b. Port numbers aren't checked on this side.
    Ref<DSPConnection> DSPCommandBlock::Connect(Ref<DSPNode> output, int32_t outputPort, Ref<DSPNode> input,
                                                int32_t inputPort)
    {
        // This handle is what the attenuation methods and Disconnect work on. A caller who doesn't
        // keep it can still undo the link with DisconnectNodes.
        Ref<DSPConnection> connection = xk::New<DSPConnection>();
        XK_CALL(Internal_Connect)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(output), DSPVersionOf(output),
         outputPort, DSPRecordOf(input), DSPVersionOf(input), inputPort, &connection->m_Record, &connection->m_Version);
        return connection;
    }

    // The parameter is addressed by its number together with the kernel, not by name, so the
    // kernel should be the one the node was created with. The interpolation length is passed on
    // even when it is 0 or negative.
    void DSPCommandBlock::SetFloat(Ref<DSPNode> node, intptr_t kernel, int32_t parameter, float value,
                                   int32_t interpolationLength)
    {
        XK_CALL(Internal_SetFloat)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(node), DSPVersionOf(node),
         kernel, parameter, value, interpolationLength);
    }

    // Where SetFloat gives a length for the change, this gives a point on the DSP clock at which
    // the value applies. Keys aren't sorted or compared with the current clock here.
    void DSPCommandBlock::AddFloatKey(Ref<DSPNode> node, intptr_t kernel, int32_t parameter, uint64_t dspClock,
                                      float value)
    {
        XK_CALL(Internal_AddFloatKey)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(node), DSPVersionOf(node),
         kernel, parameter, dspClock, value);
    }

    // This is the connection's counterpart of SetFloat: it takes a value and an interpolation
    // length but no kernel or parameter number, as the attenuation belongs to the link and not to
    // a node.
    void DSPCommandBlock::SetAttenuation(Ref<DSPConnection> connection, float value, int32_t interpolationLength)
    {
        XK_CALL(Internal_SetAttenuation)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(connection),
         DSPVersionOf(connection), value, interpolationLength);
    }

    // The handle isn't cleared, unlike the graph's in Dispose. It keeps its record and version
    // after the call, so its fields don't show that the node was released, and the caller should
    // stop using it.
    void DSPCommandBlock::ReleaseDSPNode(Ref<DSPNode> node)
    {
        XK_CALL(Internal_ReleaseDSPNode)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(node), DSPVersionOf(node));
    }

    Ref<DSPNode> DSPCommandBlock::CreateDSPNodeWithProviders(intptr_t kernel, intptr_t jobData, int32_t parameterCount,
                                                             int32_t providerSlots, int32_t slotSize)
    {
        // A negative slot count throws before the node object is made or the native side is
        // reached. Zero is allowed, and the slot size and parameter count aren't tested.
        if (providerSlots < 0)
            xk::Throw(xk::New<System::ArgumentOutOfRangeException>(u"providerSlots"_s));
        Ref<DSPNode> node = xk::New<DSPNode>();
        // This is the same call as for a plain node with two more numbers, the provider slots and
        // their size, placed between the parameter count and the output pointers.
        XK_CALL(Internal_CreateDSPNodeWithProviders)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, kernel, jobData, parameterCount,
         providerSlots, slotSize, &node->m_Record, &node->m_Version);
        return node;
    }

    // Ownership is only reported to the native side. The provider's managed owner field isn't
    // touched, so its own Dispose still acts on whatever owner it had before.
    void DSPCommandBlock::SetSampleProvider(Ref<AudioSampleProvider> provider, Ref<DSPNode> node, int32_t slot,
                                            int32_t item, bool transferOwnership)
    {
        // The provider travels as its id. Null gives 0, and so does a provider already disposed,
        // so the native side can't tell those two cases apart. The 0 before the ownership flag
        // selects setting over inserting.
        XK_CALL(Internal_SetSampleProvider)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(node), DSPVersionOf(node),
         provider ? provider->get_id() : 0u, slot, item, 0, transferOwnership ? 1 : 0);
    }

    void DSPCommandBlock::InsertSampleProvider(Ref<AudioSampleProvider> provider, Ref<DSPNode> node, int32_t slot,
                                               int32_t item, bool transferOwnership)
    {
        // The arguments match those of SetSampleProvider but for the flag before the last, which
        // is 1 here to ask for an insertion. A change to one of these two calls most likely
        // belongs in the other too.
        XK_CALL(Internal_SetSampleProvider)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(node), DSPVersionOf(node),
         provider ? provider->get_id() : 0u, slot, item, 1, transferOwnership ? 1 : 0);
    }

    // The entry is found by node, slot and item alone, so the caller needs no provider object.
    // Neither index is checked here.
    void DSPCommandBlock::RemoveSampleProvider(Ref<DSPNode> node, int32_t slot, int32_t item)
    {
        XK_CALL(Internal_RemoveSampleProvider)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(node), DSPVersionOf(node), slot,
         item);
    }

    // The update function and its data are raw addresses that this code neither copies nor frees.
    // The finished handler may be null as far as this method is concerned, unlike the handler in
    // AddNodeEventHandler, which throws.
    bool DSPCommandBlock::UpdateAudioJob(Ref<DSPNode> node, intptr_t kernel, intptr_t update, intptr_t updateData,
                                         Ref<UpdateFinishedHandler> finished)
    {
        // The version words and the kernel have to stay in this order to match the binding. A
        // nonzero answer becomes true, and a caller that ignores it won't learn of a refusal, as
        // nothing is thrown here.
        return XK_CALL(Internal_UpdateAudioJob)(DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version,
                                                DSPRecordOf(node), DSPVersionOf(node), kernel, update, updateData,
                                                finished) != 0;
    }

    // Adding and sustaining share one native call. A key at clock 48000 with value 0.5 is sent as
    // 48000, 0.5, 0, where the closing 0 marks an ordinary key.
    void DSPCommandBlock::AddAttenuationKey(Ref<DSPConnection> connection, uint64_t dspClock, float value)
    {
        XK_CALL(Internal_AddAttenuationKey)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(connection),
         DSPVersionOf(connection), dspClock, value, 0);
    }

    void DSPCommandBlock::SustainAttenuation(Ref<DSPConnection> connection, uint64_t dspClock)
    {
        // There is no value to give here, so 0.0 merely fills the argument, and the closing 1
        // marks the request as a sustain. Sustaining at clock 96000 is sent as 96000, 0.0, 1.
        XK_CALL(Internal_AddAttenuationKey)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(connection),
         DSPVersionOf(connection), dspClock, 0.0f, 1);
    }

    // As with releasing a node, the handle keeps its two words afterwards, and a null connection
    // is sent on as the pair 0, 0.
    void DSPCommandBlock::Disconnect(Ref<DSPConnection> connection)
    {
        XK_CALL(Internal_Disconnect)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(connection),
         DSPVersionOf(connection));
    }

    // This names the link by its two ends, for callers that didn't keep the connection. The ends
    // go in the same order as in Connect: what Connect(a, 0, b, 1) joined is undone with a, 0, b,
    // 1.
    void DSPCommandBlock::DisconnectNodes(Ref<DSPNode> output, int32_t outputPort, Ref<DSPNode> input,
                                          int32_t inputPort)
    {
        XK_CALL(Internal_DisconnectNodes)
        (DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version, DSPRecordOf(output), DSPVersionOf(output),
         outputPort, DSPRecordOf(input), DSPVersionOf(input), inputPort);
    }

    // This is the last call on a block, after all its commands. The block's words aren't cleared,
    // so nothing on this side stops a later command from being sent through it. The result is true
    // for any nonzero native answer.
    bool DSPCommandBlock::Complete()
    {
        return XK_CALL(Internal_Complete)(DSPRecordOf(m_Graph), DSPVersionOf(m_Graph), m_Record, m_Version) != 0;
    }
} // namespace KolviEngine::Experimental::Audio
