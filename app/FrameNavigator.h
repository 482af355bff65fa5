#pragma once
// The frame being edited and what the frame label shows: where the previous and next steps and
// a typed frame number lead, and whether the step buttons have somewhere to go. A step runs
// within one call, and the navigator refuses another while it runs (a nested step would capture
// the canvas into the frame being left twice). Main thread only.

#include "app/StudioDocument.h"

#include <cstdint>
#include <string_view>

namespace studio
{
    // n read as a decimal whole number (surrounding blanks allowed); false for anything else.
    bool ParseFrameNumber(std::string_view text, int64_t& n);

    class FrameNavigator
    {
      public:
        int32_t currentFrame() const { return m_Current; }
        // The number on the frame label; 0 (the label empty) in background mode.
        int32_t labelShown() const { return m_Label; }
        bool busy() const { return m_Busy; }

        void SetCurrent(int32_t n) { m_Current = n; }
        // The label shows n, or nothing in background mode.
        void SetLabel(int32_t n, bool backgroundMode) { m_Label = backgroundMode ? 0 : n; }

        // Where a step leads: never before frame 1 nor past the last frame.
        int32_t PreviousTarget() const { return m_Current > 1 ? m_Current - 1 : 1; }
        int32_t NextTarget(int32_t frameCount) const { return m_Current < frameCount ? m_Current + 1 : m_Current; }
        // The step buttons are live exactly while there is a frame to step to.
        bool PreviousEnabled() const { return m_Current != 1; }
        bool NextEnabled(int32_t frameCount) const { return m_Current != frameCount; }

        // The frame a typed number leads to, clamped to 1..frameCount; BadArgument (and `frame`
        // untouched) for text that is not a whole number.
        static EditStatus JumpTarget(std::string_view text, int32_t frameCount, int32_t& frame);

        // Marks a step for its length; cleared on every way out.
        class Step
        {
          public:
            explicit Step(FrameNavigator& navigator) : m_Navigator(navigator) { m_Navigator.m_Busy = true; }
            ~Step() { m_Navigator.m_Busy = false; }
            Step(const Step&) = delete;
            Step& operator=(const Step&) = delete;

          private:
            FrameNavigator& m_Navigator;
        };

      private:
        int32_t m_Current = 1;
        int32_t m_Label = 0;
        bool m_Busy = false;
    };
} // namespace studio
