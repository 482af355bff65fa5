// Writes what an X window shows as a PNG, for end-to-end cases that check the pixels a
// person sees in the player's window rather than the frame the player captured itself.
// usage: window_grab WINDOW-ID FILE   (the id as xdotool prints it, decimal or 0x hex)
// Prints the window's size. Exit 1 when the display, the window or the file fails.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    struct DisplayCloser
    {
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    struct ImageDestroyer
    {
        void operator()(XImage* i) const { XDestroyImage(i); }
    };

    // The shift that moves a channel's mask down to its lowest bit, and the mask's width.
    void MaskShape(unsigned long mask, int& shift, int& bits)
    {
        shift = 0;
        bits = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        while ((mask & 1) != 0)
        {
            mask >>= 1;
            ++bits;
        }
    }

    unsigned char Channel(unsigned long pixel, unsigned long mask)
    {
        int shift = 0, bits = 0;
        MaskShape(mask, shift, bits);
        if (bits == 0)
            return 0;
        const unsigned long value = (pixel & mask) >> shift;
        const unsigned long top = (1ul << bits) - 1;
        return static_cast<unsigned char>(value * 255 / top);
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: window_grab WINDOW-ID FILE\n");
        return 1;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0)
    {
        std::fprintf(stderr, "window_grab: bad window id '%s'\n", argv[1]);
        return 1;
    }
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
    {
        std::fprintf(stderr, "window_grab: cannot open the X display\n");
        return 1;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display.get(), Window(id), &attributes) == 0 || attributes.width <= 0 ||
        attributes.height <= 0)
    {
        std::fprintf(stderr, "window_grab: no window %s\n", argv[1]);
        return 1;
    }
    std::unique_ptr<XImage, ImageDestroyer> image(XGetImage(display.get(), Window(id), 0, 0, unsigned(attributes.width),
                                                            unsigned(attributes.height), AllPlanes, ZPixmap));
    if (!image)
    {
        std::fprintf(stderr, "window_grab: cannot read the pixels of window %s\n", argv[1]);
        return 1;
    }
    const int w = attributes.width, h = attributes.height;
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const unsigned long p = XGetPixel(image.get(), x, y);
            unsigned char* out = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            out[0] = Channel(p, image->red_mask);
            out[1] = Channel(p, image->green_mask);
            out[2] = Channel(p, image->blue_mask);
            out[3] = 255;
        }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(w);
    png.height = png_uint_32(h);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, argv[2], 0, rgba.data(), 0, nullptr))
    {
        std::fprintf(stderr, "window_grab: %s: %s\n", argv[2], png.message);
        return 1;
    }
    std::printf("%dx%d\n", w, h);
    return 0;
}
