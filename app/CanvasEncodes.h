#pragma once
// The canvas's pictures encoded off the main thread: a commit hands over the pixels it read
// back and gets stand-ins at once, the picture's PNG and its 400 x 225 thumbnail's PNG are made
// by a job of the job system's background queue while the screen keeps drawing (on the main
// queue a main-thread wait for any other job may run an encode itself, 10 ms and more).
//
// A stand-in is a PngBytes of its own, empty (no real picture is empty), that the frames model
// holds until the job ends; Take then pairs every stand-in of a finished job with its bytes, and
// the holder swaps one for the other. Whoever needs a picture's bytes (a save, an export, a
// thumbnail of a stored picture) takes with wait = true first: that waits for the jobs still
// running only.
//
// Pixels are 8-bit RGBA, the bottom row first (as textures store them); PNG settings are the
// engine's texture encoder's. A picture that fails to encode comes back as null bytes.
//
// Contract: main thread only (the jobs run on the background worker). The destructor waits for every job,
// so nothing outlives the pixels it reads.

#include "app/StudioDocument.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace studio
{
    // True for a stand-in of a picture still being encoded.
    inline bool IsStandIn(const PngBytes& png)
    {
        return png && png->empty();
    }

    struct EncodedPicture
    {
        PngBytes standIn; // what the holder has
        PngBytes bytes;   // what it is (null when the encode failed)
    };

    // The encodes a job runs; exposed for the benchmark and tests.
    PngBytes EncodePixels(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
    PngBytes EncodeThumbnail(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
    // The thumbnail of a picture of one colour at any size (what EncodeThumbnail gives it),
    // made without the picture.
    PngBytes EncodeFilledThumbnail(const uint8_t (&rgba)[4]);

    // A picture of one colour (a new project's blank) made and encoded by a job of the background
    // queue, started ahead of the frame that needs its bytes: the drawing screen's first frame
    // goes on with its scene's start while the encode (20 ms and more at 1280 x 720) runs.
    // Main thread only; the destructor waits for the job.
    class FilledPicture
    {
      public:
        FilledPicture();
        ~FilledPicture();
        FilledPicture(const FilledPicture&) = delete;
        FilledPicture& operator=(const FilledPicture&) = delete;

        // Starts the picture of `rgba` at width x height (a start before it is waited for and
        // dropped). Nothing starts for an empty size.
        void Start(const uint8_t (&rgba)[4], uint32_t width, uint32_t height);
        // The picture of `rgba` at width x height, its pixels in `pixels`: the started one when
        // it is that picture (its job waited for), else made now. Null bytes when the encode
        // failed or the size is empty.
        PngBytes Take(const uint8_t (&rgba)[4], uint32_t width, uint32_t height, std::vector<uint8_t>& pixels);

      private:
        struct Job;
        std::unique_ptr<Job> m_Job;
    };

    class CanvasEncodes
    {
      public:
        CanvasEncodes();
        ~CanvasEncodes();
        CanvasEncodes(const CanvasEncodes&) = delete;
        CanvasEncodes& operator=(const CanvasEncodes&) = delete;

        struct StandIns
        {
            PngBytes picture, thumbnail; // null for the half not asked for
        };
        // Starts a job over `rgba` (width x height). Null stand-ins when nothing is asked for or
        // the size does not match the pixels.
        StandIns Start(std::vector<uint8_t> rgba, uint32_t width, uint32_t height, bool picture, bool thumbnail);
        // A job whose pixels are still on their way (read back from the device under `source`,
        // a number the caller chooses): stand-ins at once, the encode once Supply brings the
        // pixels. Asking again for the same source before then adds what the first ask lacked
        // to the same job and hands back the same stand-ins: one read-back, one encode.
        StandIns StartAwaiting(uint64_t source, uint32_t width, uint32_t height, bool picture, bool thumbnail);
        // The pixels of an awaited source (see Start); pixels of another size, or none (Fail),
        // make its stand-ins come back as failed encodes. Unknown sources are ignored.
        void Supply(uint64_t source, std::vector<uint8_t> rgba);
        void Fail(uint64_t source);
        // True while a job of the stand-in waits for its pixels.
        bool Awaits(const PngBytes& standIn) const;
        // The finished jobs' pictures (every job's when wait is set), each handed out once.
        // A job still awaiting its pixels is not finished; with wait set it comes back failed,
        // so supply (or fail) every source first.
        std::vector<EncodedPicture> Take(bool wait);
        // The pixels behind a stand-in not yet taken (null otherwise): what the picture shows.
        const std::vector<uint8_t>* PixelsOf(const PngBytes& standIn, uint32_t& width, uint32_t& height) const;
        size_t running() const { return m_Jobs.size(); }

      private:
        struct Job;
        std::vector<std::unique_ptr<Job>> m_Jobs;
    };
} // namespace studio
