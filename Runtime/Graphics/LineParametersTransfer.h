#pragma once
// Stored forms shared by the line and trail renderers: "m_Positions" (a "vector" of
// "Vector3f") and "m_Parameters" ("LineParameters", version 3). Header-only; the
// renderers' transfer functions call these for every back end.
//
// Older parameters are upgraded by the type-tree-checked reader: version 1 stored a start
// and an end width and colour instead of the curve and gradient; versions up to 2 had no
// shadow bias, which reads as 0 for them (new components start with 0.5).

#include "Runtime/Graphics/LineBuilder.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeLayouts.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace LineTransfer
{
    struct Point
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        static const char* GetTypeString() { return "Vector3f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
        }
    };

    struct Curve
    {
        AnimationCurve& curve;
        static const char* GetTypeString() { return "AnimationCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferAnimationCurve(curve, transfer);
        }
    };

    struct GradientField
    {
        Gradient& gradient;
        static const char* GetTypeString() { return "Gradient"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferGradient(gradient, transfer);
        }
    };

    // The four-byte colour of old data: r in the lowest byte.
    struct ByteColor
    {
        uint32_t rgba = 0xFFFFFFFFu;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
        float Channel(int index) const { return float((rgba >> (8 * index)) & 0xFFu) / 255.0f; }
    };

    struct Parameters
    {
        LineParameters& p;
        static const char* GetTypeString() { return "LineParameters"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(3);
            transfer.Transfer(p.widthMultiplier, "widthMultiplier");
            Curve curve{p.widthCurve};
            transfer.Transfer(curve, "widthCurve");
            GradientField gradient{p.colorGradient};
            transfer.Transfer(gradient, "colorGradient");
            transfer.Transfer(p.numCornerVertices, "numCornerVertices");
            transfer.Transfer(p.numCapVertices, "numCapVertices");
            transfer.Transfer(p.alignment, "alignment");
            transfer.Transfer(p.textureMode, "textureMode");
            transfer.Transfer(p.shadowBias, "shadowBias");
            transfer.Transfer(p.generateLightingData, "generateLightingData");
            transfer.Align();
            if (transfer.IsSafeBinaryRead())
            {
                if (transfer.StoredVersionAtMost(1))
                    UpgradeFromStartAndEnd(transfer);
                if (transfer.StoredVersionAtMost(2))
                    p.shadowBias = 0.0f;
            }
        }

        template <class TransferFunction> void UpgradeFromStartAndEnd(TransferFunction& transfer)
        {
            float startWidth = 1.0f, endWidth = 1.0f;
            ByteColor startColor, endColor;
            transfer.Transfer(startWidth, "startWidth");
            transfer.Transfer(endWidth, "endWidth");
            transfer.Transfer(startColor, "m_StartColor");
            transfer.Transfer(endColor, "m_EndColor");
            // Widths of at most 1 keep a multiplier of 1 (NaN too); larger ones become the
            // multiplier and the curve holds the ratios.
            const float larger = std::max(startWidth, endWidth);
            p.widthMultiplier = larger > 1.0f ? larger : 1.0f;
            AnimationCurve::KeyframeContainer& keys = p.widthCurve.GetKeys();
            keys.clear();
            keys.push_back(AnimationCurve::Keyframe(0.0f, startWidth / p.widthMultiplier));
            keys.push_back(AnimationCurve::Keyframe(1.0f, endWidth / p.widthMultiplier));
            p.widthCurve.InvalidateCache();
            const Gradient::ColorKey colors[2] = {
                {ColorRGBAf(startColor.Channel(0), startColor.Channel(1), startColor.Channel(2), 1.0f), 0.0f},
                {ColorRGBAf(endColor.Channel(0), endColor.Channel(1), endColor.Channel(2), 1.0f), 1.0f}};
            const Gradient::AlphaKey alphas[2] = {{startColor.Channel(3), 0.0f}, {endColor.Channel(3), 1.0f}};
            p.colorGradient.SetColorKeys(colors, 2);
            p.colorGradient.SetAlphaKeys(alphas, 2);
        }
    };
} // namespace LineTransfer

template <class TransferFunction>
void TransferLinePositions(dynamic_array<Vector3f>& positions, TransferFunction& transfer)
{
    // Points hold no object references.
    if (transfer.IsRemapPPtrTransfer())
        return;
    std::vector<LineTransfer::Point> stored;
    if (!transfer.IsReading())
    {
        stored.resize(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
            stored[i] = LineTransfer::Point{positions[i].x, positions[i].y, positions[i].z};
    }
    transfer.Transfer(stored, "m_Positions");
    if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
    {
        positions.resize_uninitialized(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            positions[i] = Vector3f(stored[i].x, stored[i].y, stored[i].z);
    }
}

template <class TransferFunction> void TransferLineParameters(LineParameters& parameters, TransferFunction& transfer)
{
    LineTransfer::Parameters stored{parameters};
    transfer.Transfer(stored, "m_Parameters");
}
