#pragma once
// The screenshot implementation the screen-capture module registers
// (SetCaptureScreenshotImplementation): the presenting code asks it before each present
// whether a file capture is pending and lets it read the frame then.
class ICaptureScreenshot
{
  public:
    virtual ~ICaptureScreenshot() = default;
    // True while a file request is pending.
    virtual bool IsScreenshotRequested() = 0;
    // Captures the pending file request and hands it to the writer thread.
    virtual void CaptureRequestedScreenshot() = 0;
};
