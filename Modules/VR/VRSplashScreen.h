#pragma once
// VRSplashScreen: the start-up splash a VR device shows in the headset in place of the
// engine's first scene load. Its own camera and a textured quad in front of it show the
// splash image for a fixed time (lazily following the head when asked), fade it out, and
// then activate the first scene loaded behind it (or load it then, without waitForLoad).
// The device updates it once per frame and frees it when Update answers false.
//
// Contract:
// - Without a splash image no quad is built; the timing and the scene load still run.
// - With waitForLoad the splash stays past its time until the load is ready; the scene
//   activates only once the content is hidden.
// - quitOnEscape: Escape pressed or released during the splash ends the player (exit 0).
// Ownership: the game objects belong to the scene the first scene replaces.
// Threading: main thread.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class GameObject;
class PreloadManagerOperation;
class Texture;
class VRDevice;

struct VRSplashSettings
{
    int32_t followMode;
    uint8_t waitForLoad;
    float duration;
    float color[4];
    float distance;
    float cameraPosition[3];
    float fadeTime;
    uint8_t quitOnEscape;
};

// What a device shows without a back end's own settings (follow unless splashNoFollow).
VRSplashSettings DefaultVRSplashSettings(bool splashNoFollow);

class VRSplashScreen
{
  public:
    using PoseCallback = void (*)(const Quaternionf& rotation, const Vector3f& position, const Vector3f& velocity);
    using StartLoad = PreloadManagerOperation* (*)();
    using LoadNow = void (*)();

    // device may be null (no device to show the texture or hear the end).
    VRSplashScreen(const VRSplashSettings& settings, VRDevice* device, StartLoad startLoad = nullptr,
                   LoadNow loadNow = nullptr);
    // A splash gone before its load has finished lets the scene activate and gives back its
    // hold on the load.
    virtual ~VRSplashScreen();
    VRSplashScreen(const VRSplashScreen&) = delete;
    VRSplashScreen& operator=(const VRSplashScreen&) = delete;

    // One frame at `now` (seconds since start-up): false once the splash has finished.
    bool Update(PoseCallback poseCallback, double now);
    bool Update(PoseCallback poseCallback);
    // Builds the image quad from `texture`, or without one from the player's splash image or
    // the built-in logo.
    void ShowImage(Texture* texture, float scale);

    GameObject* GetCameraObject() const { return m_CameraObject; }
    GameObject* GetRootObject() const { return m_RootObject; }
    GameObject* GetQuad() const { return m_Quad; }
    bool IsContentVisible() const { return m_ContentVisible; }
    float GetFollowSpeed() const { return m_FollowSpeed; }

  private:
    void Fade(float progress);
    void FollowHead(PoseCallback poseCallback, double now);
    void Finish();

    GameObject* m_CameraObject = nullptr;
    GameObject* m_RootObject = nullptr;
    GameObject* m_Quad = nullptr;
    PreloadManagerOperation* m_LoadOperation = nullptr;
    VRDevice* m_Device;
    StartLoad m_StartLoad;
    LoadNow m_LoadNow;
    bool m_Started = false;
    bool m_ContentVisible = true;
    bool m_WaitForLoad;
    double m_StartTime = 0.0;
    double m_Duration;
    double m_FadeTime;
    float m_Distance;
    bool m_FollowHead;
    bool m_FollowInitialized = false;
    float m_FollowBlend = 0.0f;
    float m_FollowSpeed = 0.0f;
    double m_LastFollowTime = 0.0;
    double m_FadeStartTime = 0.0;
    double m_EndTime = 0.0;
    float m_Color[4];
    bool m_QuitOnEscape;
    Vector3f m_LastOffset = Vector3f(0, 0, 0);
};
