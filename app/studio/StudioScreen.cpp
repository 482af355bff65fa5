#include "StudioScreen.h"

#include "BrushWidth.h"
#include "ColourPicker.h"
#include "FrameStrip.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/ScreenCapture.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/AudioSettings.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/CanvasEncodes.h"
#include "app/DecodeAhead.h"
#include "app/StudioEditor.h"
#include "StrokeRenderer.h"
#include "StudioLog.h"
#include "StudioReloader.h"
#include "app/home/screens/Player.h"
#include "ToolButton.h"
#include "ToolSelector.h"
#include "UIManager.h"
#include "app/TextureScaler.h"
#include "platform/kits/LineDrawing.h"
#include "ui/Button.h"
#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/EventSystem.h"
#include "ProjectSoundManager.h"
#include "ProjectStore.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "textmesh/GLR_Text.h"
#include "ui/RawImage.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <time.h>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(Studio::StudioScreen, "Assembly-CSharp.dll", "", "StudioScreen", xk::TA_Public)
    XK_FIELD(drawingCamera, xk::FA_Public)
    XK_FIELD(frameView, xk::FA_Public)
    XK_FIELD(previousOnion, xk::FA_Public)
    XK_FIELD(nextOnion, xk::FA_Public)
    XK_FIELD(strokeContainer, xk::FA_Public)
    XK_FIELD(strokeMaterial, xk::FA_Public)
    XK_FIELD(eyedropperPanel, xk::FA_Public)
    XK_FIELD(swatchRow, xk::FA_Public)
    XK_FIELD(canvasWidth, xk::FA_Public)
    XK_FIELD(canvasHeight, xk::FA_Public)
    XK_FIELD(strokeWidth, xk::FA_Public)
    XK_FIELD(maxFrames, xk::FA_Public)
    XK_FIELD(strokePrefab, xk::FA_Public)
    XK_FIELD(dripPrefab, xk::FA_Public)
    XK_FIELD(optionsContainer, xk::FA_Public)
    XK_FIELD(colourPicker, xk::FA_Public)
    XK_FIELD(colourMarker, xk::FA_Public)
    XK_FIELD(frameLabel, xk::FA_Public)
    XK_FIELD(eyedropperHint, xk::FA_Public)
    XK_FIELD(backgroundView, xk::FA_Public)
    XK_FIELD(capTextureFirst, xk::FA_Public)
    XK_FIELD(capTextureSecond, xk::FA_Public)
    XK_FIELD(previousButton, xk::FA_Public)
    XK_FIELD(nextButton, xk::FA_Public)
    XK_FIELD(undoButton, xk::FA_Public)
    XK_FIELD(redoButton, xk::FA_Public)
    XK_FIELD(extraPanel, xk::FA_Public)
    XK_FIELD(panels, xk::FA_Public)
    XK_FIELD(panelGraphics, xk::FA_Public)
    XK_FIELD(backgroundColourOn, xk::FA_Public)
    XK_FIELD(backgroundColourOff, xk::FA_Public)
    XK_FIELD(modeButton, xk::FA_Public)
    XK_FIELD(modeHint, xk::FA_Public)
    XK_FIELD(backgroundToggleIcon, xk::FA_Public)
    XK_FIELD(backgroundShownSprite, xk::FA_Public)
    XK_FIELD(backgroundHiddenSprite, xk::FA_Public)
    XK_FIELD(upperCanvas, xk::FA_Public)
    XK_FIELD(toolsCanvas, xk::FA_Public)
    XK_FIELD(screenshotImage, xk::FA_Public)
    XK_FIELD(screenCanvas, xk::FA_Public)
    XK_FIELD(currentColour, xk::FA_Public)
    XK_FIELD(currentStroke, xk::FA_Private)
    XK_FIELD(tools, xk::FA_Private)
    XK_FIELD(currentTool, xk::FA_Private)
    XK_FIELD(currentToolButton, xk::FA_Private)
    XK_FIELD(defaultToolButton, xk::FA_Public)
    XK_FIELD(previousToolButton, xk::FA_Private)
    XK_FIELD(currentOptionSprite, xk::FA_Private)
    XK_FIELD(brushSizePicker, xk::FA_Private)
    XK_FIELD(drawingEnabled, xk::FA_Private)
    XK_FIELD(suspended, xk::FA_Private)
    XK_FIELD(strokeCount, xk::FA_Private)
    XK_FIELD(strokePoints, xk::FA_Private)
    XK_FIELD(eyedropperActive, xk::FA_Private)
    XK_FIELD(pointerPosition, xk::FA_Private)
    XK_FIELD(imageOrigin, xk::FA_Private)
    XK_FIELD(sampleU, xk::FA_Private)
    XK_FIELD(sampleV, xk::FA_Private)
    XK_FIELD(sampleX, xk::FA_Private)
    XK_FIELD(sampleY, xk::FA_Private)
    XK_FIELD(screenshot, xk::FA_Private)
    XK_FIELD(captureTarget, xk::FA_Private)
    XK_FIELD(decoded, xk::FA_Private)
    XK_FIELD(blankTexture, xk::FA_Private)
    XK_FIELD(backgroundTexture, xk::FA_Private)
    XK_FIELD(playLoopRunning, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(UndoStroke, xk::MA_Public)
    XK_METHOD(RedoStroke, xk::MA_Public)
    XK_METHOD(AddFrame, xk::MA_Public)
    XK_METHOD(DeleteCurrent, xk::MA_Public)
    XK_METHOD(Duplicate, xk::MA_Public)
    XK_METHOD(PreviousFrame, xk::MA_Public)
    XK_METHOD(NextFrame, xk::MA_Public)
    XK_METHOD(TogglePlay, xk::MA_Public)
    XK_METHOD(ToggleBackgroundMode, xk::MA_Public)
    XK_METHOD(CopyCurrent, xk::MA_Public)
    XK_METHOD(PasteCurrent, xk::MA_Public)
    XK_METHOD(ToggleBackgroundVisible, xk::MA_Public)
    XK_METHOD(HideBackground, xk::MA_Public)
    XK_METHOD(ClearCanvas, xk::MA_Public)
    XK_METHOD(SampleAtPointer, xk::MA_Public)
    XK_METHOD(PointerNotifyA, xk::MA_Public)
    XK_METHOD(PointerNotifyB, xk::MA_Public)
    XK_METHOD(StopAndNewProject, xk::MA_Public)
    XK_METHOD(ShowFirstFrameNumber, xk::MA_Public)
    XK_METHOD(SetLabelVisible, xk::MA_Public)
    XK_METHOD(ShowExtraPanel, xk::MA_Public)
    XK_METHOD(StartEyedropper, xk::MA_Public)
    XK_METHOD(EyedropperPicked, xk::MA_Public)
    XK_METHOD(ApplyPickerColour, xk::MA_Public)
    XK_METHOD(BeginStroke, xk::MA_Public)
    XK_METHOD(AddPointAtScreen, xk::MA_Public)
    XK_METHOD(EndStroke, xk::MA_Public)
    XK_METHOD(DestroyStrokesAndCommit, xk::MA_Public)
    XK_METHOD(SelectDefaultTool, xk::MA_Public)
    XK_METHOD(RememberToolButton, xk::MA_Public)
    XK_METHOD(CheckToolButton, xk::MA_Public)
    XK_METHOD(BuildToolOptions, xk::MA_Public)
    XK_METHOD(ShowCurrentToolOptions, xk::MA_Public)
    XK_METHOD(HideToolOptions, xk::MA_Public)
    XK_METHOD(ShowToolOptions, xk::MA_Public)
    XK_METHOD(BuildStroke, xk::MA_Public)
    XK_METHOD(SpawnDrip, xk::MA_Public)
    XK_METHOD(CaptureScreenshot, xk::MA_Private)
    XK_METHOD(PlayLoop, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Studio
{
    using KolviEngine::Color;
    using KolviEngine::Color32;
    using KolviEngine::Texture2D;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using studio::PngBytes;

    namespace
    {
        constexpr int32_t kThumbWidth = 400, kThumbHeight = 225;
        constexpr int32_t kCacheSlots = 6;
        constexpr int32_t kSwatchCount = 20;
        // The panels background mode leaves standing (by their place in `panels`).
        constexpr int32_t kKeptPanels[] = {2, 8, 9, 10};
        // The panels that stay up while the animation plays carry this in their names.
        constexpr const char* kPlaybackTag = "Playback";
        // Engine frames the strip's tile takes to slide 200 units at 30 a frame.
        constexpr int32_t kSlideFrames = 7;
        constexpr float kFeedbackSeconds = 1.0f;
        constexpr const char* kEndCapStyle = "StudioStrokeCaps";

        std::string ColourText(Color c)
        {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%d %d %d", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                          int(std::lround(c.b * 255)));
            return buf;
        }

        PngBytes ToPng(const Ref<xk::Array<uint8_t>>& bytes)
        {
            if (!bytes || bytes->get_Length() == 0)
                return nullptr;
            const uint8_t* first = &bytes->at_unchecked(0);
            return studio::MakePng(std::vector<uint8_t>(first, first + bytes->get_Length()));
        }

        Ref<xk::Array<uint8_t>> ToManaged(const PngBytes& png)
        {
            Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(int32_t(png->size()));
            if (!png->empty())
                std::memcpy(&bytes->at_unchecked(0), png->data(), png->size());
            return bytes;
        }

        // Logs the main thread's processor time of a capture that stores a picture (what the
        // commit benchmark reads).
        struct CaptureTimer
        {
            explicit CaptureTimer(bool picture) : picture(picture), start(ThreadMs()) {}
            ~CaptureTimer()
            {
                if (!picture)
                    return;
                char text[64];
                std::snprintf(text, sizeof text, "[Studio] capture %.3f ms", ThreadMs() - start);
                Log(text);
            }
            static double ThreadMs()
            {
                timespec t{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
            }
            bool picture;
            double start;
        };

        // The editor's canvas: the screen's textures, strokes and logs.
        class ScreenCanvas final : public studio::StudioCanvas
        {
          public:
            explicit ScreenCanvas(StudioScreen* screen) : m_Screen(screen), m_Slots(kCacheSlots) {}

            int32_t slideFrames = 0;
            float feedbackUntil = -1.0f;
            bool showsWorkingTexture = true;

            int32_t LiveStrokeCount() const override { return m_Screen->LiveStrokeCount(); }
            bool IsStrokeAlive(studio::StrokeId s) const override { return m_Screen->IsStrokeAlive(int32_t(s)); }
            void SetStrokeVisible(studio::StrokeId s, bool visible) override
            {
                const int32_t id = int32_t(s);
                std::erase(m_Hidden, id);
                if (!visible)
                    m_Hidden.push_back(id);
                // A finished stroke is in the canvas texture: the texture is drawn anew without it.
                if (m_Screen->currentStroke && m_Screen->currentStroke->get_gameObject()->GetInstanceID() == id)
                    m_Screen->SetStrokeVisible(id, visible);
                else
                    Redraw();
            }
            void DestroyStrokes() override
            {
                m_Screen->DestroyLiveStrokes();
                m_Hidden.clear();
                // What the canvas shows stays, strokes and all, now as the canvas's own picture.
                if (m_CanvasTexture)
                {
                    m_Base = m_CanvasTexture;
                    m_BaseOwned = m_CanvasOwned;
                    m_CanvasTexture = nullptr;
                    m_CanvasOwned = false;
                }
            }

            // The finished strokes go into the canvas texture (the frame view's picture with them)
            // and stop rendering as lines; the stroke being drawn, if any, stays a line.
            void BakeStrokes()
            {
                if (!m_Screen->strokeContainer || !m_Screen->frameView)
                    return;
                // A dripping stroke stays a line: its drips run on after the stroke ends.
                std::vector<Ref<KolviEngine::GameObject>> dripping;
                Ref<KolviEngine::Transform> container = m_Screen->strokeContainer;
                for (int32_t i = 0; i < container->get_childCount(); ++i)
                {
                    Ref<KolviEngine::GameObject> stroke = container->GetChild(i)->get_gameObject();
                    if (stroke->get_activeSelf() && Drips(stroke))
                    {
                        stroke->SetActive(false);
                        dripping.push_back(stroke);
                    }
                }
                Ref<Texture2D> canvas = m_Screen->RenderCanvas();
                for (const Ref<KolviEngine::GameObject>& stroke : dripping)
                    stroke->SetActive(true);
                if (!canvas)
                    return;
                canvas->Apply(false, false);
                ShowCanvas(canvas);
                SetLinesActive(false);
            }

            // One read-back at most (none when the canvas texture already holds every stroke);
            // the encodes run on the job system. The canvas's texture, uploaded once, is what the
            // frame view and the onion skins show until the frame changes.
            studio::CanvasCapture Capture(bool picture, bool thumbnail) override
            {
                const CaptureTimer timer(picture);
                studio::CanvasCapture c;
                const bool baked = m_CanvasTexture && !AnyLineActive();
                Ref<Texture2D> canvas = baked ? m_CanvasTexture : m_Screen->RenderCanvas();
                if (!canvas)
                    return c;
                // Straight from the texture's memory: a managed copy of 3.7 MB a commit woke the
                // collector.
                const Kolvi::Collections::NativeArray<uint8_t> raw = canvas->GetRawTextureData<uint8_t>();
                const uint8_t* first = static_cast<const uint8_t*>(raw.m_Buffer);
                std::vector<uint8_t> rgba;
                if (first && raw.get_Length() > 0)
                    rgba.assign(first, first + raw.get_Length());
                studio::CanvasEncodes::StandIns s = m_Encodes.Start(std::move(rgba), uint32_t(canvas->get_width()),
                                                                    uint32_t(canvas->get_height()), picture, thumbnail);
                c.picture = s.picture;
                c.thumbnail = s.thumbnail;
                if (baked)
                {
                    // The cache takes the texture over; the canvas keeps showing it.
                    if (c.picture && m_CanvasOwned)
                    {
                        Adopt(c.picture, canvas);
                        m_CanvasOwned = false;
                    }
                }
                else if (c.picture)
                {
                    canvas->Apply(false, false);
                    Adopt(c.picture, canvas);
                }
                else
                    KolviEngine::Object::Destroy(canvas);
                return c;
            }
            std::vector<studio::EncodedPicture> TakeEncoded(bool wait) override
            {
                std::vector<studio::EncodedPicture> done = m_Encodes.Take(wait);
                // The textures stay: they show the same pixels under the bytes' key.
                for (const studio::EncodedPicture& e : done)
                {
                    for (Slot& slot : m_Slots)
                        if (slot.key == e.standIn)
                            slot.key = e.bytes;
                    if (m_Previous == e.standIn)
                        m_Previous = e.bytes;
                    if (m_Next == e.standIn)
                        m_Next = e.bytes;
                }
                return done;
            }
            PngBytes Thumbnail(const PngBytes& picture) override
            {
                const studio::DecodedPicture d = studio::DecodePicture(picture);
                return d.ok ? studio::EncodeThumbnail(d.rgba, d.width, d.height) : nullptr;
            }
            PngBytes EncodeWorkingTexture() override
            {
                if (!m_Blank)
                    m_Blank = ToPng(m_Screen->BlankPng());
                return m_Blank;
            }
            void ShowPicture(const PngBytes& picture) override
            {
                showsWorkingTexture = !picture || (m_Blank && *picture == *m_Blank);
                DropCanvas();
                SetBase(picture ? Cached(picture) : m_Screen->blankTexture, false);
                m_Screen->ShowTexture(m_Screen->frameView, m_Base);
                // Strokes kept over a new picture (a save keeps them) are drawn over it anew.
                if (HasFinishedLines())
                    Redraw();
            }
            void ShowOnions(const PngBytes& previous, const PngBytes& next) override
            {
                m_Previous = previous;
                m_Next = next;
                ApplyOnions();
            }
            void SetOnionsVisible(bool visible) override
            {
                m_OnionsVisible = visible;
                ApplyOnions();
            }
            void SetFrameLabel(int32_t n) override
            {
                // The label is the reloader's when the scene has one (it holds the studio's
                // frame-number label), the screen's own otherwise.
                Ref<KolviEngine::GameObject> label = m_Screen->frameLabel;
                if (StudioReloader::instance && StudioReloader::instance->frameNumberLabel)
                    label = StudioReloader::instance->frameNumberLabel;
                SetLabelText(label, n > 0 ? std::to_string(n) : std::string());
            }
            void StripChanged(studio::StripEdit edit, int32_t frame) override
            {
                FrameStrip* strip = FrameStrip::instance.get();
                if (!strip)
                {
                    // No strip in the scene: the edit settles after the slide's time.
                    if (edit == studio::StripEdit::Inserted || edit == studio::StripEdit::Deleted ||
                        edit == studio::StripEdit::Appended)
                        slideFrames = kSlideFrames;
                    return;
                }
                switch (edit)
                {
                case studio::StripEdit::Rebuilt:
                    strip->Build(m_Screen->FrameCount(), m_Screen->CurrentFrame());
                    break;
                case studio::StripEdit::Inserted:
                    strip->Inserted(frame);
                    break;
                case studio::StripEdit::Deleted:
                    strip->Deleted(frame);
                    break;
                case studio::StripEdit::Appended:
                    strip->Appended(frame);
                    break;
                case studio::StripEdit::ThumbnailChanged:
                    strip->ThumbnailChanged(frame);
                    Log("[Studio] thumbnail of frame " + std::to_string(frame));
                    break;
                case studio::StripEdit::Highlighted:
                    strip->HighlightItem(frame);
                    break;
                }
            }
            void ShowFrameLimitNotice() override
            {
                Log("[Studio] frame limit");
                if (UIManager::instance)
                    UIManager::instance->ShowFrameLimitNotice();
            }
            void ShowToast(studio::Toast toast, int32_t frame) override
            {
                // What the log says (tests wait for it) and what the toast shows.
                struct Words
                {
                    const char* logged;
                    const char* shown;
                };
                static constexpr Words kWords[] = {{"frame added", "Frame added"},
                                                   {"frame duplicated", "Frame duplicated"},
                                                   {"canvas copied", "Canvas copied"},
                                                   {"frame deleted", "Frame deleted"}};
                static_assert(std::size(kWords) == size_t(studio::Toast::FrameDeleted) + 1);
                const Words& words = kWords[int(toast)];
                Log(std::string("[Studio] ") + words.logged + " " + std::to_string(frame));
                if (Player::instance)
                    Player::instance->Toast(std::string(words.shown) + " " + std::to_string(frame));
            }
            void ShowItemFeedback(int32_t frame, studio::ItemFeedback f) override
            {
                const char* word = f == studio::ItemFeedback::Copied ? "copied" : "pasted";
                Log(std::string("[Studio] ") + word + " " + std::to_string(frame));
                feedbackUntil = KolviEngine::Time::get_time() + kFeedbackSeconds;
                if (FrameStrip* strip = FrameStrip::instance.get())
                    strip->ShowFeedback(frame, f == studio::ItemFeedback::Copied ? "Copied" : "Pasted",
                                        kFeedbackSeconds);
            }
            // Drops every decoded texture (the scene ends).
            void ForgetTextures()
            {
                DropCanvas();
                SetBase(nullptr, false);
                std::fill(m_Slots.begin(), m_Slots.end(), Slot{});
                m_Ahead.Clear();
            }
            // What the next capture would cost the main thread and the encodes still running.
            size_t encodesRunning() const { return m_Encodes.running(); }

            // Starts decoding a picture on the job system unless its texture is at hand.
            void DecodeAhead(const PngBytes& png)
            {
                if (!png)
                    return;
                for (const Slot& slot : m_Slots)
                    if (slot.key == png)
                        return;
                m_Ahead.Request(png);
            }

            int32_t decodedAhead = 0;

          private:
            struct Slot
            {
                PngBytes key;
                uint64_t used = 0;
            };

            // A readable texture's pixels scaled (bilinear, on the texture scaler's threads) into a
            // new texture of the size.
            Ref<Texture2D> ScaledToCanvas(const Ref<Texture2D>& source, int32_t width, int32_t height)
            {
                Ref<xk::Array<KolviEngine::Color32>> pixels = source->GetPixels32();
                if (!pixels)
                    return nullptr;
                std::vector<studio::ScaleColor> from;
                from.reserve(size_t(pixels->get_Length()));
                for (const KolviEngine::Color32& c : *pixels)
                    from.push_back({c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
                std::vector<studio::ScaleColor> to;
                const int32_t processors = int32_t(std::max(1u, std::thread::hardware_concurrency()));
                if (!studio::ScalePixels(from, source->get_width(), source->get_height(), to, width, height,
                                         studio::ScaleFilter::Bilinear, processors))
                    return nullptr;
                studio::DecodedPicture picture{true, uint32_t(width), uint32_t(height), {}};
                picture.rgba.reserve(to.size() * 4);
                for (const studio::ScaleColor& c : to)
                    for (float v : {c.r, c.g, c.b, c.a})
                        picture.rgba.push_back(uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
                return m_Screen->FromPixels(picture);
            }

            // The least recently used slot, its old texture destroyed.
            Ref<Texture2D>& FreeSlot(const PngBytes& png)
            {
                // Never a texture on screen (the frame view's, the canvas's, the onions').
                auto shown = [&](size_t i)
                {
                    const Ref<Texture2D>& t = m_Screen->decoded->at_unchecked(int32_t(i));
                    return (m_Slots[i].key && (m_Slots[i].key == m_Previous || m_Slots[i].key == m_Next)) ||
                           (t && (t.raw() == m_Base.raw() || t.raw() == m_CanvasTexture.raw()));
                };
                size_t victim = m_Slots.size();
                for (size_t i = 0; i < m_Slots.size(); ++i)
                    if (!shown(i) && (victim == m_Slots.size() || m_Slots[i].used < m_Slots[victim].used))
                        victim = i;
                if (victim == m_Slots.size())
                    victim = 0;
                Ref<Texture2D>& slot = m_Screen->decoded->at_unchecked(int32_t(victim));
                if (slot)
                    KolviEngine::Object::Destroy(slot);
                slot = nullptr;
                m_Slots[victim] = Slot{png, ++m_Clock};
                return slot;
            }

            // A capture's texture becomes the picture's.
            void Adopt(const PngBytes& png, const Ref<Texture2D>& texture) { FreeSlot(png) = texture; }

            // The frame view shows `canvas`: the base picture with the finished strokes.
            void ShowCanvas(const Ref<Texture2D>& canvas)
            {
                DropCanvas();
                m_CanvasTexture = canvas;
                m_CanvasOwned = true;
                m_Screen->ShowTexture(m_Screen->frameView, canvas);
            }
            void DropCanvas()
            {
                if (m_CanvasTexture && m_CanvasOwned && m_CanvasTexture.raw() != m_Base.raw())
                    KolviEngine::Object::Destroy(m_CanvasTexture);
                m_CanvasTexture = nullptr;
                m_CanvasOwned = false;
            }
            void SetBase(const Ref<Texture2D>& base, bool owned)
            {
                if (m_Base && m_BaseOwned && m_Base.raw() != base.raw())
                    KolviEngine::Object::Destroy(m_Base);
                m_Base = base;
                m_BaseOwned = owned;
            }

            static bool Drips(const Ref<KolviEngine::GameObject>& stroke)
            {
                Ref<StrokeRenderer> renderer = stroke->GetComponent<StrokeRenderer>();
                return renderer && renderer->drip;
            }
            bool Hidden(int32_t id) const { return std::find(m_Hidden.begin(), m_Hidden.end(), id) != m_Hidden.end(); }
            // Every finished stroke's line on or off (the stroke being drawn keeps its line).
            void SetLinesActive(bool active)
            {
                Ref<KolviEngine::Transform> container = m_Screen->strokeContainer;
                for (int32_t i = 0; i < container->get_childCount(); ++i)
                {
                    Ref<KolviEngine::GameObject> stroke = container->GetChild(i)->get_gameObject();
                    if (m_Screen->currentStroke && m_Screen->currentStroke->get_gameObject().raw() == stroke.raw())
                        continue;
                    stroke->SetActive((active || Drips(stroke)) && !Hidden(stroke->GetInstanceID()));
                }
            }
            bool AnyLineActive() const
            {
                Ref<KolviEngine::Transform> container = m_Screen->strokeContainer;
                for (int32_t i = 0; container && i < container->get_childCount(); ++i)
                    if (container->GetChild(i)->get_gameObject()->get_activeSelf())
                        return true;
                return false;
            }
            bool HasFinishedLines() const
            {
                Ref<KolviEngine::Transform> container = m_Screen->strokeContainer;
                for (int32_t i = 0; container && i < container->get_childCount(); ++i)
                {
                    Ref<KolviEngine::GameObject> stroke = container->GetChild(i)->get_gameObject();
                    if (!stroke->get_activeSelf() && !Hidden(stroke->GetInstanceID()))
                        return true;
                }
                return false;
            }
            // The canvas texture drawn anew: the base picture and every stroke not undone, in order.
            void Redraw()
            {
                if (!m_Screen->strokeContainer)
                    return;
                DropCanvas();
                m_Screen->ShowTexture(m_Screen->frameView, m_Base);
                SetLinesActive(true);
                if (HasVisibleStrokes())
                    BakeStrokes();
            }
            bool HasVisibleStrokes() const
            {
                Ref<KolviEngine::Transform> container = m_Screen->strokeContainer;
                for (int32_t i = 0; container && i < container->get_childCount(); ++i)
                    if (!Hidden(container->GetChild(i)->get_gameObject()->GetInstanceID()))
                        return true;
                return false;
            }

            // The picture's texture from the cache, decoded into the least recently used slot
            // (its old texture destroyed first) when it is not there.
            // The frame view and the onion skins share a picture's texture: the onion's shader
            // makes the paper transparent.
            Ref<Texture2D> Cached(const PngBytes& png)
            {
                ++m_Clock;
                for (size_t i = 0; i < m_Slots.size(); ++i)
                    if (m_Slots[i].key == png)
                    {
                        m_Slots[i].used = m_Clock;
                        return m_Screen->decoded->at_unchecked(int32_t(i));
                    }
                Ref<Texture2D>& slot = FreeSlot(png);
                uint32_t w = 0, h = 0;
                if (const std::vector<uint8_t>* pixels = m_Encodes.PixelsOf(png, w, h))
                {
                    // Still being encoded: the pixels the capture read back.
                    studio::DecodedPicture picture{true, w, h, *pixels};
                    slot = m_Screen->FromPixels(picture);
                }
                // Playback asked for this picture's pixels ahead of time: only the upload is left.
                else if (std::shared_ptr<const studio::DecodedPicture> ready = m_Ahead.Take(png); ready && ready->ok)
                {
                    slot = m_Screen->FromPixels(*ready);
                    ++decodedAhead;
                }
                if (!slot)
                    slot = m_Screen->Decode(ToManaged(png));
                // A picture of another canvas size (a project from another screen) is scaled to
                // this canvas once, when it is first shown; the slot keeps the scaled texture.
                if (Ref<Texture2D> blank = m_Screen->blankTexture;
                    slot && blank &&
                    (slot->get_width() != blank->get_width() || slot->get_height() != blank->get_height()) &&
                    slot->get_width() > 2)
                    if (Ref<Texture2D> scaled = ScaledToCanvas(slot, blank->get_width(), blank->get_height()))
                    {
                        Log("[Studio] picture scaled from " + std::to_string(slot->get_width()) + "x" +
                            std::to_string(slot->get_height()) + " to " + std::to_string(blank->get_width()) + "x" +
                            std::to_string(blank->get_height()));
                        KolviEngine::Object::Destroy(slot);
                        slot = scaled;
                    }
                return slot;
            }

            void ApplyOnions()
            {
                auto apply = [&](const Ref<KolviEngine::GameObject>& view, const PngBytes& picture)
                {
                    if (!view)
                        return;
                    const bool show = m_OnionsVisible && picture != nullptr;
                    view->SetActive(show);
                    if (show)
                        m_Screen->ShowTexture(view, Cached(picture));
                };
                apply(m_Screen->previousOnion, m_Previous);
                apply(m_Screen->nextOnion, m_Next);
            }

            StudioScreen* m_Screen;
            std::vector<Slot> m_Slots;
            uint64_t m_Clock = 0;
            PngBytes m_Blank, m_Previous, m_Next;
            studio::DecodeAhead m_Ahead{3};
            studio::CanvasEncodes m_Encodes;
            // The frame view's picture (a cached picture, the blank texture, or the canvas texture
            // of strokes since dropped) and, over it, the canvas texture with the finished strokes.
            Ref<Texture2D> m_Base, m_CanvasTexture;
            bool m_BaseOwned = false, m_CanvasOwned = false;
            // The strokes undone (their lines stay, for redo).
            std::vector<int32_t> m_Hidden;
            bool m_OnionsVisible = true;
        };

        struct Session
        {
            explicit Session(StudioScreen* screen, int32_t maxFrames)
                : doc(maxFrames), canvas(screen), editor(doc, canvas)
            {
            }
            studio::StudioDocument doc;
            ScreenCanvas canvas;
            studio::StudioEditor editor;
            // What the background view shows (null: hidden) and whether the eyedropper hid it.
            PngBytes backgroundShown;
            bool backgroundHidden = false;
            // The user's eye button: the background hidden outside background mode.
            bool backgroundOff = false;
            // Commands given while an add, copy, paste, insert or delete finishes its animation:
            // they run, in order, once it has (not dropped without a word).
            struct Queued
            {
                std::string what;
                std::function<studio::EditStatus()> run;
            };
            std::deque<Queued> queued;
        };
        constexpr size_t kMaxQueued = 8;
        std::unique_ptr<Session> s_Session;

        const char* CommandName(studio::StudioCommand c)
        {
            static const char* const names[] = {
                "previous frame", "next frame",    "toggle play", "erase frame", "quick save",   "clear all",
                "undo snapshot",  "redo snapshot", "copy frame",  "paste frame", "add frame",    "duplicate",
                "canvas copy",    "delete",        "first frame", "last frame",  "larger brush", "smaller brush"};
            return names[int(c)];
        }
    } // namespace

    void StudioScreen::Awake()
    {
        instance = this;
        decoded = xk::Array<Ref<Texture2D>>::New(kCacheSlots);
        s_Session = std::make_unique<Session>(this, maxFrames);
    }

    void StudioScreen::OnDestroy()
    {
        if (s_Session)
            s_Session->canvas.ForgetTextures();
        s_Session.reset();
        for (Ref<Texture2D>& t : *decoded)
            if (t)
                KolviEngine::Object::Destroy(t);
        if (captureTarget)
            KolviEngine::Object::Destroy(captureTarget);
        if (backgroundTexture)
            KolviEngine::Object::Destroy(backgroundTexture);
        if (instance.raw() == this)
            instance = nullptr;
    }

    studio::StudioEditor* StudioScreen::Editor()
    {
        return s_Session ? &s_Session->editor : nullptr;
    }

    PngBytes StudioScreen::MakeThumbnail(const PngBytes& picture)
    {
        return s_Session ? s_Session->canvas.Thumbnail(picture) : nullptr;
    }

    void StudioScreen::BuildQuad(Ref<KolviEngine::GameObject> view, float z, uint8_t alpha)
    {
        if (!view)
            return;
        const float hw = 0.5f * canvasWidth, hh = 0.5f * canvasHeight;
        Ref<KolviEngine::Mesh> mesh = xk::New<KolviEngine::Mesh>();
        Ref<xk::Array<Vector3>> v = xk::Array<Vector3>::New(4);
        v->at_unchecked(0) = Vector3(-hw, -hh, z);
        v->at_unchecked(1) = Vector3(hw, -hh, z);
        v->at_unchecked(2) = Vector3(-hw, hh, z);
        v->at_unchecked(3) = Vector3(hw, hh, z);
        Ref<xk::Array<Vector2>> uv = xk::Array<Vector2>::New(4);
        uv->at_unchecked(0) = Vector2(0, 0);
        uv->at_unchecked(1) = Vector2(1, 0);
        uv->at_unchecked(2) = Vector2(0, 1);
        uv->at_unchecked(3) = Vector2(1, 1);
        Ref<xk::Array<Color32>> colours = xk::Array<Color32>::New(4);
        for (Color32& c : *colours)
            c = Color32(255, 255, 255, alpha);
        Ref<xk::Array<int32_t>> tris = xk::Array<int32_t>::New(6);
        const int32_t order[6] = {0, 2, 1, 2, 3, 1};
        for (int32_t i = 0; i < 6; ++i)
            tris->at_unchecked(i) = order[i];
        mesh->set_vertices(v);
        mesh->set_uv(uv);
        mesh->set_colors32(colours);
        mesh->set_triangles(tris);
        if (Ref<KolviEngine::MeshFilter> filter = view->GetComponent<KolviEngine::MeshFilter>())
            filter->set_mesh(mesh);
    }

    Ref<xk::Array<uint8_t>> StudioScreen::BlankPng()
    {
        return KolviEngine::ImageConversion::EncodeToPNG(blankTexture);
    }

    void StudioScreen::Start()
    {
        BuildQuad(frameView, 1.0f, 255);
        BuildQuad(previousOnion, 0.5f, 80);
        BuildQuad(nextOnion, 0.5f, 80);
        BuildQuad(backgroundView, 0.75f, 255);
        if (backgroundView)
            backgroundView->SetActive(false);
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        CanvasPixels(left, bottom, width, height);
        blankTexture = xk::New<Texture2D>(std::max(width, 1), std::max(height, 1));
        blankTexture->set_filterMode(0);
        Ref<xk::Array<Color32>> white = xk::Array<Color32>::New(blankTexture->get_width() * blankTexture->get_height());
        for (Color32& c : *white)
            c = Color32(255, 255, 255, 255);
        blankTexture->SetPixels32(white);
        blankTexture->Apply();
        s_Session->doc.SetBlankImage(ToPng(BlankPng()));
        s_Session->editor.NewProject();
        SetUpTools();
        MarkStartingSwatch();
        if (kits::lines::RegisterEndCap(kEndCapStyle, kits::lines::EndCapKind::Both,
                                        capTextureFirst ? capTextureFirst->GetInstanceID() : 0,
                                        capTextureSecond ? capTextureSecond->GetInstanceID() : 0))
            Log(std::string("[Studio] end caps ") + kEndCapStyle + " " + NameOf(capTextureFirst) + " " +
                NameOf(capTextureSecond));
        else
            Log("[Studio] end caps: the scene gives no cap textures");
        if (!holdReady)
            AnnounceReady();
    }

    void StudioScreen::AnnounceReady()
    {
        if (ProjectStore::instance && ProjectStore::instance->Opening())
        {
            readyAfterOpen = true;
            return;
        }
        readyAfterOpen = false;
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        CanvasPixels(left, bottom, width, height);
        Log("[Studio] ready canvas=" + std::to_string(left) + "," + std::to_string(bottom) + " " +
            std::to_string(width) + "x" + std::to_string(height));
    }

    void StudioScreen::CanvasPixels(int32_t& left, int32_t& bottom, int32_t& width, int32_t& height)
    {
        Ref<KolviEngine::Camera> camera = drawingCamera ? drawingCamera : KolviEngine::Camera::get_main();
        const int32_t sw = KolviEngine::Screen::get_width(), sh = KolviEngine::Screen::get_height();
        if (!camera)
        {
            left = bottom = 0;
            width = sw;
            height = sh;
            return;
        }
        const Vector3 lo = camera->WorldToScreenPoint(Vector3(-0.5f * canvasWidth, -0.5f * canvasHeight, 0));
        const Vector3 hi = camera->WorldToScreenPoint(Vector3(0.5f * canvasWidth, 0.5f * canvasHeight, 0));
        // Rounded, then clipped to the screen: a canvas larger than the screen reads what is there.
        const int32_t l = std::clamp(int32_t(std::lrint(lo.x)), 0, sw),
                      b = std::clamp(int32_t(std::lrint(lo.y)), 0, sh);
        const int32_t r = std::clamp(int32_t(std::lrint(hi.x)), 0, sw),
                      t = std::clamp(int32_t(std::lrint(hi.y)), 0, sh);
        left = l;
        bottom = b;
        width = std::max(0, r - l);
        height = std::max(0, t - b);
    }

    Ref<Texture2D> StudioScreen::RenderCanvas()
    {
        Ref<KolviEngine::Camera> camera = drawingCamera ? drawingCamera : KolviEngine::Camera::get_main();
        if (!camera)
            return nullptr;
        const int32_t sw = KolviEngine::Screen::get_width(), sh = KolviEngine::Screen::get_height();
        // The target follows the screen's size.
        if (!captureTarget || captureTarget->get_width() != sw || captureTarget->get_height() != sh)
        {
            if (captureTarget)
                KolviEngine::Object::Destroy(captureTarget);
            captureTarget = xk::New<KolviEngine::RenderTexture>(sw, sh, 24);
            captureTarget->set_name(u"Studio Capture Target"_s);
        }
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        CanvasPixels(left, bottom, width, height);
        if (width <= 0 || height <= 0)
            return nullptr;
        const bool previousShown = previousOnion && previousOnion->get_activeSelf();
        const bool nextShown = nextOnion && nextOnion->get_activeSelf();
        const bool backgroundShown = backgroundView && backgroundView->get_activeSelf();
        if (previousShown)
            previousOnion->SetActive(false);
        if (nextShown)
            nextOnion->SetActive(false);
        if (backgroundShown)
            backgroundView->SetActive(false);
        camera->set_targetTexture(captureTarget);
        camera->Render();
        camera->set_targetTexture(nullptr);
        Ref<KolviEngine::RenderTexture> previous = KolviEngine::RenderTexture::get_active();
        KolviEngine::RenderTexture::set_active(captureTarget);
        Ref<Texture2D> canvas = xk::New<Texture2D>(width, height, KolviEngine::TextureFormat::RGBA32, false);
        canvas->set_filterMode(0);
        canvas->ReadPixels(KolviEngine::Rect(float(left), float(bottom), float(width), float(height)), 0, 0);
        KolviEngine::RenderTexture::set_active(previous);
        if (previousShown)
            previousOnion->SetActive(true);
        if (nextShown)
            nextOnion->SetActive(true);
        if (backgroundShown)
            backgroundView->SetActive(true);
        return canvas;
    }

    Ref<Texture2D> StudioScreen::FromPixels(const studio::DecodedPicture& picture)
    {
        Ref<Texture2D> t = xk::New<Texture2D>(int32_t(picture.width), int32_t(picture.height),
                                              KolviEngine::TextureFormat::RGBA32, false);
        t->set_filterMode(0);
        t->LoadRawTextureData(const_cast<uint8_t*>(picture.rgba.data()), int32_t(picture.rgba.size()));
        t->Apply();
        return t;
    }

    Ref<Texture2D> StudioScreen::Decode(Ref<xk::Array<uint8_t>> png)
    {
        // No mips: the canvas shows pictures at their own size.
        Ref<Texture2D> t = xk::New<Texture2D>(2, 2, KolviEngine::TextureFormat::RGBA32, false);
        t->set_filterMode(0);
        if (!KolviEngine::ImageConversion::LoadImage(t, png))
            Log("[Studio] a picture did not decode");
        return t;
    }

    void StudioScreen::ShowTexture(Ref<KolviEngine::GameObject> view, Ref<Texture2D> texture)
    {
        if (!view)
            return;
        Ref<KolviEngine::Renderer> renderer = view->GetComponent<KolviEngine::Renderer>();
        if (!renderer)
            return;
        if (Ref<KolviEngine::Material> material = renderer->get_sharedMaterial())
            material->set_mainTexture(texture);
    }

    int32_t StudioScreen::LiveStrokeCount()
    {
        return strokeContainer ? strokeContainer->get_childCount() : 0;
    }

    bool StudioScreen::IsStrokeAlive(int32_t id)
    {
        if (!strokeContainer)
            return false;
        for (int32_t i = 0; i < strokeContainer->get_childCount(); ++i)
            if (strokeContainer->GetChild(i)->get_gameObject()->GetInstanceID() == id)
                return true;
        return false;
    }

    void StudioScreen::SetStrokeVisible(int32_t id, bool visible)
    {
        if (!strokeContainer)
            return;
        for (int32_t i = 0; i < strokeContainer->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> stroke = strokeContainer->GetChild(i)->get_gameObject();
            if (stroke->GetInstanceID() == id)
                stroke->SetActive(visible);
        }
    }

    void StudioScreen::DestroyLiveStrokes()
    {
        currentStroke = nullptr;
        strokeCount = 0;
        if (upperCanvas)
            upperCanvas->set_sortingOrder(0);
        if (toolsCanvas)
            toolsCanvas->set_sortingOrder(0);
        if (ToolSelector::instance && ToolSelector::instance->brushPreview)
            if (Ref<KolviEngine::Renderer> preview =
                    ToolSelector::instance->brushPreview->GetComponent<KolviEngine::Renderer>())
                preview->set_sortingOrder(0);
        if (!strokeContainer)
            return;
        // Out of the container and hidden at once, so the count is right and a render later in
        // this frame (an undo's thumbnail) no longer shows them before the objects go.
        while (strokeContainer->get_childCount() > 0)
        {
            Ref<KolviEngine::Transform> child = strokeContainer->GetChild(strokeContainer->get_childCount() - 1);
            child->SetParent(nullptr);
            child->get_gameObject()->SetActive(false);
            KolviEngine::Object::Destroy(child->get_gameObject());
        }
    }

    void StudioScreen::BeginStroke()
    {
        if (!strokePrefab)
        {
            Log("[Studio] no stroke prefab");
            return;
        }
        s_Session->editor.StrokeBeginning();
        Ref<KolviEngine::GameObject> stroke =
            KolviEngine::Object::Instantiate(strokePrefab, Vector3(0, 0, 0), KolviEngine::Quaternion::get_identity());
        stroke->set_layer(8);
        stroke->set_name(u"Stroke"_s);
        stroke->get_transform()->SetParent(strokeContainer, false);
        stroke->SetActive(true);
        currentStroke = stroke->GetComponent<StrokeRenderer>();
        if (!currentStroke)
        {
            KolviEngine::Object::Destroy(stroke);
            Log("[Studio] the stroke prefab has no stroke renderer");
            return;
        }
        ++strokeCount;
        currentStroke->SetSortingOrder(strokeCount);
        currentStroke->SetMaterial(currentTool && currentTool->material ? currentTool->material : strokeMaterial);
        // Only a tool with the colour word in its name draws in colour; the eraser draws white.
        const bool coloured = !currentTool || NameHas(currentTool->get_gameObject(), kColourWord);
        const Color colour = coloured ? currentColour : Color(1, 1, 1, 1);
        currentStroke->SetColor(colour);
        const float width = brushSizePicker ? brushSizePicker->width : strokeWidth;
        currentStroke->SetWidth(width, width);
        currentStroke->drip = currentTool && currentTool->drip;
        strokePoints = 0;
        s_Session->editor.BeginStroke(studio::StrokeId(uint32_t(stroke->GetInstanceID())));
        char widthText[32];
        std::snprintf(widthText, sizeof widthText, "%.2f", width);
        Log("[Studio] stroke " + std::to_string(strokeCount) + " began colour=" + ColourText(colour) +
            " width=" + widthText + " tool=" + NameOf(currentTool ? currentTool->get_gameObject() : nullptr));
    }

    void StudioScreen::AddPointAtScreen(float x, float y, float z)
    {
        Ref<KolviEngine::Camera> camera = drawingCamera ? drawingCamera : KolviEngine::Camera::get_main();
        if (!currentStroke || !camera)
            return;
        const Vector3 world = camera->ScreenToWorldPoint(Vector3(x, y, z));
        ++strokePoints;
        currentStroke->AddPoint(world.x, world.y, 0.0f);
    }

    void StudioScreen::EndStroke()
    {
        if (!currentStroke)
            return;
        const studio::StrokeId id = studio::StrokeId(uint32_t(currentStroke->get_gameObject()->GetInstanceID()));
        currentStroke = nullptr;
        if (!s_Session)
            return;
        // The stroke is drawn into the canvas texture once; from now on it costs no frame time.
        s_Session->canvas.BakeStrokes();
        AfterCommand("undo snapshot taken", int(s_Session->editor.TakeUndoSnapshot(id)), false);
        // The strip shows the frame as it stands after every stroke (the demonstration's strokes
        // and background mode's are not the frame's).
        studio::StudioEditor& editor = s_Session->editor;
        if (!editor.backgroundMode() && !editor.demonstrationRunning() && !editor.blocked())
            editor.RefreshCurrentThumbnail();
    }

    void StudioScreen::RefreshButton(const Ref<KolviEngine::UI::Selectable>& button, bool on, const char* name)
    {
        if (!button || button->get_interactable() == on)
            return;
        button->set_interactable(on);
        Log(std::string("[Studio] ") + name + (on ? " button on" : " button off"));
    }

    void StudioScreen::Update()
    {
        if (!s_Session)
            return;
        ScreenCanvas& canvas = s_Session->canvas;
        // The frames model holds a commit's picture from the frame its encode ended.
        s_Session->editor.SettleEncodes(false);
        if (canvas.slideFrames > 0 && --canvas.slideFrames == 0)
            StripSlideFinished();
        if (canvas.feedbackUntil >= 0 && KolviEngine::Time::get_time() >= canvas.feedbackUntil)
        {
            canvas.feedbackUntil = -1;
            s_Session->editor.FeedbackFinished();
        }
        s_Session->editor.SetSuspended(suspended);
        // One queued command a frame, each once the one before has settled.
        if (!s_Session->queued.empty() && !s_Session->editor.blocked())
        {
            Session::Queued next = std::move(s_Session->queued.front());
            s_Session->queued.pop_front();
            const bool wasPlaying = s_Session->editor.isPlaying();
            AfterCommand(next.what.c_str(), int(next.run()), wasPlaying);
        }
        PollShortcuts();
        RefreshButton(undoButton, s_Session->editor.undoInteractable(), "undo");
        RefreshButton(redoButton, s_Session->editor.redoInteractable(), "redo");
        RefreshBackgroundLayer();
        if (previousButton)
            previousButton->set_interactable(s_Session->editor.currentFrame() != 1);
        if (nextButton)
            nextButton->set_interactable(s_Session->editor.currentFrame() != s_Session->doc.frameCount());

        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() == 0)
            return;
        KolviEngine::Touch& touch = touches->at_unchecked(0);
        const Vector2 p = touch.get_position();
        const bool onCanvas = OnCanvas(p);
        const KolviEngine::TouchPhase phase = touch.get_phase();
        if (eyedropperActive)
        {
            if (onCanvas && screenshot && phase != KolviEngine::TouchPhase::Canceled)
            {
                SampleAtPointer();
                if (phase == KolviEngine::TouchPhase::Ended)
                    Log("[Studio] sampled " + ColourText(currentColour));
            }
            return;
        }
        if (s_Session->editor.isPlaying() || playLoopRunning || !drawingEnabled || suspended || !currentTool ||
            !(NameHas(currentTool->get_gameObject(), kColourWord) ||
              NameHas(currentTool->get_gameObject(), kSecondToolName)))
            return;
        // A touch on a button, panel or overlay over the canvas is theirs, not a stroke.
        if (phase == KolviEngine::TouchPhase::Began && onCanvas && !OverInterface(p))
        {
            // The second tap of a double tap undoes (the first one's dot with it) and draws
            // nothing; with nothing to undo it is a tap like any other.
            const studio::EditStatus undo =
                s_Session->editor.PollDoubleTap(touches->get_Length(), touch.get_tapCount(), true);
            if (undo != studio::EditStatus::NothingToDo)
            {
                AfterCommand("double tap undo", int(undo), false);
                return;
            }
            BeginStroke();
        }
        if (!currentStroke)
            return;
        if (phase != KolviEngine::TouchPhase::Stationary || strokePoints == 0)
            AddPointAtScreen(p.x, p.y, 10.0f);
        if (phase == KolviEngine::TouchPhase::Ended || phase == KolviEngine::TouchPhase::Canceled)
        {
            Log("[Studio] stroke " + std::to_string(strokeCount) + " ended points=" + std::to_string(strokePoints));
            EndStroke();
        }
    }

    bool StudioScreen::OnCanvas(Vector2 p)
    {
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        CanvasPixels(left, bottom, width, height);
        return p.x >= float(left) && p.x < float(left + width) && p.y >= float(bottom) && p.y < float(bottom + height);
    }

    bool StudioScreen::OverInterface(Vector2 screen)
    {
        return InterfaceObjectAt(screen) != nullptr;
    }

    Ref<KolviEngine::GameObject> StudioScreen::InterfaceObjectAt(Vector2 screen)
    {
        Ref<KolviEngine::EventSystems::EventSystem> events = KolviEngine::EventSystems::EventSystem::get_current();
        if (!events)
            return nullptr;
        Ref<KolviEngine::EventSystems::PointerEventData> data =
            xk::New<KolviEngine::EventSystems::PointerEventData>(events);
        data->position = screen;
        Ref<xk::List<KolviEngine::EventSystems::RaycastResult>> hits =
            xk::New<xk::List<KolviEngine::EventSystems::RaycastResult>>();
        events->RaycastAll(data, hits);
        return hits->get_Count() > 0 ? hits->get_Item(0).m_GameObject : nullptr;
    }

    void StudioScreen::PollShortcuts()
    {
        // Keys typed into a text entry (the jump panel's) are the entry's, not shortcuts: its
        // Return ends the edit, it adds no frame.
        if (Ref<KolviEngine::EventSystems::EventSystem> events = KolviEngine::EventSystems::EventSystem::get_current())
            if (Ref<KolviEngine::GameObject> selected = events->get_currentSelectedGameObject())
                if (Ref<KolviEngine::UI::InputField> field = selected->GetComponent<KolviEngine::UI::InputField>();
                    field && field->get_isFocused())
                    return;
        using studio::Key;
        static const Key kKeys[] = {
            Key::Backspace,  Key::Return,     Key::Space,     Key::LeftBracket, Key::RightBracket,
            Key::A,          Key::C,          Key::D,         Key::E,           Key::S,
            Key::V,          Key::W,          Key::Z,         Key::Delete,      Key::UpArrow,
            Key::DownArrow,  Key::RightArrow, Key::LeftArrow, Key::LeftShift,   Key::LeftControl,
            Key::LeftCommand};
        studio::KeyInput keys;
        for (Key k : kKeys)
        {
            const KolviEngine::KeyCode code = KolviEngine::KeyCode(int32_t(k));
            if (KolviEngine::Input::GetKey(code))
                keys.held.push_back(k);
            if (KolviEngine::Input::GetKeyDown(code))
                keys.pressed.push_back(k);
        }
        if (keys.pressed.empty())
            return;
        for (studio::StudioCommand command : studio::MatchShortcuts(keys))
        {
            // The brush size picker polls its own keys.
            if (command == studio::StudioCommand::LargerBrush || command == studio::StudioCommand::SmallerBrush)
                continue;
            if (command == studio::StudioCommand::QuickSave)
            {
                if (ProjectStore::instance)
                    ProjectStore::instance->SaveWithoutNavigation();
                continue;
            }
            RunOrQueue(CommandName(command), [command] { return s_Session->editor.Run(command); });
        }
    }

    void StudioScreen::RunOrQueue(const char* what, std::function<studio::EditStatus()> command)
    {
        studio::StudioEditor& editor = s_Session->editor;
        if (editor.settling() || !s_Session->queued.empty())
        {
            if (s_Session->queued.size() < kMaxQueued)
            {
                s_Session->queued.push_back({what, std::move(command)});
                Log(std::string("[Studio] ") + what + ": queued");
            }
            else
                Log(std::string("[Studio] ") + what + ": " + studio::EditStatusText(studio::EditStatus::Blocked));
            return;
        }
        const bool wasPlaying = editor.isPlaying();
        AfterCommand(what, int(command()), wasPlaying);
    }

    void StudioScreen::AfterCommand(const char* what, int status, bool wasPlaying)
    {
        Log(std::string("[Studio] ") + what + ": " + studio::EditStatusText(studio::EditStatus(status)) + " frame=" +
            std::to_string(s_Session->editor.currentFrame()) + "/" + std::to_string(s_Session->doc.frameCount()));
        const bool playing = s_Session->editor.isPlaying();
        if (playing != wasPlaying && UIManager::instance && UIManager::instance->playbackPanel)
            UIManager::instance->playbackPanel->SetActive(playing);
        if (playing != wasPlaying)
            ApplyPlaybackPanels(playing);
        if (playing && !wasPlaying && !playLoopRunning)
            StartCoroutine(PlayLoop());
    }

    xk::Iterator StudioScreen::PlayLoop()
    {
        playLoopRunning = true;
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        // The frames follow the sound's DSP clock, each pass starting on its computed sample.
        int32_t shown = 0;
        if (s_Session && s_Session->editor.isPlaying())
            ProjectSoundManager::BeginPlayback(s_Session->doc.frameCount());
        while (s_Session && s_Session->editor.isPlaying())
        {
            const int32_t f = ProjectSoundManager::PlaybackFrame(s_Session->doc.frameCount());
            if (f != shown)
            {
                shown = f;
                // The next two frames decode on the job system while this one shows.
                const int32_t count = s_Session->doc.frameCount();
                for (int32_t ahead = 1; ahead <= 2 && count > 1; ++ahead)
                {
                    const int32_t next = (f - 1 + ahead) % count + 1;
                    if (const studio::FrameEntry* entry = s_Session->doc.GetFrame(next))
                        s_Session->canvas.DecodeAhead(entry->image);
                }
                s_Session->editor.ShowPlaybackFrame(f);
                Log("[Studio] playing frame " + std::to_string(f) + " at " +
                    std::to_string(KolviEngine::Time::get_frameCount()) +
                    " decoded ahead=" + std::to_string(s_Session->canvas.decodedAhead) + " dsp " +
                    std::to_string(std::llround(KolviEngine::AudioSettings::get_dspTime() *
                                                KolviEngine::AudioSettings::get_outputSampleRate())));
            }
            co_yield nullptr;
        }
        ProjectSoundManager::EndPlayback();
        playLoopRunning = false;
    }

    void StudioScreen::UndoStroke()
    {
        const bool stroke = !s_Session->editor.history().undoStrokes().empty();
        AfterCommand(stroke ? "undo stroke" : "undo snapshot", int(s_Session->editor.Undo()), false);
    }

    void StudioScreen::RedoStroke()
    {
        const bool stroke = !s_Session->editor.history().redoStrokes().empty();
        AfterCommand(stroke ? "redo stroke" : "redo snapshot", int(s_Session->editor.Redo()), false);
    }

    void StudioScreen::AddFrame()
    {
        RunOrQueue("add frame", [] { return s_Session->editor.AppendAndAdvance(); });
    }

    void StudioScreen::DeleteCurrent()
    {
        RunOrQueue("delete", [] { return s_Session->editor.DeleteCurrent(); });
    }

    void StudioScreen::Duplicate()
    {
        RunOrQueue("duplicate", [] { return s_Session->editor.Duplicate(); });
    }

    void StudioScreen::AddFrameForDemo()
    {
        AfterCommand("add frame", int(s_Session->editor.AddFrameForDemo()), false);
    }

    void StudioScreen::DuplicateForDemo()
    {
        AfterCommand("duplicate", int(s_Session->editor.DuplicateForDemo()), false);
    }

    void StudioScreen::PreviousFrame()
    {
        RunOrQueue("previous frame", [] { return s_Session->editor.Run(studio::StudioCommand::PreviousFrame); });
    }

    void StudioScreen::NextFrame()
    {
        RunOrQueue("next frame", [] { return s_Session->editor.Run(studio::StudioCommand::NextFrame); });
    }

    void StudioScreen::TogglePlay()
    {
        const bool wasPlaying = s_Session->editor.isPlaying();
        AfterCommand("toggle play", int(s_Session->editor.Run(studio::StudioCommand::TogglePlay)), wasPlaying);
    }

    void StudioScreen::ToggleBackgroundMode()
    {
        AfterCommand("background mode", int(s_Session->editor.ToggleBackgroundMode()), false);
        const bool background = s_Session->editor.backgroundMode();
        // The selected tool shows its icon for the mode.
        if (currentTool)
            currentTool->Select();
        ApplyBackgroundChrome(background);
        Log(std::string("[Studio] background mode ") + (background ? "on" : "off"));
    }

    void StudioScreen::ApplyPlaybackPanels(bool playing)
    {
        if (playing)
        {
            if (Player::instance && Player::instance->toastLabel)
                Player::instance->toastLabel->get_gameObject()->SetActive(false);
            if (UIManager::instance && UIManager::instance->messageLabel)
                UIManager::instance->messageLabel->get_gameObject()->SetActive(false);
        }
        const int32_t count = panels ? panels->get_Length() : 0;
        int32_t shown = 0;
        for (int32_t i = 0; i < count; ++i)
            if (Ref<KolviEngine::GameObject> panel = panels->at_unchecked(i))
            {
                const bool tagged = NameHas(panel, kPlaybackTag);
                panel->SetActive(playing ? tagged : !tagged);
                shown += panel->get_activeSelf() ? 1 : 0;
            }
        Log(std::string("[Studio] playback panels: ") + (playing ? "" : "restored, ") + std::to_string(shown) + " of " +
            std::to_string(count) + " shown");
    }

    void StudioScreen::ApplyBackgroundChrome(bool background)
    {
        if (modeButton && modeButton->get_transform()->get_childCount() > 0)
            if (Ref<KolviEngine::UI::Graphic> icon =
                    modeButton->get_transform()->GetChild(0)->GetComponent<KolviEngine::UI::Graphic>())
                icon->set_color(background ? Color(1, 1, 1, 1) : Color(0.5f, 0.5f, 0.5f, 1));
        if (backgroundToggleIcon)
        {
            if (!background)
                backgroundToggleIcon->set_sprite(backgroundShownSprite);
            backgroundToggleIcon->get_gameObject()->SetActive(!background);
        }
        const int32_t count = panels ? panels->get_Length() : 0;
        int32_t hidden = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            if (panelGraphics && i < panelGraphics->get_Length() && panelGraphics->at_unchecked(i))
                panelGraphics->at_unchecked(i)->set_color(background ? backgroundColourOn : backgroundColourOff);
            Ref<KolviEngine::GameObject> panel = panels->at_unchecked(i);
            if (!panel)
                continue;
            const bool kept = std::find(std::begin(kKeptPanels), std::end(kKeptPanels), i) != std::end(kKeptPanels);
            if (!background)
                panel->SetActive(true);
            else if (!kept)
            {
                panel->SetActive(false);
                ++hidden;
            }
        }
        if (ToolSelector::instance)
            background ? ToolSelector::instance->SetColour(0, 0, 1, 1) : ToolSelector::instance->SetColour(0, 0, 0, 1);
        if (modeHint)
            modeHint->get_gameObject()->SetActive(!background);
        if (background)
            Log("[Studio] background chrome: " + std::to_string(hidden) + " panels hidden");
        else
            Log("[Studio] background chrome: panels restored");
    }

    void StudioScreen::SetColour(Color colour)
    {
        currentColour = colour;
        if (ToolSelector::instance)
            ToolSelector::instance->SetColour(colour.r, colour.g, colour.b, colour.a);
    }

    Ref<KolviEngine::UI::Graphic> StudioScreen::Swatch(int32_t i)
    {
        // The row must hold its 20 swatches; a shorter one ends the event with an index error.
        if (!swatchRow || i < 0 || i >= kSwatchCount || i >= swatchRow->get_childCount())
            xk::ThrowArgumentOutOfRange("index");
        return swatchRow->GetChild(i)->GetComponent<KolviEngine::UI::Graphic>();
    }

    void StudioScreen::SelectSwatch(Ref<KolviEngine::UI::Graphic> swatch)
    {
        if (!swatch)
            return;
        const Color colour = swatch->get_color();
        if (colourPicker)
            colourPicker->set_color(colour);
        else
            currentColour = colour;
        MarkSwatch(swatch);
        ApplyPickerColour();
    }

    void StudioScreen::MarkSwatch(Ref<KolviEngine::UI::Graphic> swatch)
    {
        if (!colourMarker || !swatch)
            return;
        colourMarker->get_transform()->SetParent(swatch->get_transform(), false);
        colourMarker->get_transform()->set_localPosition(Vector3(0, 0, 0));
        colourMarker->SetActive(true);
    }

    void StudioScreen::MarkStartingSwatch()
    {
        // The marker waits at the middle of the screen in the scene until a swatch takes it:
        // the starting colour's swatch takes it at once, and with no such swatch it hides.
        Ref<KolviEngine::UI::Graphic> marked;
        for (int32_t i = 0; i < kSwatchCount && swatchRow && i < swatchRow->get_childCount(); ++i)
            if (Ref<KolviEngine::UI::Graphic> g = Swatch(i); g && g->get_color() == currentColour)
                marked = g;
        if (marked)
            MarkSwatch(marked);
        else if (colourMarker)
            colourMarker->SetActive(false);
    }

    void StudioScreen::ApplyPickerColour()
    {
        SetColour(colourPicker ? colourPicker->get_color() : currentColour);
        Log("[Studio] colour " + ColourText(currentColour));
    }

    void StudioScreen::PushRecentColour(Color colour)
    {
        // The row takes the new colour first; the oldest drops out.
        for (int32_t e = kSwatchCount - 1; e >= 1; --e)
            if (Ref<KolviEngine::UI::Graphic> g = Swatch(e))
                if (Ref<KolviEngine::UI::Graphic> before = Swatch(e - 1))
                    g->set_color(before->get_color());
        if (Ref<KolviEngine::UI::Graphic> first = Swatch(0))
        {
            first->set_color(colour);
            SelectSwatch(first);
        }
    }

    void StudioScreen::SyncSwatches()
    {
        const Color picked = colourPicker ? colourPicker->get_color() : currentColour;
        bool matched = false;
        for (int32_t i = 0; i < kSwatchCount; ++i)
        {
            Ref<KolviEngine::UI::Graphic> g = Swatch(i);
            if (g && g->get_color() == picked)
            {
                // The last equal swatch ends up marked.
                SelectSwatch(g);
                matched = true;
            }
        }
        if (!matched)
            PushRecentColour(picked);
    }

    void StudioScreen::StartEyedropper()
    {
        if (eyedropperActive || s_Session->editor.isPlaying())
            return;
        s_Session->canvas.SetOnionsVisible(false);
        // The sample sees the frame's own colours, not the background's.
        s_Session->backgroundHidden = true;
        RefreshBackgroundLayer();
        StartCoroutine(CaptureScreenshot());
    }

    xk::Iterator StudioScreen::CaptureScreenshot()
    {
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        screenshot = KolviEngine::ScreenCapture::CaptureScreenshotAsTexture();
        if (screenshotImage)
            screenshotImage->set_texture(screenshot);
        if (eyedropperPanel)
            eyedropperPanel->SetActive(true);
        if (eyedropperHint)
            eyedropperHint->SetActive(true);
        eyedropperActive = screenshot != nullptr;
        Log(eyedropperActive ? "[Studio] eyedropper open" : "[Studio] eyedropper: no screenshot");
    }

    void StudioScreen::EyedropperPicked()
    {
        if (!eyedropperActive)
            return;
        eyedropperActive = false;
        if (colourPicker)
            colourPicker->set_color(currentColour);
        SyncSwatches();
        if (screenshotImage)
            screenshotImage->set_texture(nullptr);
        if (screenshot)
            KolviEngine::Object::Destroy(screenshot);
        screenshot = nullptr;
        if (eyedropperPanel)
            eyedropperPanel->SetActive(false);
        if (eyedropperHint)
            eyedropperHint->SetActive(false);
        s_Session->canvas.SetOnionsVisible(true);
        s_Session->backgroundHidden = false;
        RefreshBackgroundLayer();
        Log("[Studio] eyedropper picked " + ColourText(currentColour));
    }

    // ---- the drawing tools

    void StudioScreen::SetUpTools()
    {
        tools = KolviEngine::Object::FindObjectsOfType<ToolButton>();
        BuildToolOptions();
        // The primary tool's first option is the default one, chosen before the tool is.
        Ref<ToolButton> primary = ToolSelector::instance ? ToolSelector::instance->primaryTool : nullptr;
        if (!defaultToolButton && primary && primary->options && primary->options->get_Count() > 0)
            if (Ref<KolviEngine::Transform> first = primary->options->get_Item(0))
                defaultToolButton = Ref<KolviEngine::Component>(first->GetComponent<ToolOption>());
        if (!currentToolButton && defaultToolButton)
        {
            currentToolButton = defaultToolButton;
            OptionHighlight::Highlight(currentToolButton);
        }
        if (primary)
            ToolSelector::instance->SelectTool(primary);
        // The studio opens on the canvas: nothing covers it.
        drawingEnabled = true;
    }

    void StudioScreen::SelectDefaultTool()
    {
        if (!currentToolButton)
            return;
        OptionHighlight::Unhighlight(currentToolButton);
        previousToolButton = currentToolButton;
        currentToolButton = defaultToolButton;
        OptionHighlight::Highlight(currentToolButton);
        if (currentTool)
            currentTool->Select();
    }

    void StudioScreen::RememberToolButton()
    {
        previousToolButton = currentToolButton;
    }

    void StudioScreen::CheckToolButton()
    {
        if (!KolviEngine::Object::op_Implicit(currentToolButton))
            Log("[Studio] no option selected");
    }

    void StudioScreen::BuildToolOptions()
    {
        if (!optionsContainer)
        {
            Log("[Studio] no options container");
            return;
        }
        while (optionsContainer->get_childCount() > 0)
        {
            Ref<KolviEngine::Transform> child = optionsContainer->GetChild(optionsContainer->get_childCount() - 1);
            child->SetParent(nullptr);
            KolviEngine::Object::Destroy(child->get_gameObject());
        }
        if (!tools)
            return;
        for (const Ref<ToolButton>& tool : *tools)
        {
            if (!tool || !tool->options)
                continue;
            for (int32_t j = 0; j < tool->options->get_Count(); ++j)
            {
                Ref<KolviEngine::Transform> option = tool->options->get_Item(j);
                if (!option || !option->GetComponent<ToolOption>())
                    continue;
                Ref<KolviEngine::GameObject> copy = KolviEngine::Object::Instantiate(
                    option->get_gameObject(), Vector3(0, 0, 0), KolviEngine::Quaternion::get_identity());
                copy->set_name(option->get_gameObject()->get_name());
                copy->get_transform()->SetParent(optionsContainer, false);
                copy->get_transform()->set_localScale(Vector3(1, 1, 1));
                copy->get_transform()->set_localEulerAngles(Vector3(0, 0, tool->optionAngle));
                Ref<ToolOption> behaviour = copy->GetComponent<ToolOption>();
                if (Ref<KolviEngine::UI::Button> button = copy->GetComponent<KolviEngine::UI::Button>())
                    button->get_onClick()->AddListener(
                        xk::MakeDelegate<KolviEngine::Events::KolviAction>(behaviour.get(), &ToolOption::Choose));
                copy->SetActive(false);
                if (currentTool)
                {
                    behaviour->set_enabled(currentTool->optionFlag);
                    copy->SetActive(currentTool.raw() == tool.raw());
                }
                tool->options->set_Item(j, copy->get_transform());
            }
        }
    }

    void StudioScreen::ShowCurrentToolOptions()
    {
        if (!currentTool)
        {
            Log("[Studio] no tool selected");
            return;
        }
        if (!optionsContainer)
            return;
        if (currentTool->options)
            for (int32_t i = 0; i < currentTool->options->get_Count(); ++i)
            {
                Ref<KolviEngine::Transform> option = currentTool->options->get_Item(i);
                Ref<ToolOption> behaviour = option ? option->GetComponent<ToolOption>() : nullptr;
                if (!behaviour)
                    continue;
                option->get_gameObject()->SetActive(true);
                behaviour->set_enabled(currentTool->optionFlag);
            }
        CheckToolButton();
    }

    void StudioScreen::HideToolOptions(Ref<ToolButton> tool)
    {
        if (!tool || !tool->options)
            return;
        for (int32_t i = 0; i < tool->options->get_Count(); ++i)
            if (Ref<KolviEngine::Transform> option = tool->options->get_Item(i))
                option->get_gameObject()->SetActive(false);
    }

    void StudioScreen::ShowToolOptions(Ref<ToolButton> tool)
    {
        if (!tool || !tool->options)
            return;
        for (int32_t i = 0; i < tool->options->get_Count(); ++i)
            if (Ref<KolviEngine::Transform> option = tool->options->get_Item(i))
                option->get_gameObject()->SetActive(true);
    }

    void StudioScreen::DestroyStrokesAndCommit()
    {
        if (!strokeContainer)
            return;
        EraseFrame();
    }

    bool StudioScreen::BackgroundMode()
    {
        return s_Session && s_Session->editor.backgroundMode();
    }

    bool StudioScreen::Blocked()
    {
        return !s_Session || s_Session->editor.blocked();
    }

    bool StudioScreen::DemonstrationRunning()
    {
        return s_Session && s_Session->editor.demonstrationRunning();
    }

    bool StudioScreen::IsPlaying()
    {
        return s_Session && s_Session->editor.isPlaying();
    }

    int32_t StudioScreen::FrameCount()
    {
        return s_Session ? s_Session->doc.frameCount() : 0;
    }

    void StudioScreen::TakeUndoSnapshot()
    {
        AfterCommand("undo snapshot taken", int(s_Session->editor.TakeUndoSnapshot()), false);
    }

    void StudioScreen::RefreshCurrentThumbnail()
    {
        AfterCommand("thumbnail", int(s_Session->editor.RefreshCurrentThumbnail()), false);
    }

    void StudioScreen::EraseFrame()
    {
        AfterCommand("erase frame", int(s_Session->editor.EraseFrame()), false);
    }

    void StudioScreen::NewProject()
    {
        s_Session->queued.clear();
        AfterCommand("new project", int(s_Session->editor.NewProject()), false);
    }

    void StudioScreen::SampleAtPointer()
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() > 0)
            pointerPosition = touches->at_unchecked(0).get_position();
        else
        {
            const Vector3 mouse = KolviEngine::Input::get_mousePosition();
            pointerPosition = Vector2(mouse.x, mouse.y);
        }
        // Without the image the capture is the screen itself, pixel for pixel.
        Ref<KolviEngine::Texture> shown = screenshotImage ? screenshotImage->get_texture() : nullptr;
        Ref<KolviEngine::Texture2D> texture = shown ? xk::As<KolviEngine::Texture2D>(shown) : screenshot;
        if (!texture)
            return;
        const float scale = screenCanvas ? screenCanvas->get_scaleFactor() : 1.0f;
        Ref<KolviEngine::RectTransform> rectTransform =
            screenshotImage ? screenshotImage->get_rectTransform() : nullptr;
        KolviEngine::Rect r(0, 0, float(texture->get_width()) / scale, float(texture->get_height()) / scale);
        Vector3 position(0, 0, 0);
        if (rectTransform)
        {
            r = rectTransform->get_rect();
            position = rectTransform->get_position();
        }
        imageOrigin = Vector3(position.x + r.get_xMin() * scale, position.y + r.get_yMin() * scale, 0);
        const float w = r.get_width() * scale, h = r.get_height() * scale;
        if (w <= 0 || h <= 0 || pointerPosition.x < imageOrigin.x || pointerPosition.y < imageOrigin.y ||
            pointerPosition.x >= imageOrigin.x + w || pointerPosition.y >= imageOrigin.y + h)
            return;
        sampleU = (pointerPosition.x - imageOrigin.x) / w;
        sampleV = (pointerPosition.y - imageOrigin.y) / h;
        sampleX = std::min(int32_t(sampleU * float(texture->get_width())), texture->get_width() - 1);
        sampleY = std::min(int32_t(sampleV * float(texture->get_height())), texture->get_height() - 1);
        SetColour(texture->GetPixel(sampleX, sampleY));
        if (colourMarker)
            colourMarker->get_transform()->set_position(Vector3(pointerPosition.x, pointerPosition.y, 0));
    }

    void StudioScreen::ClearCanvas()
    {
        DestroyStrokesAndCommit();
        Log("[Studio] canvas cleared");
    }

    void StudioScreen::StopAndNewProject()
    {
        if (s_Session->editor.isPlaying())
            s_Session->editor.Stop();
        StopAllCoroutines();
        playLoopRunning = false;
        NewProject();
    }

    // The frame shown follows the number: a label that named frame 1 over another frame's
    // picture would have the next capture store that picture as frame 1.
    void StudioScreen::ShowFirstFrameNumber()
    {
        AfterCommand("first frame", int(s_Session->editor.GoTo(1)), false);
    }

    void StudioScreen::DiscardStrokes()
    {
        AfterCommand("discard strokes", int(s_Session->editor.DiscardStrokes()), false);
    }

    void StudioScreen::CaptureCurrent()
    {
        s_Session->editor.CaptureCurrent();
        Log("[Studio] captured frame " + std::to_string(s_Session->editor.currentFrame()));
    }

    bool StudioScreen::ShowsWorkingTexture()
    {
        return s_Session && s_Session->canvas.showsWorkingTexture;
    }

    Ref<Texture2D> StudioScreen::ThumbnailTexture(int32_t frame)
    {
        if (!s_Session)
            return nullptr;
        const std::vector<PngBytes>& thumbnails = s_Session->editor.thumbnails();
        if (frame < 1 || size_t(frame) > thumbnails.size() || !thumbnails[size_t(frame - 1)])
            return nullptr;
        Ref<Texture2D> t = Decode(ToManaged(thumbnails[size_t(frame - 1)]));
        t->set_filterMode(1);
        return t;
    }

    void StudioScreen::SelectStripFrame(int32_t frame, int32_t tapCount)
    {
        AfterCommand(("select frame " + std::to_string(frame)).c_str(),
                     int(s_Session->editor.SelectFrame(frame, tapCount)), false);
    }

    void StudioScreen::StripSlideFinished()
    {
        if (!s_Session)
            return;
        s_Session->editor.SlideFinished();
        Log("[Studio] strip settled");
    }

    bool StudioScreen::ClipboardHoldsImage()
    {
        return s_Session && s_Session->editor.clipboardImage() != nullptr && s_Session->editor.clipboardFull();
    }

    int32_t StudioScreen::CurrentFrame()
    {
        return s_Session ? s_Session->editor.currentFrame() : 0;
    }

    void StudioScreen::ShowColourPicker()
    {
        if (colourPicker && colourPicker->get_transform()->get_parent())
            colourPicker->get_transform()->get_parent()->get_gameObject()->SetActive(true);
        if (ToolSelector::instance)
            ToolSelector::instance->SuspendDrawing();
        else
            SetSuspended(true);
        Log("[Studio] colour picker open");
    }

    void StudioScreen::HideColourPicker()
    {
        if (ToolSelector::instance)
            ToolSelector::instance->ResumeDrawing();
        else
            SetSuspended(false);
        Log("[Studio] colour picker closed");
    }

    void StudioScreen::SetSuspended(bool on)
    {
        suspended = on;
        if (s_Session)
            s_Session->editor.SetSuspended(on);
    }

    void StudioScreen::CopyCurrent()
    {
        RunOrQueue("copy frame", [] { return s_Session->editor.CopyCurrent(); });
    }

    void StudioScreen::PasteCurrent()
    {
        RunOrQueue("paste frame", [] { return s_Session->editor.PasteCurrent(); });
    }

    void StudioScreen::RefreshBackgroundLayer()
    {
        if (!s_Session || !backgroundView)
            return;
        Session& session = *s_Session;
        PngBytes want = session.doc.backgroundImage();
        if (session.editor.backgroundMode() || session.backgroundHidden || session.backgroundOff)
            want = nullptr;
        if (want == session.backgroundShown && backgroundView->get_activeSelf() == (want != nullptr))
            return;
        if (want != session.backgroundShown)
        {
            if (backgroundTexture)
                KolviEngine::Object::Destroy(backgroundTexture);
            backgroundTexture = want ? Decode(ToManaged(want)) : nullptr;
            ShowTexture(backgroundView, backgroundTexture);
        }
        session.backgroundShown = want;
        backgroundView->SetActive(want != nullptr);
        Log(want ? "[Studio] background shown" : "[Studio] background hidden");
    }

    Ref<KolviEngine::GameObject> StudioScreen::BuildStroke(Ref<xk::List<Vector3>> points, Color colour,
                                                           float startWidth, float endWidth)
    {
        if (!strokePrefab || !strokeContainer)
            xk::ThrowNullReference();
        Ref<KolviEngine::GameObject> stroke =
            KolviEngine::Object::Instantiate(strokePrefab, Vector3(0, 0, 0), KolviEngine::Quaternion::get_identity());
        stroke->set_name(u"Stroke"_s);
        stroke->get_transform()->SetParent(strokeContainer, false);
        stroke->SetActive(true);
        currentStroke = stroke->GetComponent<StrokeRenderer>();
        if (!currentStroke)
            xk::ThrowNullReference();
        ++strokeCount;
        currentStroke->SetSortingOrder(strokeCount);
        currentStroke->SetMaterial(currentTool && currentTool->material ? currentTool->material : strokeMaterial);
        for (int32_t i = 0; points && i < points->get_Count(); ++i)
        {
            const Vector3 p = points->At(i);
            currentStroke->AddPoint(p.x, p.y, p.z);
        }
        currentStroke->SetColor(colour);
        currentStroke->SetWidth(startWidth, endWidth);
        return stroke;
    }

    void StudioScreen::SpawnDrip(Ref<xk::List<Vector3>> points, Color colour, float width)
    {
        if (!dripPrefab)
            xk::ThrowNullReference();
        if (!points || points->get_Count() == 0)
            xk::ThrowArgumentOutOfRange("points");
        Ref<KolviEngine::GameObject> copy =
            KolviEngine::Object::Instantiate(dripPrefab, Vector3(0, 0, 0), KolviEngine::Quaternion::get_identity());
        copy->set_name(u"Drip"_s);
        copy->get_transform()->SetParent(get_transform(), false);
        copy->SetActive(true);
        Ref<StrokeDrip> drip = copy->GetComponent<StrokeDrip>();
        if (!drip)
            xk::ThrowNullReference();
        if (Ref<KolviEngine::LineRenderer> line = drip->get_line())
        {
            line->set_sharedMaterial(currentTool && currentTool->material ? currentTool->material : strokeMaterial);
            line->set_startColor(colour);
            line->set_endColor(colour);
            line->set_sortingOrder(strokeCount);
        }
        const float w1 = KolviEngine::Random::Range(0.2f * width, 0.7f * width);
        const float w2 = KolviEngine::Random::Range(0.1f * width, 0.4f * width);
        const float rate = KolviEngine::Random::Range(0.1f, 6.0f);
        drip->SetWidths(w1, w2);
        drip->SetMoveRate(rate);
        drip->SetWidthRate(rate);
        drip->SetPath(points->At(0), points->At(points->get_Count() - 1));
        drip->Begin();
    }

    void StudioScreen::ToggleBackgroundVisible()
    {
        s_Session->backgroundOff = !s_Session->backgroundOff;
        if (backgroundToggleIcon)
            backgroundToggleIcon->set_sprite(s_Session->backgroundOff ? backgroundHiddenSprite : backgroundShownSprite);
        Log(std::string("[Studio] background ") + (s_Session->backgroundOff ? "turned off" : "turned on"));
        RefreshBackgroundLayer();
    }

    void StudioScreen::HideBackground()
    {
        s_Session->backgroundOff = true;
        if (backgroundToggleIcon)
            backgroundToggleIcon->set_sprite(backgroundHiddenSprite);
        Log("[Studio] background turned off");
        RefreshBackgroundLayer();
    }

    void StudioScreen::SetLabelVisible(bool visible)
    {
        if (frameLabel)
            frameLabel->SetActive(visible);
    }

    void StudioScreen::ShowExtraPanel()
    {
        if (!extraPanel)
            xk::ThrowNullReference();
        extraPanel->SetActive(true);
    }

    void StudioScreen::JumpTo(const std::string& text)
    {
        AfterCommand("jump", int(s_Session->editor.JumpTo(text)), false);
    }
} // namespace Studio
