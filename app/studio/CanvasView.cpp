#include "CanvasView.h"
#include "CanvasTextures.h"
#include "StrokeLayer.h"

#include "FrameStrip.h"
#include "KolviEngine/Animator.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Graphics.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "ProjectStore.h"
#include "StrokeInput.h"
#include "StrokeRenderer.h"
#include "StudioLog.h"
#include "StudioReloader.h"
#include "StudioScreen.h"
#include "StudioTestHooks.h"
#include "app/home/screens/HomeShared.h"
#include "StudioContext.h"
#include "UIManager.h"
#include "app/TextureScaler.h"
#include "app/home/screens/Player.h"
#include "xk/string.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <time.h>
#include <utility>

using namespace xk::literals;

namespace studio
{
    using KolviEngine::Color32;
    using KolviEngine::Texture2D;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using studio::PngBytes;

    namespace
    {
        // Engine frames the strip's tile takes to slide 200 units at 30 a frame.
        constexpr int32_t kSlideFrames = 7;
        constexpr float kFeedbackSeconds = 1.0f;
        // A new project's paper.
        constexpr uint8_t kBlankColour[4] = {255, 255, 255, 255};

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
    } // namespace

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

    CanvasView::CanvasView(StudioContext& context) : m_Context(context), m_Slots(kCanvasCacheSlots) {}

    int32_t CanvasView::LiveStrokeCount() const
    {
        return m_Context.strokes.LiveStrokeCount();
    }

    bool CanvasView::IsStrokeAlive(studio::StrokeId s) const
    {
        return m_Context.strokes.IsStrokeAlive(int32_t(s));
    }

    void CanvasView::SetStrokeVisible(studio::StrokeId s, bool visible)
    {
        FinishBake();
        const int32_t id = int32_t(s);
        std::erase(m_Hidden, id);
        if (!visible)
            m_Hidden.push_back(id);
        // A finished stroke is in the canvas texture: the texture is drawn anew without it.
        if (m_Context.strokeLayer->currentStroke &&
            m_Context.strokeLayer->currentStroke->get_gameObject()->GetInstanceID() == id)
            m_Context.strokes.SetStrokeVisible(id, visible);
        else
            Redraw();
    }

    void CanvasView::DestroyStrokes()
    {
        // The canvas keeps the last bake's stroke: its copy is made before the lines go.
        FinishBake();
        m_Context.strokes.DestroyLiveStrokes();
        m_Hidden.clear();
        // What the canvas shows stays, strokes and all, now as the canvas's own picture.
        if (m_CanvasTexture)
        {
            // The picture captured from it keeps it: the frame shown next (an add's onion
            // skin) shows it without another upload.
            AdoptCanvasPicture();
            // A base the canvas owned (strokes put down twice with no picture taken in
            // between) goes with it: nothing else holds it.
            SetBase(m_CanvasTexture, m_CanvasOwned);
            m_CanvasTexture = nullptr;
            m_CanvasOwned = false;
        }
    }

    void CanvasView::BakeStrokes()
    {
        if (!m_Context.strokeLayer->strokeContainer || !m_Context.textures->frameView)
            return;
        // A dripping stroke stays a line: its drips run on after the stroke ends.
        std::vector<Ref<KolviEngine::GameObject>> dripping;
        Ref<KolviEngine::Transform> container = m_Context.strokeLayer->strokeContainer;
        for (int32_t i = 0; i < container->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> stroke = container->GetChild(i)->get_gameObject();
            if (stroke->get_activeSelf() && Drips(stroke))
            {
                stroke->SetActive(false);
                dripping.push_back(stroke);
            }
        }
        // An earlier bake's copy lands first; a read-back the engine let go unseen is asked
        // again while the texture still holds the pixels it was asked for.
        FinishBake();
        SettleReadbacks(false);
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        const bool rendered = RenderToCaptureTarget(left, bottom, width, height);
        for (const Ref<KolviEngine::GameObject>& stroke : dripping)
            stroke->SetActive(true);
        if (!rendered)
            return;
        // On the device: a canvas texture takes the target's canvas rectangle on the next frame
        // (FinishBake), when the rasteriser has drawn it, with no copy through memory (a
        // read-back, a new texture and its upload cost a stroke's end 8 to 20 ms of the main
        // thread, and a copy now waits for the rasteriser). Until then the lines show the
        // strokes. The copy goes into the texture the canvas showed before the one it shows:
        // writing the shown one would wait for the frame that draws it. Two textures serve
        // every stroke until a picture takes one over.
        KeepSpareCanvas(width, height);
        const Ref<Texture2D> canvas = std::exchange(m_SpareCanvas, nullptr);
        m_PendingBake = PendingBake{canvas, left, bottom, width, height};
        // A read-back of one texel after the bake, which nothing draws: it is done once the
        // device has done everything before it, the bake's drawing with it.
        KeepFenceTexture();
        m_BakeFence = KolviEngine::Rendering::AsyncGPUReadback::Request(m_FenceTexture, 0, nullptr);
        ++m_BakeCount;
        // The canvas no longer shows the picture captured from it last.
        m_CanvasPicture = nullptr;
    }

    void CanvasView::KeepSpareCanvas(int32_t width, int32_t height)
    {
        if (m_SpareCanvas && m_SpareCanvas->get_width() == width && m_SpareCanvas->get_height() == height)
            return;
        if (m_SpareCanvas)
            KolviEngine::Object::Destroy(std::exchange(m_SpareCanvas, nullptr));
        m_SpareCanvas = xk::New<Texture2D>(width, height, KolviEngine::TextureFormat::RGBA32, false);
        m_SpareCanvas->set_name(u"Studio Canvas"_s);
        m_SpareCanvas->set_filterMode(0);
        // Only on the device: its pixels come from the device, never from memory.
        m_SpareCanvas->Apply(false, true);
    }

    void CanvasView::KeepFenceTexture()
    {
        if (m_FenceTexture)
            return;
        m_FenceTexture = xk::New<Texture2D>(1, 1, KolviEngine::TextureFormat::RGBA32, false);
        m_FenceTexture->set_name(u"Studio Bake Fence"_s);
        m_FenceTexture->Apply(false, true);
    }

    void CanvasView::PrepareBakes()
    {
        // On the studio's second frame: the first one opens the screen and is long enough.
        if (m_BakesPrepared || ++m_FramesBeforeBakes < 2 || !m_Context.textures->frameView)
            return;
        m_BakesPrepared = true;
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        CanvasPixels(left, bottom, width, height);
        if (width <= 0 || height <= 0)
            return;
        KeepCaptureTarget();
        // Its surfaces are made on the device the first time it is the active target: now,
        // not in the frame the first stroke ends.
        Ref<KolviEngine::RenderTexture> previous = KolviEngine::RenderTexture::get_active();
        KolviEngine::RenderTexture::set_active(m_Context.textures->captureTarget);
        KolviEngine::RenderTexture::set_active(previous);
        KeepSpareCanvas(width, height);
        KeepFenceTexture();
    }

    void CanvasView::FinishBake(bool force)
    {
        // A copy before the device has drawn the bake waits for it (and for every frame queued
        // before it): 100 ms and more on a busy machine.
        if (!m_PendingBake || (!force && !m_BakeFence.IsDone()))
            return;
        const PendingBake bake = *std::exchange(m_PendingBake, std::nullopt);
        if (!m_Context.textures->captureTarget)
        {
            // The target went before the copy (its textures were put away): the lines stay,
            // and the captures since the bake have nothing to read (they settle as failed).
            // The texture never got the bake's pixels: nothing is read from it.
            for (CanvasReadback& r : m_Readbacks)
                if (!r.asked && r.texture.raw() == bake.canvas.raw())
                {
                    r.asked = r.retried = true;
                    r.texture = nullptr;
                }
            return;
        }
        KolviEngine::Graphics::CopyTexture(m_Context.textures->captureTarget, 0, 0, bake.left, bake.bottom, bake.width,
                                           bake.height, bake.canvas, 0, 0, 0, 0);
        if (bake.canvas.raw() != m_CanvasTexture.raw())
        {
            // The picture captured since the bake is the new texture's, not the old one's.
            const PngBytes picture = std::exchange(m_CanvasPicture, nullptr);
            ShowCanvas(bake.canvas);
            m_CanvasPicture = picture;
        }
        // The captures since the bake read what the copy wrote.
        for (CanvasReadback& r : m_Readbacks)
            if (!r.asked && r.texture.raw() == bake.canvas.raw())
            {
                r.request = AskReadback(r.texture);
                r.asked = true;
            }
        SetLinesActive(false);
    }

    uint64_t CanvasView::ReadBack(const Ref<Texture2D>& texture)
    {
        // One read-back for every capture of the same pixels (the undo snapshot and the strip's
        // thumbnail after a stroke).
        for (const CanvasReadback& r : m_Readbacks)
            if (r.texture.raw() == texture.raw() && r.bake == m_BakeCount)
                return r.source;
        CanvasReadback r;
        // A texture whose bake is still to be copied is read once the copy is made.
        r.asked = !(m_PendingBake && m_PendingBake->canvas.raw() == texture.raw());
        if (r.asked)
            r.request = AskReadback(texture);
        r.texture = texture;
        r.bake = m_BakeCount;
        r.source = ++m_ReadbackSources;
        m_Readbacks.push_back(r);
        return r.source;
    }

    KolviEngine::Rendering::AsyncGPUReadbackRequest CanvasView::AskReadback(const Ref<Texture2D>& texture)
    {
        // A request never made reads as done and failed, as one the device let go.
        if (TestHookOn(StudioTestHook::FailReadbacks))
            return {};
        return KolviEngine::Rendering::AsyncGPUReadback::Request(texture, 0, nullptr);
    }

    void CanvasView::SettleReadbacks(bool wait)
    {
        FinishBake(wait);
        size_t kept = 0;
        for (size_t i = 0; i < m_Readbacks.size(); ++i)
        {
            CanvasReadback& r = m_Readbacks[i];
            if (!r.asked)
            {
                // Its bake is still to be copied.
                m_Readbacks[kept++] = r;
                continue;
            }
            if (wait)
                r.request.WaitForCompletion();
            const bool current = r.bake == m_BakeCount && KolviEngine::Object::op_Implicit(r.texture);
            if (r.request.IsDone() && r.request.HasError() && !r.retried && current && !wait)
            {
                // The engine keeps a finished read-back for one frame: one not looked at in
                // time (a frame without the screen's update) is asked for once more.
                r.retried = true;
                r.request = AskReadback(r.texture);
            }
            if (!r.request.IsDone())
            {
                m_Readbacks[kept++] = r;
                continue;
            }
            if (r.request.HasError() && wait && current)
            {
                // A save or a quit waits a bounded time for the device; a read-back that did not
                // come back by then (or failed, or was let go) is read the slow way, so the
                // picture still goes into the file.
                std::vector<uint8_t> rgba = ReadBlocking(r.texture);
                if (!rgba.empty())
                {
                    Log("[Studio] a canvas read-back did not come back: read directly");
                    m_Encodes.Supply(r.source, std::move(rgba));
                    continue;
                }
            }
            if (r.request.HasError())
            {
                Log("[Studio] a canvas read-back failed");
                m_Encodes.Fail(r.source);
                continue;
            }
            const Kolvi::Collections::NativeArray<uint8_t> data = r.request.GetData<uint8_t>(0);
            const uint8_t* first = static_cast<const uint8_t*>(data.m_Elements);
            std::vector<uint8_t> rgba;
            if (first && data.get_Length() > 0)
                rgba.assign(first, first + data.get_Length());
            m_Encodes.Supply(r.source, std::move(rgba));
        }
        m_Readbacks.resize(kept);
    }

    std::vector<uint8_t> CanvasView::ReadBlocking(const Ref<Texture2D>& texture)
    {
        const int32_t width = texture->get_width(), height = texture->get_height();
        std::vector<uint8_t> rgba;
        if (width <= 0 || height <= 0)
            return rgba;
        Ref<KolviEngine::RenderTexture> target = KolviEngine::RenderTexture::GetTemporary(width, height);
        if (!target)
            return rgba;
        // Drawn, not copied: a texture copy into a target that has never been drawn to is lost
        // (the direct read gave a black picture).
        Ref<KolviEngine::RenderTexture> previous = KolviEngine::RenderTexture::get_active();
        KolviEngine::Graphics::Blit(texture, target);
        KolviEngine::RenderTexture::set_active(target);
        // A direct read waits for the device with no limit: it is made only once a one-texel
        // read-back asked after the copy has come back in the device's bounded wait, so a device
        // that never finishes fails the save instead of hanging it.
        KeepFenceTexture();
        const KolviEngine::Rendering::AsyncGPUReadbackRequest fence =
            KolviEngine::Rendering::AsyncGPUReadback::Request(m_FenceTexture, 0, nullptr);
        fence.WaitForCompletion();
        if (fence.IsDone() && !fence.HasError())
        {
            Ref<Texture2D> pixels = xk::New<Texture2D>(width, height, KolviEngine::TextureFormat::RGBA32, false);
            pixels->ReadPixels(KolviEngine::Rect(0.0f, 0.0f, float(width), float(height)), 0, 0);
            const Kolvi::Collections::NativeArray<uint8_t> raw = pixels->GetRawTextureData<uint8_t>();
            const uint8_t* first = static_cast<const uint8_t*>(raw.m_Elements);
            if (first && raw.get_Length() > 0)
                rgba.assign(first, first + raw.get_Length());
            KolviEngine::Object::Destroy(pixels);
        }
        else
            Log("[Studio] the device did not finish the canvas's direct read in time");
        KolviEngine::RenderTexture::set_active(previous);
        KolviEngine::RenderTexture::ReleaseTemporary(target);
        return rgba;
    }

    void CanvasView::AdoptCanvasPicture()
    {
        if (m_CanvasPicture && m_CanvasOwned && m_CanvasTexture && m_CanvasTexture.raw() != m_Base.raw())
        {
            Adopt(m_CanvasPicture, m_CanvasTexture);
            m_CanvasOwned = false;
        }
        m_CanvasPicture = nullptr;
    }

    studio::CanvasCapture CanvasView::Capture(bool picture, bool thumbnail)
    {
        const CaptureTimer timer(picture);
        studio::CanvasCapture c;
        // A bake still to be copied has every line of the canvas but the dripping ones.
        const Ref<Texture2D> device = m_PendingBake ? m_PendingBake->canvas : m_CanvasTexture;
        const bool baked = device && (m_PendingBake ? !AnyLineActive(true) : !AnyLineActive());
        if (baked && !device->get_isReadable())
        {
            // The canvas texture is only on the device: its pixels are read back and encoded
            // on later frames, the stand-ins waiting for them; the stroke's end copies nothing.
            const uint64_t source = ReadBack(device);
            studio::CanvasEncodes::StandIns s = m_Encodes.StartAwaiting(
                source, uint32_t(device->get_width()), uint32_t(device->get_height()), picture, thumbnail);
            c.picture = s.picture;
            c.thumbnail = s.thumbnail;
            // The texture keeps serving the strokes to come; the picture takes it over only
            // when the canvas lets it go unchanged (AdoptCanvasPicture). A texture a picture
            // already took over moves to the new one, as below.
            if (c.picture && (m_PendingBake || m_CanvasOwned))
                m_CanvasPicture = c.picture;
            else if (c.picture)
                Rekey(m_CanvasTexture, c.picture);
            return c;
        }
        // A dripping line is drawn with the canvas (the capture target renders anew).
        FinishBake();
        const bool held = m_CanvasTexture && !AnyLineActive();
        Ref<Texture2D> canvas = held ? m_CanvasTexture : RenderCanvas();
        if (!canvas)
            return c;
        // Straight from the texture's memory: a managed copy of 3.7 MB a commit woke the
        // collector.
        const Kolvi::Collections::NativeArray<uint8_t> raw = canvas->GetRawTextureData<uint8_t>();
        const uint8_t* first = static_cast<const uint8_t*>(raw.m_Elements);
        std::vector<uint8_t> rgba;
        if (first && raw.get_Length() > 0)
            rgba.assign(first, first + raw.get_Length());
        studio::CanvasEncodes::StandIns s = m_Encodes.Start(std::move(rgba), uint32_t(canvas->get_width()),
                                                            uint32_t(canvas->get_height()), picture, thumbnail);
        c.picture = s.picture;
        c.thumbnail = s.thumbnail;
        if (held)
        {
            // The cache takes the texture over; the canvas keeps showing it. A texture an earlier
            // capture of the same pixels took over (the stroke's undo snapshot) moves to the new
            // picture: the commit shows it at once, where another upload of the read-back pixels
            // cost the add-frame 1 to 6 ms of the main thread.
            if (c.picture && m_CanvasOwned)
            {
                Adopt(c.picture, canvas);
                m_CanvasOwned = false;
            }
            else if (c.picture)
                Rekey(canvas, c.picture);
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

    std::vector<studio::EncodedPicture> CanvasView::TakeEncoded(bool wait)
    {
        SettleReadbacks(wait);
        std::vector<studio::EncodedPicture> done = m_Encodes.Take(wait);
        // The textures stay: they show the same pixels under the bytes' key.
        for (const studio::EncodedPicture& e : done)
        {
            m_Slots.Replace(e.standIn, e.bytes);
            if (m_CanvasPicture == e.standIn)
                m_CanvasPicture = e.bytes;
            if (m_Previous == e.standIn)
                m_Previous = e.bytes;
            if (m_Next == e.standIn)
                m_Next = e.bytes;
        }
        return done;
    }

    PngBytes CanvasView::Thumbnail(const PngBytes& picture)
    {
        if (picture && picture == m_BlankPng)
            return studio::EncodeFilledThumbnail(kBlankColour);
        const studio::DecodedPicture d = studio::DecodePicture(picture);
        return d.ok ? studio::EncodeThumbnail(d.rgba, d.width, d.height) : nullptr;
    }

    PngBytes CanvasView::EncodeWorkingTexture()
    {
        if (!m_Blank)
            m_Blank = ToPng(BlankPng());
        return m_Blank;
    }

    void CanvasView::ShowPicture(const PngBytes& picture)
    {
        FinishBake();
        DropCanvas();
        Ref<Texture2D> base = picture ? Cached(picture) : m_Context.textures->workingTexture;
        // A picture that does not decode shows as an empty frame, marked.
        const bool damaged = Undecodable(picture);
        if (damaged)
            base = m_Context.textures->workingTexture;
        showsWorkingTexture = !picture || damaged || (m_Blank && *picture == *m_Blank);
        m_Context.screen.MarkDamagedFrame(damaged);
        SetBase(base, false);
        ShowTexture(m_Context.textures->frameView, m_Base);
        // Strokes kept over a new picture (a save keeps them) are drawn over it anew.
        if (HasFinishedLines())
            Redraw();
    }

    void CanvasView::ShowOnions(const PngBytes& previous, const PngBytes& next)
    {
        m_Previous = previous;
        m_Next = next;
        ApplyOnions();
    }

    void CanvasView::SetOnionsVisible(bool visible)
    {
        m_OnionsVisible = visible;
        ApplyOnions();
    }

    xk::Ref<KolviEngine::GameObject> CanvasView::FrameLabel() const
    {
        // The label is the reloader's when the scene has one (it holds the studio's
        // frame-number label), the screen's own otherwise.
        if (m_Context.reloader && m_Context.reloader->frameNumberLabel)
            return m_Context.reloader->frameNumberLabel;
        return m_Context.frameLabel;
    }

    void CanvasView::SetFrameLabel(int32_t n)
    {
        SetLabelText(FrameLabel(), n > 0 ? std::to_string(n) : std::string());
    }

    void CanvasView::StripChanged(studio::StripEdit edit, int32_t frame)
    {
        // A frame added at the end: the frame number's animator plays its arrival.
        if (edit == studio::StripEdit::Appended)
            if (Ref<KolviEngine::GameObject> label = FrameLabel())
                if (Ref<KolviEngine::Animator> animator = label->GetComponent<KolviEngine::Animator>())
                {
                    animator->SetTrigger(xk::NewStringUtf8(kFrameAddedTrigger));
                    Log("[Studio] frame label plays the add of frame " + std::to_string(frame));
                }
        FrameStrip* strip = m_Context.strip ? m_Context.strip.get() : nullptr;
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
            strip->Build(m_Context.doc.frameCount(), m_Context.editor.currentFrame());
            break;
        case studio::StripEdit::Inserted:
            strip->Inserted(frame);
            break;
        case studio::StripEdit::Deleted:
            strip->Deleted(frame);
            break;
        case studio::StripEdit::Appended:
            strip->AppendItem(frame);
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

    void CanvasView::ShowFrameLimitNotice()
    {
        Log("[Studio] frame limit");
        if (m_Context.ui)
            m_Context.ui->ShowFrameLimitNotice();
    }

    void CanvasView::ShowToast(studio::Toast toast, int32_t frame)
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
        if (m_Context.player)
            m_Context.player->Toast(std::string(words.shown) + " " + std::to_string(frame));
    }

    void CanvasView::ShowItemFeedback(int32_t frame, studio::ItemFeedback f)
    {
        const char* word = f == studio::ItemFeedback::Copied ? "copied" : "pasted";
        Log(std::string("[Studio] ") + word + " " + std::to_string(frame));
        feedbackUntil = KolviEngine::Time::get_time() + kFeedbackSeconds;
        if (FrameStrip* strip = m_Context.strip ? m_Context.strip.get() : nullptr)
            strip->ShowFeedback(frame, f == studio::ItemFeedback::Copied ? "Copied" : "Pasted", kFeedbackSeconds);
        // The strip's word sits on one small item, often out of sight: the toast says it too.
        if (m_Context.player)
            m_Context.player->Toast(std::string(f == studio::ItemFeedback::Copied ? "Frame copied " : "Frame pasted ") +
                                    std::to_string(frame));
    }

    void CanvasView::ForgetTextures()
    {
        // Nothing waits on a read-back of a texture about to go.
        SettleReadbacks(true);
        DropCanvas();
        if (m_SpareCanvas)
            KolviEngine::Object::Destroy(std::exchange(m_SpareCanvas, nullptr));
        if (m_FenceTexture)
            KolviEngine::Object::Destroy(std::exchange(m_FenceTexture, nullptr));
        SetBase(nullptr, false);
        m_Slots.Clear();
        m_Undecodable.clear();
        m_Ahead.Clear();
    }

    int32_t CanvasView::PutAwayTextures()
    {
        // A bake waiting for its copy lands first: the strokes' lines go off with it.
        FinishBake();
        // Nothing shows them any more, so nothing draws a texture destroyed here.
        ShowTexture(m_Context.textures->frameView, nullptr);
        for (const Ref<KolviEngine::GameObject>& onion :
             {m_Context.textures->previousOnion, m_Context.textures->nextOnion})
            ShowTexture(onion, nullptr);
        m_Slots.Clear();
        m_Ahead.Clear();
        // At once, not at the frame's end: the caller allocates in their place.
        int32_t destroyed = 0;
        auto destroy = [&destroyed](auto& texture)
        {
            if (!texture)
                return;
            KolviEngine::Object::DestroyImmediate(texture);
            texture = nullptr;
            ++destroyed;
        };
        if (m_CanvasOwned && m_CanvasTexture.raw() != m_Base.raw())
            destroy(m_CanvasTexture);
        destroy(m_SpareCanvas);
        m_CanvasTexture = nullptr;
        m_CanvasOwned = false;
        if (m_BaseOwned)
            destroy(m_Base);
        m_Base = nullptr;
        m_BaseOwned = false;
        if (Ref<xk::Array<Ref<Texture2D>>> decoded = m_Context.textures->decoded)
            for (Ref<Texture2D>& t : *decoded)
                destroy(t);
        destroy(m_Context.textures->captureTarget);
        return destroyed;
    }

    void CanvasView::DecodeAhead(const PngBytes& png)
    {
        if (!png)
            return;
        if (!m_Slots.Holds(png))
            m_Ahead.Request(png);
    }

    Ref<Texture2D> CanvasView::ScaledToCanvas(const Ref<Texture2D>& source, int32_t width, int32_t height)
    {
        Ref<xk::Array<KolviEngine::Color32>> pixels = source->GetPixels32();
        if (!pixels)
            return nullptr;
        std::vector<studio::ScaleColor> from;
        from.reserve(size_t(pixels->get_Length()));
        for (const KolviEngine::Color32& c : *pixels)
            from.push_back({c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
        std::vector<studio::ScaleColor> to;
        const int32_t processors = std::max(1, KolviEngine::SystemInfo::get_processorCount());
        // A stored picture is point sampled: its strokes keep their hard edges at the new size.
        if (!studio::ScalePixels(from, source->get_width(), source->get_height(), to, width, height,
                                 studio::ScaleFilter::Point, processors))
            return nullptr;
        studio::DecodedPicture picture{true, uint32_t(width), uint32_t(height), {}};
        picture.rgba.reserve(to.size() * 4);
        for (const studio::ScaleColor& c : to)
            for (float v : {c.r, c.g, c.b, c.a})
                picture.rgba.push_back(uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
        return FromPixels(picture);
    }

    Ref<Texture2D>& CanvasView::FreeSlot(const PngBytes& png, Ref<Texture2D>* spare)
    {
        // On screen: the frame view's texture, the canvas's, the onions'.
        auto onScreen = [&](size_t i)
        {
            const PngBytes& key = m_Slots.key(i);
            const Ref<Texture2D>& t = m_Context.textures->decoded->at_unchecked(int32_t(i));
            return (key && (key == m_Previous || key == m_Next)) ||
                   (t && (t.raw() == m_Base.raw() || t.raw() == m_CanvasTexture.raw()));
        };
        const studio::SlotTaken taken = m_Slots.Take(png, onScreen);
        Ref<Texture2D>& slot = m_Context.textures->decoded->at_unchecked(int32_t(taken.slot));
        if (slot && spare && taken.refill)
            *spare = slot;
        else if (slot)
            KolviEngine::Object::Destroy(slot);
        slot = nullptr;
        return slot;
    }

    void CanvasView::Rekey(const Ref<Texture2D>& texture, const PngBytes& png)
    {
        for (size_t i = 0; i < m_Slots.size(); ++i)
            if (m_Context.textures->decoded->at_unchecked(int32_t(i)).raw() == texture.raw())
            {
                m_Slots.Rekey(i, png);
                return;
            }
    }

    void CanvasView::ShowCanvas(const Ref<Texture2D>& canvas)
    {
        DropCanvas();
        m_CanvasTexture = canvas;
        m_CanvasOwned = true;
        ShowTexture(m_Context.textures->frameView, canvas);
    }

    void CanvasView::DropCanvas()
    {
        AdoptCanvasPicture();
        if (m_CanvasTexture && m_CanvasOwned && m_CanvasTexture.raw() != m_Base.raw())
        {
            // Kept for the next bake's copy (a texture on the device only, as every bake makes).
            if (!m_SpareCanvas && !m_CanvasTexture->get_isReadable())
                m_SpareCanvas = m_CanvasTexture;
            else
                KolviEngine::Object::Destroy(m_CanvasTexture);
        }
        m_CanvasTexture = nullptr;
        m_CanvasOwned = false;
    }

    void CanvasView::SetBase(const Ref<Texture2D>& base, bool owned)
    {
        if (m_Base && m_BaseOwned && m_Base.raw() != base.raw())
            KolviEngine::Object::Destroy(m_Base);
        m_Base = base;
        m_BaseOwned = owned;
    }

    bool CanvasView::Drips(const Ref<KolviEngine::GameObject>& stroke)
    {
        Ref<StrokeRenderer> renderer = stroke->GetComponent<StrokeRenderer>();
        return renderer && renderer->drip;
    }

    void CanvasView::SetLinesActive(bool active)
    {
        Ref<KolviEngine::Transform> container = m_Context.strokeLayer->strokeContainer;
        for (int32_t i = 0; i < container->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> stroke = container->GetChild(i)->get_gameObject();
            if (m_Context.strokeLayer->currentStroke &&
                m_Context.strokeLayer->currentStroke->get_gameObject().raw() == stroke.raw())
                continue;
            stroke->SetActive((active || Drips(stroke)) && !Hidden(stroke->GetInstanceID()));
        }
    }

    bool CanvasView::AnyLineActive(bool drippingOnly) const
    {
        Ref<KolviEngine::Transform> container = m_Context.strokeLayer->strokeContainer;
        for (int32_t i = 0; container && i < container->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> stroke = container->GetChild(i)->get_gameObject();
            if (stroke->get_activeSelf() && (!drippingOnly || Drips(stroke)))
                return true;
        }
        return false;
    }

    bool CanvasView::HasFinishedLines() const
    {
        Ref<KolviEngine::Transform> container = m_Context.strokeLayer->strokeContainer;
        for (int32_t i = 0; container && i < container->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> stroke = container->GetChild(i)->get_gameObject();
            if (!stroke->get_activeSelf() && !Hidden(stroke->GetInstanceID()))
                return true;
        }
        return false;
    }

    void CanvasView::Redraw()
    {
        if (!m_Context.strokeLayer->strokeContainer)
            return;
        FinishBake();
        DropCanvas();
        ShowTexture(m_Context.textures->frameView, m_Base);
        SetLinesActive(true);
        if (HasVisibleStrokes())
            BakeStrokes();
    }

    bool CanvasView::HasVisibleStrokes() const
    {
        Ref<KolviEngine::Transform> container = m_Context.strokeLayer->strokeContainer;
        for (int32_t i = 0; container && i < container->get_childCount(); ++i)
            if (!Hidden(container->GetChild(i)->get_gameObject()->GetInstanceID()))
                return true;
        return false;
    }

    Ref<Texture2D> CanvasView::Cached(const PngBytes& png)
    {
        if (const std::optional<size_t> held = m_Slots.Use(png))
            return m_Context.textures->decoded->at_unchecked(int32_t(*held));
        // The texture the slot let go takes the new picture's pixels where it can.
        Ref<Texture2D> spare;
        Ref<Texture2D>& slot = FreeSlot(png, &spare);
        slot = FromEncoding(png, &spare);
        // Playback asked for this picture's pixels ahead of time: only the upload is left.
        if (!slot && png && png == m_BlankPng)
            slot = FromPixels(m_BlankPixels, &spare);
        if (!slot)
            if (std::shared_ptr<const studio::DecodedPicture> ready = m_Ahead.Take(png); ready && ready->ok)
            {
                slot = FromPixels(*ready, &spare);
                ++decodedAhead;
            }
        if (spare)
            KolviEngine::Object::Destroy(spare);
        if (!slot)
        {
            bool decoded = true;
            slot = Decode(ToManaged(png), &png, &decoded);
            if (!decoded && !Undecodable(png))
                m_Undecodable.push_back(png);
        }
        // A picture of another canvas size (a project from another screen) is scaled to
        // this canvas once, when it is first shown; the slot keeps the scaled texture.
        if (Ref<Texture2D> blank = m_Context.textures->workingTexture;
            slot && blank && (slot->get_width() != blank->get_width() || slot->get_height() != blank->get_height()) &&
            slot->get_width() > 2)
            if (Ref<Texture2D> scaled = ScaledToCanvas(slot, blank->get_width(), blank->get_height()))
            {
                Log("[Studio] picture scaled from " + std::to_string(slot->get_width()) + "x" +
                    std::to_string(slot->get_height()) + " to " + std::to_string(blank->get_width()) + "x" +
                    std::to_string(blank->get_height()) + " by point sampling");
                KolviEngine::Object::Destroy(slot);
                slot = scaled;
            }
        return slot;
    }

    Ref<Texture2D> CanvasView::FromEncoding(const PngBytes& png, Ref<Texture2D>* spare)
    {
        // A picture whose pixels are still being read back is shown now: they are waited for.
        if (m_Encodes.Awaits(png))
            SettleReadbacks(true);
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t>* pixels = m_Encodes.PixelsOf(png, w, h);
        if (!pixels)
            return nullptr;
        studio::DecodedPicture picture{true, w, h, *pixels};
        return FromPixels(picture, spare);
    }

    Ref<Texture2D> CanvasView::TextureOf(const PngBytes& png)
    {
        if (Ref<Texture2D> texture = FromEncoding(png))
            return texture;
        return Decode(ToManaged(png), &png);
    }

    void CanvasView::PrimeOnionDraw()
    {
        if (m_OnionPrimed)
        {
            if (m_OnionPriming)
                ApplyOnions();
            return;
        }
        m_OnionPrimed = true;
        Ref<KolviEngine::GameObject> view = m_Context.textures->previousOnion;
        const PngBytes blank = m_Context.doc.blankImage();
        if (!view || view->get_activeSelf() || !blank)
            return;
        // The blank frame's texture, as the onions show pictures (no mips): the device builds
        // a program for each kind of texture it samples.
        ShowTexture(view, Cached(blank));
        view->SetActive(true);
        m_OnionPriming = true;
    }

    void CanvasView::ApplyOnions()
    {
        m_OnionPriming = false;
        auto apply = [&](const Ref<KolviEngine::GameObject>& view, const PngBytes& picture)
        {
            if (!view)
                return;
            bool show = m_OnionsVisible && picture != nullptr;
            Ref<Texture2D> texture = show ? Cached(picture) : nullptr;
            show = show && !Undecodable(picture);
            view->SetActive(show);
            if (show)
                ShowTexture(view, texture);
        };
        apply(m_Context.textures->previousOnion, m_Previous);
        apply(m_Context.textures->nextOnion, m_Next);
    }

    void CanvasView::BuildQuad(Ref<KolviEngine::GameObject> view, float z, uint8_t alpha)
    {
        if (!view)
            return;
        const float hw = 0.5f * m_Context.canvasWidth, hh = 0.5f * m_Context.canvasHeight;
        Ref<KolviEngine::Mesh> mesh = MakeCanvasQuad(hw, hh, z, alpha);
        if (Ref<KolviEngine::MeshFilter> filter = view->GetComponent<KolviEngine::MeshFilter>())
            filter->set_mesh(mesh);
    }

    Ref<xk::Array<uint8_t>> CanvasView::BlankPng()
    {
        return KolviEngine::ImageConversion::EncodeToPNG(m_Context.textures->workingTexture);
    }

    PngBytes CanvasView::MakeBlankPicture(int32_t width, int32_t height)
    {
        const uint32_t w = uint32_t(std::max(width, 1)), h = uint32_t(std::max(height, 1));
        std::vector<uint8_t> rgba;
        m_BlankPng = m_BlankEncode.Take(kBlankColour, w, h, rgba);
        m_BlankPixels = studio::DecodedPicture{bool(m_BlankPng), w, h, std::move(rgba)};
        return m_BlankPng;
    }

    void CanvasView::PrepareBlankPicture()
    {
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        CanvasPixels(left, bottom, width, height);
        m_BlankEncode.Start(kBlankColour, uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)));
    }

    void CanvasView::CanvasPixels(int32_t& left, int32_t& bottom, int32_t& width, int32_t& height)
    {
        Ref<KolviEngine::Camera> camera =
            m_Context.textures->drawingCamera ? m_Context.textures->drawingCamera : KolviEngine::Camera::get_main();
        const int32_t sw = KolviEngine::Screen::get_width(), sh = KolviEngine::Screen::get_height();
        if (!camera)
        {
            left = bottom = 0;
            width = sw;
            height = sh;
            return;
        }
        const Vector3 lo =
            camera->WorldToScreenPoint(Vector3(-0.5f * m_Context.canvasWidth, -0.5f * m_Context.canvasHeight, 0));
        const Vector3 hi =
            camera->WorldToScreenPoint(Vector3(0.5f * m_Context.canvasWidth, 0.5f * m_Context.canvasHeight, 0));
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

    Ref<Texture2D> CanvasView::RenderCanvas()
    {
        int32_t left = 0, bottom = 0, width = 0, height = 0;
        if (!RenderToCaptureTarget(left, bottom, width, height))
            return nullptr;
        Ref<KolviEngine::RenderTexture> previous = KolviEngine::RenderTexture::get_active();
        KolviEngine::RenderTexture::set_active(m_Context.textures->captureTarget);
        Ref<Texture2D> canvas = xk::New<Texture2D>(width, height, KolviEngine::TextureFormat::RGBA32, false);
        canvas->set_filterMode(0);
        canvas->ReadPixels(KolviEngine::Rect(float(left), float(bottom), float(width), float(height)), 0, 0);
        KolviEngine::RenderTexture::set_active(previous);
        return canvas;
    }

    void CanvasView::KeepCaptureTarget()
    {
        const int32_t sw = KolviEngine::Screen::get_width(), sh = KolviEngine::Screen::get_height();
        // The target follows the screen's size.
        if (!m_Context.textures->captureTarget || m_Context.textures->captureTarget->get_width() != sw ||
            m_Context.textures->captureTarget->get_height() != sh)
        {
            if (m_Context.textures->captureTarget)
                KolviEngine::Object::Destroy(m_Context.textures->captureTarget);
            // The canvas is flat: its pictures and strokes are ordered by their sorting orders,
            // so the target needs no depth, and it is only ever read pixel for pixel.
            m_Context.textures->captureTarget = xk::New<KolviEngine::RenderTexture>(sw, sh, 0);
            m_Context.textures->captureTarget->set_filterMode(0);
            m_Context.textures->captureTarget->set_name(u"Studio Capture Target"_s);
        }
    }

    bool CanvasView::RenderToCaptureTarget(int32_t& left, int32_t& bottom, int32_t& width, int32_t& height)
    {
        Ref<KolviEngine::Camera> camera =
            m_Context.textures->drawingCamera ? m_Context.textures->drawingCamera : KolviEngine::Camera::get_main();
        if (!camera)
            return false;
        KeepCaptureTarget();
        CanvasPixels(left, bottom, width, height);
        if (width <= 0 || height <= 0)
            return false;
        const bool previousShown =
            m_Context.textures->previousOnion && m_Context.textures->previousOnion->get_activeSelf();
        const bool nextShown = m_Context.textures->nextOnion && m_Context.textures->nextOnion->get_activeSelf();
        const bool backgroundShown =
            m_Context.textures->backgroundView && m_Context.textures->backgroundView->get_activeSelf();
        if (previousShown)
            m_Context.textures->previousOnion->SetActive(false);
        if (nextShown)
            m_Context.textures->nextOnion->SetActive(false);
        if (backgroundShown)
            m_Context.textures->backgroundView->SetActive(false);
        camera->set_targetTexture(m_Context.textures->captureTarget);
        camera->Render();
        camera->set_targetTexture(nullptr);
        if (previousShown)
            m_Context.textures->previousOnion->SetActive(true);
        if (nextShown)
            m_Context.textures->nextOnion->SetActive(true);
        if (backgroundShown)
            m_Context.textures->backgroundView->SetActive(true);
        return true;
    }

    Ref<Texture2D> CanvasView::FromPixels(const studio::DecodedPicture& picture, Ref<Texture2D>* spare)
    {
        if (spare && *spare && (*spare)->get_width() == int32_t(picture.width) &&
            (*spare)->get_height() == int32_t(picture.height) &&
            (*spare)->get_format() == int32_t(KolviEngine::TextureFormat::RGBA32) && (*spare)->get_mipmapCount() == 1 &&
            (*spare)->get_isReadable())
        {
            Ref<Texture2D> t = std::exchange(*spare, nullptr);
            t->LoadRawTextureData(const_cast<uint8_t*>(picture.rgba.data()), int32_t(picture.rgba.size()));
            t->Apply();
            return t;
        }
        Ref<Texture2D> t = xk::New<Texture2D>(int32_t(picture.width), int32_t(picture.height),
                                              KolviEngine::TextureFormat::RGBA32, false);
        t->set_filterMode(0);
        t->LoadRawTextureData(const_cast<uint8_t*>(picture.rgba.data()), int32_t(picture.rgba.size()));
        t->Apply();
        return t;
    }

    Ref<Texture2D> CanvasView::Decode(Ref<xk::Array<uint8_t>> png, const PngBytes* stored, bool* decoded)
    {
        // No mips: the canvas shows pictures at their own size.
        Ref<Texture2D> t = xk::New<Texture2D>(2, 2, KolviEngine::TextureFormat::RGBA32, false);
        t->set_filterMode(0);
        const bool ok = KolviEngine::ImageConversion::LoadImage(t, png);
        if (!ok)
        {
            Log("[Studio] a picture did not decode");
            if (Ref<ProjectStore> store = m_Context.store; store && stored)
                store->PictureDidNotDecode(*stored);
        }
        if (decoded)
            *decoded = ok;
        return t;
    }

    void CanvasView::ShowTexture(Ref<KolviEngine::GameObject> view, Ref<Texture2D> texture)
    {
        if (!view)
            return;
        Ref<KolviEngine::Renderer> renderer = view->GetComponent<KolviEngine::Renderer>();
        if (!renderer)
            return;
        if (Ref<KolviEngine::Material> material = renderer->get_sharedMaterial())
            material->set_mainTexture(texture);
        if (view.raw() == m_Context.textures->frameView.raw() && m_Context.textures->frameStrokes)
            ShowTexture(m_Context.textures->frameStrokes, texture);
    }
} // namespace studio
