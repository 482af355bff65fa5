/*
 * Converts screen pixels into fractions for a camera and a panel, and scales a camera size to the
 * screen height. Each function returns false on unusable sizes, with its outputs untouched.
 */
#include "app/SafeArea.h"

namespace studio
{
    bool CameraSafeRect(const PixelRect& safe, float w, float h, const NormalRect& base, NormalRect& out)
    {
        // Written as !(w > 0) so that NaN is refused too.
        if (!(w > 0) || !(h > 0) || base.width == 0 || base.height == 0)
            return false;
        const float a = safe.width / w, g = safe.height / h;
        if (a == 0 || g == 0)
            return false;
        out.x = safe.x / w + base.x / a;
        out.y = safe.y / h + base.y / g;
        out.width = a / base.width;
        out.height = g / base.height;
        return true;
    }

    bool PanelSafeAnchors(const PixelRect& safe, float w, float h, float& minX, float& minY, float& maxX, float& maxY)
    {
        if (!(w > 0) || !(h > 0))
            return false;
        // A rect from 100, 800 wide, on a 1000 wide screen gives 0.1 and 0.9; nothing is clamped.
        minX = safe.x / w;
        minY = safe.y / h;
        maxX = (safe.x + safe.width) / w;
        maxY = (safe.y + safe.height) / h;
        return true;
    }

    bool CameraSizeForUiScale(float referenceSize, float screenHeight, float referenceHeight, float uiScale,
                              float& size)
    {
        if (!(referenceSize > 0) || !(screenHeight > 0) || !(referenceHeight > 0) || !(uiScale > 0))
            return false;
        // Size 5 at reference height 1080 becomes 10 at 2160; a uiScale of 2 brings it back to 5.
        size = referenceSize * screenHeight / (referenceHeight * uiScale);
        return true;
    }
} // namespace studio
