/*
 * Turns RGBA pictures into planar 4:2:0 through one libswscale context per converter. Create loads
 * the libraries and builds the context, Begin sizes the caller's picture and keeps a pointer to
 * it, and ConvertRows feeds bands in order until the last row clears that pointer. The picture
 * must therefore outlive its bands.
 */
#include "platform/media/PlanarPicture.h"

#include "platform/media/AvLibraries.h"

namespace media
{
    // Both sizes are equal, so only the pixel format changes and the filter matters for the halved
    // chroma. The libraries must be loaded first; the caller frees the result, which is null on
    // failure.
    SwsContext* CreateRgbaToYuvScaler(int width, int height)
    {
        return Av().sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    }

    struct PictureConverter::State
    {
        int width = 0, height = 0;
        SwsContext* scaler = nullptr;
        // Not owned; set only between Begin and the last band, so null also means that no picture
        // is in progress.
        PlanarPicture* out = nullptr;
        int nextRow = 0;

        ~State() { Av().sws_freeContext(scaler); }
    };

    namespace
    {
        // A row's bytes rounded up as the libraries' own frames round them.
        size_t PaddedRow(int samples)
        {
            // 480 samples become 512 and 450 become 512, while an exact multiple such as 64 stays
            // as it is.
            constexpr size_t kAlign = 64;
            return (size_t(samples) + kAlign - 1) / kAlign * kAlign;
        }
    } // namespace

    std::unique_ptr<PictureConverter> PictureConverter::Create(int width, int height, std::string& error)
    {
        if (width <= 0 || height <= 0 || width % 2 || height % 2)
        {
            error = "a picture for the encoder needs an even positive size";
            return nullptr;
        }
        // Must come before the state is made, whose destructor already calls into the libraries.
        if (!LoadAvLibraries(error))
            return nullptr;
        auto state = std::make_unique<State>();
        state->width = width;
        state->height = height;
        state->scaler = CreateRgbaToYuvScaler(width, height);
        if (!state->scaler)
        {
            error = "cannot convert pictures of " + std::to_string(width) + " x " + std::to_string(height);
            return nullptr;
        }
        return std::unique_ptr<PictureConverter>(new PictureConverter(std::move(state)));
    }

    PictureConverter::PictureConverter(std::unique_ptr<State> state) : m_State(std::move(state)) {}
    PictureConverter::~PictureConverter() = default;

    int PictureConverter::width() const
    {
        return m_State->width;
    }
    int PictureConverter::height() const
    {
        return m_State->height;
    }

    void PictureConverter::Begin(PlanarPicture& out)
    {
        State& s = *m_State;
        out.width = s.width;
        out.height = s.height;
        out.yStride = PaddedRow(s.width);
        out.chromaStride = PaddedRow(s.width / 2);
        out.y.resize(out.yStride * size_t(s.height));
        out.u.resize(out.chromaStride * size_t(s.height / 2));
        out.v.resize(out.chromaStride * size_t(s.height / 2));
        s.out = &out;
        s.nextRow = 0;
    }

    bool PictureConverter::ConvertRows(const uint8_t* rgba, size_t stride, int first, int count)
    {
        State& s = *m_State;
        // A refused band changes nothing, so the right one can still follow. By the last test
        // `first` equals nextRow, so the subtraction stays in range: at row 4 of 8, a count of 6
        // exceeds 4 and is refused.
        if (!s.out || !rgba || first != s.nextRow || count < 1 || count > s.height - first)
            return false;
        const uint8_t* source[4] = {rgba, nullptr, nullptr, nullptr};
        const int sourceStride[4] = {int(stride), 0, 0, 0};
        // The planes are passed from their first row for every band, as the scaler finds the
        // output row from `first`; `rgba` points at the band's own first row.
        uint8_t* planes[4] = {s.out->y.data(), s.out->u.data(), s.out->v.data(), nullptr};
        const int strides[4] = {int(s.out->yStride), int(s.out->chromaStride), int(s.out->chromaStride), 0};
        // The scaler keeps the rows it still needs for the chroma between bands: the bands of a
        // picture go in order, and the output is that of the picture converted whole.
        if (Av().sws_scale(s.scaler, source, sourceStride, first, count, planes, strides) < 0)
            return false;
        s.nextRow = first + count;
        if (s.nextRow == s.height)
            s.out = nullptr;
        return true;
    }

    bool PictureConverter::Finished() const
    {
        return m_State->nextRow == m_State->height && !m_State->out;
    }
} // namespace media
