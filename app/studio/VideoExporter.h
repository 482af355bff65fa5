#pragma once
// VideoExporter: the studio's MP4 export at 1920 x 1080, 900 x 600 or 480 x 270. Offline:
// each frame of the animation is drawn once by `recordCamera` into a target of the preset
// size (the canvas fitted in), read back and converted once, and encoded for every video
// frame it lasts at 30 frames per second (studio::ExportVideoFrames); the project's sound,
// cut to the animation's length and resampled to 48 kHz per channel, goes in with it. No
// wall-clock waits: one frame is drawn per engine frame, however slow the machine. The
// finished file (in the temporary cache folder) goes to the file picker's export.
//
// A recording that fails to start or finish restores the studio (flags, overlays, onion
// skins, the frame shown) and names the failure. Finishing is idempotent.
//
// Log lines ("[Export] ...") mark what a test waits for. Main thread only.

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace Studio
{
    using xk::Ref;

    class VideoExporter : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(VideoExporter, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<VideoExporter> instance;

        Ref<KolviEngine::Camera> recordCamera;
        bool isRecording = false;
        int32_t exportWidth = 0, exportHeight = 0;

        void Awake();
        void OnDestroy();

        void ExportLarge();
        void ExportMedium();
        void ExportSmall();
        // 1080 records 1920 x 1080, 270 records 480 x 270; any other height does nothing.
        void ExportAtHeight(int32_t height);
        // 900 x 600 (the share save's export).
        void ExportNamed();
        void StartRecording(int32_t width, int32_t height);
        xk::Iterator Record();
    };
} // namespace Studio
