#pragma once
// The GL layer role: a drawable surface whose storage is a renderbuffer that a context
// allocates for it (Context::renderbufferStorage). Headless, presenting only counts and,
// on request, captures the pixels; with a window target the pixels are copied to an X11
// window and swapped.
//
// Sizes: bounds in points, contentsScale pixels per point; pixel size = bounds x scale,
// rounded. Thread: main thread (the shell's surface code); a capture is read on the
// thread that presents.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eagl
{
    class ShareGroup;
    class WindowSurface;

    // RGBA8 pixels, rows top-down (row 0 is the top of the picture).
    struct Image
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
        // Pixel (x, y) from the top-left corner; zeroes outside the picture.
        uint32_t pixel(int x, int y) const;
    };

    class Layer
    {
      public:
        Layer() = default;
        ~Layer();
        Layer(const Layer&) = delete;
        Layer& operator=(const Layer&) = delete;

        void setBoundsSize(double widthPoints, double heightPoints);
        double boundsWidth() const { return m_Width; }
        double boundsHeight() const { return m_Height; }
        void setContentsScale(double scale) { m_Scale = scale > 0 ? scale : 1.0; }
        double contentsScale() const { return m_Scale; }
        int pixelWidth() const;
        int pixelHeight() const;

        bool opaque = true;
        float backgroundColor[4] = {0, 0, 0, 0};
        // Drawable properties (kept for the surface code; storage is always RGBA8).
        bool retainedBacking = false;
        std::string colorFormat = "RGBA8";

        // The renderbuffer that holds this layer's storage (0 when none) and its size.
        unsigned renderbuffer() const { return m_Renderbuffer; }
        int storageWidth() const { return m_StorageWidth; }
        int storageHeight() const { return m_StorageHeight; }
        uint64_t presentCount() const { return m_PresentCount; }

        // Asks the next present to read the pixels back; takeCapture() then hands them
        // over once (false when no capture is waiting).
        void requestCapture() { m_CaptureRequested = true; }
        bool captureRequested() const { return m_CaptureRequested; }
        bool takeCapture(Image& out);

        // Windowed mode: presents also go to this window (not owned; null: headless).
        void setWindowSurface(WindowSurface* surface) { m_Window = surface; }
        WindowSurface* windowSurface() const { return m_Window; }

      private:
        friend class Context;
        void detachStorage();

        double m_Width = 0, m_Height = 0, m_Scale = 1.0;
        std::weak_ptr<ShareGroup> m_StorageGroup;
        unsigned m_Renderbuffer = 0;
        int m_StorageWidth = 0, m_StorageHeight = 0;
        uint64_t m_PresentCount = 0;
        bool m_CaptureRequested = false;
        bool m_HasCapture = false;
        Image m_Capture;
        WindowSurface* m_Window = nullptr;
    };

    // Reads the renderbuffer (RGBA8, `width` x `height`, in the current context's share
    // group) into `out`, rows top-down. Leaves the framebuffer bindings as it found them.
    bool ReadRenderbufferPixels(unsigned renderbuffer, int width, int height, Image& out);
    // Reads a rectangle of the bound read framebuffer (GL origin bottom left), top-down.
    bool ReadFramebufferPixels(int x, int y, int width, int height, Image& out);
} // namespace eagl
