#pragma once
// Shared fixture of the player-loop and frame-service tests: a trace of the seams
// and hooks that ran, a snapshot of every global these tests touch (restored after
// each test), and a capture of logged errors.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/PlayerFrameServices.h"
#include "Runtime/Misc/PlayerServiceSeams.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PlayerLoopTesting
{
    inline std::vector<std::string>& Trace()
    {
        static std::vector<std::string> trace;
        return trace;
    }
    inline void Note(const char* what)
    {
        Trace().push_back(what);
    }
    inline std::vector<std::string>& Errors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    inline void CaptureError(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            Errors().push_back(entry.message);
    }
    inline int Count(const char* what)
    {
        int n = 0;
        for (const std::string& s : Trace())
            n += s == what ? 1 : 0;
        return n;
    }

    class PlayerStateFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            m_Seams = GetPlayerServiceSeams();
            m_Hooks = GetPlayerLoopHooks();
            for (int i = 0; i < PlayerLoop::kStepCount; ++i)
                m_Steps[i] = PlayerLoop::GetStepFunction(i);
            m_Pause = GetPlayerPause();
            m_Focus = GetApplicationFocus();
            m_Render = GetRenderThisFrame();
            m_NotPresented = GetFrameRenderedNotPresented();
            m_PresentRequested = GetPresentRequested();
            m_BatchMode = IsBatchmode();
            m_Playing = IsPlaying();
            Trace().clear();
            Errors().clear();
            RegisterLogCallback(&CaptureError);
            SetLogConsoleOutputEnabled(false);
            GetPlayerServiceSeams() = PlayerServiceSeams();
            GetPlayerLoopHooks() = PlayerLoopHooks();
            SetRenderThisFrame(true);
            SetFrameRenderedNotPresented(false);
            SetPresentRequested(false);
            CommandLine::SetBatchMode(false);
            SetIsPlaying(true);
        }
        void TearDown() override
        {
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureError);
            GetPlayerServiceSeams() = m_Seams;
            GetPlayerLoopHooks() = m_Hooks;
            for (int i = 0; i < PlayerLoop::kStepCount; ++i)
                PlayerLoop::SetStepFunction(i, m_Steps[i]);
            SetPlayerPauseState(m_Pause);
            SetApplicationFocus(m_Focus, false);
            SetRenderThisFrame(m_Render);
            SetFrameRenderedNotPresented(m_NotPresented);
            SetPresentRequested(m_PresentRequested);
            CommandLine::SetBatchMode(m_BatchMode);
            SetIsPlaying(m_Playing);
        }

        PlayerServiceSeams m_Seams;
        PlayerLoopHooks m_Hooks;
        PlayerLoopStepFunction m_Steps[PlayerLoop::kStepCount];
        int m_Pause = 0;
        bool m_Focus = true;
        bool m_Render = true;
        bool m_NotPresented = false;
        bool m_PresentRequested = false;
        bool m_BatchMode = false;
        bool m_Playing = true;
    };
} // namespace PlayerLoopTesting
