#include "Runtime/Camera/CameraTestFixture.h"

#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightingTestFixture.h"

#include <functional>

// Only a cube render texture or a readable cubemap can take a cubemap render: anything else
// is refused with the error naming the camera, and the camera keeps its field of view, aspect
// and target.
TEST_F(CameraTestFixture, RenderToCubemapRefusesWhatIsNoCubeRenderTexture)
{
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    RegisterRenderTextureClass();
    m_Object->SetName("Capture");
    struct Case
    {
        const char* name;
        std::function<Texture*()> make;
        const char* error;
    } const cases[] = {
        {"no texture", []() -> Texture* { return nullptr; },
         "A valid cubemap texture or render texture must be provided for camera with name 'Capture'."},
        {"a 2D texture",
         []() -> Texture*
         {
             Texture2D* texture = Object::Produce<Texture2D>();
             texture->Reset();
             return texture;
         },
         "A valid cubemap texture or render texture must be provided for camera with name 'Capture'."},
        {"a 2D render texture",
         []() -> Texture*
         {
             RenderTexture* texture = Object::Produce<RenderTexture>();
             texture->Reset();
             texture->SetWidth(16);
             texture->SetHeight(16);
             return texture;
         },
         "Render texture must be a cubemap for camera with name 'Capture'"},
        {"a cubemap that is not readable",
         []() -> Texture*
         {
             Cubemap* texture = Object::Produce<Cubemap>();
             texture->Reset();
             texture->SetIsReadable(false);
             return texture;
         },
         "Unable to render to cubemap for camera with name 'Capture'. Make sure it's marked as 'Readable'."},
    };
    m_Camera->SetFieldOfView(45.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture* texture = c.make();
        LightingTest::LogCapture log;
        EXPECT_FALSE(m_Camera->RenderToCubemap(texture, 63));
        EXPECT_EQ(1u, log.Count(c.error));
        EXPECT_FLOAT_EQ(45.0f, m_Camera->GetFieldOfView());
        EXPECT_EQ(0, m_Camera->GetTargetTextureInstanceID());
        if (texture != nullptr)
            Object::DestroyAndFree(texture);
    }
}
