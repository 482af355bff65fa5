/*
 * Checks how a Camera is defaulted, clamped, stored, read back and animated. Most tests go through
 * the serialized form, where a type tree gives the field names, sizes, versions and flags and a
 * byte buffer carries the values. Current layouts are written and read with the object-to-vector
 * helpers, while small structs with older layouts supply a tree and bytes that the checked reader
 * matches to the camera. The fixture makes one camera per test, so a test that needs a second one
 * makes and destroys it itself. The animation test uses no stored form and drives the camera
 * through its binding.
 */
#include "Runtime/Camera/Camera.h"
#include "Modules/Animation/Bindings/CameraAnimationBinding.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The classes have to be registered before Produce can make a Camera, and Reset then gives the
    // fields the default values the tests start from. The camera is never attached to a game
    // object, so only behaviour that needs none belongs in these tests.
    class CameraTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterCameraClass();
            camera = Object::Produce<Camera>();
            camera->Reset();
        }
        void TearDown() override { Object::DestroyAndFree(camera); }
        Camera* camera = nullptr;
    };

    // An older camera's stored form: the projection kind under its former name, and a
    // size; every other field is missing.
    struct OldStoredCamera
    {
        bool ortho = true;
        float size = 2.5f;
        static const char* GetTypeString() { return "Camera"; }
        static bool MightContainPPtr() { return false; }
        // The same Transfer yields both the type tree and the bytes, so the two cannot disagree
        // about the layout.
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(ortho, "is ortho graphic");
            // The bool takes one byte, so the padding puts the float at offset 4: 1 + 3 + 4 = 8
            // bytes in all.
            transfer.Align();
            transfer.Transfer(size, "orthographic size");
        }
    };

    // A camera stored before layer masks had 32 layers: its mask is a version-1 bit field.
    struct OldStoredMask
    {
        // A reference, so that a transfer works directly on the owner's bits. The mask must not
        // outlive the OldMaskCamera it was made from.
        uint32_t& bits;
        static const char* GetTypeString() { return "BitField"; }
        static bool MightContainPPtr() { return false; }
        // No version is declared here, which leaves the type at version 1. That difference from
        // the current version 2 is what the reader has to convert, so declaring a version would
        // defeat the test.
        template <class T> void Transfer(T& transfer) { transfer.Transfer(bits, "m_Bits"); }
    };
    struct OldMaskCamera
    {
        uint32_t bits = 0;
        static const char* GetTypeString() { return "Camera"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            OldStoredMask mask{bits};
            transfer.Transfer(mask, "m_CullingMask");
        }
    };

    // Reads `camera` through the stored tree of `stored`, as the checked reader does for
    // files whose layout differs from the current one.
    template <class Stored> void ReadThroughStoredTree(Camera& camera, Stored& stored)
    {
        TypeTree tree;
        GenerateTypeTree(stored, tree, 0, "Camera");
        std::vector<uint8_t> bytes = StoredBytesOf(stored);
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        // The root has to be entered before the camera's transfer can look up its fields among the
        // root's children. EndTransfer leaves it again, so the two calls must stay paired around
        // the redirect.
        reader.BeginTransfer(CommonString(Base), "Camera", nullptr, false);
        camera.VirtualRedirectTransfer(reader);
        reader.EndTransfer();
    }

    struct ClampCase
    {
        // For the far plane only a lower bound is expected: the test asks that it end up beyond
        // the near plane, not at an exact distance. The other results are compared with one
        // expected value each.
        const char* name;
        bool orthographic;
        float nearClip, farClip, fieldOfView;
        int renderingPath;
        float expectNear, expectFarAtLeast, expectFieldOfView;
        int expectPath;
    };

    TEST_F(CameraTest, ResetGivesTheStoredDefaults)
    {
        // The mask has all 32 layer bits set. The grey of the background is 49 / 255, and the
        // rendering path of -1 is also the lowest value that the clamping test below lets through.
        EXPECT_EQ(camera->GetClearFlags(), 1u);
        EXPECT_FLOAT_EQ(camera->GetBackgroundColor().r, 0.19215687f);
        EXPECT_FLOAT_EQ(camera->GetBackgroundColor().a, 0.0f);
        EXPECT_FLOAT_EQ(camera->GetNormalizedViewportRect().width, 1.0f);
        EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);
        EXPECT_FLOAT_EQ(camera->GetFar(), 1000.0f);
        EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 60.0f);
        EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
        EXPECT_EQ(camera->GetRenderingPath(), -1);
    }

    TEST_F(CameraTest, CheckConsistencyClampsPlanesPathAndFieldOfView)
    {
        // An orthographic camera may have its near plane at -5, yet a far plane of -6 must rise to
        // at least -4.99. In perspective a near plane of 0 becomes 0.01 and pushes far to at least
        // 0.02. Paths end up in -1..3, so 7 gives 3 and -4 gives -1, and the view angle is held
        // between 0.00001 and 179 degrees.
        const ClampCase cases[] = {
            {"orthographic keeps a negative near", true, -5.0f, -6.0f, 60.0f, 0, -5.0f, -4.99f, 60.0f, 0},
            {"perspective near 0", false, 0.0f, 0.0f, 60.0f, 0, 0.01f, 0.02f, 60.0f, 0},
            {"path 7 and a wide view", false, 1.0f, 10.0f, 200.0f, 7, 1.0f, 10.0f, 179.0f, 3},
            {"path -4 and a zero view", false, 1.0f, 10.0f, 0.0f, -4, 1.0f, 10.0f, 0.00001f, -1},
        };
        for (const ClampCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The fields are set through the stored form, as a loaded file would.
            std::vector<uint8_t> bytes;
            camera->Reset();
            // A second camera with default values supplies a complete buffer in the current
            // layout. Only the fields under test are then overwritten in it, and the camera being
            // tested reads the result.
            Camera* source = Object::Produce<Camera>();
            source->Reset();
            WriteObjectToVector(*source, bytes);
            Object::DestroyAndFree(source);
            TypeTree tree;
            ASSERT_TRUE(BuildObjectTypeTree(camera, 0, tree));
            // Finds a field's byte offset by adding up the sizes of the root's children before it.
            // This holds only while those sizes are fixed, so a field of variable length stored
            // ahead of "m_RenderingPath" would make the patches land in the wrong place.
            auto offsetOf = [&](const char* name)
            {
                // Every field before the named one has a fixed size in this layout.
                uint32_t offset = 0;
                for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
                {
                    if (std::string(it.Name()) == name)
                        return offset;
                    offset += uint32_t(it.GetNode().m_ByteSize);
                    // Padding comes after the field that carries the flag, so an offset of 13 is
                    // rounded up to 16 before the next field.
                    if (it.GetNode().m_MetaFlag & kAlignBytesFlag)
                        offset = (offset + 3) & ~3u;
                }
                // GoogleTest's fatal assertions return void and cannot be used in a lambda with a
                // result, so the failure is recorded and 0 returned.
                ADD_FAILURE() << "no field " << name;
                return 0u;
            };
            auto put = [&](const char* name, const void* value, size_t size)
            { memcpy(bytes.data() + offsetOf(name), value, size); };
            // The copy knows nothing of the field's type, so each size must equal the stored one:
            // one byte for the bool, four for the floats and the int.
            put("orthographic", &c.orthographic, 1);
            put("near clip plane", &c.nearClip, 4);
            put("far clip plane", &c.farClip, 4);
            put("field of view", &c.fieldOfView, 4);
            put("m_RenderingPath", &c.renderingPath, 4);
            ReadObjectFromVector(*camera, bytes);
            // The clamping is asked for explicitly, so the expectations below do not depend on
            // whether reading also does it.
            camera->CheckConsistency();
            EXPECT_FLOAT_EQ(camera->GetNear(), c.expectNear);
            // The small tolerance absorbs float rounding when the far plane lies exactly on its
            // bound.
            EXPECT_GE(camera->GetFar(), c.expectFarAtLeast - 1e-6f);
            EXPECT_FLOAT_EQ(camera->GetFieldOfView(), c.expectFieldOfView);
            EXPECT_EQ(camera->GetRenderingPath(), c.expectPath);
        }
    }

    TEST_F(CameraTest, StoredFormNamesTheFieldsInOrderAndRoundTrips)
    {
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(camera, 0, tree));
        std::vector<std::string> names;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            names.push_back(it.Name());
        // The whole list is compared, so adding, renaming or moving a stored field fails here.
        const std::vector<std::string> expected = {"m_GameObject",
                                                   "m_Enabled",
                                                   "m_ClearFlags",
                                                   "m_BackGroundColor",
                                                   "m_projectionMatrixMode",
                                                   "m_GateFitMode",
                                                   "m_SensorSize",
                                                   "m_LensShift",
                                                   "m_FocalLength",
                                                   "m_NormalizedViewPortRect",
                                                   "near clip plane",
                                                   "far clip plane",
                                                   "field of view",
                                                   "orthographic",
                                                   "orthographic size",
                                                   "m_Depth",
                                                   "m_CullingMask",
                                                   "m_RenderingPath",
                                                   "m_TargetTexture",
                                                   "m_TargetDisplay",
                                                   "m_TargetEye",
                                                   "m_HDR",
                                                   "m_AllowMSAA",
                                                   "m_AllowDynamicResolution",
                                                   "m_ForceIntoRT",
                                                   "m_OcclusionCulling",
                                                   "m_StereoConvergence",
                                                   "m_StereoSeparation"};
        EXPECT_EQ(names, expected);
        EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
        // The physical-camera and display fields carry their stored meta flag.
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        {
            const std::string name = it.Name();
            const bool marked = name == "m_FocalLength" || name == "field of view" || name == "m_RenderingPath" ||
                                name == "m_TargetDisplay" || name == "m_AllowDynamicResolution";
            // The comparison works both ways: the five named fields must have the flag, and every
            // other field must lack it.
            EXPECT_EQ((it.GetNode().m_MetaFlag & 0x800000) != 0, marked) << name;
        }

        // A colour other than the default shows that the value travelled through the bytes.
        camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*camera, bytes);
        Camera* copy = Object::Produce<Camera>();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(copy->GetBackgroundColor(), ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
        EXPECT_FLOAT_EQ(copy->GetFar(), 1000.0f);
        // Writing the copy again and comparing the buffers also covers the fields that no getter
        // above looks at.
        std::vector<uint8_t> again;
        WriteObjectToVector(*copy, again);
        EXPECT_EQ(again, bytes);
        Object::DestroyAndFree(copy);
    }

    // The culling mask and the viewport keep the versions of their stored types, and the mask's
    // bits their meta flags; a version-1 mask's bit 5 stands for every layer above 15.
    TEST_F(CameraTest, TheCullingMaskAndViewportKeepTheirStoredTypes)
    {
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(camera, 0, tree));
        // Counts the fields that were found. Without it a renamed field would skip its checks and
        // the test would still pass.
        int seen = 0;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        {
            const std::string name = it.Name();
            if (name == "m_NormalizedViewPortRect")
            {
                EXPECT_EQ(2, it.GetNode().m_Version);
                ++seen;
            }
            if (name == "m_CullingMask")
            {
                EXPECT_EQ(2, it.GetNode().m_Version);
                const TypeTreeIterator bits = it.Children();
                ASSERT_FALSE(bits.IsNull());
                EXPECT_EQ(std::string("m_Bits"), std::string(bits.Name()));
                EXPECT_EQ(0x400001u, uint32_t(bits.GetNode().m_MetaFlag));
                ++seen;
            }
        }
        EXPECT_EQ(2, seen);

        struct Case
        {
            uint32_t stored, read;
        };
        // 0x21 has bits 0 and 5, so bits 16 to 31 are added and bit 5 itself stays: 0xFFFF0021.
        // 0x1 lacks bit 5 and is unchanged, which also shows that each read replaces the mask left
        // by the one before. 0xFFFF contains bit 5 and becomes all layers.
        for (const Case c : {Case{0x21u, 0xFFFF0021u}, Case{0x1u, 0x1u}, Case{0xFFFFu, 0xFFFFFFFFu}})
        {
            OldMaskCamera stored;
            stored.bits = c.stored;
            ReadThroughStoredTree(*camera, stored);
            EXPECT_EQ(c.read, camera->GetCullingMask()) << std::hex << c.stored;
        }
    }

    TEST_F(CameraTest, CheckedReadTakesTheFormerOrthographicNameAndKeepsMissingFields)
    {
        // 250 differs from the default of 1000, so a read that reset missing fields would be
        // noticed.
        camera->SetFar(250.0f);
        OldStoredCamera stored;
        ReadThroughStoredTree(*camera, stored);
        EXPECT_TRUE(camera->GetOrthographic());
        EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 2.5f);
        // Fields the stored form lacks keep the values the camera had.
        EXPECT_FLOAT_EQ(camera->GetFar(), 250.0f);
        EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);

        // Reading the opposite value shows that the flag follows the stored field and was not
        // simply left on.
        stored.ortho = false;
        ReadThroughStoredTree(*camera, stored);
        EXPECT_FALSE(camera->GetOrthographic());
    }

    // A clip animates the view angle by "field of view" or by the lens's focal length; a
    // physical camera's angle follows its lens, so only the focal length moves it there.
    TEST_F(CameraTest, AnimatedViewAngleFollowsTheProjectionMode)
    {
        IAnimationBinding& binding = GetCameraAnimationBinding();
        // Turns an attribute name into a curve bound to the fixture's camera. The target object is
        // filled in here by hand, because later reads and writes through the binding are given
        // nothing but the curve.
        auto bind = [&](const char* attribute)
        {
            GenericBinding generic;
            BoundCurve bound;
            EXPECT_TRUE(binding.GenerateBinding(core::string(attribute), false, generic)) << attribute;
            EXPECT_NE(binding.BindValue(*camera, generic, bound), nullptr) << attribute;
            bound.targetObject = camera;
            return bound;
        };
        const BoundCurve fov = bind("field of view"), focal = bind("m_FocalLength");
        struct Case
        {
            const char* name;
            int projectionMode;
            const BoundCurve* curve;
            float value;
            // The order matters, because each case starts from the state the previous one left.
            // The second expects the 40 degrees written by the first, and the last replaces the
            // focal length of 20 with 12, which gives 2 atan(12 / 12) = 90 degrees.
            float expectFieldOfView;
        } const cases[] = {
            {"implicit: the angle is written", 1, &fov, 40.0f, 40.0f},
            {"implicit: the focal length leaves the angle", 1, &focal, 20.0f, 40.0f},
            {"physical: the angle is not written", 2, &fov, 70.0f, 61.92751f},
            {"physical: the focal length sets the angle", 2, &focal, 12.0f, 90.0f},
        };
        camera->SetFieldOfView(40.0f);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The focal length is set again only when the mode changes, so the third case starts
            // from a known lens angle.
            if (camera->GetProjectionMatrixMode() != c.projectionMode)
            {
                camera->SetProjectionMatrixMode(c.projectionMode);
                camera->SetFocalLength(20.0f); // sensor 24 high: 2 atan(12 / 20) = 61.92751 degrees
            }
            binding.SetFloatValue(*c.curve, c.value);
            EXPECT_NEAR(camera->GetFieldOfView(), c.expectFieldOfView, 1e-3f);
            // The "field of view" curve is read back even when the focal length was written, so it
            // must report the angle in effect.
            EXPECT_NEAR(binding.GetFloatValue(fov), c.expectFieldOfView, 1e-3f);
        }
        GenericBinding unknown;
        // An attribute that is not animated through this binding is refused, and so is a known one
        // when the second argument is true.
        EXPECT_FALSE(binding.GenerateBinding(core::string("near clip plane"), false, unknown));
        EXPECT_FALSE(binding.GenerateBinding(core::string("field of view"), true, unknown));
    }

} // namespace
