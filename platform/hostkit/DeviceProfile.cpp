/*
 * Holds a fixed table of device descriptions and turns a screen text into an override of one of
 * them. Lookups hand out references and pointers into the table itself, so a caller who wants to
 * change a profile works on a copy and passes that to ApplyScreenSpec. The spec parser checks the
 * whole text first and writes its results last, which is what keeps a refused spec from leaving a
 * half-changed profile.
 */
#include "platform/hostkit/DeviceProfile.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace hk
{
    namespace
    {
        DeviceProfile Make(const char* model, const char* name, DeviceIdiom idiom, double w, double h, double scale,
                           double nativeScale, int maxFps, int cpus, bool forceTouch)
        {
            DeviceProfile p;
            p.model = model;
            p.name = name;
            p.systemName = "iOS";
            p.systemVersion = "13.3";
            p.idiom = idiom;
            p.widthPoints = w;
            p.heightPoints = h;
            p.scale = scale;
            p.nativeScale = nativeScale;
            p.maximumFramesPerSecond = maxFps;
            p.processorCount = cpus;
            p.forceTouch = forceTouch;
            return p;
        }

        const DeviceProfile* Table(size_t& count)
        {
            // Built on the first call and then shared, so the addresses handed out stay the same
            // from call to call. The first row doubles as the default profile, so reordering rows
            // changes the default.
            static const DeviceProfile kTable[] = {
                Make("iPhone10,1", "Phone 4.7-inch", DeviceIdiom::Phone, 375, 667, 2, 2, 60, 6, true),
                Make("iPhone10,2", "Phone 5.5-inch", DeviceIdiom::Phone, 414, 736, 3, 2.608, 60, 6, true),
                Make("iPhone10,3", "Phone 5.8-inch", DeviceIdiom::Phone, 375, 812, 3, 3, 60, 6, true),
                Make("iPhone12,1", "Phone 6.1-inch", DeviceIdiom::Phone, 414, 896, 2, 2, 60, 6, false),
                Make("iPhone8,4", "Phone 4-inch", DeviceIdiom::Phone, 320, 568, 2, 2, 60, 2, false),
                Make("iPad7,5", "Tablet 9.7-inch", DeviceIdiom::Pad, 768, 1024, 2, 2, 60, 4, false),
                Make("iPad8,1", "Tablet 11-inch", DeviceIdiom::Pad, 834, 1194, 2, 2, 120, 8, false),
            };
            count = sizeof(kTable) / sizeof(kTable[0]);
            return kTable;
        }

        // Accepts one to six digits and nothing else; signs and blanks, which strtol would take,
        // are refused. Six digits reach 999999 at most, so the conversion can't overflow a long.
        // `out` is written only on success.
        bool ParseWhole(const std::string& s, long& out)
        {
            if (s.empty() || s.size() > 6)
                return false;
            for (char c : s)
                if (c < '0' || c > '9')
                    return false;
            out = std::strtol(s.c_str(), nullptr, 10);
            return true;
        }
    } // namespace

    const DeviceProfile& DefaultDeviceProfile()
    {
        size_t n = 0;
        return Table(n)[0];
    }

    const DeviceProfile* FindDeviceProfile(const std::string& model)
    {
        size_t n = 0;
        const DeviceProfile* t = Table(n);
        for (size_t i = 0; i < n; ++i)
            if (t[i].model == model)
                return &t[i];
        return nullptr;
    }

    std::string DeviceProfileNames()
    {
        size_t n = 0;
        const DeviceProfile* t = Table(n);
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += (i ? ", " : "") + t[i].model;
        return s;
    }

    bool ApplyScreenSpec(const std::string& spec, DeviceProfile& profile, std::string* error, ScreenShape* shape)
    {
        auto fail = [&](const char* why)
        {
            if (error)
                *error = std::string("bad screen \"") + spec + "\": " + why + " (expected WxH@SCALE, e.g. 667x375@2)";
            return false;
        };
        size_t x = spec.find('x');
        size_t at = spec.find('@');
        // The order check also protects the length at - x - 1 below, which is unsigned and would
        // wrap if '@' came first, as in "2@10x20".
        if (x == std::string::npos || at == std::string::npos || at < x)
            return fail("missing 'x' or '@'");
        long w = 0, h = 0;
        // For "667x375@2", x is 3 and at is 7, so the pieces are "667" and the three characters
        // from 4, "375". A second 'x' lands in the height and fails there.
        if (!ParseWhole(spec.substr(0, x), w) || !ParseWhole(spec.substr(x + 1, at - x - 1), h))
            return fail("width and height must be whole numbers");
        if (w < 1 || h < 1 || w > 8192 || h > 8192)
            return fail("width and height must be 1 to 8192");
        std::string scaleText = spec.substr(at + 1);
        if (scaleText.empty() || scaleText.size() > 16)
            return fail("missing scale");
        // Letting through only digits and dots keeps out forms strtod would accept, such as "inf",
        // "nan", hex, exponents and signs.
        for (char c : scaleText)
            if ((c < '0' || c > '9') && c != '.')
                return fail("scale must be a number");
        char* end = nullptr;
        double scale = std::strtod(scaleText.c_str(), &end);
        // strtod stops at a second dot, so "1.2.3" leaves text at `end` and is refused; a lone "."
        // converts nothing and is refused too.
        if (!end || *end != '\0' || !std::isfinite(scale) || scale < 1 || scale > 4)
            return fail("scale must be 1 to 4");
        // Must be read before the swap, which erases how the sides were written. A square counts
        // as portrait.
        if (shape)
            *shape = w > h ? ScreenShape::Landscape : ScreenShape::Portrait;
        if (w > h)
            std::swap(w, h);
        profile.widthPoints = double(w);
        profile.heightPoints = double(h);
        profile.scale = scale;
        profile.nativeScale = scale;
        return true;
    }
} // namespace hk
