#include "PlatformDependent/iPhonePlayer/FirstSceneLoad.h"

#include "Runtime/Core/Seams/Seams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/EngineSplashScreen.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"

namespace iphone
{
    SplashSequenceSeams& GetSplashSequenceSeams()
    {
        static SplashSequenceSeams s_Seams;
        return s_Seams;
    }

    namespace
    {
        bool EngineSplashFinished()
        {
            return !HasGfxDevice() || IsSplashScreenFinished();
        }
        bool EngineSplashPastLogos()
        {
            return EngineSplashFinished() || IsSplashScreenPastLogos();
        }
    } // namespace

    void InstallEngineSplashSequence()
    {
        SplashSequenceSeams& seams = GetSplashSequenceSeams();
        seams.pastFirstPhase = &EngineSplashPastLogos;
        seams.finished = &EngineSplashFinished;
        seams.setClockFrozen = &SetSplashScreenPaused;
    }

    bool SplashSequenceEnabled()
    {
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return settings != nullptr && settings->m_ShowKolviSplashScreen;
    }

    bool SplashSequencePastFirstPhase()
    {
        SplashSequenceSeams& seams = GetSplashSequenceSeams();
        return seams.pastFirstPhase == nullptr || seams.pastFirstPhase();
    }

    bool SplashSequenceFinished()
    {
        SplashSequenceSeams& seams = GetSplashSequenceSeams();
        return seams.finished == nullptr || seams.finished();
    }

    void SetSplashSequenceClockFrozen(bool frozen)
    {
        SplashSequenceSeams& seams = GetSplashSequenceSeams();
        if (seams.setClockFrozen != nullptr)
            seams.setClockFrozen(frozen);
    }

    void FirstSceneLoad::MarkLoaded()
    {
        Abandon();
        m_Loaded = true;
    }

    void FirstSceneLoad::Start(PreloadManagerOperation* operation)
    {
        Abandon();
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
        if (!m_Operation->GetAllowSceneActivation())
        {
            m_Operation->SetAllowSceneActivation(true);
            SetSplashSequenceClockFrozen(true);
            m_ClockFrozen = true;
        }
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
        if (m_ClockFrozen)
        {
            SetSplashSequenceClockFrozen(false);
            m_ClockFrozen = false;
        }
    }
} // namespace iphone

KOLVI_SEAMS(iphone::SplashSequenceSeams, "SplashSequenceSeams", &iphone::GetSplashSequenceSeams(),
            KOLVI_SEAM(iphone::SplashSequenceSeams, pastFirstPhase, Subsystem::kSplashScreen),
            KOLVI_SEAM(iphone::SplashSequenceSeams, finished, Subsystem::kSplashScreen),
            KOLVI_SEAM(iphone::SplashSequenceSeams, setClockFrozen, Subsystem::kSplashScreen))
