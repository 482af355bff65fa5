#pragma once
// What the widget library needs of the engine outside a player, shared by its tests and its
// benchmark: the native classes its widgets sit on (registered before the scripting
// manager maps native types to managed classes), the internal calls of the managed classes
// they use, and a screen of a chosen size and DPI, which the main display reports too.
// Test and benchmark support only; main thread.

#include "Runtime/Graphics/ScreenManager.h"

#include <cstdint>
#include <string>

namespace widget_tests
{
    void RegisterWidgetClasses();
    // Registers the internal calls; RegisterAllInternalCalls is run among them.
    void RegisterWidgetInternalCalls();
    // What the GUI's system copy buffer holds (the host's pasteboard in the player).
    std::string& SystemCopyBuffer();
    // Queues a key-down event of display 0 for the GUI's event readers.
    void QueueKeyDown(int32_t keyCode, char16_t character);
    // The display the platform says a pointer position is on; -1 (the default): the platform
    // reports no displays, so no position is relative to one.
    void ReportPointerDisplay(int32_t display);

    class WidgetScreen : public ScreenManager
    {
      public:
        int GetWidth() const override { return s_Width; }
        int GetHeight() const override { return s_Height; }
        float GetDPI() override { return s_Dpi; }

        static inline int s_Width = 800;
        static inline int s_Height = 600;
        static inline float s_Dpi = 0;
    };
} // namespace widget_tests
