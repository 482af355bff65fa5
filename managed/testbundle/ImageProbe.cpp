/*
 * Sends a source texture through PNG and JPEG bytes and back, then reads a compressed texture,
 * logging what each stage yields. The stages share `target`: every load writes into it, and each
 * line describes it as the latest load or write left it, so the stages can't be reordered without
 * changing the log. The pixel checks go through GetPixels32 and SetPixels32 and compare exact
 * bytes. The last stage needs `etc` alone and doesn't touch `target`.
 */
#include "ImageProbe.h"

#include "KolviEngine/ImageConversion.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::ImageProbe, "Assembly-CSharp.dll", "", "ImageProbe", xk::TA_Public)
    XK_FIELD(source, xk::FA_Public)
    XK_FIELD(target, xk::FA_Public)
    XK_FIELD(etc, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        using KolviEngine::ImageConversion;
        using KolviEngine::Texture2D;

        // Appends to the line it is given and returns that same line, so a caller can go on
        // chaining. The size and format are read at the moment of the call, which has to come
        // after the load it reports on.
        LogLine& Size(LogLine& line, const Ref<Texture2D>& texture)
        {
            return line.Text(" ")
                .Int(texture->get_width())
                .Text("x")
                .Int(texture->get_height())
                .Text(" format=")
                .Int(texture->get_format());
        }

        bool SamePixels(const Ref<Texture2D>& a, const Ref<Texture2D>& b)
        {
            Ref<xk::Array<KolviEngine::Color32>> pa = a->GetPixels32();
            Ref<xk::Array<KolviEngine::Color32>> pb = b->GetPixels32();
            // Equal lengths keep the unchecked reads of the second array in bounds. Just the pixel
            // counts are compared here; the dimensions appear in the log through Size.
            if (pa->get_Length() != pb->get_Length())
                return false;
            for (int32_t i = 0; i < pa->get_Length(); ++i)
            {
                const KolviEngine::Color32& x = pa->at_unchecked(i);
                const KolviEngine::Color32& y = pb->at_unchecked(i);
                if (x.r != y.r || x.g != y.g || x.b != y.b || x.a != y.a)
                    return false;
            }
            return true;
        }

        // Writes a colour ramp with SetPixels32 and reads it back: true when every pixel keeps
        // the channels the texture's format has (alpha reads 255 where the format has none).
        bool WritesPixels32(const Ref<Texture2D>& texture, bool hasAlpha)
        {
            const int32_t count = texture->get_width() * texture->get_height();
            Ref<xk::Array<KolviEngine::Color32>> ramp = xk::Array<KolviEngine::Color32>::New(count);
            // Each channel starts elsewhere, so swapped channels show up: pixel 0 is (10, 100,
            // 200, 50) and pixel 1 is (11, 101, 199, 51). The casts wrap modulo 256, so green goes
            // from 255 at pixel 155 to 0 at pixel 156, and large textures work too.
            for (int32_t i = 0; i < count; ++i)
                ramp->at_unchecked(i) =
                    KolviEngine::Color32(uint8_t(10 + i), uint8_t(100 + i), uint8_t(200 - i), uint8_t(50 + i));
            texture->SetPixels32(ramp);
            Ref<xk::Array<KolviEngine::Color32>> read = texture->GetPixels32();
            if (read->get_Length() != count)
                return false;
            for (int32_t i = 0; i < count; ++i)
            {
                const KolviEngine::Color32& w = ramp->at_unchecked(i);
                const KolviEngine::Color32& r = read->at_unchecked(i);
                // Without an alpha channel the written alpha of 50 + i is expected to be lost and
                // to read as 255.
                if (r.r != w.r || r.g != w.g || r.b != w.b || r.a != (hasAlpha ? w.a : 255))
                    return false;
            }
            return true;
        }
    } // namespace

    void ImageProbe::Start()
    {
        // Both textures are needed for the round trips, and returning here skips the `etc` stage
        // as well.
        if (!source || !target)
        {
            LogLine("[Image] none").Post();
            return;
        }
        Ref<xk::Array<uint8_t>> png = ImageConversion::EncodeToPNG(source);
        // A null result counts as length 0, and the length test comes first in the chain below, so
        // the unchecked reads are never reached without enough bytes. A PNG signature is 8 bytes
        // long, so more than 8 means that something follows it.
        const int32_t length = png ? png->get_Length() : 0;
        const bool signature = length > 8 && png->at_unchecked(0) == 0x89 && png->at_unchecked(1) == 'P' &&
                               png->at_unchecked(2) == 'N' && png->at_unchecked(3) == 'G';
        bool loaded = ImageConversion::LoadImage(target, png);
        LogLine line("[Image] png bytes=");
        line.Int(length).Text(" signature=").Bool(signature).Text(" loaded=").Bool(loaded);
        // The comparison has to run before WritesPixels32, which replaces the decoded pixels with
        // its ramp.
        Size(line, target).Text(" same=").Bool(SamePixels(source, target));
        line.Text(" setPixels32=").Bool(WritesPixels32(target, true));
        line.Post();

        // JPEG is lossy, so this stage makes no pixel comparison with the source. The ramp check
        // passes false because the decoded texture is expected to have no alpha.
        Ref<xk::Array<uint8_t>> jpg = ImageConversion::EncodeToJPG(source, 90);
        loaded = ImageConversion::LoadImage(target, jpg);
        LogLine jpgLine("[Image] jpg loaded=");
        Size(jpgLine.Bool(loaded), target);
        jpgLine.Text(" setPixels32=").Bool(WritesPixels32(target, false)).Post();

        Ref<xk::Array<uint8_t>> garbage = xk::Array<uint8_t>::New(6);
        const char gif[] = "GIF89a";
        // Copies the six letters without the terminating zero. They are the start of a GIF header
        // with no image behind it.
        for (int32_t i = 0; i < 6; ++i)
            garbage->at_unchecked(i) = uint8_t(gif[i]);
        loaded = ImageConversion::LoadImage(target, garbage);
        LogLine errorLine("[Image] garbage loaded=");
        // Size, format and pixel are read whatever the load returned, so the line shows the state
        // a refused load leaves behind.
        Size(errorLine.Bool(loaded), target);
        const KolviEngine::Color c = target->GetPixel(3, 0);
        errorLine.Text(" pixel(3,0)=")
            .Fixed(c.r, 2)
            .Text(",")
            .Fixed(c.g, 2)
            .Text(",")
            .Fixed(c.b, 2)
            .Text(",")
            .Fixed(c.a, 2);
        errorLine.Post();

        if (!etc)
            return;
        Ref<xk::Array<KolviEngine::Color32>> pixels = etc->GetPixels32();
        const int32_t count = pixels ? pixels->get_Length() : 0;
        const int32_t w = etc->get_width(), h = etc->get_height();
        LogLine etcLine("[Image] etc");
        Size(etcLine, etc).Text(" read=").Int(count).Text(" corners=");
        // Pixels are stored row by row, so (x, y) sits at y * w + x. An 8x4 texture gives 0, 7, 24
        // and 31.
        const int32_t corners[4] = {0, w - 1, (h - 1) * w, h * w - 1};
        // The count test keeps the corner indexes inside the array: if the read-back doesn't hold
        // one colour per pixel, corners= stays blank.
        for (int i = 0; i < 4 && count == w * h; ++i)
        {
            const KolviEngine::Color32& p = pixels->at_unchecked(corners[i]);
            etcLine.Text(i ? " " : "").Int(p.r).Text(",").Int(p.g).Text(",").Int(p.b).Text(",").Int(p.a);
        }
        etcLine.Post();
    }
} // namespace TestBundle
