#pragma once
// XRSplashScreen: the start-up splash an XR display shows in place of the engine's first
// scene load. It builds a camera and a textured quad in front of the viewer, loads the first
// scene in the background with activation held back, keeps the quad in view for 4.5
// seconds (following the gaze lazily when head-locked), hides it once the load finished its
// background stage and then lets the scene activate, which replaces the splash's objects.
//
// Contract:
// - Without a splash texture no quad is built; the timing and the scene load still run.
// - A world-locked splash never turns: its root only follows the camera's position.
// - Destroying the splash leaves its game objects and the load as they are (the scene
//   change owns them).
// Threading: main thread.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class GameObject;
class PreloadManagerOperation;
class Texture;

enum class XRSplashMode : uint32_t
{
    kWorldLocked = 0,
    kHeadLocked = 1,
};

class XRSplashScreen
{
  public:
    // How the first scene starts loading in the background (tests replace it).
    using StartLoad = PreloadManagerOperation* (*)();

    explicit XRSplashScreen(XRSplashMode mode, StartLoad startLoad = nullptr);
    virtual ~XRSplashScreen();
    XRSplashScreen(const XRSplashScreen&) = delete;
    XRSplashScreen& operator=(const XRSplashScreen&) = delete;
    // Counted with the rest of the XR layer, however its owner holds it.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

    // Puts the splash camera at the viewer's pose while the quad shows.
    void SetHeadPose(const Vector3f& position, const Quaternionf& rotation);
    // One frame's step at `now` (seconds since start-up): false once the first scene has
    // taken over.
    bool Advance(double now);
    bool Advance();
    // The quad for the splash texture (none without one), `scale` times its aspect's size.
    void CreateSplashObjects(float scale);
    void FollowHead(double now);

    GameObject* GetCameraObject() const { return m_CameraObject; }
    GameObject* GetRootObject() const { return m_RootObject; }
    bool IsShowing() const { return m_Showing; }
    float GetBlend() const { return m_Blend; }
    float GetBlendVelocity() const { return m_BlendVelocity; }

    static constexpr double kDuration = 4.5;
    static constexpr float kDistance = 1.0f;

  private:
    GameObject* m_CameraObject = nullptr;
    GameObject* m_RootObject = nullptr;
    PreloadManagerOperation* m_LoadOperation = nullptr;
    StartLoad m_StartLoad;
    bool m_Started = false;
    bool m_Showing = true;
    double m_StartTime = 0.0;
    double m_Duration = kDuration;
    double m_EndTime = 0.0;
    float m_DistanceFromCamera = kDistance;
    bool m_HeadLocked;
    float m_Blend = 0.0f;
    float m_BlendVelocity = 0.0f;
    double m_LastUpdateTime = 0.0;
    XRSplashMode m_Mode;
};

// The splash texture: the player settings' VR splash texture when it resolves, else the
// built-in "KolviSplash-cube.png"; null without either.
Texture* FindXRSplashTexture();
// The quad's scale for a texture of that size: the longer side 1.
Vector3f XRSplashQuadScale(float width, float height, float scale);
