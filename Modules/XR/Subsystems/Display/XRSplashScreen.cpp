/*
 * Shows a textured quad in front of an XR camera for a set time while the first scene loads, then
 * lets that scene take over. The constructor makes only a camera object and a root object; the
 * quad and the load wait for the first call to Advance. The owner keeps calling Advance until it
 * returns false. Between calls, SetHeadPose writes the pose to the camera's transform, and
 * FollowHead reads it back to move the root and the quad parented to it. The load is held short of
 * activation until the picture is hidden.
 */
#include "Modules/XR/Subsystems/Display/XRSplashScreen.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr uint32_t kXRSplashMaterialHideFlags = 61;
    // In degrees, compared with the angle between the root's and the camera's forward directions.
    constexpr float kXRSplashFollowThreshold = 7.5f;
    constexpr float kXRSplashGain = 0.05f;
    // Caps both the blend velocity, in either direction, and the blend itself.
    constexpr float kXRSplashBlendLimit = 0.05f;
    constexpr float kXRSplashDegreesPerRadian = 57.2957763671875f;

    Transform* XRSplashTransform(GameObject* object)
    {
        return object != nullptr ? object->QueryComponent<Transform>() : nullptr;
    }

    // Stands in when the constructor is given no StartLoad, so m_StartLoad can be called without a
    // null check.
    PreloadManagerOperation* XRSplashLoadFirstScene()
    {
        return PlayerLoadFirstLevel(true);
    }
} // namespace

// The texture from the player settings wins. The built-in one is used when there are no settings,
// or when the assigned ID yields no Texture. The result can still be null.
Texture* FindXRSplashTexture()
{
    if (const PlayerSettings* settings = GetPlayerSettingsOrNull())
        if (Texture* own = dynamic_cast<Texture*>(
                DereferenceObjectByInstanceID(settings->m_VirtualRealitySplashScreen.GetInstanceID())))
            return own;
    return dynamic_cast<Texture*>(GetBuiltinResourceManager().GetResource(TypeOf<Texture2D>(), "KolviSplash-cube.png"));
}

// Fits the picture into a square of side scale without distortion: the longer side gets scale, the
// shorter one shrinks. At scale 1, 1024x512 gives (1, 0.5) and 512x1024 gives (0.5, 1). A height
// of zero is treated as square, which avoids the division.
Vector3f XRSplashQuadScale(float width, float height, float scale)
{
    const float aspect = height > 0.0f ? width / height : 1.0f;
    return Vector3f(std::min(aspect, 1.0f) * scale, (aspect > 1.0f ? 1.0f / aspect : 1.0f) * scale, 1.0f);
}

XRSplashScreen::XRSplashScreen(XRSplashMode mode, StartLoad startLoad)
    : m_StartLoad(startLoad != nullptr ? startLoad : &XRSplashLoadFirstScene),
      m_HeadLocked(mode == XRSplashMode::kHeadLocked), m_Mode(mode)
{
    m_CameraObject = GameObjectUtility::CreateGameObject("camera", "Transform", "Camera", nullptr);
    Transform* camera = XRSplashTransform(m_CameraObject);
    if (camera != nullptr)
        camera->SetPosition(Vector3f(0, 0, 0));
    if (Camera* view = m_CameraObject != nullptr ? m_CameraObject->QueryComponent<Camera>() : nullptr)
    {
        view->SetClearFlags(2);
        view->SetBackgroundColor(ColorRGBAf(0, 0, 0, 0));
    }
    m_RootObject = GameObjectUtility::CreateGameObject("SplashRootObject", "Transform", nullptr);
    if (Transform* root = XRSplashTransform(m_RootObject); root != nullptr && camera != nullptr)
        root->SetPosition(camera->GetPosition());
}

void* XRSplashScreen::operator new(size_t size)
{
    // The label must match the one in operator delete.
    return KOLVI_MALLOC(kMemVR, size);
}

void XRSplashScreen::operator delete(void* block) noexcept
{
    MemFreeNoThrow(block, kMemVR);
}

XRSplashScreen::~XRSplashScreen()
{
    // A splash that goes before its load has finished lets the scene come and gives back its
    // hold on the load (held back, the scene would never activate).
    if (m_LoadOperation != nullptr)
    {
        m_LoadOperation->SetAllowSceneActivation(true);
        m_LoadOperation->Release();
    }
}

// Only the camera moves here; the root catches up in the next FollowHead. Once the picture is
// hidden, poses are ignored.
void XRSplashScreen::SetHeadPose(const Vector3f& position, const Quaternionf& rotation)
{
    if (!m_Showing)
        return;
    if (Transform* camera = XRSplashTransform(m_CameraObject))
        camera->SetPositionAndRotation(position, rotation);
}

void XRSplashScreen::CreateSplashObjects(float scale)
{
    Texture* texture = FindXRSplashTexture();
    // Without a texture there is no quad, but Advance still runs the timing and the load.
    if (texture == nullptr)
        return;
    const Vector3f quadScale =
        XRSplashQuadScale(float(texture->GetDataWidth()), float(texture->GetDataHeight()), scale);
    GameObject* quad = GameObjectUtility::CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (quad == nullptr)
        return;
    const int32_t meshID = GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<Mesh>(), "Quad.fbx");
    if (MeshFilter* filter = quad->QueryComponent<MeshFilter>())
        filter->SetSharedMesh(meshID);
    // The built-in quad itself is tinted, for every user of it.
    if (Mesh* mesh = dynamic_cast<Mesh*>(DereferenceObjectByInstanceID(meshID)))
    {
        const std::vector<ColorRGBAf> colors(mesh->GetVertexCount(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        mesh->SetColors(colors.data(), colors.size());
    }
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    Material* material =
        shader != nullptr ? Material::CreateMaterialFromShader(shader, kXRSplashMaterialHideFlags) : nullptr;
    if (material != nullptr)
    {
        material->SetTexture(FastPropertyName("_MainTex"), texture->GetInstanceID());
        if (MeshRenderer* renderer = quad->QueryComponent<MeshRenderer>())
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterialID(material->GetInstanceID(), 0);
        }
    }
    Transform* transform = XRSplashTransform(quad);
    if (transform != nullptr)
    {
        transform->SetParent(XRSplashTransform(m_RootObject));
        transform->SetLocalPosition(Vector3f(0, 0, m_DistanceFromCamera));
        transform->SetLocalScale(quadScale);
    }
}

// Keeps the root in front of the camera. Its position follows the head on each call in both modes,
// but only head-locked mode turns it towards the head's rotation; otherwise it keeps its own yaw
// and pitch.
void XRSplashScreen::FollowHead(double now)
{
    Transform* camera = XRSplashTransform(m_CameraObject);
    Transform* root = XRSplashTransform(m_RootObject);
    if (camera == nullptr || root == nullptr)
        return;
    const Quaternionf cameraRotation = camera->GetRotation();
    const Quaternionf rootRotation = root->GetRotation();
    const float dt = float(now - m_LastUpdateTime);
    m_LastUpdateTime = now;
    Quaternionf target = rootRotation;
    if (m_HeadLocked)
    {
        const Vector3f a = RotateVectorByQuat(rootRotation, Vector3f(0, 0, 1));
        const Vector3f b = RotateVectorByQuat(cameraRotation, Vector3f(0, 0, 1));
        const float angle = std::acos(Dot(a, b)) * kXRSplashDegreesPerRadian;
        // An angle that is no number counts as far off.
        const float acceleration = angle < kXRSplashFollowThreshold ? angle * -kXRSplashGain : kXRSplashGain;
        m_BlendVelocity = std::clamp(m_BlendVelocity + acceleration * dt, -kXRSplashBlendLimit, kXRSplashBlendLimit);
        m_Blend += m_BlendVelocity * dt;
        if (m_Blend < 0.0f)
            m_Blend = m_BlendVelocity = 0.0f;
        else if (m_Blend > kXRSplashBlendLimit)
            m_Blend = kXRSplashBlendLimit;
        // The blend is a share of the remaining rotation per call, not per second: at the cap of
        // 0.05, a 20 degree difference closes by 1 degree in this call.
        target = Quaternionf::Slerp(rootRotation, cameraRotation, m_Blend);
    }
    Vector3f euler = QuaternionToEuler(target, kOrderZXY);
    // Dropping the roll keeps the picture upright when the head tilts sideways.
    euler.z = 0.0f;
    target = EulerToQuaternion(euler, kOrderZXY);
    root->SetLocalPosition(camera->GetPosition() + RotateVectorByQuat(target, Vector3f(0, 0, m_DistanceFromCamera)));
    root->SetLocalRotation(target);
}

bool XRSplashScreen::Advance()
{
    return Advance(GetTimeSinceStartup());
}

// Runs one step per call and returns true while the splash still needs calls. With a start at 10
// and a duration of 3, a call at 12.9 still follows the head, the first call from 13 on that finds
// the load ready hides the picture, and the call after that starts activation. Times must all come
// from the same clock.
bool XRSplashScreen::Advance(double now)
{
    // Also the end state: the pointer is cleared below, so later calls keep returning false.
    if (m_CameraObject == nullptr)
        return false;
    if (!m_Started)
    {
        CreateSplashObjects(1.0f);
        m_LoadOperation = m_StartLoad();
        // Otherwise the scene could activate as soon as it is loaded and destroy the splash
        // objects before their time is up.
        if (m_LoadOperation != nullptr)
            m_LoadOperation->SetAllowSceneActivation(false);
        m_StartTime = now;
        m_EndTime = m_StartTime + m_Duration;
        m_Started = true;
        return true;
    }
    if (now < m_EndTime)
    {
        if (m_Showing)
            FollowHead(now);
        return true;
    }
    if (m_Showing)
    {
        // A load that could not start counts as ready: the splash must not stay forever.
        if (m_LoadOperation == nullptr || m_LoadOperation->GetStatus() >= PreloadManagerOperation::kLoaded)
        {
            if (m_RootObject != nullptr)
                m_RootObject->Deactivate();
            m_Showing = false;
        }
        return true;
    }
    if (m_LoadOperation != nullptr)
    {
        m_LoadOperation->SetAllowSceneActivation(true);
        // Activation may span several calls; the operation is kept until it reports done.
        if (!m_LoadOperation->IsDone())
            return true;
        m_LoadOperation->Release();
        // Cleared so that the destructor does not release it a second time.
        m_LoadOperation = nullptr;
    }
    // The scene change destroys the splash's objects.
    m_CameraObject = nullptr;
    m_RootObject = nullptr;
    return false;
}
