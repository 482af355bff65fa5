#include "GLR_SpriteAsset.h"

#include "TextMeshTables.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_CLASS(GLR_SpriteAsset, "Zavazozizu.dll", "Zavazozizu", "GLR_SpriteAsset", xk::TA_Public | xk::TA_Serializable)
XK_END_CLASS()
// clang-format on
