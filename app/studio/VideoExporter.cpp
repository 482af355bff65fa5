#include "VideoExporter.h"

#include "CanvasTextures.h"
#include "CanvasView.h"
#include "StrokeLayer.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/AudioClip.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/Debug.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/YieldInstruction.h"
#include "KolviEngine/Texture.h"
#include "FileDialogs.h"
#include "FrameStrip.h"
#include "FilePickerBridge.h"
#include "ProjectSoundManager.h"
#include "StudioLog.h"
#include "StudioScreen.h"
#include "ToolSelector.h"
#include "Tweening.h"
#include "UIManager.h"
#include "app/ExportPictures.h"
#include "app/StudioEditor.h"
#include "app/home/screens/Player.h"
#include "app/sound/PlaybackClock.h"
#include "app/sound/SoundMath.h"
#include "platform/kits/NativeFileDialogs.h"
#include "platform/kits/Tween.h"
#include "textmesh/GLR_Text.h"
#include "ui/Graphic.h"
#include "ui/Selectable.h"
#include "platform/media/Mp4Recorder.h"
#include "xk/array.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <malloc.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(studio::VideoExporter, "Assembly-CSharp.dll", "", "VideoExporter", xk::TA_Public)
    XK_FIELD(recordCamera, xk::FA_Public)
    XK_FIELD(isRecording, xk::FA_Private)
    XK_FIELD(exportWidth, xk::FA_Private)
    XK_FIELD(exportHeight, xk::FA_Private)
    XK_FIELD(recordRequested, xk::FA_Private)
    XK_FIELD(stageAnchor, xk::FA_Public)
    XK_FIELD(playbackStage, xk::FA_Public)
    XK_FIELD(playbackOverlay, xk::FA_Public)
    XK_FIELD(exportButton, xk::FA_Public)
    XK_FIELD(exportOverlay, xk::FA_Public)
    XK_FIELD(notice, xk::FA_Public)
    XK_FIELD(resolutionPanel, xk::FA_Public)
    XK_FIELD(delayedPanel, xk::FA_Public)
    XK_FIELD(smallExportNotice, xk::FA_Public)
    XK_FIELD(progressPanel, xk::FA_Public)
    XK_FIELD(progressLabel, xk::FA_Public)
    XK_FIELD(recordingPosition, xk::FA_Private)
    XK_FIELD(savedStagePosition, xk::FA_Private)
    XK_FIELD(savedOrthoSize, xk::FA_Private)
    XK_FIELD(restoringCamera, xk::FA_Private)
    XK_FIELD(finishRequested, xk::FA_Private)
    XK_FIELD(cancelRequested, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(ExportLarge, xk::MA_Public)
    XK_METHOD(ExportMedium, xk::MA_Public)
    XK_METHOD(ExportSmall, xk::MA_Public)
    XK_METHOD(ExportAtHeight, xk::MA_Public)
    XK_METHOD(ExportNamed, xk::MA_Public)
    XK_METHOD(FinishRecording, xk::MA_Public)
    XK_METHOD(CancelRecording, xk::MA_Public)
    XK_METHOD(AskBeforeExport, xk::MA_Public)
    XK_METHOD(AskExportPath, xk::MA_Public)
    XK_METHOD(OnExportAnswer, xk::MA_Public)
    XK_METHOD(HideResolutionPanel, xk::MA_Public)
    XK_METHOD(ShowNotice, xk::MA_Public)
    XK_METHOD(ShowDelayed, xk::MA_Public)
    XK_METHOD(LogNotice, xk::MA_Public)
    XK_METHOD(NoticeRoutine, xk::MA_Private)
    XK_METHOD(DelayedRoutine, xk::MA_Private)
    XK_METHOD(Record, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    // The finish of the recording, told from the recorder's thread. The export's coroutine holds
    // it across its frames, so it is not in the anonymous namespace.
    struct VideoExportFinish
    {
        std::mutex lock;
        bool done = false;
        std::string path, error;
    };

    namespace
    {
        // The drawing screen this behaviour works with (see StudioLink).
        StudioLink s_ExporterLink;

        constexpr int kExportSampleRate = 48000;
        // How long an engine frame goes on committing drawings: the screen is drawn a few
        // times a second while the export runs, and answers a cancel as often.
        constexpr std::chrono::milliseconds kExportFrameBudget{250};

        // The heap's free pages go back to the system before the encoder allocates its frames
        // (some 200 MB at 1080p): what the project's open and the studio left free, some 20 MB
        // after a 1,000-frame open spread over the job workers' heaps, would otherwise stay
        // resident under the export's peak.
        void ReturnFreePages()
        {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        }

        // A colour channel as the target's 8 bits hold it.
        uint8_t ColourByte(float v)
        {
            return uint8_t(std::lrint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        }

        using Finish = VideoExportFinish;

        // What the screen draws behind the export's panel, put away while the export runs: the
        // panel stands for the studio meanwhile, and every pixel drawn behind it is processor
        // time the encoder shares (the software rasteriser drew a 1080p studio in some 80 ms of
        // processor time a frame, as much as the encoder took for a drawing). The shade's colour
        // goes into the camera's clear colour, so the screen keeps its look without a blend
        // over every pixel; the notices the export shows stay up.
        class BehindTheExport
        {
          public:
            void Hide(StudioScreen& screen, VideoExporter& exporter, const Ref<KolviEngine::Camera>& camera)
            {
                Show();
                for (const Ref<KolviEngine::GameObject>& view :
                     {screen.textures->frameView, screen.textures->backgroundView, screen.textures->frameStrokes})
                    if (view)
                        if (Ref<KolviEngine::Renderer> renderer = view->GetComponent<KolviEngine::Renderer>())
                            if (renderer->get_enabled())
                            {
                                renderer->set_enabled(false);
                                m_Renderers.push_back(renderer);
                            }
                if (Ref<KolviEngine::Canvas> canvas = screen.strokeLayer->toolsCanvas)
                    if (canvas->get_enabled())
                    {
                        canvas->set_enabled(false);
                        m_Canvas = canvas;
                    }
                // The demonstration's button lies on a canvas drawn after the export's: it would
                // stand over the panel, a control that does nothing while the export runs.
                if (Ref<Player> player = s_ExporterLink.player())
                    if (player->demoButton)
                    {
                        const Ref<KolviEngine::GameObject> button = player->demoButton->get_gameObject();
                        if (button->get_activeSelf())
                        {
                            button->SetActive(false);
                            m_Siblings.push_back(button);
                        }
                    }
                const Ref<KolviEngine::GameObject> overlay = exporter.exportOverlay;
                if (!overlay)
                    return;
                // The overlay's siblings drawn before it lay under its shade.
                const Ref<KolviEngine::Transform> parent = overlay->get_transform()->get_parent();
                for (int32_t i = 0, n = parent ? parent->get_childCount() : 0; i < n; ++i)
                {
                    const Ref<KolviEngine::GameObject> sibling = parent->GetChild(i)->get_gameObject();
                    if (sibling.raw() == overlay.raw())
                        break;
                    const bool kept = sibling.raw() == exporter.notice.raw() ||
                                      sibling.raw() == exporter.delayedPanel.raw() ||
                                      sibling.raw() == exporter.smallExportNotice.raw();
                    if (!kept && sibling->get_activeSelf())
                    {
                        sibling->SetActive(false);
                        m_Siblings.push_back(sibling);
                    }
                }
                Ref<KolviEngine::UI::Graphic> shade = overlay->GetComponent<KolviEngine::UI::Graphic>();
                if (camera && shade && shade->get_enabled())
                {
                    const KolviEngine::Color clear = camera->get_backgroundColor(), tint = shade->get_color();
                    const float a = std::clamp(tint.a, 0.0f, 1.0f);
                    auto mix = [a](float under, float over) { return under * (1 - a) + over * a; };
                    camera->set_backgroundColor(
                        KolviEngine::Color(mix(clear.r, tint.r), mix(clear.g, tint.g), mix(clear.b, tint.b), clear.a));
                    shade->set_enabled(false);
                    m_Camera = camera;
                    m_Clear = clear;
                    m_Shade = shade;
                }
            }
            // Everything as it was; idempotent.
            void Show()
            {
                for (const Ref<KolviEngine::Renderer>& renderer : m_Renderers)
                    if (renderer)
                        renderer->set_enabled(true);
                for (const Ref<KolviEngine::GameObject>& sibling : m_Siblings)
                    if (sibling)
                        sibling->SetActive(true);
                if (m_Canvas)
                    m_Canvas->set_enabled(true);
                if (m_Shade)
                    m_Shade->set_enabled(true);
                if (m_Camera)
                    m_Camera->set_backgroundColor(m_Clear);
                m_Renderers.clear();
                m_Siblings.clear();
                m_Canvas = nullptr;
                m_Shade = nullptr;
                m_Camera = nullptr;
            }

          private:
            std::vector<Ref<KolviEngine::Renderer>> m_Renderers;
            std::vector<Ref<KolviEngine::GameObject>> m_Siblings;
            Ref<KolviEngine::Canvas> m_Canvas;
            Ref<KolviEngine::UI::Graphic> m_Shade;
            Ref<KolviEngine::Camera> m_Camera;
            KolviEngine::Color m_Clear;
        };

        struct ExportState
        {
            std::unique_ptr<media::Mp4Recorder> recorder;
            std::shared_ptr<Finish> finish;
            BehindTheExport behind;
        };
        ExportState s_Export;

        // The record camera's way back to its own size once the file is finished.
        struct CameraRestore
        {
            kits::tween::Sequence sequence;
            float from = 0.0f, to = 0.0f;
        };
        std::unique_ptr<CameraRestore> s_Restore;
        constexpr float kRestoreSeconds = 0.1f;

        // The project sound cut to `frames` animation frames and resampled to 48 kHz; empty
        // without a sound.
        std::vector<float> ExportSound(int32_t frames, int& channels)
        {
            channels = 0;
            Ref<ProjectSoundManager> sound = s_ExporterLink.sound();
            if (!sound || !sound->HasSound())
                return {};
            Ref<KolviEngine::AudioClip> clip = sound->soundClip;
            const int rate = clip->get_frequency();
            channels = clip->get_channels();
            const int64_t clipFrames = clip->get_samples();
            const int64_t cut = studio::CutFrames(frames, clipFrames, rate);
            // The cut's two sides, for telling a short export from a short sound afterwards: the
            // animation's length against the clip's, then the samples held against those kept.
            char line[160];
            std::snprintf(line, sizeof line, "[Export] animation %.3f s against a sound of %.3f s",
                          double(frames) * studio::kFrameMilliseconds / 1000.0, double(clip->get_length()));
            Log(line);
            std::snprintf(line, sizeof line, "[Export] sound of %lld samples cut to %lld",
                          (long long)(clipFrames * channels), (long long)(cut * channels));
            Log(line);
            if (cut <= 0 || channels <= 0)
                return {};
            Ref<xk::Array<float>> data = xk::Array<float>::New(int32_t(cut * channels));
            clip->GetData(data, 0);
            std::vector<float> out;
            if (!studio::Resample(&data->at_unchecked(0), size_t(data->get_Length()), channels, rate, kExportSampleRate,
                                  out))
                out.clear();
            return out;
        }
    } // namespace

    void VideoExporter::Awake()
    {
        instance = this;
        isRecording = false;
        recordRequested = false;
        if (stageAnchor)
            recordingPosition = stageAnchor->get_position();
    }

    namespace
    {
        void ShowPanel(const Ref<KolviEngine::GameObject>& go, bool visible)
        {
            if (go)
                go->SetActive(visible);
        }

        constexpr const char* kExportAnswerKey = "ExportAnswer";
    } // namespace

    void VideoExporter::AskBeforeExport()
    {
        ShowPanel(exportOverlay, true);
        Log("[Export] asking");
        kits::DialogFacade::ShowAlert("Export the video?", "", "", "Export",
                                      [](const std::string& answer)
                                      {
                                          if (Ref<VideoExporter> self = VideoExporter::instance)
                                              self->OnExportAnswer(xk::NewStringUtf8(answer.c_str(), answer.size()));
                                      });
    }

    void VideoExporter::AskExportPath()
    {
        ShowPanel(exportOverlay, true);
        Log("[Export] asking for a path");
        NativeFileDialogs::PickSavePathAsync(
            xk::NewStringUtf8("Save file"), xk::NewStringUtf8(""), xk::NewStringUtf8(""), xk::NewStringUtf8("mp4"),
            xk::MakeDelegate<System::Action1<Ref<System::String>>>(this, &VideoExporter::OnExportAnswer));
    }

    void VideoExporter::OnExportAnswer(Ref<System::String> answer)
    {
        const std::string text = xk::Utf8Of(answer);
        if (text.empty())
        {
            ShowPanel(exportOverlay, false);
            Log("[Export] question cancelled");
            UIManager::Say("Export cancelled");
            return;
        }
        KolviEngine::PlayerPrefs::SetString(xk::NewStringUtf8(kExportAnswerKey), answer);
        Log("[Export] answer " + text);
        StartRecording(1920, 1080);
    }

    void VideoExporter::HideResolutionPanel()
    {
        if (resolutionPanel && resolutionPanel->get_activeSelf())
            Log("[Export] resolution panel hidden");
        ShowPanel(resolutionPanel, false);
    }

    void VideoExporter::ShowNotice()
    {
        StartCoroutine(xk::NewStringUtf8("NoticeRoutine"));
    }

    xk::Iterator VideoExporter::NoticeRoutine()
    {
        ShowPanel(notice, true);
        Log("[Export] notice shown: " + PanelWords(notice));
        co_yield xk::New<KolviEngine::WaitForSeconds>(3.0f);
        ShowPanel(notice, false);
        Log("[Export] notice hidden");
        if (s_ExporterLink.tools() && s_ExporterLink.tools()->toolCanvas)
            s_ExporterLink.tools()->toolCanvas->SetActive(true);
    }

    void VideoExporter::ShowDelayed()
    {
        StartCoroutine(xk::NewStringUtf8("DelayedRoutine"));
    }

    xk::Iterator VideoExporter::DelayedRoutine()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
        ShowPanel(delayedPanel, true);
        Log("[Export] delayed panel shown: " + PanelWords(delayedPanel));
    }

    void VideoExporter::LogNotice()
    {
        Log("[Export] the video export needs a moment");
    }

    void VideoExporter::RestoreAfterRecording()
    {
        s_Export.behind.Show();
        if (Ref<FrameStrip> strip = s_ExporterLink.strip())
            strip->BringBackTextures();
        isRecording = false;
        finishRequested = false;
        cancelRequested = false;
        ShowPanel(progressPanel, false);
        ShowPanel(exportOverlay, false);
        if (playbackStage)
            playbackStage->set_position(savedStagePosition);
        ShowPanel(playbackOverlay, false);
        ShowPanel(smallExportNotice, false);
        if (exportButton)
            exportButton->get_gameObject()->SetActive(true);
        if (Ref<UIManager> ui = s_ExporterLink.ui())
            if (ui->inputBehaviour)
                ui->inputBehaviour->set_enabled(true);
    }

    void VideoExporter::RestoreCameraSize(Ref<KolviEngine::Camera> camera)
    {
        if (!camera)
            return;
        restoringCamera = camera;
        s_Restore = std::make_unique<CameraRestore>();
        s_Restore->from = camera->get_orthographicSize();
        s_Restore->to = savedOrthoSize;
        s_Restore->sequence.Append(kRestoreSeconds, kits::tween::Ease::OutQuad);
        Update();
    }

    void VideoExporter::Update()
    {
        if (!s_Restore)
            return;
        CameraRestore& r = *s_Restore;
        const bool done = r.sequence.Advance(
            KolviEngine::Time::get_deltaTime(),
            [&](kits::tween::Sequence::Id, float p) { TweenOrthoSize(restoringCamera, r.from, r.to, p); },
            [](kits::tween::Sequence::Id) {});
        if (!done)
            return;
        char text[96];
        std::snprintf(text, sizeof text, "[Export] camera size %.2f restored",
                      restoringCamera ? restoringCamera->get_orthographicSize() : 0.0f);
        Log(text);
        s_Restore.reset();
        restoringCamera = nullptr;
    }

    void VideoExporter::FinishRecording()
    {
        if (!isRecording || finishRequested)
            return;
        finishRequested = true;
        Log("[Export] finishing early");
    }

    void VideoExporter::CancelRecording()
    {
        if (!isRecording || cancelRequested)
            return;
        cancelRequested = true;
        Log("[Export] cancelling");
    }

    void VideoExporter::ShowProgress(int32_t done, int32_t total, bool finishing)
    {
        if (!progressLabel)
            return;
        const std::string text =
            !finishing ? "Exporting the video: frame " + std::to_string(done + 1) + " of " + std::to_string(total)
                       : "Finishing the video (" + std::to_string(done) + " frames)";
        progressLabel->set_text(xk::NewStringUtf8(text.c_str(), text.size()));
    }

    void VideoExporter::Attach(StudioContext* studio)
    {
        s_ExporterLink.Attach(studio);
    }

    void VideoExporter::OnDestroy()
    {
        s_ExporterLink.Attach(nullptr);
        if (instance.raw() == this)
        {
            // A recording cut short by the scene's end still leaves a whole file.
            if (s_Export.recorder)
                s_Export.recorder->WaitFinished();
            s_Export = ExportState{};
            s_Restore.reset();
            instance = nullptr;
        }
    }

    void VideoExporter::ExportLarge()
    {
        ExportAtHeight(1080);
    }

    void VideoExporter::ExportMedium()
    {
        ExportNamed();
    }

    void VideoExporter::ExportSmall()
    {
        ExportAtHeight(270);
    }

    void VideoExporter::ExportAtHeight(int32_t height)
    {
        if (height == 1080)
            StartRecording(1920, 1080);
        else if (height == 270)
        {
            ShowPanel(smallExportNotice, true);
            StartRecording(480, 270);
        }
    }

    void VideoExporter::ExportNamed()
    {
        StartRecording(900, 600);
    }

    void VideoExporter::StartRecording(int32_t width, int32_t height)
    {
        recordRequested = true;
        studio::StudioEditor* editor = s_ExporterLink.editor();
        if (isRecording || !editor || !s_ExporterLink.screen())
        {
            Warn("[Export] busy");
            return;
        }
        ShowPanel(exportOverlay, true);
        HideResolutionPanel();
        if (Ref<UIManager> ui = s_ExporterLink.ui())
        {
            ui->HideMessage();
            // No interface event reaches the screen while it records.
            if (ui->inputBehaviour)
                ui->inputBehaviour->set_enabled(false);
        }
        if (exportButton)
            exportButton->get_gameObject()->SetActive(false);
        if (playbackStage)
        {
            savedStagePosition = playbackStage->get_position();
            playbackStage->set_position(recordingPosition);
        }
        ShowPanel(playbackOverlay, true);
        finishRequested = false;
        cancelRequested = false;
        recordRequested = false;
        if (editor->isPlaying())
            editor->Stop();
        // What the canvas holds goes into its frame first.
        editor->CaptureCurrent();
        // The export reads the pictures' bytes: the encodes still running are waited for.
        editor->SettleEncodes(true);
        exportWidth = width;
        exportHeight = height;
        isRecording = true;
        StartCoroutine(Record());
    }

    xk::Iterator VideoExporter::Record()
    {
        Ref<StudioScreen> screen = s_ExporterLink.screen();
        studio::StudioEditor* editor = s_ExporterLink.editor();
        const int32_t w = exportWidth, h = exportHeight;
        Ref<KolviEngine::Camera> camera = recordCamera ? recordCamera : screen->textures->drawingCamera;
        const int32_t frames = editor->document().frameCount();
        const std::string path = xk::Utf8Of(KolviEngine::Application::get_temporaryCachePath()) + "/Export-" +
                                 std::to_string(w) + "x" + std::to_string(h) + ".mp4";

        int channels = 0;
        const std::vector<float> sound = ExportSound(frames, channels);
        media::RecorderSettings settings;
        settings.width = w;
        settings.height = h;
        settings.frameRate = studio::kExportFrameRate;
        if (!sound.empty())
        {
            settings.audioSampleRate = kExportSampleRate;
            settings.audioChannels = channels;
        }
        std::string error;
        // Nothing of the canvas is drawn while the export runs: the textures it shows pictures
        // with go before the encoder allocates its frames (the frame shown at the end makes
        // them again), and the heap's free pages with them.
        if (CanvasView* canvas = s_ExporterLink.canvas())
            Log("[Export] canvas textures put away: " + std::to_string(canvas->PutAwayTextures()));
        // The strip's thumbnails too: the export's panel covers the strip.
        if (Ref<FrameStrip> strip = s_ExporterLink.strip())
            Log("[Export] strip textures put away: " + std::to_string(strip->PutAwayTextures()));
        ReturnFreePages();
        s_Export.recorder = media::Mp4Recorder::Create(path, settings, error);
        if (!s_Export.recorder)
        {
            editor->GoTo(editor->currentFrame());
            RestoreAfterRecording();
            Warn("[Export] error: the recording did not start: " + error);
            UIManager::SayVideoNotSaved(error);
            co_return;
        }
        Log("[Export] started " + std::to_string(w) + "x" + std::to_string(h) + " frames=" + std::to_string(frames) +
            " channels=" + std::to_string(settings.audioChannels));
        editor->SetStoreBusy(true);
        const bool previousShown = screen->textures->previousOnion && screen->textures->previousOnion->get_activeSelf();
        const bool nextShown = screen->textures->nextOnion && screen->textures->nextOnion->get_activeSelf();
        if (screen->textures->previousOnion)
            screen->textures->previousOnion->SetActive(false);
        if (screen->textures->nextOnion)
            screen->textures->nextOnion->SetActive(false);
        if (!sound.empty())
            s_Export.recorder->CommitSamples(sound.data(), sound.size(), 0);

        // The canvas fitted into the preset: its height fills a wider picture, its width a
        // narrower one.
        // A camera still tweening back from the last export starts from its own size.
        if (s_Restore && restoringCamera.raw() == camera.raw())
        {
            camera->set_orthographicSize(s_Restore->to);
            char text[96];
            std::snprintf(text, sizeof text, "[Export] camera size %.2f restored at once", s_Restore->to);
            Log(text);
            s_Restore.reset();
            restoringCamera = nullptr;
        }
        const float savedSize = camera->get_orthographicSize();
        savedOrthoSize = savedSize;
        const float aspect = float(w) / float(h);
        camera->set_orthographicSize(std::max(0.5f * screen->canvasHeight, 0.5f * screen->canvasWidth / aspect));
        // The pictures are made from the drawings on the job system, a few ahead of the
        // recorder; the camera's framing above is what the screen shows meanwhile.
        std::vector<studio::PngBytes> drawings;
        drawings.reserve(size_t(std::max(frames, 0)));
        for (int32_t f = 1; f <= frames; ++f)
        {
            const studio::FrameEntry* entry = editor->document().GetFrame(f);
            drawings.push_back(entry ? entry->image : nullptr);
        }
        studio::ExportPictures::Settings fit;
        fit.width = w;
        fit.height = h;
        fit.placement = studio::PlaceCanvas(screen->canvasWidth, screen->canvasHeight, w, h);
        const KolviEngine::Color background = camera->get_backgroundColor();
        fit.background = {ColourByte(background.r), ColourByte(background.g), ColourByte(background.b), 255};
        auto pictures = std::make_unique<studio::ExportPictures>(std::move(drawings), fit);
        bool ok = true;
        // A line at every tenth of the way and whenever a second passed without one: a slow
        // machine still says it is alive, a fast one does not flood the log.
        using Clock = std::chrono::steady_clock;
        Clock::time_point lastLine = Clock::now();
        int32_t lastTenth = -1;
        int32_t recorded = 0;
        // A function object of a named type: the coroutine keeps it across its frames.
        const std::function<void(int32_t, bool)> progress = [&](int32_t done, bool finishing)
        {
            ShowProgress(done, frames, finishing);
            const int32_t tenth = frames > 0 ? int32_t(int64_t(done) * 10 / frames) : 10;
            const Clock::time_point now = Clock::now();
            if (tenth == lastTenth && now - lastLine < std::chrono::seconds(1))
                return;
            lastTenth = tenth;
            lastLine = now;
            Log("[Export] progress " + std::to_string(done) + "/" + std::to_string(frames));
        };
        ShowPanel(progressPanel, true);
        s_Export.behind.Hide(*screen, *this, camera);
        progress(0, false);
        Clock::time_point frameStart = Clock::now();
        for (int32_t f = 1; f <= frames && ok && !finishRequested && !cancelRequested; ++f)
        {
            const std::shared_ptr<const studio::ExportPictures::Picture> picture = pictures->Take(size_t(f - 1));
            if (!picture->decoded)
                Warn("[Export] frame " + std::to_string(f) + " did not decode: the video shows blank paper there");
            const int64_t first = studio::ExportFirstVideoFrame(f);
            const int64_t repeat =
                std::min(studio::ExportFirstVideoFrame(f + 1), studio::ExportVideoFrames(frames)) - first;
            // The picture comes converted: the recorder only copies its planes.
            ok = picture->made && s_Export.recorder->CommitPicture(
                                      picture->yuv, first * 1000000 / studio::kExportFrameRate, int(repeat));
            if (ok)
            {
                recorded = f;
                progress(f, f == frames);
            }
            // The next drawing goes in this frame too while its picture is made already and
            // the frame is young: the screen is drawn once for a few drawings, not for each,
            // and still answers a cancel several times a second.
            if (f < frames && Clock::now() - frameStart < kExportFrameBudget)
                continue;
            co_yield nullptr;
            frameStart = Clock::now();
        }
        // Pictures made ahead for drawings not recorded (a cancel, an early finish) are dropped.
        pictures.reset();
        const bool cancelled = cancelRequested;
        if (cancelled)
            s_Export.recorder->Cancel();

        auto finish = std::make_shared<Finish>();
        s_Export.finish = finish;
        s_Export.recorder->FinishWriting(
            [finish](const std::string& written, const std::string& why)
            {
                std::lock_guard<std::mutex> hold(finish->lock);
                finish->path = written;
                finish->error = why;
                finish->done = true;
            });
        for (;;)
        {
            {
                std::lock_guard<std::mutex> hold(finish->lock);
                if (finish->done)
                    break;
            }
            // The encoder drains what it still holds: the line goes on once a second.
            if (!cancelled)
                progress(recorded, true);
            co_yield nullptr;
        }
        const int64_t encoded = s_Export.recorder->FramesEncoded();
        s_Export.recorder.reset();
        s_Export.finish.reset();

        // The studio as it was: edits allowed, the onions and the frame shown.
        editor->SetStoreBusy(false);
        if (screen->textures->previousOnion)
            screen->textures->previousOnion->SetActive(previousShown);
        if (screen->textures->nextOnion)
            screen->textures->nextOnion->SetActive(nextShown);
        editor->GoTo(editor->currentFrame());
        RestoreAfterRecording();
        RestoreCameraSize(camera);
        if (cancelled)
        {
            Log("[Export] cancelled after " + std::to_string(encoded) + " video frames; no video written");
            UIManager::Say("Export cancelled");
            co_return;
        }
        if (finish->path.empty())
        {
            const std::string cause = ok ? finish->error : "a frame was not recorded: " + finish->error;
            Warn("[Export] error: " + cause);
            UIManager::SayVideoNotSaved(cause);
            co_return;
        }
        Log("[Export] finished " + finish->path + " video=" + std::to_string(encoded));
        FilePickerBridge::ExportFile(finish->path);
    }
} // namespace studio
