#pragma once
// DSPGraphProbe: a script's DSP graph on the device output. On Start it makes a stereo graph
// at the output rate, attaches it, and in one command block creates a sine node (its own
// kernel: parameter 0 the frequency, 1 the amplitude; 440 Hz at 0.25), gives it an outlet
// and connects it to the root. At `stepAt` seconds of the DSP time line a second block sets
// the frequency to 880 Hz at once; at `fadeAt` a third fades the connection out over a tenth
// of a second and releases a second, unconnected node. The sine node posts an event each
// 4,800 frames (its clock as the payload), which Update's graph update hands to the
// probe's handler. On destroy it disposes the graph. Logs:
//   [DSPGraph] attached=<bool> root=<bool> block=<bool>
//   [DSPGraph] step at=<seconds> clock=<samples>
//   [DSPGraph] fade at=<seconds>
//   [DSPGraph] events=<1: 14 or 15 so far> last clock below=<bool>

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

        void Start();
        void Update();
        void OnDestroy();

      private:
        Ref<KolviEngine::Experimental::Audio::DSPGraph> m_Graph;
        Ref<KolviEngine::Experimental::Audio::DSPNode> m_Sine;
        Ref<KolviEngine::Experimental::Audio::DSPNode> m_Spare;
        Ref<KolviEngine::Experimental::Audio::DSPConnection> m_Connection;
        int32_t m_Step = 0;
    };
} // namespace TestBundle
