#pragma once
// Safe-area fitting: the part of the screen not covered by rounded corners, notches or the
// home indicator, given in pixels, as a camera's normalised viewport and as a panel's anchors.
//
// Pure functions; a screen of zero or negative size has no safe area and is refused.

#include <cstdint>

namespace studio
{
    struct PixelRect
    {
        float x = 0, y = 0, width = 0, height = 0;
    };

    // Normalised screen coordinates: (0, 0, 1, 1) is the whole screen.
    struct NormalRect
    {
        float x = 0, y = 0, width = 1, height = 1;
    };

    // The camera's viewport for the safe area `safe` on a W x H screen over the base
    // rectangle: x = S.x/W + B.x/A, y = S.y/H + B.y/G, width = A/B.width, height = G/B.height,
    // with A = S.width/W and G = S.height/H. With the full base (0, 0, 1, 1) this is the safe
    // area normalised. False for a screen or base of zero size.
    bool CameraSafeRect(const PixelRect& safe, float screenWidth, float screenHeight, const NormalRect& base,
                        NormalRect& out);

    // A panel's anchors for the safe area: minimum (S.x/W, S.y/H), maximum
    // ((S.x + S.width)/W, (S.y + S.height)/H). False for a screen of zero size.
    bool PanelSafeAnchors(const PixelRect& safe, float screenWidth, float screenHeight, float& minX, float& minY,
                          float& maxX, float& maxY);

    // The orthographic size that gives a camera the same scale as a UI scaled by `uiScale`
    // from a reference of height `referenceHeight`: `referenceSize` at the reference's own
    // scale, larger where the UI shrinks to keep its whole reference on a narrower screen, so
    // the world keeps its place between the UI's controls. False for a size, height or scale
    // that is not positive.
    bool CameraSizeForUiScale(float referenceSize, float screenHeight, float referenceHeight, float uiScale,
                              float& size);

    // The controller's refresh triggers: bit value 2 is the wake callback; 4, 8, 16 and 32 the
    // four further callbacks. True when `triggers` and `bit` share a set bit.
    constexpr bool HasTrigger(uint32_t triggers, uint32_t bit)
    {
        return (triggers & bit) != 0;
    }
} // namespace studio
