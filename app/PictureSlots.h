#pragma once
// The slots of the canvas's picture cache (CanvasView's decoded textures): which slot holds
// which picture, and which slot a new picture takes, the least recently used of those whose
// texture is on no screen. The slot's old texture is then handed over to be filled again
// with the new picture's pixels (the caller destroys it when its size does not fit): looping
// playback cycles the slots without making a texture for each drawing shown. A new texture per
// drawing, destroyed a few drawings later, left the allocator's heap about a picture larger
// each time (1280 x 720 pictures: 448 MB to 2.8 GB in 5,000 frames of a 25-drawing loop).
// With every slot on screen the first is taken and its texture is not handed over: the pixels
// on screen never change under it.
//
// Keys are the pictures' bytes, the same bytes the same key. Main thread only.

#include "app/StudioDocument.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace studio
{
    struct SlotTaken
    {
        size_t slot = 0;
        // The slot's old texture, if any, may be filled again (it is on no screen).
        bool refill = false;
    };

    class PictureSlots
    {
      public:
        explicit PictureSlots(size_t count) : m_Slots(count) {}

        size_t size() const { return m_Slots.size(); }
        const PngBytes& key(size_t slot) const { return m_Slots[slot].key; }
        bool Holds(const PngBytes& key) const;

        // The slot holding `key`, now the most recently used; none when no slot holds it.
        std::optional<size_t> Use(const PngBytes& key);
        // The slot `key` goes into (then holding it, the most recently used). `onScreen(slot)`
        // says whether a slot's texture is shown now; it is asked before anything changes.
        SlotTaken Take(const PngBytes& key, const std::function<bool(size_t slot)>& onScreen);
        // The slot holds `key` now, as the most recently used.
        void Rekey(size_t slot, const PngBytes& key);
        // Every slot holding `from` holds `to` (the same pixels under new bytes).
        void Replace(const PngBytes& from, const PngBytes& to);
        void Clear();

      private:
        struct Slot
        {
            PngBytes key;
            uint64_t used = 0;
        };
        std::vector<Slot> m_Slots;
        uint64_t m_Clock = 0;
    };
} // namespace studio
