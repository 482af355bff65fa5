/*
 * Checks the camera's matrices, pixel rect, shader constants, stereo behaviour and render-manager
 * bookkeeping against values worked out by hand or rebuilt from the transform. The tests share a
 * fixture that supplies a camera, its transform and its game object, with a target of 100 x 50
 * pixels unless a test lifts the size override. Googletest builds a new fixture for each test, so
 * camera settings do not carry over. The graphics device, its caps, the keyword context and the
 * managers outlive a test, so the tests that replace or create them put the earlier state back at
 * the end. Several tests run a table of cases on one camera, where a case starts from what the one
 * before it left.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The expected numbers follow from the inputs. In the first case the aspect is 100 / 50 = 2 and 1
// / tan(30°) = 1.7320508 scales y; halved by the aspect it gives 0.8660254 for x. The depth terms
// are -(1000 + 0.3) / (1000 - 0.3) = -1.0006002 and -2 * 1000 * 0.3 / 999.7 = -0.6001801.
TEST_F(CameraTestFixture, ProjectionAndViewMatricesMatchReferenceValues)
{
    struct Case
    {
        const char* name;
        bool orthographic;
        // Every case fills in both size and fov, but only one shapes the projection: size when
        // orthographic, fov when perspective. Size is half the view's height, so size 5 gives 1 /
        // 5 = 0.2 for y and 1 / (5 * 2) = 0.1 for x.
        float size, fov, nearClip, farClip;
        // In fractions of the target. A rect reaching past the edge is cut off there: x 0.5 with
        // width 1 covers pixels 50 to 100, so the pixel rect is 50 wide and the aspect becomes 1.
        Rectf viewport;
        Vector3f position;
        Quaternionf rotation;
        Matrix4x4f projection;
        // The view has its z row negated, because the camera looks down -Z in its own space while
        // the transform faces +Z. A camera at (1, 2, 3) therefore has the translation (-1, -2, 3),
        // not -3. Turned half round about y, the two sign changes in z cancel and only x stays
        // negated.
        Matrix4x4f view;
        Rectf pixelRect;
    } cases[] = {
        {"perspective, full view, moved", false, 5, 60, 0.3f, 1000, Rectf(0, 0, 1, 1), Vector3f(1, 2, 3),
         Quaternionf::identity(),
         Rows({0.8660254f, 0, 0, 0, 0, 1.7320508f, 0, 0, 0, 0, -1.0006002f, -0.6001801f, 0, 0, -1, 0}),
         Rows({1, 0, 0, -1, 0, 1, 0, -2, 0, 0, -1, 3, 0, 0, 0, 1}), Rectf(0, 0, 100, 50)},
        {"orthographic, full view", true, 5, 60, 0.3f, 1000, Rectf(0, 0, 1, 1), Vector3f(0, 0, 0),
         Quaternionf::identity(), Rows({0.1f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, -0.0020006f, -1.0006002f, 0, 0, 0, 1}),
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), Rectf(0, 0, 100, 50)},
        {"orthographic, right half, turned round", true, 2, 60, -5, 5, Rectf(0.5f, 0, 1, 1), Vector3f(0, 0, 0),
         Quaternionf(0, 1, 0, 0), Rows({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, 0, 0, 0, 0, 1}),
         Rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), Rectf(50, 0, 50, 50)},
        {"perspective, lower left quarter", false, 5, 90, 1, 3, Rectf(0, 0, 0.5f, 0.5f), Vector3f(0, 0, 0),
         Quaternionf::identity(), Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0}),
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), Rectf(0, 0, 50, 25)},
    };
    for (const Case& c : cases)
    {
        // Names the case in a failure message, since all cases fail on the same lines.
        SCOPED_TRACE(c.name);
        m_Camera->SetOrthographic(c.orthographic);
        m_Camera->SetOrthographicSize(c.size);
        m_Camera->SetFieldOfView(c.fov);
        m_Camera->SetNear(c.nearClip);
        m_Camera->SetFar(c.farClip);
        // Set before the projection is read, because the aspect comes from the pixel rect. In the
        // last case 0.5 x 0.5 of the target is 50 x 25 pixels, still aspect 2, so x is scaled by 1
        // / 2 = 0.5.
        m_Camera->SetNormalizedViewportRect(c.viewport);
        m_Transform->SetPosition(c.position);
        m_Transform->SetRotation(c.rotation);
        Rectf pixel = m_Camera->GetPixelRect();
        EXPECT_EQ(c.pixelRect.x, pixel.x);
        EXPECT_EQ(c.pixelRect.width, pixel.width);
        EXPECT_EQ(c.pixelRect.height, pixel.height);
        ExpectMatrix(c.projection, m_Camera->GetProjectionMatrix(), "projection");
        ExpectMatrix(c.view, m_Camera->GetWorldToCameraMatrix(), "view");
        // The inverse is checked through the product, which must be the identity that a
        // default-constructed matrix holds.
        Matrix4x4f product = m_Camera->GetCameraToWorldMatrix() * m_Camera->GetWorldToCameraMatrix();
        ExpectMatrix(Matrix4x4f(), product, "camera-to-world is the inverse");
    }
}

TEST_F(CameraTestFixture, AspectExplicitMatricesAndNearFarFromTheProjection)
{
    // Width divided by height has no value for a rect of zero height, so the aspect falls back to
    // 1. With the full viewport it is 100 / 50 = 2 again.
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 0));
    EXPECT_EQ(1.0f, m_Camera->GetAspect()) << "a zero-height pixel rect";
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    EXPECT_EQ(2.0f, m_Camera->GetAspect());
    EXPECT_TRUE(m_Camera->IsValidToRender());
    Matrix4x4f custom;
    // The near plane 2 and far plane 20 differ from the camera's own, so the two checks below can
    // pass only if the distances are worked back out of the matrix.
    custom.SetPerspective(60, 1, 2, 20);
    m_Camera->SetProjectionMatrix(custom);
    EXPECT_EQ(0, m_Camera->GetProjectionMatrixMode());
    EXPECT_NEAR(2.0f, m_Camera->GetProjectionNear(), 1e-4f);
    EXPECT_NEAR(20.0f, m_Camera->GetProjectionFar(), 1e-3f);
    ExpectMatrix(custom, m_Camera->GetNonJitteredProjectionMatrix(), "a pure projection is also the non-jittered one");
    Matrix4x4f jittered = custom;
    // With this extra term in row 2, column 0 the matrix no longer counts as a pure projection, so
    // the non-jittered matrix stays the one recorded by the earlier call.
    jittered.Get(2, 0) = 0.1f;
    m_Camera->SetProjectionMatrix(jittered);
    ExpectMatrix(custom, m_Camera->GetNonJitteredProjectionMatrix(), "a jittered one leaves it");
    // Drops the explicit matrix, so that the camera's own near and far decide again. A near plane
    // of 5 behind a far plane of 4 spans no depth, and the camera refuses to render.
    m_Camera->ResetProjectionMatrix();
    m_Camera->SetNear(5);
    m_Camera->SetFar(4);
    EXPECT_FALSE(m_Camera->IsValidToRender());
}

TEST_F(CameraTestFixture, RenderManagerKeepsCamerasSortedByDepth)
{
    RenderManager& manager = GetRenderManager();
    manager.RemoveCamera(m_Camera); // the fixture's enabled camera: this test starts from an empty list
    std::vector<Camera*> cameras;
    // Two cameras share depth 1, so the test also fixes the order among equals: the one added
    // later comes later.
    for (float depth : {1.0f, 0.0f, 1.0f})
    {
        Camera* camera = Object::Produce<Camera>();
        camera->Reset();
        camera->SetDepth(depth);
        cameras.push_back(camera);
        manager.AddCamera(camera);
    }
    manager.AddCamera(cameras[0]); // twice: still one node, re-sorted after its equal
    std::vector<Camera*> order;
    manager.GetAllCameras(order);
    EXPECT_EQ((std::vector<Camera*>{cameras[1], cameras[2], cameras[0]}), order);

    // Makes the camera that is about to be removed and added again the current one, while the
    // manager is marked as being walked.
    manager.SetCurrentCamera(cameras[2]);
    manager.SetIterating(true);
    manager.RemoveCamera(cameras[2]);
    // Removing and adding again during the walk must leave the camera in the list. It counts as a
    // new arrival, so it ends up behind cameras[0] of the same depth, although it stood in front
    // of it before.
    manager.AddCamera(cameras[2]);
    manager.RemoveCamera(cameras[1]);
    // The vector is reused without being cleared, so this relies on GetAllCameras replacing its
    // contents; appending would give 6 entries instead of 3.
    manager.GetAllCameras(order);
    EXPECT_EQ(3u, order.size()) << "changes wait for the walk to end";
    manager.SetIterating(false);
    // Ending the walk and applying the queued changes are two separate calls, and the list is read
    // only after both.
    manager.ApplyPendingChanges();
    manager.GetAllCameras(order);
    EXPECT_EQ((std::vector<Camera*>{cameras[0], cameras[2]}), order);
    manager.RemoveCamera(cameras[2]);
    // Removing the current camera must also clear the manager's pointer to it, or the pointer
    // would dangle once the camera is destroyed below.
    manager.SetCurrentCamera(cameras[0]);
    manager.RemoveCamera(cameras[0]);
    EXPECT_EQ(nullptr, manager.GetCurrentCamera());
    // All three have left the manager by now: cameras[1] through the queued removal, the other two
    // directly. These cameras belong to no game object, so the test frees them itself.
    for (Camera* camera : cameras)
        Object::DestroyAndFree(camera);
    EXPECT_EQ(0, manager.GetCameraCount());
}

TEST_F(CameraTestFixture, ClearFlagsChooseWhatIsCleared)
{
    GfxDeviceRecorder recorder;
    // The recorder lives on this test's stack, so the previous device must be back in place before
    // the function returns.
    GfxDevice* previous = GetGfxDeviceUnchecked();
    SetGfxDevice(&recorder);
    // The recorder has no target of its own: a device that clears partial viewports clears
    // through its own clear (a quad needs the clear shader).
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().canClearPartialViewport = true;
    recorder.SetViewport(RectInt(0, 0, 100, 50));
    struct Case
    {
        // Flags 1 and 2 clear everything (7), 3 leaves the colour bit out (7 - 1 = 6), and 4
        // issues no clear at all.
        unsigned int flags;
        const char* expected; // the device's Clear call, or null for none
    } cases[] = {{1, "clearFlags=7"}, {2, "clearFlags=7"}, {3, "clearFlags=6"}, {4, nullptr}};
    for (const Case& c : cases)
    {
        m_Camera->SetClearFlags(c.flags);
        // Emptied after the flags are set, so that the log holds only what Clear itself sends to
        // the device.
        recorder.ClearLog();
        m_Camera->Clear();
        // Joins the operations whose text begins with "Clear"; rfind with position 0 matches at
        // the very start only. An empty result means that no clear was issued.
        std::string clears;
        for (const std::string& line : recorder.GetOperations())
            if (line.rfind("Clear", 0) == 0)
                clears += line;
        if (c.expected == nullptr)
            EXPECT_EQ("", clears) << c.flags;
        else
            EXPECT_NE(std::string::npos, clears.find(c.expected)) << c.flags << ": " << clears;
    }
    EXPECT_EQ(1u, Camera::GetClearBits(2, false, true)) << "colour only";
    GetGraphicsCaps() = savedCaps;
    SetGfxDevice(previous);
}

TEST_F(CameraTestFixture, ShaderConstantsOfTheCamera)
{
    GfxDeviceRecorder recorder;
    GfxDevice* previous = GetGfxDeviceUnchecked();
    SetGfxDevice(&recorder);
    // A reference to the recorder's live values, not a copy, so each check below sees what the
    // most recent call wrote. It is const, which is why the test's own writes go through the
    // recorder.
    const BuiltinShaderParamValues& values = recorder.GetBuiltinParamValues();
    // The tolerance for x and y is wider because they reach into the thousands: near 3333
    // neighbouring floats are about 0.00024 apart, so 1e-5 could not be met there.
    auto expectVector = [&](int index, const Vector4f& expected, const char* what)
    {
        const Vector4f& v = values.GetVectorParam(BuiltinShaderVectorParam(index));
        EXPECT_NEAR(expected.x, v.x, 1e-3f) << what;
        EXPECT_NEAR(expected.y, v.y, 1e-3f) << what;
        EXPECT_NEAR(expected.z, v.z, 1e-5f) << what;
        EXPECT_NEAR(expected.w, v.w, 1e-5f) << what;
    };
    m_Camera->SetCameraShaderProps();
    // The second to fourth components are near, far and 1 / far: 0.3, 1000 and 0.001.
    expectVector(kShaderVecProjectionParams, Vector4f(1, 0.3f, 1000, 0.001f), "_ProjectionParams");
    // With far / near = 1000 / 0.3 = 3333.3333, x is 1 minus that ratio and y is the ratio itself;
    // z and w are x and y divided by far.
    expectVector(kShaderVecZBufferParams, Vector4f(-3332.3333f, 3333.3333f, -3.3323333f, 3.3333333f), "_ZBufferParams");
    // Width and height, then 1 + 1 / 100 = 1.01 and 1 + 1 / 50 = 1.02.
    expectVector(kShaderVecScreenParams, Vector4f(100, 50, 1.01f, 1.02f), "_ScreenParams");

    // The camera sits at the origin looking down +Z: a point ahead is inside all six
    // world clip planes, one behind lies outside the near plane.
    m_Camera->SetupRender(m_Camera->GetRenderingParams(), 0);
    auto insideClipPlanes = [&](const Vector3f& p)
    {
        // The six planes lie in consecutive parameters, so they are reached by adding to the first
        // index. Their normals point inwards: a negative sum for one plane puts the point outside,
        // while a point exactly on a plane counts as inside.
        for (int i = 0; i < 6; ++i)
        {
            const Vector4f& plane =
                values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecCameraWorldClipPlanes0 + i));
            if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w < 0)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(insideClipPlanes(Vector3f(0, 0, 10)));
    EXPECT_FALSE(insideClipPlanes(Vector3f(0, 0, -10)));
    EXPECT_FALSE(insideClipPlanes(Vector3f(0, 0, 2000))) << "beyond the far plane";

    // "_Reflection" is the shader world-to-camera mirrored in y.
    ShaderPassContext& context = GetDefaultPassContext();
    dynamic_array<Matrix4x4f> reflection = context.properties.GetMatrixArray(FastPropertyName("_Reflection"));
    ASSERT_EQ(1u, reflection.size());
    const Matrix4x4f shaderWorldToCamera = values.GetMatrixParam(BuiltinShaderMatrixParam(4));
    // Negating column 1 equals multiplying the view on the right by a scale of (1, -1, 1), so the
    // world is mirrored in y before it goes through the view.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_FLOAT_EQ(shaderWorldToCamera.Get(row, column) * (column == 1 ? -1.0f : 1.0f),
                            reflection[0].Get(row, column));

    // Half the stereo separation, signed by eye, only for stereo cubemap renders.
    CameraRenderingParams params = m_Camera->GetRenderingParams();
    params.stereoSeparation = 0.064f;
    // The nines are a marker that the camera would not produce, so finding them afterwards proves
    // that the parameter was not written.
    recorder.GetBuiltinParamValues().SetVectorParam(kShaderVecHalfStereoSeparation, Vector4f(9, 9, 9, 9));
    m_Camera->SetCameraShaderProps(params);
    expectVector(kShaderVecHalfStereoSeparation, Vector4f(9, 9, 9, 9), "no stereo cubemap: untouched");
    context.keywords.Enable(kKeywordStereoCubemapRenderOn);
    m_Camera->SetCameraShaderProps(params);
    // Half of 0.064 is 0.032, negative for the first eye. The eye is taken from x of the stereo
    // eye index, which the next lines set to 1 to get the positive sign.
    expectVector(kShaderVecHalfStereoSeparation, Vector4f(-0.032f, 0, 0, 0), "first eye");
    recorder.GetBuiltinParamValues().SetVectorParam(kShaderVecStereoEyeIndex, Vector4f(1, 0, 0, 0));
    m_Camera->SetCameraShaderProps(params);
    expectVector(kShaderVecHalfStereoSeparation, Vector4f(0.032f, 0, 0, 0), "second eye");
    // The keyword sits in the default pass context, which outlives this test, so leaving it on
    // would change how later tests render.
    context.keywords.Disable(kKeywordStereoCubemapRenderOn);

    m_Camera->SetOrthographic(true);
    m_Camera->SetCameraShaderProps();
    // Half the view's width and height in world units: size 5 times aspect 2 gives 10, then 5
    // itself. The last component is 1 for this orthographic camera.
    expectVector(kShaderVecOrthoParams, Vector4f(10, 5, 0, 1), "kolvi_OrthoParams");
    SetGfxDevice(previous);
}

// The fixture's camera: 100 x 50 pixels, aspect 2.
TEST_F(CameraTestFixture, FrustumSizeAtADistancePerProjectionMode)
{
    m_Camera->SetFieldOfView(90);
    // The height is 2 * 10 * tan(45°) = 20, and the aspect of 2 makes the width 40.
    Vector2f size = m_Camera->GetFrustumSizeAtDistance(10);
    EXPECT_NEAR(20.0f, size.y, 1e-4f);
    EXPECT_NEAR(40.0f, size.x, 1e-4f);

    // An explicit projection without off-diagonal terms gives the same view.
    Matrix4x4f explicitProjection;
    explicitProjection.SetPerspective(90, 2, 0.3f, 1000);
    m_Camera->SetProjectionMatrix(explicitProjection);
    size = m_Camera->GetFrustumSizeAtDistance(10);
    EXPECT_NEAR(20.0f, size.y, 1e-3f);
    EXPECT_NEAR(40.0f, size.x, 1e-3f);
    // A skewed one is measured between the view's edges.
    explicitProjection.Get(0, 2) = 0.5f;
    // The skew shifts the view sideways without widening it. At distance 10 the x edges solve 0.5
    // * x - 5 = 10 and 0.5 * x - 5 = -10, which gives 30 and -10, still 40 apart.
    m_Camera->SetProjectionMatrix(explicitProjection);
    size = m_Camera->GetFrustumSizeAtDistance(10);
    EXPECT_NEAR(40.0f, size.x, 1e-2f);
    // An explicit matrix would stay in force over the orthographic settings made next, so it has
    // to go first.
    m_Camera->ResetProjectionMatrix();

    m_Camera->SetOrthographic(true);
    m_Camera->SetOrthographicSize(5);
    // An orthographic view has parallel sides: the height is 2 * 5 = 10 and the width 10 * 2 = 20
    // at whatever distance is passed.
    size = m_Camera->GetFrustumSizeAtDistance(123);
    EXPECT_FLOAT_EQ(10.0f, size.y) << "the distance does not matter";
    EXPECT_FLOAT_EQ(20.0f, size.x);
}

TEST_F(CameraTestFixture, SavedMatricesComeBack)
{
    Matrix4x4f view, projection;
    view.SetTranslate(Vector3f(1, 2, 3));
    projection.SetOrtho(-1, 1, -1, 1, 0, 10);
    m_Camera->SetWorldToCameraMatrix(view);
    m_Camera->SetProjectionMatrix(projection);
    // The snapshot has to carry more than the matrices: also that the view was set explicitly and
    // the projection mode. Otherwise the camera would go back to following its transform after the
    // restore.
    CameraMatricesSnapshot saved;
    m_Camera->SaveMatrices(saved);
    // Both resets move the camera away from the saved state, so the checks after the restore
    // cannot pass on values that were simply left in place.
    m_Camera->ResetWorldToCameraMatrix();
    m_Camera->ResetProjectionMatrix();
    EXPECT_TRUE(m_Camera->IsImplicitWorldToCameraMatrix());
    m_Camera->RestoreMatrices(saved);
    EXPECT_FALSE(m_Camera->IsImplicitWorldToCameraMatrix());
    EXPECT_EQ(0, m_Camera->GetProjectionMatrixMode());
    ExpectMatrix(view, m_Camera->GetWorldToCameraMatrix(), "view");
    ExpectMatrix(projection, m_Camera->GetProjectionMatrix(), "projection");
    ExpectMatrix(projection, m_Camera->GetNonJitteredProjectionMatrix(), "non-jittered");
}

// Runs one camera through a sequence of changes and compares every way of reading the view after
// each one. A result kept from an earlier step would show up as a mismatch.
TEST_F(CameraTestFixture, TheViewAndItsInverseFollowEveryChangeOfThePoseOrTheExplicitMatrix)
{
    GameObject* parentObject = GameObjectUtility::CreateGameObject("Rig", "Transform", nullptr);
    ASSERT_NE(nullptr, parentObject);
    Transform* parent = parentObject->QueryComponent<Transform>();
    // Puts the camera under a parent, so that its world pose can change without its own local
    // position or rotation being touched.
    m_Transform->SetParent(parent);
    Matrix4x4f explicitView;
    explicitView.SetTranslate(Vector3f(4, 5, 6));
    Matrix4x4f otherView;
    otherView.SetTranslate(Vector3f(-1, 0, 2));
    CameraMatricesSnapshot savedExplicit;

    enum class Step
    {
        kNone,
        kMove,
        kTurn,
        kMoveTheParent,
        kTurnTheParent,
        kSetExplicit,
        kSetAnotherExplicit,
        kReset,
        kRestoreExplicit,
        kMoveAndBack,
        kSetCulling,
        kResetCulling,
    };
    Matrix4x4f cullingMatrix;
    // Three different factors, one of them negative, so that this matrix cannot be mistaken for a
    // view-projection of the camera.
    cullingMatrix.SetScale(Vector3f(0.5f, 0.25f, -0.125f));
    struct Case
    {
        Step step;
        bool implicit;
        const Matrix4x4f* view;              // the explicit view, or null for the pose's
        const Matrix4x4f* culling = nullptr; // a set culling matrix, or null for view-projection
    };
    // The order matters, since each step works on the state left by the one before. The restore
    // needs the snapshot taken by the first explicit step, and the turn after the culling matrix
    // is set must leave that matrix alone. The repeated kNone asks again with nothing changed in
    // between.
    const Case cases[] = {
        {Step::kNone, true, nullptr},
        {Step::kNone, true, nullptr},
        {Step::kMove, true, nullptr},
        {Step::kTurn, true, nullptr},
        {Step::kMoveTheParent, true, nullptr},
        {Step::kTurnTheParent, true, nullptr},
        {Step::kSetExplicit, false, &explicitView},
        {Step::kMove, false, &explicitView},
        {Step::kSetAnotherExplicit, false, &otherView},
        {Step::kReset, true, nullptr},
        {Step::kRestoreExplicit, false, &explicitView},
        {Step::kReset, true, nullptr},
        {Step::kMoveAndBack, true, nullptr},
        {Step::kSetCulling, true, nullptr, &cullingMatrix},
        {Step::kTurn, true, nullptr, &cullingMatrix},
        {Step::kResetCulling, true, nullptr},
        {Step::kMove, true, nullptr},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        switch (c.step)
        {
        case Step::kNone:
            break;
        case Step::kMove:
            // Relative to the current position, so each kMove in the table gives a new pose. The
            // turns below set an absolute angle instead.
            m_Transform->SetLocalPosition(m_Transform->GetLocalPosition() + Vector3f(1, -2, 0.5f));
            break;
        case Step::kTurn:
            m_Transform->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f));
            break;
        case Step::kMoveTheParent:
            parent->SetLocalPosition(parent->GetLocalPosition() + Vector3f(0, 3, 0));
            break;
        case Step::kTurnTheParent:
            parent->SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), -0.4f));
            break;
        case Step::kSetExplicit:
            m_Camera->SetWorldToCameraMatrix(explicitView);
            // Saved here for the later restore step, which runs after another explicit view and a
            // reset have replaced this one.
            m_Camera->SaveMatrices(savedExplicit);
            break;
        case Step::kSetAnotherExplicit:
            m_Camera->SetWorldToCameraMatrix(otherView);
            break;
        case Step::kReset:
            m_Camera->ResetWorldToCameraMatrix();
            break;
        case Step::kRestoreExplicit:
            m_Camera->RestoreMatrices(savedExplicit);
            break;
        case Step::kMoveAndBack:
        {
            const Vector3f start = m_Transform->GetLocalPosition();
            m_Transform->SetLocalPosition(start + Vector3f(7, 0, 0));
            // The result is dropped on purpose. Asking while the camera is moved makes it work out
            // a matrix for that pose, which must not survive the move back to the start.
            m_Camera->GetCameraToWorldMatrix();
            m_Transform->SetLocalPosition(start);
            break;
        }
        case Step::kSetCulling:
            m_Camera->SetCullingMatrix(cullingMatrix);
            break;
        case Step::kResetCulling:
            m_Camera->ResetCullingMatrix();
            break;
        }
        EXPECT_EQ(c.implicit, m_Camera->IsImplicitWorldToCameraMatrix());
        Matrix4x4f expected;
        if (c.view != nullptr)
            expected = *c.view;
        else
        {
            // Rebuilds the view independently: the transform's world-to-local matrix without
            // scale, then z negated because camera space looks down -Z. A scaled transform must
            // not scale the view.
            Matrix4x4f flipZ;
            flipZ.SetScale(Vector3f(1, 1, -1));
            expected = flipZ * m_Transform->GetWorldToLocalMatrixNoScale();
        }
        Matrix4x4f expectedInverse;
        Matrix4x4f::Invert_Full(expected, expectedInverse);
        // What a pass takes from the view first, before anything else asks for it.
        CullingParameters culling;
        m_Camera->CalculateCullingParameters(culling);
        ExpectMatrix(expected, culling.worldToCamera, "culling view");
        // A set culling matrix replaces the view-projection for culling only; the views compared
        // before and after it still follow the pose or the explicit matrix.
        ExpectMatrix(c.culling != nullptr ? *c.culling : m_Camera->GetProjectionMatrix() * expected,
                     culling.cullingMatrix, "culling matrix");
        const Vector3f forward = -expectedInverse.GetAxisZ();
        const Vector3f eye = expectedInverse.GetPosition();
        // The plane faces back towards the camera, with normal -forward and distance dot(forward,
        // eye) + far. For an eye at the origin looking along +Z with far 1000, a point at z = 1000
        // gives -1000 + 1000 = 0 and lies exactly on it.
        EXPECT_NEAR(Dot(forward, eye) + m_Camera->GetFar(), culling.layerFarCullPlanes[0].distance, 1e-4f);
        EXPECT_NEAR(-forward.z, culling.layerFarCullPlanes[0].normal.z, 1e-5f);
        const CameraRenderingParams params = m_Camera->GetRenderingParams();
        ExpectMatrix(expected, params.worldToCamera, "rendering view");
        EXPECT_NEAR(eye.x, params.worldPosition.x, 1e-4f);
        EXPECT_NEAR(eye.y, params.worldPosition.y, 1e-4f);
        EXPECT_NEAR(eye.z, params.worldPosition.z, 1e-4f);
        ExpectMatrix(expected, m_Camera->GetWorldToCameraMatrix(), "view");
        ExpectMatrix(expectedInverse, m_Camera->GetCameraToWorldMatrix(), "camera to world");
    }
    // Detached first, so that the fixture's transform does not hang under the object being
    // destroyed.
    m_Transform->SetParent(nullptr);
    GameObjectUtility::DestroyObjectHighLevel(parentObject);
}

TEST_F(CameraTestFixture, TargetSizeOfExplicitBuffersAndDynamicResolution)
{
    // Switches off the fixture's fixed target size, so that the size comes from the colour buffer.
    m_Camera->SetTargetSizeOverride(0, 0);
    RenderSurfaceBase color;
    RenderSurfaceBaseInit(color, true);
    color.width = 300;
    color.height = 200;
    color.flags = kSurfaceCreateDynamicScale;
    RenderSurfaceBase depth;
    RenderSurfaceBaseInit(depth, false);
    RenderSurfaceHandle colorHandle(&color);
    // The handles point at the two surfaces on this stack frame, so the camera must be given
    // another target before the function ends; the last line does that.
    m_Camera->SetTargetBuffers(nullptr, 1, &colorHandle, RenderSurfaceHandle(&depth), nullptr);
    EXPECT_EQ(Vector2f(300, 200), m_Camera->GetRenderTargetSize());
    EXPECT_EQ(Rectf(0, 0, 300, 200), m_Camera->GetPixelRect());

    // Nothing changes the dynamic-resolution scale here (it stays 1); whether the camera
    // follows it is the buffer's flag.
    const bool supported = GetGraphicsCaps().supportsDynamicResolution;
    GetGraphicsCaps().supportsDynamicResolution = true;
    EXPECT_EQ(Vector2f(300, 200), m_Camera->GetRenderTargetSize(true));
    EXPECT_TRUE(m_Camera->GetUsesDynamicResolution()) << "the buffer scales";
    // Changed in the surface itself without setting the target again: the camera reads the flag
    // through its handle on each call and holds no copy of it.
    color.flags = 0;
    EXPECT_FALSE(m_Camera->GetUsesDynamicResolution());
    GetGraphicsCaps().supportsDynamicResolution = supported;
    m_Camera->SetTargetTexture(nullptr);
}

namespace
{
    // An active device drawing into eye textures of 640 x 480.
    class EyeSizeVRDevice : public IVRDevice
    {
      public:
        bool GetActive() const override { return true; }
        bool RendersToEyeTextures() const override { return true; }
        int GetEyeTextureWidth() const override { return 640; }
        int GetEyeTextureHeight() const override { return 480; }
    };
} // namespace

// A stereo camera with no target of its own measures its viewport in the device's eye
// textures, not on the screen; a camera that draws for no eye, or one with a target texture,
// keeps to the screen or its texture.
TEST_F(CameraTestFixture, AStereoCamerasPixelRectIsInTheEyeTextures)
{
    m_Camera->SetTargetSizeOverride(0, 0);
    // Measured before the device is installed, as the reference for later. The assertion makes
    // sure that it differs from the eye size, or the checks could not tell the two apart.
    const Vector2f screen = m_Camera->GetRenderTargetSize();
    ASSERT_NE(Vector2f(640, 480), screen);
    EyeSizeVRDevice vr;
    // Declared after the device, so it is destroyed before it and the registration never outlasts
    // the object it points to.
    ScopedXRDevice xr(&vr);
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    // The right half of a 640 x 480 eye texture starts at 0.5 * 640 = 320 and is 320 wide.
    EXPECT_EQ(Rectf(320, 0, 320, 480), m_Camera->GetPixelRect());
    // Makes the aspect follow the pixel rect again, now 320 / 480 instead of that of the screen.
    m_Camera->ResetAspect();
    EXPECT_FLOAT_EQ(320.0f / 480.0f, m_Camera->GetAspect());
    EXPECT_EQ(screen, m_Camera->GetRenderTargetSize()) << "unless asked for the stereo size";

    // With eye 0 the camera draws for no eye, so the same viewport is measured on the screen again
    // although the device is still active.
    m_Camera->SetTargetEye(0);
    EXPECT_EQ(Rectf(0.5f * screen.x, 0, 0.5f * screen.x, screen.y), m_Camera->GetPixelRect());
    m_Camera->SetTargetEye(3);
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    m_Camera->ResetAspect();
}

namespace
{
    // A headset whose optics fix the field of view of the cameras it draws.
    class FixedFieldOfViewVRDevice : public EyeSizeVRDevice
    {
      public:
        float GetFieldOfView() const override { return 96.0f; }
        bool GetUsesDeviceFieldOfView() const override { return usesDeviceFieldOfView; }
        // Public and mutable, so that a test can switch the device's control on and off while it
        // stays installed.
        bool usesDeviceFieldOfView = true;
    };
} // namespace

// While the device drives a stereo camera's field of view, scripts read the device's and may not
// set one; a camera the device does not drive (no eye, or a device that leaves it alone) keeps
// its own.
TEST_F(CameraTestFixture, ADeviceThatFixesTheFieldOfViewRefusesAScriptsValue)
{
    // Set before the device exists, so it is accepted as the camera's own value and must reappear
    // once the device lets go.
    m_Camera->SetFieldOfView(50.0f);
    FixedFieldOfViewVRDevice vr;
    ScopedXRDevice xr(&vr);
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    EXPECT_FLOAT_EQ(96.0f, m_Camera->GetFieldOfView());
    {
        // Each capture lives in its own block, so the later check for an empty log is not
        // disturbed by the message provoked here.
        GfxLogCapture log;
        m_Camera->SetFieldOfView(30.0f);
        EXPECT_EQ(1, log.Count("Cannot set field of view on camera with name 'Eye' while VR is enabled."));
        EXPECT_FLOAT_EQ(96.0f, m_Camera->GetFieldOfView());
    }

    vr.usesDeviceFieldOfView = false;
    // Getting 50 rather than 30 shows that the refused value was dropped, not stored for later.
    EXPECT_FLOAT_EQ(50.0f, m_Camera->GetFieldOfView()) << "the camera's own value was kept";
    vr.usesDeviceFieldOfView = true;
    m_Camera->SetTargetEye(0);
    {
        GfxLogCapture log;
        m_Camera->SetFieldOfView(30.0f);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_FLOAT_EQ(30.0f, m_Camera->GetFieldOfView());
    }
    m_Camera->SetTargetEye(3);
}

// The projection of a camera whose field of view the headset fixes is made from the headset's
// value, as every script reads it; without the device it is the camera's own again.
TEST_F(CameraTestFixture, ADeviceThatFixesTheFieldOfViewShapesTheProjection)
{
    m_Camera->SetFieldOfView(50.0f);
    FixedFieldOfViewVRDevice vr;
    ScopedXRDevice xr(&vr);
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    m_Camera->ResetProjectionMatrix();
    Matrix4x4f expected;
    // Aspect, near and far are read from the camera, so the field of view is the only input that
    // can make the two matrices differ.
    expected.SetPerspective(96.0f, m_Camera->GetAspect(), m_Camera->GetNear(), m_Camera->GetFar());
    ExpectMatrix(expected, m_Camera->GetProjectionMatrix(), "the device's field of view");

    vr.usesDeviceFieldOfView = false;
    // The flag is a plain member and changing it tells the camera nothing, so the projection is
    // compared only after a reset.
    m_Camera->ResetProjectionMatrix();
    expected.SetPerspective(50.0f, m_Camera->GetAspect(), m_Camera->GetNear(), m_Camera->GetFar());
    ExpectMatrix(expected, m_Camera->GetProjectionMatrix(), "the camera's own");
}

TEST_F(CameraTestFixture, ACameraAddedAgainStartsAtRest)
{
    m_Transform->SetPosition(Vector3f(0, 0, 0));
    m_Camera->SetEnabled(false);
    // Moved while the camera is disabled. Had it kept its last position from before, the first
    // update would see a jump of 50 units as motion.
    m_Transform->SetPosition(Vector3f(50, 0, 0));
    m_Camera->SetEnabled(true);
    m_Camera->UpdateVelocity();
    EXPECT_EQ(Vector3f(0, 0, 0), m_Camera->GetVelocity()) << "no jump from where it was when it left";
}

TEST_F(CameraTestFixture, ACameraAddedKeepsItsViewProjectionInTheDevicesClipSpace)
{
    GfxDeviceRecorder recorder;
    GfxDevice* previous = GetGfxDeviceUnchecked();
    SetGfxDevice(&recorder);
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // Set before the camera is enabled again, because the matrix checked below is stored at that
    // moment in the clip space these caps describe.
    GetGraphicsCaps().hasMinusOneToOneClipDepth = false;
    GetGraphicsCaps().usesReverseZ = false;
    m_Transform->SetPosition(Vector3f(1, 2, -10));
    m_Camera->SetEnabled(false);
    m_Camera->SetEnabled(true);
    // A device with depth 0..1: the depth row becomes half itself plus half the w row.
    const Matrix4x4f projection = m_Camera->GetProjectionMatrix();
    Matrix4x4f device = projection;
    // Takes depth from -w..w to 0..w: on the near plane z = -w gives 0, and on the far plane z = w
    // gives w.
    for (int c = 0; c < 4; ++c)
        device.Get(2, c) = 0.5f * projection.Get(2, c) + 0.5f * projection.Get(3, c);
    ExpectMatrix(device * m_Camera->GetWorldToCameraMatrix(), m_Camera->GetPreviousViewProjectionMatrix(),
                 "previous view-projection");
    GetGraphicsCaps() = savedCaps;
    SetGfxDevice(previous);
}

TEST_F(CameraTestFixture, ACameraLeavingEmptiesItsOneFrameRendererListAndDestructionDropsIt)
{
    // A manager that already exists is used and left alone; only one created here is destroyed at
    // the end.
    const bool ownManager = GetIntermediateRendererManager() == nullptr;
    if (ownManager)
        CreateIntermediateRendererManager();
    IntermediateRendererManager& manager = *GetIntermediateRendererManager();
    // Taken now because the last check needs the id after the camera itself is gone.
    const int32_t id = m_Camera->GetInstanceID();
    IntermediateRenderers& list = manager.GetIntermediateRenderers(id);
    // The test keeps no pointer to the new renderer: from here on the list is responsible for it.
    ASSERT_TRUE(list.Add(KOLVI_NEW(IntermediateRenderer, kMemRenderer)()));
    m_Camera->SetEnabled(false);
    ASSERT_TRUE(manager.HasList(id)) << "the list lives until the camera is destroyed";
    EXPECT_EQ(0u, manager.GetIntermediateRenderers(id).GetCount()) << "disabled: nothing left to draw";
    // The list is emptied in place, not replaced, which is what lets the reference taken earlier
    // be used again below.
    EXPECT_EQ(&list, &manager.GetIntermediateRenderers(id));
    m_Camera->SetEnabled(true);
    ASSERT_TRUE(list.Add(KOLVI_NEW(IntermediateRenderer, kMemRenderer)()));
    GameObjectUtility::DestroyObjectHighLevel(m_Object);
    // The object is gone, so the fixture's pointer is cleared to keep it from being used again.
    // The list reference must not be touched from here on either.
    m_Object = nullptr;
    EXPECT_FALSE(manager.HasList(id)) << "destroyed";
    if (ownManager)
        DestroyIntermediateRendererManager();
}

// Without a render pipeline too: a list kept past its frame drew every earlier frame's copy
// again (a video's translucent edge on the camera's far plane piled up to opaque).
TEST_F(CameraTestFixture, TheEndOfAFrameEmptiesEveryCamerasOneFrameList)
{
    // The case under test is the one without a scriptable pipeline, so an active one would make
    // the result meaningless.
    ASSERT_FALSE(IsScriptableRenderPipelineActive());
    const bool ownManager = GetIntermediateRendererManager() == nullptr;
    if (ownManager)
        CreateIntermediateRendererManager();
    IntermediateRendererManager& manager = *GetIntermediateRendererManager();
    IntermediateRenderers& list = manager.GetIntermediateRenderers(m_Camera->GetInstanceID());
    IntermediateRenderer* renderer = KOLVI_NEW(IntermediateRenderer, kMemRenderer)();
    renderer->Initialize(Matrix4x4f::identity, AABB(Vector3f::zero, Vector3f(1, 1, 1)), 0, 0, 0, false);
    ASSERT_TRUE(list.Add(renderer));
    // Empties the lists without naming a camera; the list is then looked up afresh by id and must
    // hold nothing.
    ClearAllIntermediateRenderers();
    EXPECT_EQ(manager.GetIntermediateRenderers(m_Camera->GetInstanceID()).GetCount(), 0u);
    if (ownManager)
        DestroyIntermediateRendererManager();
}

// A camera takes its pose from the transform of its own game object, whichever camera was
// asked before, and follows that object's components as they are taken off and put back.
TEST_F(CameraTestFixture, EachCameraTakesItsPoseFromItsOwnObjectsTransformThroughComponentChanges)
{
    GameObject* otherObject = GameObjectUtility::CreateGameObject("OtherEye", "Transform", "Camera", nullptr);
    ASSERT_NE(nullptr, otherObject);
    Camera* other = otherObject->QueryComponent<Camera>();
    Transform* otherTransform = otherObject->QueryComponent<Transform>();
    struct Case
    {
        const char* what;
        std::function<void()> change;
        // The positions expected from the fixture's camera and from the second one. The second
        // stays at (0, 2, 0) throughout, so a pose taken from the wrong object shows at once.
        Vector3f eye, otherEye;
    };
    const Case cases[] = {
        {"each at its place",
         [&]
         {
             m_Transform->SetPosition(Vector3f(1, 0, 0));
             otherTransform->SetPosition(Vector3f(0, 2, 0));
         },
         Vector3f(1, 0, 0), Vector3f(0, 2, 0)},
        {"asked again", [] {}, Vector3f(1, 0, 0), Vector3f(0, 2, 0)},
        {"one moved", [&] { m_Transform->SetPosition(Vector3f(3, 0, 0)); }, Vector3f(3, 0, 0), Vector3f(0, 2, 0)},
        {"its transform taken off", [&] { m_Object->RemoveComponentInternal(m_Transform); }, Vector3f(0, 0, 0),
         Vector3f(0, 2, 0)},
        {"its transform put back first",
         [&]
         {
             // Adding appends the transform at the end of the component list, so it is swapped
             // with index 0 to stand first. Its position (3, 0, 0) survived while it was off the
             // object; in between the camera reported the origin.
             m_Object->AddComponentInternal(m_Transform);
             m_Object->SwapComponents(0, m_Object->GetComponentCount() - 1);
         },
         Vector3f(3, 0, 0), Vector3f(0, 2, 0)},
    };
    const auto expectPose = [](Camera& camera, const Vector3f& eye, const char* what)
    {
        EXPECT_EQ(eye, camera.GetPosition()) << what;
        // Ties the view matrix to the reported position: the eye must map to the origin of camera
        // space.
        EXPECT_EQ(Vector3f(0, 0, 0), camera.GetWorldToCameraMatrix().MultiplyPoint3(eye)) << what;
    };
    for (const Case& c : cases)
    {
        // The change comes right after the first camera was asked; then each is asked in turn.
        c.change();
        expectPose(*m_Camera, c.eye, c.what);
        expectPose(*other, c.otherEye, c.what);
        // Asked a second time after the other camera, so that a transform remembered from the last
        // camera asked would give itself away.
        expectPose(*m_Camera, c.eye, c.what);
    }
    GameObjectUtility::DestroyObjectHighLevel(otherObject);

    // A game object freed without destroying its components first leaves them without an
    // owner: its camera then has no transform to take a pose from.
    GameObject* freedObject = GameObjectUtility::CreateGameObject("FreedEye", "Transform", "Camera", nullptr);
    ASSERT_NE(nullptr, freedObject);
    // Both pointers are fetched while the object still exists, because it cannot be queried after
    // it is freed.
    Camera* orphan = freedObject->QueryComponent<Camera>();
    Transform* orphanTransform = freedObject->QueryComponent<Transform>();
    orphanTransform->SetPosition(Vector3f(5, 0, 0));
    expectPose(*orphan, Vector3f(5, 0, 0), "before its object is freed");
    // Inactive first, so that the camera leaves the render manager's lists.
    freedObject->SetActive(false);
    expectPose(*orphan, Vector3f(5, 0, 0), "inactive");
    Object::DestroyAndFree(freedObject);
    expectPose(*orphan, Vector3f(0, 0, 0), "after its object is freed");
    // Freeing the object left its components alive, so the test has to free each of them itself.
    Object::DestroyAndFree(orphan);
    Object::DestroyAndFree(orphanTransform);
}

// The renderers' update frame advances only in frames in which an enabled camera asks for
// motion vectors, and then every camera keeps its matrices as the previous ones.
TEST_F(CameraTestFixture, ACameraAskingForMotionVectorsAdvancesTheRenderersFrame)
{
    // Noted before the create call, so that only a manager which did not exist earlier is
    // destroyed at the end.
    const bool made = GetRendererUpdateManager() == nullptr;
    CreateRendererUpdateManager();
    RendererUpdateManager& updates = *GetRendererUpdateManager();
    struct Case
    {
        uint32_t depthTextureMode;
        bool enabled;
        // How far the update frame moves: 1 only if the camera is enabled and also asks for motion
        // vectors. The first and third cases each lack one of the two.
        int32_t advance;
    };
    const Case cases[] = {
        {0, true, 0},
        {Camera::kDepthTexMotionVectorsBit, true, 1},
        {Camera::kDepthTexMotionVectorsBit, false, 0},
    };
    for (const Case& c : cases)
    {
        m_Camera->SetDepthTextureMode(c.depthTextureMode);
        m_Camera->SetEnabled(c.enabled);
        // Brings the stored matrix up to the current pose. The move that follows then makes the
        // camera's present matrix differ from it, so an update by the manager becomes visible.
        m_Camera->UpdatePreviousViewProjectionMatrix();
        // A copy, not a reference, since the stored matrix may be overwritten before the
        // comparison.
        const Matrix4x4f before = m_Camera->GetPreviousViewProjectionMatrix();
        m_Transform->SetPosition(m_Transform->GetPosition() + Vector3f(1, 0, 0));
        const int32_t frame = updates.GetFrame();
        GetRenderManager().BeginMotionVectorFrame();
        EXPECT_EQ(updates.GetFrame(), frame + c.advance) << c.depthTextureMode << " " << c.enabled;
        const bool kept = std::memcmp(&before, &m_Camera->GetPreviousViewProjectionMatrix(), sizeof(before)) == 0;
        // The matrix must stay byte for byte the same when the frame does not advance, and must
        // change when it does.
        EXPECT_EQ(kept, c.advance == 0) << c.depthTextureMode << " " << c.enabled;
    }
    // The last case left the camera disabled and asking for motion vectors.
    m_Camera->SetEnabled(true);
    m_Camera->SetDepthTextureMode(0);
    if (made)
        DestroyRendererUpdateManager();
}
