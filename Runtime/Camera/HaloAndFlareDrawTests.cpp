// How many draws a camera's halos and flares take, on the recording device with the built-in
// halo and flare shaders.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Draws are counted from the text log of the recording device: a test clears the log, renders,
    // and Draws counts the draw lines since then. SetUp makes the camera, flare and settings
    // classes known and installs a GraphicsSettings holding the halo and flare shaders; objects
    // made through Make are destroyed in TearDown.
    class HaloAndFlareDrawTest : public WithStripDevice<shadertest::ShaderAssetTest>
    {
      protected:
        void SetUp() override
        {
            WithStripDevice<shadertest::ShaderAssetTest>::SetUp();
            RegisterTransformModule();
            RegisterCameraClass();
            RegisterTextureClasses();
            RegisterGraphicsSettingsClass();
            RegisterFlareClasses();
            GetManagerContext().InitializeClasses();
            // The settings manager is global, so the one in place is kept for TearDown to put
            // back.
            m_PreviousSettings = GetManagerFromContext(kGraphicsSettings);
            m_Settings = Object::Produce<GraphicsSettings>();
            m_Settings->Reset();
            m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = LoadContentShader("Halo");
            m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = LoadContentShader("Flare");
            SetManagerInContext(kGraphicsSettings, m_Settings);
        }
        void TearDown() override
        {
            for (GameObject* object : m_Made)
                GameObjectUtility::DestroyObjectHighLevel(object);
            // m_Settings is taken out of the context before it is destroyed, so the context never
            // points at a dead object.
            SetManagerInContext(kGraphicsSettings, m_PreviousSettings);
            Object::DestroyAndFree(m_Settings);
            WithStripDevice<shadertest::ShaderAssetTest>::TearDown();
        }

        // The component names form a list ended by null, so the default null component ends it
        // right after Transform.
        GameObject* Make(const char* name, const Vector3f& position, const char* component = nullptr)
        {
            GameObject* object = GameObjectUtility::CreateGameObject(name, "Transform", component, nullptr);
            object->QueryComponent<Transform>()->SetPosition(position);
            m_Made.push_back(object);
            return object;
        }

        // A search backwards from position 0 can match at position 0 alone, so rfind works here as
        // a starts-with test and does not scan the line.
        int Draws() const
        {
            int draws = 0;
            for (const std::string& line : device->GetLog())
                draws += line.rfind("DrawBuffers(", 0) == 0 ? 1 : 0;
            return draws;
        }

        Object* m_PreviousSettings = nullptr;
        GraphicsSettings* m_Settings = nullptr;
        std::vector<GameObject*> m_Made;
    };

    TEST_F(HaloAndFlareDrawTest, AllOfACamerasHalosAreOneDraw)
    {
        HaloManager& halos = GetHaloManager();
        std::vector<int32_t> handles;
        for (int i = 0; i < 5; ++i)
        {
            // The five halos stand at x from -2 to 2, ten units along +Z.
            GameObject* light = Make("Halo", Vector3f(float(i) - 2.0f, 0, 10));
            handles.push_back(halos.AddHalo());
            halos.UpdateHalo(handles.back(), light->QueryComponent<Transform>(), ColorRGBA32(255, 0, 0, 255), 1, 0.5f);
        }
        // A view looks down its negative z. Negating z takes a halo from world z 10 to view z -10,
        // in front of the eye; with plain identity it would stay at 10, behind.
        Matrix4x4f worldToCamera = Matrix4x4f::identity;
        worldToCamera.Get(2, 2) = -1.0f; // looking along +Z
        device->ClearLog();
        halos.RenderHalos(worldToCamera, ~0u, false, GetDefaultPassContext());
        EXPECT_EQ(1, Draws());
        // None seen: no draw at all.
        device->ClearLog();
        halos.RenderHalos(worldToCamera, 0u, false, GetDefaultPassContext());
        EXPECT_EQ(0, Draws());
        for (int32_t handle : handles)
            halos.DeleteHalo(handle);
    }

    // Both eyes in one pass: each eye draws the halos it sees from its own view, with only
    // that eye active, and the eyes active before are active again after; without single-pass
    // stereo the eyes' views are not used.
    TEST_F(HaloAndFlareDrawTest, InSinglePassStereoEachEyeDrawsTheHalosItSees)
    {
        HaloManager& halos = GetHaloManager();
        GameObject* light = Make("Halo", Vector3f(0, 0, 10));
        const int32_t handle = halos.AddHalo();
        halos.UpdateHalo(handle, light->QueryComponent<Transform>(), ColorRGBA32(255, 0, 0, 255), 1, 0.5f);
        Matrix4x4f towards = Matrix4x4f::identity;
        towards.Get(2, 2) = -1.0f; // looking along +Z, at the halo
        const Matrix4x4f away = Matrix4x4f::identity;
        // The last case turns both eyes away and still expects one draw: that draw can come from
        // the camera's view alone, so it proves the eye views were not used.
        struct Case
        {
            const char* name;
            int singlePass;
            Matrix4x4f eyes[2];
            int draws;
        } const cases[] = {
            {"both eyes see it", 1, {towards, towards}, 2},
            {"only the left eye sees it", 1, {towards, away}, 1},
            {"only the right eye sees it", 1, {away, towards}, 1},
            {"not single pass: the camera's view alone", 0, {away, away}, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            device->SetSinglePassStereo(c.singlePass);
            // Set anew for each case, so that a value left changed by one render shows up in the
            // check after it.
            device->SetStereoActiveEye(3);
            device->ClearLog();
            halos.RenderHalosForEyes(towards, c.eyes, ~0u, false, GetDefaultPassContext());
            EXPECT_EQ(c.draws, Draws());
            EXPECT_EQ(3, device->GetStereoActiveEye());
        }
        device->SetSinglePassStereo(0);
        halos.DeleteHalo(handle);
    }

    // The count tells the grouping apart: three flares of two elements each would take six draws
    // one by one and three per flare, but two when neighbours with the same texture are joined.
    TEST_F(HaloAndFlareDrawTest, ConsecutiveFlaresOfOneTextureAreOneDraw)
    {
        GameObject* eye = Make("Eye", Vector3f(0, 0, 0), "Camera");
        Camera& camera = *eye->QueryComponent<Camera>();
        camera.SetTargetSizeOverride(100, 100);
        Texture2D* textures[2] = {Object::Produce<Texture2D>(), Object::Produce<Texture2D>()};
        Flare* flares[2] = {Object::Produce<Flare>(), Object::Produce<Flare>()};
        for (int f = 0; f < 2; ++f)
        {
            textures[f]->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1);
            flares[f]->SetTexture(textures[f]);
            flares[f]->GetElements().push_back(FlareElement());
            flares[f]->GetElements().push_back(FlareElement());
        }
        FlareManager& manager = GetFlareManager();
        manager.AddCamera(camera);
        // Three flares: two of the first texture, then one of the second.
        const Flare* order[3] = {flares[0], flares[0], flares[1]};
        std::vector<int32_t> indices;
        for (int i = 0; i < 3; ++i)
        {
            GameObject* source = Make("Source", Vector3f(float(i) - 1.0f, 0, 10));
            indices.push_back(manager.AddFlare(1));
            manager.SetFlare(indices.back(), order[i], source->QueryComponent<Transform>(), false,
                             ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);
        }
        // Visibility is worked out for this camera before its flares are rendered, and both calls
        // come after AddCamera.
        manager.UpdateVisibility(camera, 1.0f);
        device->ClearLog();
        manager.RenderFlares(camera);
        EXPECT_EQ(2, Draws());
        // The manager was given the flares, their transforms and the camera, so its entries are
        // removed before any of those objects is destroyed.
        for (int32_t index : indices)
            manager.DeleteFlare(index);
        manager.RemoveCamera(camera);
        for (int f = 0; f < 2; ++f)
        {
            // Flares go before the textures they refer to.
            Object::DestroyAndFree(flares[f]);
            Object::DestroyAndFree(textures[f]);
        }
    }

} // namespace
