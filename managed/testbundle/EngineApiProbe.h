#pragma once
// EngineApiProbe (content/EngineApiBundle): the core module's engine-facing types as a
// script meets them in the player, one line each:
//   [EngineApi] assert threw: <first line>        (Assert.AreEqual, raiseExceptions on)
//   [EngineApi] assert logged                     (the same off: an assertion log line instead)
//   [EngineApi] connection subscriptions=<n> connected=<bool> trySend=<bool> waited=<bool> after=<n>
//   [EngineApi] metadata bytes=<n> finished=<n>   (MemoryProfiler's blob and one-shot finish)
//   [EngineApi] playable null valid=<bool> equal=<bool> type refused=<bool>
//   [EngineApi] tracked equal=<bool> null=<bool>
//   [EngineApi] stream read=<n> text=<text> length=<n> refused=<n>  (no stream, no result address)
//   [EngineApi] clone count=<n> name=<text> same=<bool> original=<n>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Playables/Playable.h"
#include "KolviEngine/TrackedReference.h"

namespace TestBundle
{
    using xk::Ref;

    class EngineApiProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(EngineApiProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };

    // A script's playable behaviour with state of its own.
    class ProbeBehaviour : public KolviEngine::Playables::PlayableBehaviour
    {
        XK_CLASS(ProbeBehaviour, KolviEngine::Playables::PlayableBehaviour)
      public:
        int32_t count = 0;
        Ref<System::String> name;
    };

    class ProbeTrackedReference : public KolviEngine::TrackedReference
    {
        XK_CLASS(ProbeTrackedReference, KolviEngine::TrackedReference)
    };
} // namespace TestBundle
