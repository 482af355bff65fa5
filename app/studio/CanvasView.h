#pragma once
// CanvasView: the drawing screen's canvas as the editor sees it (studio::StudioCanvas). It
// captures the canvas (the drawing camera rendered, onions and background hidden, into a
// screen-sized target and read back over the canvas rectangle), encodes captures on the job
// system, decodes stored pictures into a small cache of textures (ahead of time while playing),
// makes the strip's thumbnails and shows pictures on the frame view and the onion skins.
// Finished strokes are baked into a canvas texture and stop rendering as lines.
// The views and the textures behind them live in the scene's CanvasTextures, which the collector
// sees; this object only points at them. What else it tells (the strip, the toasts, the frame
// label, the project store) it reaches through the screen's context.
// Main thread only.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Rendering/AsyncGPUReadback.h"
#include "KolviEngine/Texture.h"
#include "app/CanvasEncodes.h"
#include "app/DecodeAhead.h"
#include "app/PictureSlots.h"
#include "app/StudioEditor.h"
#include "xk/array.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace studio
{
    struct StudioContext;

    // Decoded pictures kept at once (the `decoded` slots of CanvasTextures).
    inline constexpr int32_t kCanvasCacheSlots = 6;

    // A managed byte array as the editor's picture (null for none or empty) and back.
    studio::PngBytes ToPng(const xk::Ref<xk::Array<uint8_t>>& bytes);
    xk::Ref<xk::Array<uint8_t>> ToManaged(const studio::PngBytes& png);

    class CanvasView final : public studio::StudioCanvas
    {
      public:
        explicit CanvasView(StudioContext& context);

        // Quads of the canvas's size in the world, the picture's texture over them.
        void BuildQuad(xk::Ref<KolviEngine::GameObject> view, float z, uint8_t alpha);
        void ShowTexture(xk::Ref<KolviEngine::GameObject> view, xk::Ref<KolviEngine::Texture2D> texture);
        // The canvas with its strokes at the stored resolution, as PNG bytes (null on failure).
        xk::Ref<xk::Array<uint8_t>> BlankPng();
        // A new project's blank picture, white at width x height, as PNG bytes. Its pixels are
        // kept: showing it or making its thumbnail needs no decode of bytes just encoded.
        studio::PngBytes MakeBlankPicture(int32_t width, int32_t height);
        // Starts making the blank picture of the canvas's size as it stands, off the main thread:
        // MakeBlankPicture then takes it when it is of that size.
        void PrepareBlankPicture();
        // The pixels behind MakeBlankPicture's bytes (bottom row first).
        const studio::DecodedPicture& BlankPixels() const { return m_BlankPixels; }
        // A picture's texture (no mips); a picture that does not decode logs and shows 2 x 2
        // (`decoded` false), and when it is `stored`, a picture the frames model holds, the
        // project store hears of it.
        xk::Ref<KolviEngine::Texture2D> Decode(xk::Ref<xk::Array<uint8_t>> png,
                                               const studio::PngBytes* stored = nullptr, bool* decoded = nullptr);
        // A texture of pixels decoded off the main thread. A `spare` texture of the picture's
        // size and format is filled with them and handed back (the spare then null) instead
        // of a new one: showing a picture makes no texture storage, in the driver or here,
        // while looping playback cycles the slots (a new 1280 x 720 texture for each drawing
        // shown left the allocator's heap growing by about one picture, never reused).
        xk::Ref<KolviEngine::Texture2D> FromPixels(const studio::DecodedPicture& picture,
                                                   xk::Ref<KolviEngine::Texture2D>* spare = nullptr);
        // A texture of its own for a picture, which the caller destroys: a picture whose PNG
        // is still being encoded has no bytes yet, so it is made from the pixels the capture
        // read back; any other is decoded.
        xk::Ref<KolviEngine::Texture2D> TextureOf(const studio::PngBytes& png);
        // The canvas with its strokes, onions hidden, at the stored resolution: read back into
        // the texture's CPU copy, not uploaded (no mips).
        xk::Ref<KolviEngine::Texture2D> RenderCanvas();
        // The drawing camera, onions and background hidden, into the screen-sized capture
        // target, and where the canvas lies in it; false when there is nothing to render.
        bool RenderToCaptureTarget(int32_t& left, int32_t& bottom, int32_t& width, int32_t& height);
        // What a stroke's end bakes with (the capture target, a canvas texture, the fence's
        // texel), made on the device while the drawing screen opens: the first stroke's end
        // otherwise pays for them. Each frame; does its work once.
        void PrepareBakes();
        // Each frame: the studio's first frame draws the previous onion view over the blank
        // picture, which the onion shader discards whole, and the next frame shows the onions
        // as the frame has them. The device builds the onion program in its first draw: in the
        // first add-frame that cost 50 to 90 ms of the main thread.
        void PrimeOnionDraw();
        // The canvas rectangle in screen pixels, clipped to the screen.
        void CanvasPixels(int32_t& left, int32_t& bottom, int32_t& width, int32_t& height);

        int32_t slideFrames = 0;
        float feedbackUntil = -1.0f;
        bool showsWorkingTexture = true;

        int32_t LiveStrokeCount() const override;
        bool IsStrokeAlive(studio::StrokeId s) const override;
        void SetStrokeVisible(studio::StrokeId s, bool visible) override;
        void DestroyStrokes() override;

        // The finished strokes go into the canvas texture (the frame view's picture with them)
        // and stop rendering as lines; the stroke being drawn, if any, stays a line.
        void BakeStrokes();

        // One read-back at most, from the device when the canvas texture holds every stroke:
        // that one arrives on a later frame and the encodes wait for it (the stand-ins come
        // back at once); the encodes run on the job system. The canvas's texture, uploaded once, is what the
        // frame view and the onion skins show until the frame changes.
        studio::CanvasCapture Capture(bool picture, bool thumbnail) override;
        // Hands the read-backs that arrived to their encodes first (all of them, waited for,
        // with wait set).
        std::vector<studio::EncodedPicture> TakeEncoded(bool wait) override;
        studio::PngBytes Thumbnail(const studio::PngBytes& picture) override;
        studio::PngBytes EncodeWorkingTexture() override;
        void ShowPicture(const studio::PngBytes& picture) override;
        void ShowOnions(const studio::PngBytes& previous, const studio::PngBytes& next) override;
        void SetOnionsVisible(bool visible) override;
        void SetFrameLabel(int32_t n) override;
        // An append also fires the frame label's animator (kFrameAddedTrigger).
        void StripChanged(studio::StripEdit edit, int32_t frame) override;
        static constexpr const char* kFrameAddedTrigger = "Added";
        void ShowFrameLimitNotice() override;
        void ShowToast(studio::Toast toast, int32_t frame) override;
        void ShowItemFeedback(int32_t frame, studio::ItemFeedback f) override;
        // Drops every decoded texture (the scene ends).
        void ForgetTextures();
        // Destroys what the canvas holds for showing pictures (the decoded pictures' textures,
        // the canvas texture, the capture target, the pictures decoded ahead), at once, for a
        // while nothing of the canvas is drawn; the next ShowPicture and ShowOnions make what
        // they need again. The number of textures destroyed.
        int32_t PutAwayTextures();
        // What the next capture would cost the main thread and the encodes still running.
        size_t encodesRunning() const { return m_Encodes.running(); }

        // Starts decoding a picture on the job system unless its texture is at hand.
        void DecodeAhead(const studio::PngBytes& png);

        int32_t decodedAhead = 0;

      private:
        // The label that shows the current frame's number.
        xk::Ref<KolviEngine::GameObject> FrameLabel() const;
        // A readable texture's pixels point sampled (on the texture scaler's threads) into a
        // new texture of the size.
        xk::Ref<KolviEngine::Texture2D> ScaledToCanvas(const xk::Ref<KolviEngine::Texture2D>& source, int32_t width,
                                                       int32_t height);

        // The least recently used slot, emptied: its old texture destroyed, or, when `spare` is
        // given and that texture is on no screen, moved there for the caller to fill again (or
        // destroy).
        xk::Ref<KolviEngine::Texture2D>& FreeSlot(const studio::PngBytes& png,
                                                  xk::Ref<KolviEngine::Texture2D>* spare = nullptr);

        // A capture's texture becomes the picture's.
        void Adopt(const studio::PngBytes& png, const xk::Ref<KolviEngine::Texture2D>& texture)
        {
            FreeSlot(png) = texture;
        }

        // The slot holding `texture` (a capture's, taken over before) holds it for `png` now.
        void Rekey(const xk::Ref<KolviEngine::Texture2D>& texture, const studio::PngBytes& png);

        // A read-back of the texture's pixels as they are now (the one already asked for when
        // nothing was baked since): the encodes' source number for it.
        uint64_t ReadBack(const xk::Ref<KolviEngine::Texture2D>& texture);
        // The device's read-back of the texture's pixels as they are now.
        KolviEngine::Rendering::AsyncGPUReadbackRequest AskReadback(const xk::Ref<KolviEngine::Texture2D>& texture);
        // The read-backs that arrived (every one, waited for, with `wait`) go to their encodes.
        void SettleReadbacks(bool wait);
        // The texture's pixels by a direct read, made once the device has shown, within its
        // bounded wait, that it finished the copy before it (empty when it did not, or cannot):
        // what a waited-for read-back that did not come back falls back to.
        std::vector<uint8_t> ReadBlocking(const xk::Ref<KolviEngine::Texture2D>& texture);
        // The last bake's copy into the canvas texture, which then shows in place of the lines;
        // the read-backs asked for since are asked of the device now. Unless forced, only once
        // the device has drawn the bake.
        void FinishBake(bool force = true);
        // The picture last captured from the canvas texture, when the canvas still shows it,
        // takes the texture over (the canvas then no longer owns it).
        void AdoptCanvasPicture();
        // The capture target at the screen's size, a spare canvas texture of the canvas's size,
        // the fence's texture: made when missing (or of another size).
        void KeepCaptureTarget();
        void KeepSpareCanvas(int32_t width, int32_t height);
        void KeepFenceTexture();

        // The frame view shows `canvas`: the base picture with the finished strokes.
        void ShowCanvas(const xk::Ref<KolviEngine::Texture2D>& canvas);
        void DropCanvas();
        void SetBase(const xk::Ref<KolviEngine::Texture2D>& base, bool owned);

        static bool Drips(const xk::Ref<KolviEngine::GameObject>& stroke);
        bool Hidden(int32_t id) const { return std::find(m_Hidden.begin(), m_Hidden.end(), id) != m_Hidden.end(); }
        // Every finished stroke's line on or off (the stroke being drawn keeps its line).
        void SetLinesActive(bool active);
        // With drippingOnly, only a dripping stroke's line counts (the lines of a bake still to
        // be copied are on until the copy).
        bool AnyLineActive(bool drippingOnly = false) const;
        bool HasFinishedLines() const;
        // The canvas texture drawn anew: the base picture and every stroke not undone, in order.
        void Redraw();
        bool HasVisibleStrokes() const;

        // The picture's texture from the cache, decoded into the least recently used slot
        // (its old texture destroyed first) when it is not there.
        // The frame view and the onion skins share a picture's texture: the onion's shader
        // makes the paper transparent.
        xk::Ref<KolviEngine::Texture2D> Cached(const studio::PngBytes& png);
        // The texture of a picture still being encoded, from the capture's pixels; null when
        // it is not being encoded.
        xk::Ref<KolviEngine::Texture2D> FromEncoding(const studio::PngBytes& png,
                                                     xk::Ref<KolviEngine::Texture2D>* spare = nullptr);

        void ApplyOnions();
        // The picture did not decode when it was cached: the frame view shows such a frame empty
        // under the screen's mark, and no onion skin shows it (its stand-in texture would spread
        // over the neighbours' skins).
        bool Undecodable(const studio::PngBytes& png) const
        {
            return png && std::find(m_Undecodable.begin(), m_Undecodable.end(), png) != m_Undecodable.end();
        }

        StudioContext& m_Context;
        studio::PictureSlots m_Slots;
        studio::PngBytes m_Blank, m_Previous, m_Next;
        // The pixels behind MakeBlankPicture's bytes (`png`).
        studio::PngBytes m_BlankPng;
        studio::DecodedPicture m_BlankPixels;
        studio::DecodeAhead m_Ahead{3};
        studio::CanvasEncodes m_Encodes;
        studio::FilledPicture m_BlankEncode;
        // The frame view's picture (a cached picture, the blank texture, or the canvas texture
        // of strokes since dropped) and, over it, the canvas texture with the finished strokes.
        xk::Ref<KolviEngine::Texture2D> m_Base, m_CanvasTexture;
        bool m_BaseOwned = false, m_CanvasOwned = false;
        // The picture captured from the canvas texture since its last bake (null after one).
        studio::PngBytes m_CanvasPicture;
        // Bakes so far: a read-back of a texture is of the pixels of the bake it was asked after.
        uint64_t m_BakeCount = 0;
        struct CanvasReadback
        {
            KolviEngine::Rendering::AsyncGPUReadbackRequest request;
            xk::Ref<KolviEngine::Texture2D> texture;
            uint64_t bake = 0, source = 0;
            bool retried = false;
            // False while the bake it reads is still to be copied (no request yet).
            bool asked = true;
        };
        // A bake rendered into the capture target whose copy into `canvas` waits for the next
        // frame (FinishBake): the rasteriser has drawn it by then.
        struct PendingBake
        {
            xk::Ref<KolviEngine::Texture2D> canvas;
            int32_t left = 0, bottom = 0, width = 0, height = 0;
        };
        std::optional<PendingBake> m_PendingBake;
        // The canvas texture shown before the current one, which the next bake's copy writes.
        xk::Ref<KolviEngine::Texture2D> m_SpareCanvas;
        // Done once the device has drawn the pending bake (a read-back of m_FenceTexture, one
        // texel nothing draws, asked for after the bake).
        KolviEngine::Rendering::AsyncGPUReadbackRequest m_BakeFence;
        xk::Ref<KolviEngine::Texture2D> m_FenceTexture;
        // Read-backs not yet handed to their encodes, in the order they were asked for.
        std::vector<CanvasReadback> m_Readbacks;
        uint64_t m_ReadbackSources = 0;
        // The strokes undone (their lines stay, for redo).
        std::vector<int32_t> m_Hidden;
        // The pictures that did not decode (held, so that they stay the pictures they were).
        std::vector<studio::PngBytes> m_Undecodable;
        bool m_OnionsVisible = true;
        bool m_OnionPrimed = false, m_OnionPriming = false;
        bool m_BakesPrepared = false;
        int32_t m_FramesBeforeBakes = 0;
    };
} // namespace studio
