#pragma once
// DSPGraphProbe: a script's DSP graph on the device output. On Start it makes a stereo graph
// at the output rate, attaches it, and in one command block creates a sine node (its own
// kernel: parameter 0 the frequency, 1 the amplitude; 440 Hz at 0.25), gives it an outlet
// and connects it to the root. At `stepAt` seconds of the DSP time line a second block sets
// the frequency to 880 Hz at once; at `fadeAt` a third fades the connection out over a tenth
// of a second and releases a second, unconnected node. The sine node posts an event each
// 4,800 frames (its clock as the payload), which Update's graph update hands to the
// probe's handler. At `providerAt` a block makes a provider node (one sample-provider slot)
// connected to the root and hands it the probe's own sample provider (mono, 660 Hz at 0.5,
// kept half a second ahead by Update), the graph owning it. At `updateAt` an update job sets
// the node's gain to 0.5 and reads how many frames it consumed; a second one names the sine's
// kernel and fails; the node's connection holds its attenuation for 0.25 s (a sustain key)
// and then moves to 0.5 over 0.05 s (a key). At `removeAt` the node is disconnected, the
// sine's connection is disconnected by its ends (a second time fails), and the provider is
// removed from the slot (the graph destroys it); a little later the probe sees it gone. On
// destroy it disposes the graph. Logs:
//   [DSPGraph] attached=<bool> root=<bool> block=<bool>
//   [DSPGraph] step at=<seconds> clock=<samples>
//   [DSPGraph] fade at=<seconds>
//   [DSPGraph] events=<1: 14 or 15 so far> last clock below=<bool>
//   [DSPGraph] provider at=<seconds> id=<bool: not 0>
//   [DSPGraph] update at=<seconds>
//   [DSPGraph] update finished failed=<0|1> gain=<gain set> consumed=<bool: some frames>
//   [DSPGraph] remove at=<seconds>
//   [DSPGraph] provider gone=<bool>

#include "KolviEngine/Experimental/Audio/DSPGraph.h"
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class DSPGraphProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DSPGraphProbe, KolviEngine::MonoBehaviour)
      public:
        double stepAt = 1.0;
        double fadeAt = 1.5;
        double providerAt = 2.0;
        double updateAt = 2.4;
        double removeAt = 2.8;

        void Start();
        void Update();
        void OnDestroy();

      private:
        Ref<KolviEngine::Experimental::Audio::DSPGraph> m_Graph;
        Ref<KolviEngine::Experimental::Audio::DSPNode> m_Sine;
        Ref<KolviEngine::Experimental::Audio::DSPNode> m_Spare;
        Ref<KolviEngine::Experimental::Audio::DSPConnection> m_Connection;
        Ref<KolviEngine::Experimental::Audio::DSPNode> m_Player;
        Ref<KolviEngine::Experimental::Audio::DSPConnection> m_PlayerConnection;
        uint32_t m_ProviderId = 0;
        double m_TonePhase = 0.0;
        double m_RemovedAt = 0.0;
        int32_t m_Step = 0;

        void TopUpProvider();
    };
} // namespace TestBundle
