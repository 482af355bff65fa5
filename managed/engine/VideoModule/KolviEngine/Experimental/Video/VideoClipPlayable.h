#pragma once
// KolviEngine.Experimental.Video.VideoClipPlayable: a playable of a video clip, named by
// its handle. Scripts get one through the playable graph; it has no constructor of its own.
#include "KolviEngine/Playables/PlayableHandle.h"

namespace KolviEngine::Experimental::Video
{
    struct VideoClipPlayable
    {
        XK_STRUCT(VideoClipPlayable)
        Playables::PlayableHandle m_Handle;

        Playables::PlayableHandle GetHandle() { return m_Handle; }
        // Equal when both handles are: the same node and the same version.
        bool Equals(VideoClipPlayable other) { return m_Handle == other.m_Handle; }
    };
} // namespace KolviEngine::Experimental::Video
