#pragma once
// KeyLogger: logs the keys of the legacy input as they go down and up, one line each, with
// the frame and the held modifiers:
//   [Keys] frame=<n> down=<code> ctrl=<bool> shift=<bool>
//   [Keys] frame=<n> up=<code>
// Keys 1..329: keyboard keys and the mouse buttons (323 on), which touches stand in for.

#include "KolviEngine/MonoBehaviour.h"

#include "xk/array.h"

#include <cstdint>

namespace TestBundle
{
    class KeyLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(KeyLogger, KolviEngine::MonoBehaviour)
      public:
        void Update();

        static constexpr int32_t kKeys = 330;

      private:
        // Whether each key was held in the previous frame (made on the first update).
        xk::Ref<xk::Array<bool>> held;
    };
} // namespace TestBundle
