#pragma once
// The first scene's asynchronous load while the splash sequence plays, and the splash
// sequence queries the shell's frame decision asks.
//
// With the splash sequence on, the shell starts the first scene asynchronously with scene
// activation held back; each frame then either renders a loading frame or, once the load
// operation is done, lets the player loop run from that same frame on. No player-loop pass
// runs before the operation reports done.
//
// Ownership: FirstSceneLoad takes the caller's one reference of the operation and releases
// it when the load is done or abandoned. Thread: main thread only; the loading thread may
// hold its own references of the operation.

#include "Runtime/Core/Services/Service.h"

class PreloadManagerOperation;

// The engine's splash sequence as the shell asks it; InstallEngineSplashSequence installs
// it at start-up. The null implementation is a sequence that is already finished (past its
// logo phase, clock never frozen).
class SplashSequenceService
{
  public:
    KOLVI_SERVICE_ACCESS(SplashSequenceService)
    virtual ~SplashSequenceService() = default;
    virtual bool PastFirstPhase() = 0;
    virtual bool Finished() = 0;
    virtual void SetClockFrozen(bool frozen) = 0;
};

// Tests derive from it to answer what they check.
class NullSplashSequenceService : public SplashSequenceService
{
  public:
    bool PastFirstPhase() override { return true; }
    bool Finished() override { return true; }
    void SetClockFrozen(bool) override {}
};

namespace iphone
{
    // Installs the engine's splash screen as the sequence. Without a graphics device the
    // splash could never begin (it starts on its first rendered frame): it counts as
    // finished then.
    void InstallEngineSplashSequence();

    // The player settings' show-splash-screen flag (false without player settings).
    bool SplashSequenceEnabled();
    bool SplashSequencePastFirstPhase();
    bool SplashSequenceFinished();
    void SetSplashSequenceClockFrozen(bool frozen);

    class FirstSceneLoad
    {
      public:
        enum Step
        {
            // The frame renders without a player-loop pass.
            kLoadingFrame,
            // The frame runs one player-loop pass.
            kRunPlayerLoop,
        };

        FirstSceneLoad() = default;
        ~FirstSceneLoad() { Abandon(); }
        FirstSceneLoad(const FirstSceneLoad&) = delete;
        FirstSceneLoad& operator=(const FirstSceneLoad&) = delete;

        // A synchronous load finished: every frame runs the player loop.
        void MarkLoaded();
        // Takes the caller's reference of `operation` and holds back scene activation.
        // A null operation (nothing to wait for) counts as loaded.
        void Start(PreloadManagerOperation* operation);
        // One frame's decision. While loading, `updatePreloading` (may be null) advances
        // the load; once the splash sequence is past its logo phase, activation is allowed
        // and the splash clock is frozen until the load is done.
        Step Advance(void (*updatePreloading)());
        // Releases a pending operation without waiting for it (shutdown). Safe to repeat.
        void Abandon();

        bool IsLoaded() const { return m_Loaded; }
        PreloadManagerOperation* GetPendingOperation() const { return m_Operation; }

      private:
        PreloadManagerOperation* m_Operation = nullptr;
        bool m_Loaded = false;
        bool m_ClockFrozen = false;
    };
} // namespace iphone
