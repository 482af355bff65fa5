/*
 * Runs a start-up splash as a state machine that the caller drives by calling Update until it
 * returns false. The first call builds the image and, when waiting is on, starts a load that is
 * held back; later calls let the image follow the head, fade it and hide it once the load is
 * ready. The last steps activate the load, tell the device and drop the scene pointers. Image,
 * follow and fade reach the scene through the camera and root objects made in the constructor.
 */
#include "Modules/VR/VRSplashScreen.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/XR/Subsystems/Display/XRSplashScreen.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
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
    constexpr int32_t kVRSplashEscapeKey = 27;
    constexpr float kVRSplashFollowThreshold = 7.5f;
    constexpr float kVRSplashFollowGain = 0.05f;
    // Caps two quantities: the Slerp fraction applied per step and, in either direction, the speed
    // per second at which that fraction changes.
    constexpr float kVRSplashFollowLimit = 0.05f;
    constexpr uint32_t kVRSplashMaterialHideFlags = 61;

    Transform* VRSplashTransform(GameObject* object)
    {
        return object != nullptr ? object->QueryComponent<Transform>() : nullptr;
    }
    PreloadManagerOperation* VRSplashStartLoad()
    {
        return PlayerLoadFirstLevel(true);
    }
    void VRSplashLoadNow()
    {
        PlayerLoadFirstLevel(false);
    }
    // Writes one value to all four channels of each vertex, so colour and alpha drop together. A
    // missing quad, filter or mesh is skipped, which lets Fade run when no image was found.
    void TintMesh(GameObject* quad, float value)
    {
        MeshFilter* filter = quad != nullptr ? quad->QueryComponent<MeshFilter>() : nullptr;
        Mesh* mesh =
            filter != nullptr ? dynamic_cast<Mesh*>(DereferenceObjectByInstanceID(filter->GetSharedMeshID())) : nullptr;
        if (mesh == nullptr)
            return;
        const std::vector<ColorRGBAf> colors(mesh->GetVertexCount(), ColorRGBAf(value, value, value, value));
        mesh->SetColors(colors.data(), colors.size());
    }
} // namespace

VRSplashSettings DefaultVRSplashSettings(bool splashNoFollow)
{
    // About 0.302 for red, green and blue; alpha stays 1.
    const float grey = 77.0f / 255.0f;
    return VRSplashSettings{splashNoFollow ? 0 : 1, 1, 4.5f, {grey, grey, grey, 1.0f}, 1.0f, {0, 0, 0}, 0.0f, 0};
}

// Null callbacks are replaced by the player's own first-level load, so Update can call either one
// without a check. Head following is on only for a followMode of exactly 1.
VRSplashScreen::VRSplashScreen(const VRSplashSettings& settings, VRDevice* device, StartLoad startLoad, LoadNow loadNow)
    : m_Device(device), m_StartLoad(startLoad != nullptr ? startLoad : &VRSplashStartLoad),
      m_LoadNow(loadNow != nullptr ? loadNow : &VRSplashLoadNow), m_WaitForLoad(settings.waitForLoad != 0),
      m_Duration(settings.duration), m_FadeTime(settings.fadeTime), m_Distance(settings.distance),
      m_FollowHead(settings.followMode == 1), m_QuitOnEscape(settings.quitOnEscape != 0)
{
    std::copy(std::begin(settings.color), std::end(settings.color), m_Color);
    m_CameraObject = GameObjectUtility::CreateGameObject("camera", "Transform", "Camera", nullptr);
    if (Transform* camera = VRSplashTransform(m_CameraObject))
        camera->SetLocalPosition(
            Vector3f(settings.cameraPosition[0], settings.cameraPosition[1], settings.cameraPosition[2]));
    // A splash texture in the player settings overrides the configured colour with zeros, alpha
    // included. This must come before the camera takes m_Color as its background; Fade then scales
    // the same zeros.
    if (const PlayerSettings* player = GetPlayerSettingsOrNull())
        if (dynamic_cast<Texture*>(DereferenceObjectByInstanceID(player->m_VirtualRealitySplashScreen.GetInstanceID())))
            std::fill(std::begin(m_Color), std::end(m_Color), 0.0f);
    if (Camera* view = m_CameraObject != nullptr ? m_CameraObject->QueryComponent<Camera>() : nullptr)
    {
        view->SetClearFlags(2);
        view->SetBackgroundColor(ColorRGBAf(m_Color[0], m_Color[1], m_Color[2], m_Color[3]));
    }
    m_RootObject = GameObjectUtility::CreateGameObject("SplashRootObject", "Transform", nullptr);
    // Gives the image an anchor at the camera's starting point. Without head following the root is
    // not moved again.
    if (Transform* root = VRSplashTransform(m_RootObject))
        if (Transform* camera = VRSplashTransform(m_CameraObject))
            root->SetPosition(camera->GetPosition());
}

void VRSplashScreen::ShowImage(Texture* texture, float scale)
{
    if (texture == nullptr)
        texture = FindXRSplashTexture();
    // With no texture m_Quad stays null, yet the splash keeps its full timing and shows the
    // background alone.
    if (texture == nullptr)
        return;
    const Vector3f size = XRSplashQuadScale(float(texture->GetDataWidth()), float(texture->GetDataHeight()), scale);
    const float position[3] = {0.0f, 0.0f, -3.0f};
    const float deviceScale[3] = {size.x, size.y, 1.0f};
    // The device is asked before the quad is built because its answer decides the quad's width and
    // the camera's target eye. It receives the full width, not the halved one.
    const bool deviceShows = m_Device != nullptr && m_Device->ShowSplashTexture(texture, position, deviceScale) != 0;
    m_Quad = GameObjectUtility::CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (m_Quad == nullptr)
        return;
    const int32_t meshID = GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<Mesh>(), "Quad.fbx");
    if (MeshFilter* filter = m_Quad->QueryComponent<MeshFilter>())
        filter->SetSharedMesh(meshID);
    // 0.5 is the full-strength tint, the value Fade scales down from.
    TintMesh(m_Quad, 0.5f);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    if (Material* material =
            shader != nullptr ? Material::CreateMaterialFromShader(shader, kVRSplashMaterialHideFlags) : nullptr)
    {
        material->SetTexture(FastPropertyName("_MainTex"), texture->GetInstanceID());
        if (MeshRenderer* renderer = m_Quad->QueryComponent<MeshRenderer>())
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterialID(material->GetInstanceID(), 0);
        }
    }
    // A device showing the image itself gets a half-width quad and a camera that renders
    // no eye.
    Vector3f quadScale(size.x, size.y, 1.0f);
    if (deviceShows)
    {
        quadScale.x *= 0.5f;
        if (Camera* view = m_CameraObject != nullptr ? m_CameraObject->QueryComponent<Camera>() : nullptr)
            view->SetTargetEye(0);
    }
    if (Transform* transform = VRSplashTransform(m_Quad))
    {
        // The parent is set first, since the position and scale below are relative to it. From
        // here on, moving the root moves the image.
        transform->SetParent(VRSplashTransform(m_RootObject));
        transform->SetLocalPosition(Vector3f(0, 0, m_Distance));
        transform->SetLocalScale(quadScale);
    }
}

// Works from the stored colour and the full tint, not from the last frame, so uneven frame times
// add no drift. At progress 0.25 the tint is 0.375 and the background keeps 75% of each channel.
void VRSplashScreen::Fade(float progress)
{
    TintMesh(m_Quad, 0.5f * (1.0f - progress));
    if (Camera* view = m_CameraObject != nullptr ? m_CameraObject->QueryComponent<Camera>() : nullptr)
    {
        view->SetClearFlags(2);
        const float k = 1.0f - progress;
        view->SetBackgroundColor(ColorRGBAf(m_Color[0] * k, m_Color[1] * k, m_Color[2] * k, m_Color[3] * k));
    }
}

void VRSplashScreen::FollowHead(PoseCallback poseCallback, double now)
{
    Transform* camera = VRSplashTransform(m_CameraObject);
    Transform* root = VRSplashTransform(m_RootObject);
    if (camera == nullptr || root == nullptr)
        return;
    // On the first step there is no earlier time to measure from, so neither the blend nor the
    // velocity uses this value then.
    const float dt = float(now - m_LastFollowTime);
    m_LastFollowTime = now;
    const Quaternionf target = camera->GetRotation();
    const Quaternionf current = root->GetRotation();
    Quaternionf turned = target;
    // The first step places the image: it has no earlier offset to have moved from.
    const bool firstStep = !m_FollowInitialized;
    if (firstStep)
        m_FollowInitialized = true;
    else
    {
        const Vector3f a = RotateVectorByQuat(current, Vector3f(0, 0, 1));
        const Vector3f b = RotateVectorByQuat(target, Vector3f(0, 0, 1));
        // Rounding can push the dot product slightly past 1, where acos gives NaN; the clamp
        // prevents that.
        const float angle = std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f)) * float(180.0 / M_PI);
        // From 7.5 degrees up, the speed grows by 0.05 per second; below, it falls by 0.05 times
        // the angle, so by 0.2 at 4 degrees. Starting at rest with a wide angle, steps of 0.1 s
        // give speed 0.005 and blend 0.0005, then 0.01 and 0.0015.
        const float acceleration =
            angle < kVRSplashFollowThreshold ? -kVRSplashFollowGain * angle : kVRSplashFollowGain;
        m_FollowSpeed = std::clamp(m_FollowSpeed + acceleration * dt, -kVRSplashFollowLimit, kVRSplashFollowLimit);
        m_FollowBlend += m_FollowSpeed * dt;
        // Speed is cleared along with the blend; a leftover negative speed would delay the next
        // catch-up.
        if (m_FollowBlend < 0.0f)
            m_FollowBlend = m_FollowSpeed = 0.0f;
        else if (m_FollowBlend > kVRSplashFollowLimit)
            m_FollowBlend = kVRSplashFollowLimit;
        turned = Quaternionf::Slerp(current, target, m_FollowBlend);
    }
    // Dropping the roll keeps the image level when the head tilts sideways. Both conversions must
    // use the same axis order.
    Vector3f euler = QuaternionToEuler(turned, kOrderZXY);
    euler.z = 0.0f;
    turned = EulerToQuaternion(euler, kOrderZXY);
    const Vector3f offset = RotateVectorByQuat(turned, Vector3f(0, 0, m_Distance));
    root->SetPosition(camera->GetPosition() + offset);
    root->SetRotation(turned);
    if (poseCallback != nullptr)
    {
        // The callback gets the offset from the camera, not a world position, so the velocity
        // leaves out the camera's own movement. An offset change of 0.01 over 0.02 s gives 0.5 per
        // second; a zero dt gives zero instead of a division by zero.
        const Vector3f velocity = !firstStep && dt > 0.0f ? (offset - m_LastOffset) * (1.0f / dt) : Vector3f(0, 0, 0);
        poseCallback(turned, offset, velocity);
    }
    m_LastOffset = offset;
}

void VRSplashScreen::Finish()
{
    // With the camera pointer cleared, a later Update returns false before it reaches the load or
    // the device again.
    m_CameraObject = nullptr;
    m_RootObject = nullptr;
    m_Quad = nullptr;
    if (m_Device != nullptr)
        m_Device->NotifySplashScreenFinished();
}

VRSplashScreen::~VRSplashScreen()
{
    // Reached with an operation only if the splash ends before its hand-over. Activation is
    // allowed first so that the load is not left held, then the reference is given up.
    if (m_LoadOperation != nullptr)
    {
        m_LoadOperation->SetAllowSceneActivation(true);
        m_LoadOperation->Release();
    }
}

bool VRSplashScreen::Update(PoseCallback poseCallback)
{
    return Update(poseCallback, GetTimeSinceStartup());
}

bool VRSplashScreen::Update(PoseCallback poseCallback, double now)
{
    // Checked before any splash state, so the key works in every phase, even after the splash has
    // finished.
    if (m_QuitOnEscape)
        if (InputManager* input = GetInputManagerPtr();
            input != nullptr && (input->GetKeyDown(kVRSplashEscapeKey) || input->GetKeyUp(kVRSplashEscapeKey)))
        {
            input->SetQuitRequests(true, true);
            input->QuitApplication(0);
            return false;
        }
    if (m_CameraObject == nullptr)
        return false;
    if (!m_Started)
    {
        ShowImage(nullptr, 1.0f);
        if (m_WaitForLoad)
        {
            m_LoadOperation = m_StartLoad();
            // Keeps the loaded scene from taking over while the image is still showing; activation
            // is allowed again after the image is hidden.
            if (m_LoadOperation != nullptr)
                m_LoadOperation->SetAllowSceneActivation(false);
        }
        m_StartTime = now;
        // With a duration of 4.5 and a fade of 1 started at time 10, the fade runs from 13.5 to
        // 14.5. The fade is part of the duration, not added to it.
        m_FadeStartTime = now + (m_Duration - m_FadeTime);
        m_EndTime = m_FadeStartTime + m_FadeTime;
        m_Started = true;
        return true;
    }
    if (now < m_FadeStartTime)
    {
        // Following stops when the fade begins, so the image fades where it last stood.
        if (m_ContentVisible && m_FollowHead)
            FollowHead(poseCallback, now);
        return true;
    }
    if (m_ContentVisible)
    {
        // A zero fade time would divide by zero, so 2 stands for "past the end" and skips the
        // fade.
        const float progress = m_FadeTime > 0.0 ? float(1.0 - (m_EndTime - now) / m_FadeTime) : 2.0f;
        if (m_FadeTime > 0.0 && progress <= 1.0f)
        {
            Fade(progress);
            return true;
        }
        // A load that could not start counts as ready: the splash must not stay forever.
        if (!m_WaitForLoad || m_LoadOperation == nullptr ||
            m_LoadOperation->GetStatus() >= PreloadManagerOperation::kLoaded)
        {
            // Hiding and activation fall in separate calls: the scene is activated on the next
            // Update at the earliest.
            if (m_RootObject != nullptr)
                m_RootObject->Deactivate();
            m_ContentVisible = false;
        }
        return true;
    }
    if (m_WaitForLoad)
    {
        if (m_LoadOperation != nullptr)
        {
            m_LoadOperation->SetAllowSceneActivation(true);
            // Activation may take several calls; returning true keeps the caller updating until it
            // is done.
            if (!m_LoadOperation->IsDone())
                return true;
        }
        // The device hears of the hand-over before the splash lets go of the load.
        Finish();
        if (m_LoadOperation != nullptr)
        {
            m_LoadOperation->Release();
            // Cleared so that the destructor does not release the operation a second time.
            m_LoadOperation = nullptr;
        }
        return false;
    }
    // Without waiting, no load has been started yet, so it begins here, after the device has been
    // told.
    Finish();
    m_LoadNow();
    return false;
}
