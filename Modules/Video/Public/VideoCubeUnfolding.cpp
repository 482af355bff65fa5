#include "Modules/Video/Public/VideoCubeUnfolding.h"

namespace Video
{
    namespace
    {
        struct Cell
        {
            int column, row;
        };

        const Cell kVerticalCross[6] = {{2, 2}, {0, 2}, {1, 3}, {1, 1}, {1, 2}, {1, 0}};
        const Cell kHorizontalCross[6] = {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {1, 1}, {3, 1}};
        const Cell kVerticalStrip[6] = {{0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}};
        const Cell kHorizontalStrip[6] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};

        // The aspect ratios where the layouts meet: a cross of 3 x 4 faces is 0.75 wide, a
        // strip of 1 x 6 faces 0.1667; the bound between them sits at 11/24 (and 11/3 for
        // the horizontal pair).
        const float kVerticalBound = 0.4583333f;
        const float kHorizontalBound = 3.6666667f;
    } // namespace

    VideoCubeUnfolding GetVideoCubeUnfolding(float aspect)
    {
        VideoCubeUnfolding unfolding{};
        const Cell* cells = nullptr;
        if (aspect < 1.0f)
        {
            const bool strip = aspect <= kVerticalBound;
            unfolding.layout = strip ? VideoCubeLayout::kVerticalStrip : VideoCubeLayout::kVerticalCross;
            unfolding.columns = strip ? 1 : 3;
            unfolding.rows = strip ? 6 : 4;
            cells = strip ? kVerticalStrip : kVerticalCross;
        }
        else
        {
            const bool strip = aspect >= kHorizontalBound;
            unfolding.layout = strip ? VideoCubeLayout::kHorizontalStrip : VideoCubeLayout::kHorizontalCross;
            unfolding.columns = strip ? 6 : 4;
            unfolding.rows = strip ? 1 : 3;
            cells = strip ? kHorizontalStrip : kHorizontalCross;
        }
        for (int i = 0; i < 6; ++i)
        {
            VideoCubeFace& face = unfolding.faces[i];
            face.u0 = float(cells[i].column) / float(unfolding.columns);
            face.u1 = float(cells[i].column + 1) / float(unfolding.columns);
            face.v0 = float(cells[i].row) / float(unfolding.rows);
            face.v1 = float(cells[i].row + 1) / float(unfolding.rows);
            // Upside down; the vertical cross's last face (its top cell) also mirrored.
            const bool mirrored = unfolding.layout == VideoCubeLayout::kVerticalCross && i == 5;
            face.x0 = mirrored ? 1.0f : 0.0f;
            face.y0 = mirrored ? 0.0f : 1.0f;
            face.x1 = mirrored ? 0.0f : 1.0f;
            face.y1 = mirrored ? 1.0f : 0.0f;
        }
        return unfolding;
    }
} // namespace Video
