/*
 * Answers questions from the shader code about textures, quality and pipeline settings, and
 * temporary constant buffers, through one object that has no fields of its own. Texture queries
 * resolve an instance ID or texture ID, and settings and buffer queries fetch their manager again
 * on each call, so a manager that appears or goes away later is noticed. Where a lookup finds
 * nothing, the answer is a fixed fallback such as false, 0 or null.
 */
#include "Runtime/Graphics/ShaderGraphicsBridge.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    class GraphicsShaderBridge : public ShaderGraphicsService
    {
      public:
        bool DescribeTexture(int32_t textureInstanceID, ShaderTextureSource& out) override
        {
            // Both early returns come before the first write to `out`, so on false the caller's
            // struct keeps its old contents and must not be read as a description.
            if (textureInstanceID == 0)
                return false;
            Object* object = DereferenceObjectByInstanceID(textureInstanceID);
            if (object == nullptr || !object->IsDerivedFrom<Texture>())
                return false;
            // The static_cast is valid only because IsDerivedFrom<Texture> was checked just above.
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
            // Collapses the colour space to a flag: only the value 1 sets it.
            out.linearColorSpace = texture.GetActiveTextureColorSpace() == 1;
            return true;
        }
        bool IsTexture(const Object& object) override { return object.IsDerivedFrom<Texture>(); }
        bool IsMemorylessTexture(uint32_t textureID) override
        {
            if (textureID == 0)
                return false;
            // An ID that matches no texture is reported as not memoryless, the same as ID 0.
            const Texture* texture = Texture::FindTextureByID(TextureID(textureID));
            return texture != nullptr && texture->IsMemoryless();
        }
        uint32_t DefaultTextureID(int dimension) override { return GetDefaultTextureID(dimension).m_ID; }
        const ShaderTextureValue& DefaultTextureValue(int dimension, bool alternative) override
        {
            return GetDefaultTextureValue(dimension, alternative);
        }

        bool SoftVegetation() override
        {
            const QualitySettings* quality = GetQualitySettingsPtr();
            // A missing manager counts as soft vegetation on, unlike the other settings queries,
            // which fall back to 0.
            return quality == nullptr || quality->GetSoftVegetation();
        }
        int32_t RenderPipelineAssetID() override
        {
            const GraphicsSettings* settings = GetGraphicsSettingsPtr();
            return settings != nullptr ? settings->GetCustomRenderPipelineID() : 0;
        }
        int ActiveTierHDRMode() override
        {
            const TierGraphicsSettings* tier = GetActiveTierSettings();
            return tier != nullptr ? tier->hdrMode : 0;
        }

        GfxBuffer* GetTempConstantBuffer(uint64_t size) override
        {
            RenderBufferManager* pool = GetRenderBufferManager();
            // Without a pool the result is null, so callers have to handle a null buffer.
            return pool != nullptr ? pool->GetBuffers().GetTempBuffer(size, kGfxBufferTargetConstant, 0) : nullptr;
        }
        void ReleaseTempConstantBuffer(GfxBuffer* buffer) override
        {
            // The pool is looked up again here, so a release after the pool has gone does nothing.
            if (RenderBufferManager* pool = GetRenderBufferManager())
                pool->GetBuffers().ReleaseTempBuffer(buffer);
        }
    };
    GraphicsShaderBridge s_Bridge;
} // namespace

ShaderGraphicsService& GetGraphicsShaderBridge()
{
    return s_Bridge;
}
