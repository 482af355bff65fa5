#pragma once
// Feeds one camera's pictures into a recorder: once per engine frame, Update asks the
// frame source for the camera's current picture (the engine renders the camera into its
// render texture and reads it back) and commits it at the clock's time. The frame rate of
// the file comes from the time stamps: pictures faster than it are skipped.
//
// Ownership: the input borrows the recorder and the clock (both outlive it) and owns the
// source, whose render texture and readback it releases on Dispose or destruction.
// Thread: the engine's main thread.
#include "platform/media/Clock.h"
#include "platform/media/Mp4Recorder.h"

#include <functional>
#include <vector>

namespace media
{
    struct CameraPicture
    {
        std::vector<uint8_t> rgba; // width x height, 4 bytes per pixel
        RowOrder rows = RowOrder::BottomFirst;
    };

    class CameraFrameSource
    {
      public:
        virtual ~CameraFrameSource() = default;
        // The camera's picture at the recorder's size; false when there is none this frame.
        virtual bool Read(int width, int height, CameraPicture& out) = 0;
        // Releases the render texture and readback objects (called once).
        virtual void Release() {}
    };

    class CameraInput
    {
      public:
        CameraInput(Mp4Recorder& recorder, const Clock& clock, std::unique_ptr<CameraFrameSource> source);
        ~CameraInput() { Dispose(); }
        CameraInput(const CameraInput&) = delete;
        CameraInput& operator=(const CameraInput&) = delete;

        // One engine frame: false when the picture could not be read or committed.
        bool Update();
        // Stops feeding and releases the source; later updates do nothing. Idempotent.
        void Dispose();
        bool Disposed() const { return m_Source == nullptr; }

      private:
        Mp4Recorder& m_Recorder;
        const Clock& m_Clock;
        std::unique_ptr<CameraFrameSource> m_Source;
        CameraPicture m_Picture;
    };
} // namespace media
