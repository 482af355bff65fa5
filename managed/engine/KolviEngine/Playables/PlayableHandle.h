#pragma once
// KolviEngine.Playables.PlayableHandle and PlayableOutputHandle: 16-byte values naming a
// playable (or playable output) of a graph: the native handle node and its version. Two
// handles are equal when both fields are. Validity and the playable's managed type are
// answered by the director through internal calls; GetPlayableType raises
// ArgumentNullException for the null handle and ArgumentException for any other invalid one.

#include "xk/object.h"
#include "xk/type.h"

#include <cstdint>

namespace KolviEngine::Playables
{
    struct PlayableHandle
    {
        XK_STRUCT(PlayableHandle)
        void* m_Handle = nullptr;
        uint32_t m_Version = 0;

        bool IsValid();
        xk::Ref<System::Type> GetPlayableType();
        // The playable's managed type is T's (the same type object).
        template <class T> bool IsPlayableOfType() { return GetPlayableType().raw() == xk::TypeOf<T>().raw(); }

        static PlayableHandle get_Null() { return PlayableHandle(); }
        static bool CompareVersion(PlayableHandle lhs, PlayableHandle rhs) { return lhs == rhs; }
        static bool op_Equality(PlayableHandle x, PlayableHandle y) { return x == y; }
        // False for null and for a value of another type.
        bool Equals(xk::Ref<System::Object> other);
        bool Equals(PlayableHandle other) { return *this == other; }

        bool operator==(const PlayableHandle& other) const
        {
            return m_Handle == other.m_Handle && m_Version == other.m_Version;
        }
        bool operator!=(const PlayableHandle& other) const { return !(*this == other); }
    };
    static_assert(sizeof(PlayableHandle) == 16, "a playable handle is 16 bytes");

    struct PlayableOutputHandle
    {
        XK_STRUCT(PlayableOutputHandle)
        void* m_Handle = nullptr;
        uint32_t m_Version = 0;

        static PlayableOutputHandle get_Null() { return PlayableOutputHandle(); }
        static bool CompareVersion(PlayableOutputHandle lhs, PlayableOutputHandle rhs) { return lhs == rhs; }
        static bool op_Equality(PlayableOutputHandle x, PlayableOutputHandle y) { return x == y; }
        bool Equals(xk::Ref<System::Object> other);
        bool Equals(PlayableOutputHandle other) { return *this == other; }

        bool operator==(const PlayableOutputHandle& other) const
        {
            return m_Handle == other.m_Handle && m_Version == other.m_Version;
        }
        bool operator!=(const PlayableOutputHandle& other) const { return !(*this == other); }
    };
} // namespace KolviEngine::Playables
