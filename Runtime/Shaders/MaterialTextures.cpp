#include "Runtime/Shaders/MaterialTextures.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"

bool DescribeTextureForSheet(int32_t textureInstanceID, ShaderTextureSource& out)
{
    (void)textureInstanceID;
    (void)out;
    return false;
}
