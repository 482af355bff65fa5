#pragma once
// The camera tests' shared fixture: a camera on a game object with a transform, its
// target 100 x 50 pixels, and matrix helpers.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <initializer_list>

// A camera on a game object with a transform, its target 100 x 50 pixels.
class CameraTestFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RegisterObjectModelClasses();
        RegisterTransformModule();
        RegisterCameraClass();
        // The camera names shader properties: without the registry a name made on the stack
        // would be queued for a registry made later, and replayed after it is gone.
        InitializeShaderRegistries();
        m_Object = GameObjectUtility::CreateGameObject("Eye", "Transform", "Camera", nullptr);
        ASSERT_NE(nullptr, m_Object);
        m_Transform = m_Object->QueryComponent<Transform>();
        m_Camera = m_Object->QueryComponent<Camera>();
        m_Camera->SetTargetSizeOverride(100, 50);
    }
    void TearDown() override
    {
        if (m_Object != nullptr)
            GameObjectUtility::DestroyObjectHighLevel(m_Object);
    }

    static void ExpectMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " element " << i;
    }
    static Matrix4x4f Rows(std::initializer_list<float> rowMajor)
    {
        Matrix4x4f m;
        auto it = rowMajor.begin();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.Get(r, c) = *it++;
        return m;
    }

    // The player's start installs the render loop before any camera is made; the cameras made
    // here are made and deleted inside this scope.
    ScopedService<CameraRenderLoopService> m_RenderLoopService{&GetCameraRenderLoopService()};
    GameObject* m_Object = nullptr;
    Transform* m_Transform = nullptr;
    Camera* m_Camera = nullptr;
};
