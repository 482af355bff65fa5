#include "Runtime/Shaders/MaterialTextures.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

bool DescribeTextureForSheet(int32_t textureInstanceID, ShaderTextureSource& out)
{
    if (textureInstanceID == 0)
        return false;
    Object* object = DereferenceObjectByInstanceID(textureInstanceID);
    if (object == nullptr || !object->IsDerivedFrom<Texture>())
        return false;
    const Texture& texture = *static_cast<const Texture*>(object);
    out.textureID = int32_t(texture.GetTextureID().m_ID);
    out.dimension = int32_t(texture.GetDimension());
    out.auxiliary = 0;
    out.multisampled = texture.GetBindMS();
    out.usable = true;
    Vector2f texel = texture.GetTexelSize();
    out.texelWidth = texel.x;
    out.texelHeight = texel.y;
    out.width = float(texture.GetDataWidth());
    out.height = float(texture.GetDataHeight());
    out.width2 = float(texture.GetGPUWidth());
    out.height2 = float(texture.GetGPUHeight());
    out.usageMode = texture.GetUsageMode();
    out.linearColorSpace = texture.GetActiveTextureColorSpace() == 1;
    return true;
}
