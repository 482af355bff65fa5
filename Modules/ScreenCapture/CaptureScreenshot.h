#pragma once
// Screen capture: the rendered screen at the end of a frame, into a new texture for scripts
// or, for a pending file request, into a PNG file that the writer thread encodes and writes.
// A super-size factor s above 1 renders the frame s × s times with sub-pixel camera offsets
// and interleaves the tiles into an image s times larger in each direction; a capture whose
// enlarged side would exceed the device's maximum texture size fails (sizes are worked out
// in 64 bits, so no factor wraps them).
//
// Threads: main thread, except the writer thread, which owns each store job and its image
// from the moment it starts; the main thread joins it before the next write and at cleanup.
#include "Runtime/GfxDevice/Formats/Image.h"

#include <cstdint>

class Texture2D;

namespace ScreenCapture
{
    // The enlarged size of a width × height screen at factor s (below 2: the screen's own
    // size); false when a side would exceed maxSide.
    bool SuperSize(int width, int height, int factor, int maxSide, int& outWidth, int& outHeight);
    // Tile pixel (c, r) becomes result pixel (c × factor + tx, r × factor + ty); both RGBA32.
    void InterleaveTile(const ImageReference& tile, ImageReference& result, int factor, int tx, int ty);

    // The screen as a new RGBA32 image owned by the caller, or null (the readback failed, or
    // the enlarged size does not fit).
    Image* CaptureScreenshotToImage(int superSize, int stereoMode);
    // A new texture of the captured screen, uploaded; null after logging "CaptureScreenshotAs
    // Texture() failed to generate texture! ..." when no image was captured.
    Texture2D* CaptureScreenshotAsTexture(int superSize, int stereoMode);

    // A file request, replacing one that is pending; captured at the next end of frame (Metal)
    // or present (OpenGL ES).
    void RequestScreenshotFile(const char* path, int superSize, int stereoMode);
    bool IsScreenshotRequested();
    // Captures the pending request and hands the image to the writer thread (after the
    // previous write has ended); logs "Failed to capture screen shot" without an image.
    void CaptureRequestedScreenshot();
    // Waits until the writer thread has finished its job.
    void WaitForWriter();
} // namespace ScreenCapture

namespace ScreenCaptureModule
{
    void Register();
    void Initialize();
    void Cleanup();
} // namespace ScreenCaptureModule
