#pragma once
// The frames model as the drawing screen shows it: the animation being edited (a
// StudioDocument), whether it plays, whether the canvas edits the background instead of a
// frame, and which pictures the canvas and its two onion skins show for a frame. Main thread
// only.

#include "app/StudioDocument.h"

#include <cstdint>
#include <optional>

namespace studio
{
    // The onion skins around a frame: the pictures of its neighbours (null: that skin empty).
    struct OnionPictures
    {
        PngBytes previous, next;
    };

    class FrameManager
    {
      public:
        explicit FrameManager(StudioDocument& document) : m_Doc(document) {}

        StudioDocument& document() { return m_Doc; }
        const StudioDocument& document() const { return m_Doc; }
        int32_t frameCount() const { return m_Doc.frameCount(); }

        bool isPlaying() const { return m_Playing; }
        void SetPlaying(bool playing) { m_Playing = playing; }
        bool backgroundMode() const { return m_BackgroundMode; }
        void SetBackgroundMode(bool on) { m_BackgroundMode = on; }

        // What the canvas shows for frame n: the background picture in background mode, else
        // the frame's picture; nothing (the canvas left as it is) for a frame that is not there.
        std::optional<PngBytes> PictureFor(int32_t n) const;
        // The onion skins for frame n: the first frame has no previous one, the last no next one
        // (a single frame neither); between them, while the animation plays, the skins are left
        // as they are (nullopt), since playback hides them.
        std::optional<OnionPictures> OnionsFor(int32_t n) const;

      private:
        StudioDocument& m_Doc;
        bool m_Playing = false;
        bool m_BackgroundMode = false;
    };
} // namespace studio
