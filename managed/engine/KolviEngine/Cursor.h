#pragma once
// KolviEngine.Cursor: the pointer's visibility and lock mode, kept by the engine's screen
// manager (in batch mode the lock mode stays None). Main thread only.

#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    enum class CursorLockMode : int32_t
    {
        None = 0,
        Locked = 1,
        Confined = 2,
    };

    class Cursor : public System::Object
    {
        XK_CLASS(Cursor, System::Object)
      public:
        static void set_visible(bool value);
        static CursorLockMode get_lockState();
        static void set_lockState(CursorLockMode value);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::CursorLockMode)
