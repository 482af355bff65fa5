#pragma once
// How a video picture unfolds onto the six faces of a cube-map target: four layouts of the
// faces on a grid, chosen by the picture's aspect ratio (width / height). Face i samples its
// grid cell (u0, v0)-(u1, v1) and draws it as the quad (x0, y0)-(x1, y1) of its unit square:
// (0, 1, 1, 0) upside down, (1, 0, 0, 1) mirrored left to right.
namespace Video
{
    enum class VideoCubeLayout : int
    {
        kVerticalCross = 0,   // 3 x 4, for aspects in (0.4583333, 1)
        kHorizontalCross = 1, // 4 x 3, for aspects in [1, 3.6666667)
        kVerticalStrip = 2,   // 1 x 6, for aspects up to 0.4583333
        kHorizontalStrip = 3, // 6 x 1, for aspects from 3.6666667
    };

    struct VideoCubeFace
    {
        float u0, v0, u1, v1;
        float x0, y0, x1, y1;
    };

    struct VideoCubeUnfolding
    {
        VideoCubeLayout layout;
        int columns;
        int rows;
        VideoCubeFace faces[6];
    };

    VideoCubeUnfolding GetVideoCubeUnfolding(float aspect);
} // namespace Video
