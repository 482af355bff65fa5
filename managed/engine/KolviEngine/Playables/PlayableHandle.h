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

        bool operator==(const PlayableOutputHandle& other) const
        {
            return m_Handle == other.m_Handle && m_Version == other.m_Version;
        }
        bool operator!=(const PlayableOutputHandle& other) const { return !(*this == other); }
    };
} // namespace KolviEngine::Playables
