#pragma once
// A picture in the form the recorder's encoder takes (8-bit Y, U and V planes, the chroma at
// half the width and height), and the conversion of RGBA rows into it. A caller that makes its
// pictures off the main thread converts them there too, a band of rows at a time as it makes
// them, so that neither the whole RGBA picture (four times the bytes of the luma) waits nor
// the main thread converts: the recorder then only copies the planes (Mp4Recorder's
// CommitPicture).
//
// The conversion is the recorder's own for RGBA commits (the same scaler and filters), so a
// picture committed either way encodes the same.
//
// Ownership: a converter owns its scaler's state. Thread: a converter is used by one thread at a
// time (any thread); converters on different threads are independent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media
{
    struct PlanarPicture
    {
        int width = 0, height = 0;
        // Rows top first: `y` holds height rows of width samples, `yStride` bytes apart; `u` and
        // `v` height / 2 rows of width / 2, `chromaStride` apart. The strides leave room for the
        // scaler's wide stores past a row's end.
        size_t yStride = 0, chromaStride = 0;
        std::vector<uint8_t> y, u, v;
    };

    class PictureConverter
    {
      public:
        // A converter of `width` x `height` RGBA pictures (both even and positive); null with
        // the reason when the video libraries cannot be loaded or the size is refused.
        static std::unique_ptr<PictureConverter> Create(int width, int height, std::string& error);
        ~PictureConverter();
        PictureConverter(const PictureConverter&) = delete;
        PictureConverter& operator=(const PictureConverter&) = delete;

        int width() const;
        int height() const;

        // Starts a picture into `out` (sized to the converter's size; storage it already has
        // is kept). The rows follow as bands, top to bottom, the first from row 0, each
        // beginning where the last ended, until the height is reached: a band out of turn
        // answers false and leaves `out` unfinished.
        void Begin(PlanarPicture& out);
        // `count` RGBA rows from row `first` (counted from the top), `stride` bytes apart.
        bool ConvertRows(const uint8_t* rgba, size_t stride, int first, int count);
        // Whether the picture begun is whole (its last band went in).
        bool Finished() const;

        struct State;

      private:
        explicit PictureConverter(std::unique_ptr<State> state);
        std::unique_ptr<State> m_State;
    };
} // namespace media
