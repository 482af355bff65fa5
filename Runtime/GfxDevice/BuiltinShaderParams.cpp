/*
 * Puts the block back to its starting state: the loop over all vectors zeroes them first, so the
 * eight light positions must get x = 1 after it.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstring>

void BuiltinShaderParamValues::Reset()
{
    m_Dirty = false;
    for (Vector4f& v : m_Vectors)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (Matrix4x4f& m : m_Matrices)
        m.SetZero();
    for (int i = 0; i < 8; ++i)
        m_Vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    for (BuiltinTextureValue& t : m_Textures)
    {
        t.textureID = TextureID();
        const int32_t empty[5] = {0, 1, 0, 0, -1};
        std::memcpy(t.samplingWords, empty, sizeof(empty));
    }
}
