#pragma once
// Pictures decoded ahead of their use on the job system: playback asks for the next frames'
// pictures while it shows the current one, so a frame's pixels are ready when it is due (or
// the show waits on that one picture's job, never on the others). A bounded number of pictures
// is held; asking for one more drops the oldest, finished or not (its job is waited for first).
//
// Pixels are 8-bit RGBA, the bottom row first (as textures store them). A picture that does not
// decode comes back with ok = false.
//
// Main thread only (the decoding runs on the job system's workers).

#include "app/StudioDocument.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace studio
{
    struct DecodedPicture
    {
        bool ok = false;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
    };

    // Decodes on the calling thread; what the jobs run.
    DecodedPicture DecodePicture(const PngBytes& png);

    class DecodeAhead
    {
      public:
        explicit DecodeAhead(size_t capacity = 3);
        ~DecodeAhead();
        DecodeAhead(const DecodeAhead&) = delete;
        DecodeAhead& operator=(const DecodeAhead&) = delete;

        // Starts decoding `png` unless it is already held; null does nothing.
        void Request(const PngBytes& png);
        // The picture of an earlier request, waiting for its job, and no longer held; null when
        // it was never asked for or has been dropped.
        std::shared_ptr<const DecodedPicture> Take(const PngBytes& png);
        bool Holds(const PngBytes& png) const;
        size_t held() const { return m_Entries.size(); }
        // Drops every picture (waiting for their jobs).
        void Clear();

      private:
        struct Job;
        std::deque<std::unique_ptr<Job>> m_Entries;
        size_t m_Capacity;
    };
} // namespace studio
