/*
 * Answers texture queries by passing them to the current ShaderGraphicsService, with a null
 * service handing out one shared empty value.
 */
#include "Runtime/Shaders/MaterialTextures.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

KOLVI_SERVICE(ShaderGraphicsService, NullShaderGraphicsService, Subsystem::kTexturesAndRenderers)

const ShaderTextureValue& NullShaderGraphicsService::DefaultTextureValue(int, bool)
{
    static const ShaderTextureValue kEmpty;
    return kEmpty;
}

bool DescribeTextureForSheet(int32_t textureInstanceID, ShaderTextureSource& out)
{
    // ID 0 fails here, leaving out untouched.
    if (textureInstanceID == 0)
        return false;
    return ShaderGraphicsService::Get().DescribeTexture(textureInstanceID, out);
}
