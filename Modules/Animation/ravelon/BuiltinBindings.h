#pragma once
// The 200 built-in binding names of curves that drive the Animator itself: root motion
// (0-6), root (7-13), the four IK goals (14-41), the 55 body muscles (42-96), the finger
// muscles of each hand (97-136) and the translation offsets of 21 bones (137-199). The index
// is the value slot of the name everywhere in the clip runtime (a muscle clip's
// m_IndexArray has one entry per name). Names are looked up by their CRC-32.
//
// The names are composed from the human tables when the animation module starts and freed
// when it stops; the hashes stay, so lookups answer before and after, on any thread.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace ravelon
{
    namespace animation
    {
        enum
        {
            kBuiltinBindingNameCount = 200
        };

        // Main thread, at module start and stop.
        void InitGenericBindingNames();
        void ClearGenericBindingNames();
        // The name of a built-in index: empty out of range or while the names are cleared.
        const core::string& GetBuiltinBindingName(int32_t index);
        // The index of the name whose CRC-32 is `hash`, or -1.
        int32_t FindBuiltinBindingIndex(uint32_t hash);
    } // namespace animation
} // namespace ravelon
