#pragma once
// Zavazozizu.GLR_SpriteAsset: a sheet of sprites drawn inline with text (<sprite=N>): the
// asset base with its name hash and the material that draws the sheet. Main thread.

#include "GLR_Asset.h"

namespace Zavazozizu
{
    class GLR_SpriteAsset : public GLR_Asset
    {
        XK_CLASS(GLR_SpriteAsset, GLR_Asset)
    };
} // namespace Zavazozizu
