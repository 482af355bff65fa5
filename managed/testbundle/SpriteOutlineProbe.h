#pragma once
// SpriteOutlineProbe: on Start, paints a 64 x 64 texture transparent but for an opaque L
// (columns 8-23 of rows 8-55 and columns 24-55 of rows 8-23) and makes sprites of it from
// script, one line each:
//   [Sprite] tight vertices=<n> triangles=<n> rect=<x>,<y>,<w>,<h> padding=<l>,<b>,<r>,<t>
//   [Sprite] full vertices=<n> triangles=<n> rect=<x>,<y>,<w>,<h>
//   [Sprite] small vertices=<n> triangles=<n>
// The default creation (a tight mesh) follows the L grown by one pixel; a full-rectangle
// request and a rectangle under 32 pixels a side keep the quad.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class SpriteOutlineProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SpriteOutlineProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
