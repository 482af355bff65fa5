/*
 * Decides for each frame whether the player loop may run while the first scene loads behind the
 * splash sequence. Start holds scene activation back, and Advance then moves the load through the
 * logo phase, the allowed activation and completion, after which its answer stays kRunPlayerLoop
 * until another Start. Splash questions go through the installed SplashSequenceService, so the
 * engine's splash screen or a substitute can answer them.
 */
#include "PlatformDependent/iPhonePlayer/FirstSceneLoad.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/EngineSplashScreen.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"

namespace iphone
{
    namespace
    {
        bool EngineSplashFinished()
        {
            return !HasGfxDevice() || IsSplashScreenFinished();
        }

        class EngineSplashSequence : public SplashSequenceService
        {
          public:
            // A finished sequence also counts as past its logos, so without a graphics device
            // Advance does not wait for logos that never play.
            bool PastFirstPhase() override { return EngineSplashFinished() || IsSplashScreenPastLogos(); }
            bool Finished() override { return EngineSplashFinished(); }
            void SetClockFrozen(bool frozen) override { SetSplashScreenPaused(frozen); }
        };
        EngineSplashSequence s_EngineSplashSequence;
    } // namespace

    void InstallEngineSplashSequence()
    {
        SplashSequenceService::Set(&s_EngineSplashSequence);
    }

    bool SplashSequenceEnabled()
    {
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return settings != nullptr && settings->m_ShowKolviSplashScreen;
    }

    bool SplashSequencePastFirstPhase()
    {
        return SplashSequenceService::Get().PastFirstPhase();
    }

    bool SplashSequenceFinished()
    {
        return SplashSequenceService::Get().Finished();
    }

    void SetSplashSequenceClockFrozen(bool frozen)
    {
        SplashSequenceService::Get().SetClockFrozen(frozen);
    }

    void FirstSceneLoad::MarkLoaded()
    {
        // Drops a pending operation and unfreezes the clock first, since Advance no longer looks
        // at either once m_Loaded is set.
        Abandon();
        m_Loaded = true;
    }

    void FirstSceneLoad::Start(PreloadManagerOperation* operation)
    {
        Abandon();
        // Also clears the flag of an earlier load, so a second Start waits again.
        m_Loaded = operation == nullptr;
        m_Operation = operation;
        if (m_Operation != nullptr)
            m_Operation->SetAllowSceneActivation(false);
    }

    FirstSceneLoad::Step FirstSceneLoad::Advance(void (*updatePreloading)())
    {
        if (m_Loaded)
            return kRunPlayerLoop;
        if (m_Operation == nullptr)
        {
            // Abandoned: nothing will ever load; keep rendering without running scripts.
            return kLoadingFrame;
        }
        if (!SplashSequencePastFirstPhase())
        {
            if (updatePreloading != nullptr)
                updatePreloading();
            return kLoadingFrame;
        }
        // Passes once per operation: after activation is allowed, later frames skip the block and
        // the clock is not frozen twice.
        if (!m_Operation->GetAllowSceneActivation())
        {
            m_Operation->SetAllowSceneActivation(true);
            SetSplashSequenceClockFrozen(true);
            m_ClockFrozen = true;
        }
        // Runs after activation is allowed, so a load that is ready can finish in this call and
        // the same frame gets its player-loop pass.
        if (updatePreloading != nullptr)
            updatePreloading();
        if (!m_Operation->IsDone())
            return kLoadingFrame;
        m_Operation->Release();
        m_Operation = nullptr;
        m_Loaded = true;
        if (m_ClockFrozen)
        {
            SetSplashSequenceClockFrozen(false);
            m_ClockFrozen = false;
        }
        return kRunPlayerLoop;
    }

    void FirstSceneLoad::Abandon()
    {
        if (m_Operation != nullptr)
        {
            m_Operation->Release();
            m_Operation = nullptr;
        }
        // m_ClockFrozen records that this object froze the clock, so repeated calls unfreeze it
        // once.
        if (m_ClockFrozen)
        {
            SetSplashSequenceClockFrozen(false);
            m_ClockFrozen = false;
        }
    }
} // namespace iphone

KOLVI_SERVICE(SplashSequenceService, NullSplashSequenceService, Subsystem::kSplashScreen)
