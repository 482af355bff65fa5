#pragma once
// The animation being edited: its frames under keys 1..frameCount, each a PNG picture of the
// whole canvas, the blank picture new frames share, the background picture and the frame limit.
// The project store saves and loads exactly this; the studio's behaviours show and edit it
// through StudioEditor.
//
// Pictures are PNG bytes held by shared pointers to immutable buffers: a blank project of 1,000
// frames holds one blank picture, and moving a picture between keys copies a pointer. Base64
// text is made only where an interface hands text across (project files), never kept.
//
// Contract: every operation keeps keys 1..frameCount present (records are never left missing
// between calls). Frame numbers outside the stated range are refused with a status and change
// nothing. Main thread only; no locks.

#include <cstdint>
#include <memory>
#include <vector>

namespace studio
{
    // Immutable PNG bytes; null means "no picture".
    using PngBytes = std::shared_ptr<const std::vector<uint8_t>>;

    PngBytes MakePng(std::vector<uint8_t> bytes);
    size_t PngSize(const PngBytes& png);

    // What an edit did. Anything but Done changed nothing.
    enum class EditStatus
    {
        Done,
        NoSuchFrame, // a frame number outside 1..frameCount (or the insertion range)
        FrameLimit,  // one more frame would pass maxFrames
        LastFrame,   // deleting would leave no frame
        Blocked,     // another edit, an undo step, playback or an open panel is under way
        NothingToDo, // an empty history, an empty clipboard, a step that declines
        BadArgument, // text that is not a whole number, a size at or below zero
    };
    const char* EditStatusText(EditStatus status);

    struct FrameEntry
    {
        // The frame number the record was made for: the key of a blank or inserted record,
        // -1 after FlagFrameCleared. The key, not this, is the frame's position.
        int32_t index = 0;
        PngBytes image;
    };

    class StudioDocument
    {
      public:
        explicit StudioDocument(int32_t maxFrames);

        int32_t frameCount() const { return static_cast<int32_t>(m_Frames.size()); }
        int32_t maxFrames() const { return m_MaxFrames; }
        bool HasFrame(int32_t n) const { return n >= 1 && n <= frameCount(); }
        // One more frame fits under the limit.
        bool CanAdd() const { return frameCount() + 1 <= m_MaxFrames; }

        // The record under key n, or null when there is none.
        const FrameEntry* GetFrame(int32_t n) const;
        EditStatus SetFrame(int32_t n, FrameEntry entry);
        EditStatus SetImage(int32_t n, PngBytes image);
        EditStatus FlagFrameCleared(int32_t n);

        // Frames 1..count, all sharing the blank picture; what was there before is dropped.
        // count 1..maxFrames.
        EditStatus CreateBlankFrames(int32_t count);
        // A frame at `position` (1..frameCount+1) with the picture; later frames move one up.
        EditStatus InsertFrame(int32_t position, PngBytes image);
        // A blank record under frameCount + 1, then the count rises.
        EditStatus AddBlankFrame();
        // Removes frame `position`; later frames move one down. The last frame stays.
        EditStatus DeleteFrame(int32_t position);
        // The records in key order (what a project file stores).
        std::vector<FrameEntry> GetAllFrames() const { return m_Frames; }
        // Replaces every frame at once (a loaded project); refused when empty or over the limit.
        EditStatus Load(std::vector<FrameEntry> frames);

        const PngBytes& blankImage() const { return m_BlankImage; }
        void SetBlankImage(PngBytes image) { m_BlankImage = std::move(image); }
        const PngBytes& backgroundImage() const { return m_BackgroundImage; }
        void SetBackgroundImage(PngBytes image) { m_BackgroundImage = std::move(image); }

        // Bytes of the distinct pictures held (shared pictures counted once).
        size_t PictureBytes() const;

      private:
        int32_t m_MaxFrames;
        std::vector<FrameEntry> m_Frames; // entry k is key k + 1
        PngBytes m_BlankImage;
        PngBytes m_BackgroundImage;
    };
} // namespace studio
