#pragma once
// VideoExporter: the studio's MP4 export at 1920 x 1080, 900 x 600 or 480 x 270. Offline:
// each frame of the animation is made once into a picture of the preset size (the canvas
// fitted in on `recordCamera`'s background, studio::ExportPictures: decoded and fitted on the
// job system, never through the graphics device), converted once, and encoded for every video
// frame it lasts at 30 frames per second (studio::ExportVideoFrames); the project's sound,
// cut to the animation's length and resampled to 48 kHz per channel, goes in with it. No
// wall-clock waits: each engine frame records one frame of the animation, however slow the
// machine, and more until the frame is 250 ms old. Meanwhile only the export's panel is drawn:
// the studio behind it (canvas, tools, the controls under the shade) is put away and comes back
// with the studio. The finished file (in the temporary cache folder) goes to the file picker's
// export.
//
// A recording that fails to start or finish restores the studio (flags, overlays, onion
// skins, the frame shown) and names the failure. Finishing is idempotent. A cancel (the
// export panel's button) ends it without a video: nothing is written under the export's
// name, and an earlier export of that name stays.
//
// While it records, `progressLabel` shows the frames done of all, and the log says
// "[Export] progress N/M" at every tenth of the way and at least once a second, also while
// the encoder finishes the file.
//
// Log lines ("[Export] ...") mark what a test waits for. Main thread only.

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector3.h"
#include "xk/iterator.h"

namespace Zavazozizu
{
    class GLR_Text;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class VideoExporter : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(VideoExporter, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<VideoExporter> instance;

        Ref<KolviEngine::Camera> recordCamera;
        bool isRecording = false;
        int32_t exportWidth = 0, exportHeight = 0;
        // Set on entry to StartRecording, cleared when the recording starts.
        bool recordRequested = false;
        // ---- scene settings: the stage the recording shows and where it stands meanwhile
        // (the anchor's position at start), the panels around an export
        Ref<KolviEngine::Transform> stageAnchor, playbackStage;
        Ref<KolviEngine::GameObject> playbackOverlay;
        Ref<KolviEngine::Component> exportButton;
        Ref<KolviEngine::GameObject> exportOverlay, notice, resolutionPanel, delayedPanel, smallExportNotice;
        // On the export overlay while a recording runs (not while the export question waits):
        // the frames recorded of all, and the cancel.
        Ref<KolviEngine::GameObject> progressPanel;
        Ref<Zavazozizu::GLR_Text> progressLabel;
        // ---- state
        KolviEngine::Vector3 recordingPosition, savedStagePosition;
        float savedOrthoSize = 0.0f;
        // The camera whose size tweens back to savedOrthoSize after a recording.
        Ref<KolviEngine::Camera> restoringCamera;
        // FinishRecording asked for: the frames left are not recorded, the file is finished.
        bool finishRequested = false;
        // CancelRecording asked for: the frames left are not recorded, no file is kept.
        bool cancelRequested = false;

        void Awake();
        void OnDestroy();
        // The drawing screen this behaviour works with (null: it went).
        void Attach(StudioContext* studio);
        void Update();

        void ExportLarge();
        void ExportMedium();
        void ExportSmall();
        // 1080 records 1920 x 1080, 270 records 480 x 270; any other height does nothing.
        void ExportAtHeight(int32_t height);
        // 900 x 600 (the share save's export).
        void ExportNamed();
        void StartRecording(int32_t width, int32_t height);
        // Ends the recording under way early; the file is finished with the frames recorded so
        // far. Idempotent; nothing without a recording.
        void FinishRecording();
        // Gives the recording under way up (the export panel's cancel). Nothing without one.
        void CancelRecording();
        // The export question (a native alert): an empty answer (cancelled) hides the export
        // overlay, any other is kept in the preferences and exports at 1920 x 1080.
        void AskBeforeExport();
        // The same through the save-path dialog (an ".mp4" path).
        void AskExportPath();
        void OnExportAnswer(Ref<System::String> answer);
        void HideResolutionPanel();
        // Shows `notice` for 3 s; shows `delayedPanel` after 1 s; logs a fixed line.
        void ShowNotice();
        void ShowDelayed();
        void LogNotice();
        xk::Iterator NoticeRoutine();
        xk::Iterator DelayedRoutine();
        xk::Iterator Record();

      private:
        // The studio as before the recording: panels, stage, input; not recording.
        void RestoreAfterRecording();
        // `done` frames of `total` recorded; `finishing`: none left to record, the file is
        // being finished.
        void ShowProgress(int32_t done, int32_t total, bool finishing);
        // Tweens `camera`'s orthographic size back to savedOrthoSize over 0.1 s.
        void RestoreCameraSize(Ref<KolviEngine::Camera> camera);
    };
} // namespace studio
