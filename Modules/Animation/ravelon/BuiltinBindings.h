#pragma once
// The 200 built-in binding names of curves that drive the Animator itself: root motion
// (0-6), root (7-13), the four IK goals (14-41), the 55 body muscles (42-96), the finger
// muscles of each hand (97-136) and the translation offsets of 21 bones (137-199). The index
// is the value slot of the name everywhere in the clip runtime (a muscle clip's
// m_IndexArray has one entry per name). Names are looked up by their CRC-32.
//
// The table is constant; lookups are pure and may run on any thread.

#include <cstdint>

namespace ravelon
{
    namespace animation
    {
        enum
        {
            kBuiltinBindingNameCount = 200
        };

        // The name of a built-in index (null out of range).
        const char* GetBuiltinBindingName(int32_t index);
        // The index of the name whose CRC-32 is `hash`, or -1.
        int32_t FindBuiltinBindingIndex(uint32_t hash);
    } // namespace animation
} // namespace ravelon
