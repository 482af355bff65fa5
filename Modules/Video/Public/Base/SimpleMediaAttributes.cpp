/*
 * Stores a stream's attributes in one record and copies them between records. Each Clone creates
 * an object of its own class and fills it through CopyFrom, which reads the source through the
 * interface alone. Track values are kept only once the track count has made room for them.
 */
#include "Modules/Video/Public/Base/SimpleMediaAttributes.h"

namespace Video
{
    // The media type is not copied, as the class fixes it: a simple record filled from a VP8 one
    // still answers kSimple.
    void SimpleMediaAttributes::CopyFrom(const MediaAttributes& other)
    {
        SetFormatCode(other.GetFormatCode());
        uint32_t w = 0, h = 0;
        other.GetSize(w, h);
        SetSize(w, h);
        // Must follow SetSize, which resets the rectangle: in the other order a 640x480 stream
        // showing 600x480 would end up with (0, 0, 640, 480).
        SetDisplayRect(other.GetDisplayRect());
        uint32_t num = 1, den = 1;
        other.GetPixelAspectRatio(num, den);
        SetPixelAspectRatio(num, den);
        SetFrameRate(other.GetFrameRate());
        SetCodeB(other.GetCodeB());
        SetFrameCount(other.GetFrameCount());
        SetPixelLayout(other.GetPixelLayout());
        SetSplitAlpha(other.GetSplitAlpha());
        SetCodeC(other.GetCodeC());
        SetCodeD(other.GetCodeD());
        const uint16_t tracks = other.GetAudioTrackCount();
        // Sized before the loop because the track setters drop an index beyond the list.
        SetAudioTrackCount(tracks);
        for (uint16_t t = 0; t < tracks; ++t)
        {
            SetTrackChannelCount(t, other.GetTrackChannelCount(t));
            SetTrackSampleRate(t, other.GetTrackSampleRate(t));
            SetTrackLanguage(t, other.GetTrackLanguage(t));
        }
        SetCodeE(other.GetCodeE());
    }

    std::unique_ptr<MediaAttributes> SimpleMediaAttributes::Clone() const
    {
        auto copy = std::make_unique<SimpleMediaAttributes>();
        copy->CopyFrom(*this);
        return copy;
    }

    // Overridden so that the copy still answers kVP8; the inherited Clone would build a kSimple
    // record.
    std::unique_ptr<MediaAttributes> VP8MediaAttributes::Clone() const
    {
        auto copy = std::make_unique<VP8MediaAttributes>();
        copy->CopyFrom(*this);
        return copy;
    }

    void SimpleMediaAttributes::GetSize(uint32_t& width, uint32_t& height) const
    {
        width = m_Width;
        height = m_Height;
    }

    void SimpleMediaAttributes::SetSize(uint32_t width, uint32_t height)
    {
        m_Width = width;
        m_Height = height;
        m_DisplayRect = MediaRect{0, 0, int32_t(width), int32_t(height)};
    }

    void SimpleMediaAttributes::GetPixelAspectRatio(uint32_t& numerator, uint32_t& denominator) const
    {
        numerator = m_AspectNumerator;
        denominator = m_AspectDenominator;
    }

    void SimpleMediaAttributes::SetPixelAspectRatio(uint32_t numerator, uint32_t denominator)
    {
        m_AspectNumerator = numerator;
        m_AspectDenominator = denominator;
    }

    void SimpleMediaAttributes::SetAudioTrackCount(uint16_t count)
    {
        // Shrinking from 3 to 2 discards the third track's values; growing leaves the earlier
        // tracks as they were.
        m_Tracks.resize(count);
    }

    void SimpleMediaAttributes::SetTrackChannelCount(uint16_t track, uint32_t channels)
    {
        if (track < m_Tracks.size())
            m_Tracks[track].channels = channels;
    }

    uint32_t SimpleMediaAttributes::GetTrackChannelCount(uint16_t track) const
    {
        return track < m_Tracks.size() ? m_Tracks[track].channels : 0;
    }

    void SimpleMediaAttributes::SetTrackSampleRate(uint16_t track, uint32_t rate)
    {
        if (track < m_Tracks.size())
            m_Tracks[track].sampleRate = rate;
    }

    uint32_t SimpleMediaAttributes::GetTrackSampleRate(uint16_t track) const
    {
        return track < m_Tracks.size() ? m_Tracks[track].sampleRate : 0;
    }

    void SimpleMediaAttributes::SetTrackLanguage(uint16_t track, const std::string& language)
    {
        if (track < m_Tracks.size())
            m_Tracks[track].language = language;
    }

    // An empty text means either a track with no language set or an index out of range;
    // GetAudioTrackCount tells them apart.
    std::string SimpleMediaAttributes::GetTrackLanguage(uint16_t track) const
    {
        return track < m_Tracks.size() ? m_Tracks[track].language : std::string();
    }
} // namespace Video
