#pragma once
// Stored forms shared by the 2D components' transfers: a point as "Vector2f" {x, y}, and the
// copy of a point list or a path list through its stored records around one transfer (a
// matching reader that does not find the field leaves the live list alone).
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <vector>

namespace Physics2DTransfer
{
    // The stored layout's marks on fields no animation may drive, on a flag word of that kind,
    // and on the sprite tiling record (also hidden from the editor).
    inline constexpr TransferMetaFlags kNotAnimatable = TransferMetaFlags(1u << 23);
    inline constexpr TransferMetaFlags kNotAnimatableFlagWord = TransferMetaFlags((1u << 23) | (1u << 22));
    inline constexpr TransferMetaFlags kTilingRecord = TransferMetaFlags((1u << 23) | (1u << 4) | kHideInEditorMask);

    struct StoredPoint
    {
        Vector2f v;
        static const char* GetTypeString() { return "Vector2f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
        }
    };

    inline std::vector<StoredPoint> StorePoints(const dynamic_array<Vector2f>& points)
    {
        std::vector<StoredPoint> stored;
        stored.reserve(points.size());
        for (const Vector2f& p : points)
            stored.push_back(StoredPoint{p});
        return stored;
    }

    inline void LoadPoints(const std::vector<StoredPoint>& stored, dynamic_array<Vector2f>& points)
    {
        points.clear();
        for (const StoredPoint& p : stored)
            points.push_back(p.v);
    }

    template <class TransferFunction>
    void TransferPoints(TransferFunction& transfer, dynamic_array<Vector2f>& points, const char* name)
    {
        std::vector<StoredPoint> stored;
        if (!transfer.IsReading())
            stored = StorePoints(points);
        transfer.Transfer(stored, name, kAlignBytesFlag);
        if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
            LoadPoints(stored, points);
    }

    // "Polygon2D" { "m_Paths": vector of paths }.
    struct StoredPolygon
    {
        std::vector<std::vector<StoredPoint>> paths;
        static const char* GetTypeString() { return "Polygon2D"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(paths, "m_Paths", kAlignBytesFlag);
        }
    };

    template <class TransferFunction>
    void TransferPolygon(TransferFunction& transfer, Polygon2D& polygon, const char* name)
    {
        StoredPolygon stored;
        if (!transfer.IsReading())
            for (const Polygon2D::TPath& path : polygon.m_Paths)
                stored.paths.push_back(StorePoints(path));
        transfer.Transfer(stored, name);
        if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
        {
            polygon.Clear();
            polygon.SetPathCount(stored.paths.size());
            for (size_t i = 0; i < stored.paths.size(); ++i)
                LoadPoints(stored.paths[i], polygon.GetPath(i));
        }
    }
} // namespace Physics2DTransfer
