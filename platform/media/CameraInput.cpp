/*
 * Passes the source's picture to the recorder under the clock's time; the source pointer doubles
 * as the running flag, so Update answers false after Dispose.
 */
#include "platform/media/CameraInput.h"

namespace media
{
    CameraInput::CameraInput(Mp4Recorder& recorder, const Clock& clock, std::unique_ptr<CameraFrameSource> source)
        : m_Recorder(recorder), m_Clock(clock), m_Source(std::move(source))
    {
    }

    bool CameraInput::Update()
    {
        if (!m_Source)
            return false;
        const RecorderSettings& s = m_Recorder.Settings();
        // CommitFrame gets a bare pointer, so the size must match exactly: 32 x 32 needs 4096
        // bytes.
        if (!m_Source->Read(s.width, s.height, m_Picture) || m_Picture.rgba.size() != size_t(s.width) * s.height * 4)
            return false;
        return m_Recorder.CommitFrame(m_Picture.rgba.data(), size_t(s.width) * 4, m_Picture.rows, m_Clock.NowUs());
    }

    void CameraInput::Dispose()
    {
        if (!m_Source)
            return;
        m_Source->Release();
        m_Source.reset();
        m_Picture.rgba = {};
    }
} // namespace media
