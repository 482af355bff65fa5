#pragma once
// RecorderProbe: records `kFrames` frames of `animator` (which moves `moved`) and plays three of
// them back. In Update of frame 1 it starts recording; every LateUpdate up to frame kFrames logs
//   [Recorder] recorded k=<frame index from 0> t=<its recorded time> x=<x of moved>
// Frame kFrames + 1 stops recording and starts playback; it and the two frames after it show
// the recorded frames 0, 30 and 59 (a playback time between a frame's time and the next one's,
// the last past the newest frame) and log, after the animation,
//   [Recorder] played k=<frame index> t=<playback time> x=<x of moved>
// Frame kFrames + 4 stops the playback and logs "[Recorder] done". A probe with `second` set
// logs under "[RecorderB]" instead, so two recorded animators can run side by side. The
// recorder keeps `capacity` frames (a ring); 0 keeps every frame.

#include "KolviEngine/Animator.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"

namespace TestBundle
{
    using xk::Ref;

    class RecorderProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RecorderProbe, KolviEngine::MonoBehaviour)
      public:
        static constexpr int32_t kFrames = 60;
        Ref<KolviEngine::Animator> animator;
        Ref<KolviEngine::Transform> moved;
        bool second = false;
        int32_t capacity = kFrames;
        void Update();
        void LateUpdate();

      private:
        // The playback time that shows recorded frame k (0, 30 or kFrames - 1).
        float SeekTime(int32_t k) const;
        const char* Tag() const { return second ? "[RecorderB]" : "[Recorder]"; }

        int32_t m_Frame = 0;
        int32_t m_Shown = -1;
        // The recorded time of the frame of this Update's step, and the seek times between
        // frames 0 and 1, 30 and 31, and past the last.
        float m_Time = 0.0f;
        float m_SeekFirst = 0.0f;
        float m_SeekMiddle = 0.0f;
        float m_SeekLast = 0.0f;
    };
} // namespace TestBundle
