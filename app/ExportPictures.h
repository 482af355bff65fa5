#pragma once
// The video export's pictures: each drawing of the project decoded and fitted into the
// export's size on the job system, a few drawings ahead of the one the recorder takes, so the
// main thread only hands finished pictures over. The picture is what the export has always
// shown: the canvas, sampled at the nearest of its pixels (the canvas shows pictures unfiltered),
// centred and as large as the export's size allows, the camera's background around it. It
// never goes through the graphics device: a drawing costs one decode and one fit, not an upload,
// a draw and a read-back.
//
// A picture is made in the encoder's own form (media::PlanarPicture), fitted a band of rows at a
// time and converted as it goes, from the drawing's rows as they are decoded, so neither the
// drawing nor an RGBA picture of the export's size is ever held whole (but for a drawing stored
// interlaced, decoded whole first) and the main thread hands the planes over without converting
// them.
//
// Memory: at most `ahead` pictures of the export's size wait, beside the one handed over,
// whatever the number of drawings; a picture handed back (its pointer let go) lends its storage
// to a later drawing, so an export allocates its pictures once.
//
// FitPicture's pixels are 8-bit RGBA, the bottom row first (as GL reads back and textures store
// them); the planes are top row first, as the encoder takes them.
// Main thread only (the decodes and fits run on the job system's workers).

#include "app/DecodeAhead.h"
#include "app/StudioDocument.h"
#include "platform/media/PlanarPicture.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace studio
{
    // Where the canvas lies in an export picture: its rows and columns, in pixels, fractions
    // kept (a canvas of another aspect than the export's fills one side and lies centred on the
    // other). Pixels whose centre lies inside show the canvas.
    struct ExportPlacement
    {
        double left = 0, bottom = 0, width = 0, height = 0;
    };
    // `canvasWidth` x `canvasHeight` (any unit) fitted into `width` x `height` pixels.
    ExportPlacement PlaceCanvas(float canvasWidth, float canvasHeight, int32_t width, int32_t height);

    struct ExportColour
    {
        uint8_t r = 0, g = 0, b = 0, a = 255;
    };

    // `picture` stretched over the placement of a `width` x `height` picture, nearest pixel,
    // `background` elsewhere, into `out` (resized to width x height x 4). A picture that did
    // not decode shows blank paper (white).
    void FitPicture(const DecodedPicture& picture, const ExportPlacement& placement, ExportColour background,
                    int32_t width, int32_t height, std::vector<uint8_t>& out);

    class ExportPictures
    {
      public:
        struct Settings
        {
            int32_t width = 0, height = 0;
            ExportPlacement placement;
            ExportColour background;
            // One picture is made while the recorder takes the last: a drawing is made in a
            // fraction of the time the encoder takes for it, and each picture more ahead is
            // some 7 MB at 1080p held for nothing.
            size_t ahead = 1;
        };
        // A fitted picture; `decoded` is false when the drawing did not decode (the picture
        // shows blank paper), `made` false when the picture could not be converted (the video
        // libraries failed: `yuv` is then empty).
        struct Picture
        {
            bool decoded = false, made = false;
            media::PlanarPicture yuv;
            // What making it takes, kept with the picture so that a later drawing uses the same
            // storage: a row of the drawing as it is decoded, a band of fitted RGBA rows and the
            // converter (made on the main thread with the picture). A drawing stored in passes
            // (interlaced) is decoded whole into `drawing`, let go of once it is fitted.
            std::vector<uint8_t> row;
            DecodedPicture drawing;
            std::vector<uint8_t> band;
            std::unique_ptr<media::PictureConverter> converter;
        };

        // `drawings[i]` is the export's drawing i (0-based).
        ExportPictures(std::vector<PngBytes> drawings, const Settings& settings);
        ~ExportPictures();
        ExportPictures(const ExportPictures&) = delete;
        ExportPictures& operator=(const ExportPictures&) = delete;

        // Drawing i's picture (waiting for its job), with the next drawings' jobs started. The
        // drawings are taken in order; one taken out of order, or again, is made anew. Null
        // past the last drawing.
        std::shared_ptr<const Picture> Take(size_t i);
        // Whether drawing i's picture is made already (Take would not wait for it).
        bool Ready(size_t i) const;
        // Pictures being made or waiting to be taken: never more than `ahead` (beside the ones
        // handed over and still held by the caller).
        size_t held() const { return m_Jobs.size(); }
        size_t count() const { return m_Drawings.size(); }
        // Pictures allocated so far: `ahead` and the ones the caller holds, however many were
        // taken.
        size_t allocated() const { return m_Pictures.size(); }

      private:
        struct Job;
        void Start(size_t i);

        std::vector<PngBytes> m_Drawings;
        Settings m_Settings;
        std::deque<std::unique_ptr<Job>> m_Jobs;
        // Every picture made so far; one only this list holds is free for the next drawing.
        std::vector<std::shared_ptr<Picture>> m_Pictures;
        size_t m_Next = 0;
    };
} // namespace studio
