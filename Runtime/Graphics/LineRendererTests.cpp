/*
 * Tests the line renderer from its stored data to its draw calls. LineRendererTest covers the
 * component alone: point edits, shared records, widths and colours, repair, vertex counts, bounds
 * and the stored form. LineGeometryTest adds a device, so a test can run the geometry jobs for a
 * pass, read the strips back and draw them through render nodes. The geometry tests follow one
 * order: edit the line, prepare it for a pass, then look at its prepared geometry, which the next
 * pass replaces.
 */
#include "Runtime/Graphics/LineRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/LineParametersTransfer.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
    class LineRendererTest : public RendererTest
    {
      protected:
        // The line class is registered before the types are initialised, so that the
        // initialisation covers it. AddComponent in MakeLine depends on both having run.
        void SetUp() override
        {
            RendererTest::SetUp();
            RegisterLineRendererClass();
            TypeManager::InitializeAllTypes();
        }

        // A new line component (Reset: two points, world space) on its own game object.
        LineRenderer* MakeLine(const char* name)
        {
            GameObject& gameObject = Make(name)->GetGameObject();
            // The cast needs no check because the component was requested by this very type.
            return static_cast<LineRenderer*>(GameObjectUtility::AddComponent(gameObject, TypeOf<LineRenderer>()));
        }

        // Copies the points out, so a result stays valid when a later edit swaps or resizes the
        // line's record. A count of 0 gives an empty vector.
        static std::vector<Vector3f> Points(const LineRenderer& line)
        {
            return std::vector<Vector3f>(line.GetPositions(), line.GetPositions() + line.GetPositionsCount());
        }
    };

    // Describes the pass that strips are built for: the projection, whether it draws shadow
    // casters, and the camera's place along x. The camera offset matters only to the test that
    // moves the camera between two passes.
    CullingCallbackCameraInfo LinePassInfo(bool orthographic, bool shadowCasters, float cameraX = 0.0f)
    {
        return StripPassInfo(orthographic, shadowCasters, cameraX);
    }

    // Adds the strip device to the line fixture and binds the shared strip helpers to lines, so
    // the tests name only the lines and the pass.
    class LineGeometryTest : public WithStripDevice<LineRendererTest>
    {
      protected:
        // Prepares the lines as one pass does and waits for their strips.
        void Prepare(const std::vector<LineRenderer*>& lines, const CullingCallbackCameraInfo& info)
        {
            // The line type's own scheduling function is handed to the shared helper, so the tests
            // go through the same entry point that starts the jobs for a list of lines.
            WithStripDevice<LineRendererTest>::Prepare(&LineRenderer::ScheduleGeometryJobs, lines, info);
        }

        // The positions of a prepared line's vertices.
        std::vector<Vector3f> StripPositions(const LineRenderer& line)
        {
            return WithStripDevice<LineRendererTest>::StripPositions(line.GetPreparedGeometry());
        }
    };

    // Stored parameters of older versions, written with their own type tree.
    struct StoredLineParametersV1
    {
        // Version 1 had no curve, gradient or multiplier, only a value for each end. The reader
        // has to build the newer fields from these four.
        float startWidth = 1.0f, endWidth = 1.0f;
        LineTransfer::ByteColor startColor, endColor;
        // The old layouts give the same type name as the current parameters, so they are read as
        // older versions of that type and not as some other type.
        static const char* GetTypeString() { return "LineParameters"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version goes into the type tree and selects the upgrade on reading. The field
            // strings are stored names and must stay as old data has them, whatever the members
            // here are called.
            transfer.SetVersion(1);
            transfer.Transfer(startWidth, "startWidth");
            transfer.Transfer(endWidth, "endWidth");
            transfer.Transfer(startColor, "m_StartColor");
            transfer.Transfer(endColor, "m_EndColor");
        }
    };
    struct StoredLineParametersV2
    {
        // Differs from the default multiplier of 1, so finding 2 after the read shows that the
        // stored value arrived. No other field is written, which leaves the shadow bias to the
        // upgrade.
        float widthMultiplier = 2.0f;
        static const char* GetTypeString() { return "LineParameters"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(widthMultiplier, "widthMultiplier");
        }
    };

    // Writes `stored` with its type tree and reads it back into `parameters` through the
    // checked reader.
    template <class Stored> void ReadLineParametersThroughTypeTree(Stored& stored, LineParameters& parameters)
    {
        // The stored struct supplies both the bytes and the tree that describes them. The callback
        // then reads them with the current layout, so differences in version and fields are
        // settled by the reader and not by matching byte offsets.
        ReadThroughTypeTree(stored, "LineParameters",
                            [&](SafeBinaryRead& reader)
                            {
                                // Wraps the caller's record, so the values land in the object that
                                // the test inspects afterwards.
                                LineTransfer::Parameters current{parameters};
                                current.Transfer(reader);
                            });
    }

    // Pins the state that Reset gives a new component. Other tests here lean on it, for example on
    // the two points that make a strip of 4 vertices without further set-up.
    TEST_F(LineRendererTest, ANewComponentHasTwoPointsAndTheDefaultShape)
    {
        LineRenderer* line = MakeLine("line");
        EXPECT_EQ(Points(*line), (std::vector<Vector3f>{{0, 0, 0}, {0, 0, 1}}));
        EXPECT_TRUE(line->GetUseWorldSpace());
        EXPECT_FALSE(line->GetLoop());
        const LineParameters& p = line->GetParameters();
        EXPECT_EQ(p.widthMultiplier, 1.0f);
        // One key of value 1 means a constant width. SetEndWidth has to add a second key before
        // the two ends can differ.
        ASSERT_EQ(p.widthCurve.GetKeyCount(), 1);
        EXPECT_EQ(p.widthCurve.GetKey(0).value, 1.0f);
        EXPECT_EQ(p.colorGradient.Evaluate(0.5f), ColorRGBAf(1, 1, 1, 1));
        EXPECT_EQ(p.shadowBias, 0.5f);
        EXPECT_FALSE(p.generateLightingData);
        // Lines take no motion vectors and no probes.
        const uint32_t flags = line->GetRendererData().flags;
        // The three masks are tested together: a single set bit in any of them makes the result
        // non-zero.
        EXPECT_EQ(flags & (kMotionVectorsMask | kReflectionProbeUsageMask | kLightProbeUsageMask), 0u);
    }

    // Runs a chain of edits on one line and checks the points and the log after each. The count
    // changes only through SetPositionCount. SetPosition and SetPositions write inside it and
    // never grow the line.
    TEST_F(LineRendererTest, PointEditsFollowTheCount)
    {
        LineRenderer* line = MakeLine("line");
        struct Case
        {
            // A null error means that the edit must log nothing. Otherwise exactly one message is
            // expected, and it must contain this text.
            const char* what;
            std::function<void(LineRenderer&)> edit;
            std::vector<Vector3f> expect;
            const char* error;
        };
        const Vector3f five[5] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
        const Vector3f two[2] = {{7, 0, 0}, {8, 0, 0}};
        // The order matters, because each case starts from the points the one before left. "Fewer
        // points than the count" expects {3, 3, 3} at the end only because the case before it
        // wrote five points into three places, and "shrink" then keeps the first of the two new
        // points.
        const Case cases[] = {
            {"negative count",
             [](LineRenderer& l) { l.SetPositionCount(-1); },
             {},
             "LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!"},
            {"grow from empty",
             [](LineRenderer& l) { l.SetPositionCount(3); },
             {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
             nullptr},
            {"index at the count",
             [](LineRenderer& l) { l.SetPosition(3, Vector3f(9, 9, 9)); },
             {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
             "LineRenderer.SetPosition index out of bounds!"},
            {"negative index",
             [](LineRenderer& l) { l.SetPosition(-1, Vector3f(9, 9, 9)); },
             {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
             "LineRenderer.SetPosition index out of bounds!"},
            {"one point",
             [](LineRenderer& l) { l.SetPosition(1, Vector3f(6, 0, 0)); },
             {{0, 0, 0}, {6, 0, 0}, {0, 0, 0}},
             nullptr},
            {"more points than the count",
             [&](LineRenderer& l) { l.SetPositions(five, 5); },
             {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
             nullptr},
            {"fewer points than the count",
             [&](LineRenderer& l) { l.SetPositions(two, 2); },
             {{7, 0, 0}, {8, 0, 0}, {3, 3, 3}},
             nullptr},
            {"shrink", [](LineRenderer& l) { l.SetPositionCount(1); }, {{7, 0, 0}}, nullptr},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Drops the messages of earlier cases, so the count of one below belongs to this edit
            // alone.
            TransformTest::LoggedErrors().clear();
            c.edit(*line);
            EXPECT_EQ(Points(*line), c.expect);
            if (c.error == nullptr)
                EXPECT_TRUE(TransformTest::LoggedErrors().empty());
            else
            {
                ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
                EXPECT_NE(TransformTest::LoggedErrors()[0].find(c.error), std::string::npos)
                    << TransformTest::LoggedErrors()[0];
            }
        }
    }

    // Points and parameters live in counted records that a job may share. An edit to a record with
    // more than one holder must go to a fresh copy, so that the job keeps reading the values it
    // was given. With a single holder the edit stays in place and needs no copy.
    TEST_F(LineRendererTest, EditsNeverTouchARecordAJobHolds)
    {
        LineRenderer* line = MakeLine("line");
        line->SetPositionCount(2);
        const LinePositions* held = &line->GetPositionsRecord();
        // Stands in for a job taking its reference, which raises the count to 2. The getter gives
        // a const record, hence the cast. Each Retain here is matched by a Release below.
        const_cast<LinePositions*>(held)->Retain();
        LineParameters* heldParameters = const_cast<LineParameters*>(&line->GetParameters());
        heldParameters->Retain();

        line->SetPosition(0, Vector3f(5, 5, 5));
        line->SetStartWidth(3.0f);
        EXPECT_NE(&line->GetPositionsRecord(), held);
        // The held record still has the old point while the line shows the new one, so the edit
        // went to the copy and not to the shared data.
        EXPECT_EQ(held->positions[0], Vector3f(0, 0, 0));
        EXPECT_EQ(line->GetPositions()[0], Vector3f(5, 5, 5));
        // The copy reserves room for exactly its two points and carries no spare memory.
        EXPECT_EQ(line->GetPositionsRecord().positions.capacity(), 2u);
        EXPECT_NE(&line->GetParameters(), heldParameters);
        EXPECT_EQ(heldParameters->widthCurve.GetKey(0).value, 1.0f);
        EXPECT_EQ(line->GetParameters().widthCurve.GetKey(0).value, 3.0f);
        // The job's release frees the old records (checked by the leak and sanitizer runs).
        const_cast<LinePositions*>(held)->Release();
        heldParameters->Release();

        // A record with one holder is changed in place.
        const LinePositions* own = &line->GetPositionsRecord();
        // After the first edit the line is the only holder of its new record, so the address must
        // stay the same.
        line->SetPosition(1, Vector3f(1, 0, 0));
        EXPECT_EQ(&line->GetPositionsRecord(), own);
    }

    // The end setters work on final widths. They divide by the multiplier before they store a key,
    // so the curve times the multiplier gives back the requested width.
    TEST_F(LineRendererTest, WidthAndColourEndsEditTheCurveAndGradient)
    {
        LineRenderer* line = MakeLine("line");
        line->GetWritableParameters().widthMultiplier = 0.5f;
        line->SetStartWidth(2.0f);
        // 2 / 0.5 = 4.
        EXPECT_EQ(line->GetParameters().widthCurve.GetKey(0).value, 4.0f);
        // One key: the end width adds a key at 1; a second call changes it.
        line->SetEndWidth(1.0f);
        ASSERT_EQ(line->GetParameters().widthCurve.GetKeyCount(), 2);
        EXPECT_EQ(line->GetParameters().widthCurve.GetKey(1).time, 1.0f);
        // 1 / 0.5 = 2. The second call below stores 0.5 / 0.5 = 1 in the same key, so repeated
        // calls do not pile up keys.
        EXPECT_EQ(line->GetParameters().widthCurve.GetKey(1).value, 2.0f);
        line->SetEndWidth(0.5f);
        ASSERT_EQ(line->GetParameters().widthCurve.GetKeyCount(), 2);
        EXPECT_EQ(line->GetParameters().widthCurve.GetKey(1).value, 1.0f);

        line->SetStartColor(ColorRGBAf(2, -1, 0.5f, 1));
        const Gradient& g = line->GetParameters().colorGradient;
        // Colours are clamped to 0..1 and kept in steps of 1/255: 2 becomes 1, -1 becomes 0, and
        // 0.5 * 255 = 127.5 rounds to 128.
        EXPECT_EQ(g.m_Keys[0], ColorRGBAf(1, 0, 128 / 255.0f, 1));

        // A gradient of one key of each kind gets a second key at time 1 with the end colour.
        Gradient& single = line->GetWritableParameters().colorGradient;
        single.m_NumColorKeys = 1;
        single.m_NumAlphaKeys = 1;
        // Clears the times of the unused second keys, so the 65535 expected below can only have
        // been written by SetEndColor.
        single.m_ColorTimes[1] = single.m_AlphaTimes[1] = 0;
        line->SetEndColor(ColorRGBAf(0, 1, 0, 0.5f));
        const Gradient& two = line->GetParameters().colorGradient;
        EXPECT_EQ(two.GetNumColorKeys(), 2);
        EXPECT_EQ(two.GetNumAlphaKeys(), 2);
        // Gradient times are whole numbers from 0 to 65535, so time 1 is stored as 65535.
        EXPECT_EQ(two.m_ColorTimes[1], 65535);
        EXPECT_EQ(two.m_AlphaTimes[1], 65535);
        // Colour and alpha share the entry at index 1. The alpha of 0.5 is rounded to 128 / 255
        // like the start colour.
        EXPECT_EQ(two.m_Keys[1], ColorRGBAf(0, 1, 0, 128 / 255.0f));
    }

    // CheckConsistency brings loaded or edited values into range: width and bias are at least 0,
    // corner and cap counts lie in 0..90. NaN fails ordinary comparisons, so it has rows of its
    // own and must become 0.
    TEST_F(LineRendererTest, ConsistencyRepairsTheParameters)
    {
        LineRenderer* line = MakeLine("line");
        struct Case
        {
            float width;
            int corners, caps;
            float bias;
            float expectWidth;
            int expectCorners, expectCaps;
            // In each row the first four values go in and the last four must come out. The third
            // row's valid width and counts must pass through unchanged.
            float expectBias;
        } const cases[] = {
            {-2.0f, 120, -3, 0.25f, 0.0f, 90, 0, 0.25f},
            {std::numeric_limits<float>::quiet_NaN(), -1, 91, -1.0f, 0.0f, 0, 90, 0.0f},
            {0.3f, 4, 5, std::numeric_limits<float>::quiet_NaN(), 0.3f, 4, 5, 0.0f},
        };
        for (const Case& c : cases)
        {
            // All four fields are set again for every row, so nothing repaired in one row carries
            // over to the next.
            LineParameters& p = line->GetWritableParameters();
            p.widthMultiplier = c.width;
            p.numCornerVertices = c.corners;
            p.numCapVertices = c.caps;
            p.shadowBias = c.bias;
            line->CheckConsistency();
            const LineParameters& q = line->GetParameters();
            EXPECT_EQ(q.widthMultiplier, c.expectWidth);
            EXPECT_EQ(q.numCornerVertices, c.expectCorners);
            EXPECT_EQ(q.numCapVertices, c.expectCaps);
            EXPECT_EQ(q.shadowBias, c.expectBias);
        }
    }

    // Each point gives a pair of vertices, and each inner joint adds a pair per corner vertex.
    // Three points with 2 corners make 3 * 2 + 1 * 2 * 2 = 10.
    TEST_F(LineRendererTest, VertexCountsFollowPointsCornersCapsAndLoops)
    {
        LineRenderer* line = MakeLine("line");
        struct Case
        {
            int points, corners, caps;
            bool loop;
            // A loop counts its first point again to close the strip, so 2 points become 3. It has
            // no ends, so 4 caps add nothing and the count stays 6. A single point has no segment:
            // it gives no vertices and is not repeated, even as a loop.
            int expectPoints;
            uint32_t expectVertices;
        } const cases[] = {
            {2, 0, 0, false, 2, 4}, {3, 2, 0, false, 3, 10}, {3, 2, 3, false, 3, 30},
            {2, 0, 0, true, 3, 6},  {2, 1, 0, true, 3, 10},  {2, 0, 4, true, 3, 6},
            {1, 0, 0, false, 1, 0}, {0, 0, 0, false, 0, 0},  {1, 0, 0, true, 1, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.points << " points, loop " << c.loop);
            line->SetPositionCount(c.points);
            line->SetLoop(c.loop);
            line->GetWritableParameters().numCornerVertices = c.corners;
            line->GetWritableParameters().numCapVertices = c.caps;
            // Starting values that no row expects, so a call that leaves either output unset
            // cannot pass.
            int points = -1;
            uint32_t vertices = 1;
            line->CalculateVertexCount(points, vertices);
            EXPECT_EQ(points, c.expectPoints);
            EXPECT_EQ(vertices, c.expectVertices);
        }
    }

    // A single point keeps the sums plain: the box is centred on the point and its extent is
    // nothing but the half width.
    TEST_F(LineRendererTest, BoundsAreThePointBoxWidenedByHalfTheWidth)
    {
        RendererScene& scene = GetRendererScene();
        for (bool worldSpace : {true, false})
        {
            SCOPED_TRACE(worldSpace);
            LineRenderer* line = MakeLine(worldSpace ? "world" : "local");
            // The offset of 10 tells the two modes apart. World space points ignore it, while
            // local ones move with it from x = 1 to x = 11.
            line->GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(10, 0, 0));
            line->SetUseWorldSpace(worldSpace);
            line->SetPositionCount(1);
            line->SetPosition(0, Vector3f(1, 2, 3));
            LineParameters& p = line->GetWritableParameters();
            // Half of 0.4 gives the extent of 0.2 that is expected below. The box uses the
            // multiplier alone.
            p.widthMultiplier = 0.4f;
            // A curve that triples the width somewhere does not enlarge the box.
            p.widthCurve.AddKey(AnimationCurve::Keyframe(0.5f, 3.0f));
            // Edits reach the scene's copy of the bounds only when the update manager runs, so
            // each edit in this test is followed by an update before the scene is read.
            GetRendererUpdateManager()->UpdateAll(scene);
            const Vector3f centre = worldSpace ? Vector3f(1, 2, 3) : Vector3f(11, 2, 3);
            const AABB world = line->GetWorldAABB();
            EXPECT_NEAR(world.GetCenter().x, centre.x, 1e-5f);
            EXPECT_NEAR(world.GetCenter().y, centre.y, 1e-5f);
            EXPECT_NEAR(world.GetExtent().x, 0.2f, 1e-5f);
            EXPECT_NEAR(world.GetExtent().z, 0.2f, 1e-5f);
            EXPECT_EQ(scene.GetBounds(line->GetSceneHandle()), world);
            const AABB local = line->GetLocalAABB();
            // The local box is seen from the Transform: the world point at x = 1 lies at 1 - 10 =
            // -9, while the local point stays at 1.
            EXPECT_NEAR(local.GetCenter().x, worldSpace ? -9.0f : 1.0f, 1e-5f);

            // A point edit reaches the box through the next update.
            line->SetPosition(0, Vector3f(1, 5, 3));
            GetRendererUpdateManager()->UpdateAll(scene);
            EXPECT_NEAR(scene.GetBounds(line->GetSceneHandle()).GetCenter().y, 5.0f, 1e-5f);

            // Without points the box is empty at the renderer.
            line->SetPositionCount(0);
            GetRendererUpdateManager()->UpdateAll(scene);
            EXPECT_EQ(line->GetWorldAABB().GetExtent(), Vector3f(0, 0, 0));
        }
    }

    // Covers three things: a full write and read, the order of the stored fields, and the upgrade
    // of version 1 and 2 parameters.
    TEST_F(LineRendererTest, StoredFormRoundTripsAndOldParametersUpgrade)
    {
        LineRenderer* line = MakeLine("line");
        const Vector3f points[3] = {{1, 2, 3}, {4, 5, 6}, {-1, 0, 2}};
        line->SetPositionCount(3);
        line->SetPositions(points, 3);
        // Loop, space and caps are moved away from their defaults, because a field that was lost
        // on the way would otherwise go unnoticed in the copy.
        line->SetLoop(true);
        line->SetUseWorldSpace(false);
        line->GetWritableParameters().numCapVertices = 4;
        line->GetWritableParameters().textureMode = kLineTextureModeTile;
        line->SetEndColor(ColorRGBAf(1, 0, 0, 1));
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*line, bytes);
        // The copy starts with the two default points, so reading must replace its points and not
        // add to them.
        LineRenderer* copy = MakeLine("copy");
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(Points(*copy), Points(*line));
        EXPECT_TRUE(copy->GetLoop());
        EXPECT_FALSE(copy->GetUseWorldSpace());
        EXPECT_EQ(copy->GetParameters().numCapVertices, 4);
        EXPECT_EQ(copy->GetParameters().textureMode, int(kLineTextureModeTile));
        EXPECT_EQ(copy->GetParameters().colorGradient, line->GetParameters().colorGradient);

        // The type tree names the fields in stored order.
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(line, 0, tree));
        std::vector<std::string> tail;
        // Walks only the direct children of the root. The fields nested inside the points and the
        // parameters are not collected.
        for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
            tail.push_back(c.Name());
        // Has to stop the test here, since end() - 4 would be out of range for a shorter list.
        ASSERT_GE(tail.size(), 4u);
        // Only the tail is compared, so the Renderer fields stored before it can change without
        // breaking this test.
        EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
                  (std::vector<std::string>{"m_Positions", "m_Parameters", "m_UseWorldSpace", "m_Loop"}));

        // Version 1: start and end widths and colours become the curve and the gradient.
        struct Case
        {
            float start, end;
            // Widths 4 and 2 become a multiplier of 4 with keys 1 and 0.5. Widths 0.2 and 0.1 keep
            // a multiplier of 1 and go into the keys as they are. In both rows the multiplier
            // times a key gives the old width.
            float multiplier, first, last;
        } const cases[] = {{4.0f, 2.0f, 4.0f, 1.0f, 0.5f}, {0.2f, 0.1f, 1.0f, 0.2f, 0.1f}};
        for (const Case& c : cases)
        {
            StoredLineParametersV1 old;
            old.startWidth = c.start;
            old.endWidth = c.end;
            // Red is the lowest byte and alpha the highest. The end colour's 0x80 is therefore an
            // alpha of 128, which reads back as 128 / 255.
            old.startColor.rgba = 0xFF0000FFu; // opaque red
            old.endColor.rgba = 0x80FF0000u;   // blue, alpha 128
            LineParameters* p = LineParameters::Create(kMemDefault);
            // Starts from the defaults, as a new component does, so the shadow bias of 0 checked
            // below has to come from the upgrade.
            p->Reset();
            ReadLineParametersThroughTypeTree(old, *p);
            EXPECT_EQ(p->widthMultiplier, c.multiplier);
            ASSERT_EQ(p->widthCurve.GetKeyCount(), 2);
            EXPECT_FLOAT_EQ(p->widthCurve.GetKey(0).value, c.first);
            EXPECT_FLOAT_EQ(p->widthCurve.GetKey(1).value, c.last);
            EXPECT_EQ(p->widthCurve.GetKey(1).time, 1.0f);
            EXPECT_EQ(p->colorGradient.Evaluate(0.0f), ColorRGBAf(1, 0, 0, 1));
            const ColorRGBAf end = p->colorGradient.Evaluate(1.0f);
            EXPECT_EQ(end.b, 1.0f);
            EXPECT_FLOAT_EQ(end.a, 128 / 255.0f);
            EXPECT_EQ(p->shadowBias, 0.0f);
            // The record was created directly and belongs to no component, so the test gives up
            // its own reference.
            p->Release();
        }
        // Version 2: the shadow bias reads as 0 although new parameters start at 0.5.
        StoredLineParametersV2 v2;
        LineParameters* p = LineParameters::Create(kMemDefault);
        p->Reset();
        ReadLineParametersThroughTypeTree(v2, *p);
        EXPECT_EQ(p->widthMultiplier, 2.0f);
        EXPECT_EQ(p->shadowBias, 0.0f);
        p->Release();
    }

    // Lines prepared in one pass share one buffer and one fence, and differ only in their offset
    // and vertex layout. The three lines cover an unlit strip, a lit one and a line too short to
    // draw.
    TEST_F(LineGeometryTest, OnePassWritesEveryStripIntoOneRange)
    {
        LineRenderer* a = MakeLine("a");
        LineRenderer* b = MakeLine("b");
        LineRenderer* single = MakeLine("single");
        const Vector3f three[3] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
        a->SetPositionCount(3);
        a->SetPositions(three, 3);
        b->GetWritableParameters().generateLightingData = true;
        // With only two points there is no inner joint, so these corners add nothing and the strip
        // keeps 4 vertices.
        b->GetWritableParameters().numCornerVertices = 2;
        single->SetPositionCount(1);
        device->ClearLog();
        Prepare({a, b, single}, LinePassInfo(true, false));

        const LinePreparedGeometry& pa = a->GetPreparedGeometry();
        const LinePreparedGeometry& pb = b->GetPreparedGeometry();
        EXPECT_EQ(pa.vertexCount, 6u);
        EXPECT_EQ(pa.vertexByteOffset, 0u);
        EXPECT_FALSE(pa.lightingData);
        // The second strip starts at the running total rounded up to its 52-byte stride.
        EXPECT_EQ(pb.vertexCount, 4u);
        // The first strip takes 6 * 24 = 144 bytes, and the next multiple of 52 is 156. Starting
        // on a whole stride lets the draw address the strip by a vertex index: 156 / 52 = 3.
        EXPECT_EQ(pb.vertexByteOffset, 156u);
        EXPECT_TRUE(pb.lightingData);
        EXPECT_EQ(pa.fence, pb.fence);
        EXPECT_EQ(pa.buffer.buffer, pb.buffer.buffer);
        EXPECT_EQ(single->GetPreparedGeometry().vertexCount, 0u);
        EXPECT_EQ(device->GetOperations().size() > 0, true);

        // Pairs straddle the points: x of each pair is the point's, y within half a width.
        const std::vector<Vector3f> strip = StripPositions(*a);
        ASSERT_EQ(strip.size(), 6u);
        for (int i = 0; i < 3; ++i)
        {
            // The two vertices of a pair lie on opposite sides of the line, so their middle must
            // fall on the point itself.
            const Vector3f mid = (strip[2 * i] + strip[2 * i + 1]) * 0.5f;
            EXPECT_NEAR(mid.x, three[i].x, 1e-4f) << i;
            EXPECT_NEAR(mid.y, three[i].y, 1e-4f) << i;
            // The tolerance is wide because of the right-angled bend at the middle point, where a
            // full mitre would be about 1.414 widths across.
            EXPECT_NEAR(Magnitude(strip[2 * i] - strip[2 * i + 1]), 1.0f, 0.5f) << i;
        }
    }

    // Prepares the same line for a camera pass and then for a shadow pass, so that the bias is the
    // only intended difference between the two strips.
    TEST_F(LineGeometryTest, ShadowPassesMoveStripsByTheBias)
    {
        LineRenderer* line = MakeLine("line");
        line->SetPositionCount(2);
        const Vector3f two[2] = {{0, 0, 0}, {1, 0, 0}};
        line->SetPositions(two, 2);
        line->GetWritableParameters().shadowBias = 2.0f;
        Prepare({line}, LinePassInfo(false, false));
        // Read back before the second pass, because that pass replaces the line's prepared
        // geometry.
        const std::vector<Vector3f> camera = StripPositions(*line);
        Prepare({line}, LinePassInfo(false, true));
        const std::vector<Vector3f> shadow = StripPositions(*line);
        ASSERT_EQ(camera.size(), 4u);
        ASSERT_EQ(shadow.size(), 4u);
        EXPECT_NEAR(camera[0].z, 0.0f, 1e-4f);
        // One width (1) times the bias (2) along the pass's depth axis.
        EXPECT_NEAR(std::fabs(shadow[0].z - camera[0].z), 2.0f, 1e-3f);
    }

    // With this alignment the ribbon's facing comes from the Transform. Moving the camera by 25
    // units between two passes must leave every vertex where it was.
    TEST_F(LineGeometryTest, TransformAlignedLocalStripsIgnoreTheCamera)
    {
        LineRenderer* line = MakeLine("line");
        line->SetUseWorldSpace(false);
        line->GetWritableParameters().alignment = kLineAlignmentTransformZ;
        line->SetPositionCount(2);
        const Vector3f two[2] = {{0, 0, 0}, {1, 1, 0}};
        line->SetPositions(two, 2);
        line->GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(3, 0, 0));
        Prepare({line}, LinePassInfo(false, false, 0.0f));
        const std::vector<Vector3f> first = StripPositions(*line);
        Prepare({line}, LinePassInfo(false, false, 25.0f));
        const std::vector<Vector3f> moved = StripPositions(*line);
        ASSERT_EQ(first.size(), 4u);
        ASSERT_EQ(moved.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i)
        {
            EXPECT_NEAR(first[i].x, moved[i].x, 1e-4f);
            EXPECT_NEAR(first[i].y, moved[i].y, 1e-4f);
            EXPECT_NEAR(first[i].z, moved[i].z, 1e-4f);
        }
        // The strip lies at the Transform's position, in its XY plane.
        EXPECT_NEAR((first[0].x + first[1].x) * 0.5f, 3.0f, 1e-4f);
        EXPECT_NEAR(first[0].z, 0.0f, 1e-4f);
    }

    TEST_F(LineGeometryTest, StripsOverTheSizeLimitAreSkippedWithAWarning)
    {
        LineRenderer* line = MakeLine("huge");
        // 1500000 points make 3000000 vertices. With lighting data that is 3000000 * 52 =
        // 156000000 bytes, which is over the limit. At 24 bytes each it is 72000000, which fits.
        line->SetPositionCount(1500000);
        line->GetWritableParameters().generateLightingData = true;
        Prepare({line}, LinePassInfo(false, false));
        EXPECT_EQ(line->GetPreparedGeometry().vertexCount, 0u);
        EXPECT_EQ(log.Count("Attempting to render too many vertices in a LineRenderer."), 1);
        // Skipping concerns the strip alone. The points stay, so the same line can be drawn once
        // its vertices are smaller.
        EXPECT_EQ(line->GetPositionsCount(), 1500000);
        // 24-byte vertices fit.
        line->GetWritableParameters().generateLightingData = false;
        Prepare({line}, LinePassInfo(false, false));
        EXPECT_EQ(line->GetPreparedGeometry().vertexCount, 3000000u);
        // The log still holds the first warning, so a count of 1 means the second pass added none.
        EXPECT_EQ(log.Count("Attempting to render too many vertices"), 1);
    }

    // Covers the failure path of scheduling. The references taken on the points and parameters for
    // the jobs must be given back even though no job gets a buffer to write.
    TEST_F(LineGeometryTest, WithoutAWritableBufferNothingIsDrawnAndSnapshotsGoBack)
    {
        LineRenderer* line = MakeLine("line");
        // No render-buffer manager: the frame's geometry buffer cannot be made.
        RenderBufferManager::Cleanup();
        Prepare({line}, LinePassInfo(true, false));
        EXPECT_EQ(line->GetPreparedGeometry().vertexCount, 0u);
        // A count of 1 means that the line is the only holder again. A reference left behind would
        // force a copy on the next edit and keep the old record alive.
        EXPECT_EQ(line->GetPositionsRecord().refCount.load(), 1);
        EXPECT_EQ(line->GetParameters().refCount.load(), 1);
        RenderNodeQueue queue(kMemRenderer);
        // -1 means that no node was added, which is how a line without a strip stays out of the
        // queue.
        EXPECT_EQ(line->AddAsRenderNode(queue, RenderNodePrepareRequest()), -1);
        // Puts the manager back for whatever runs next. The checks above are EXPECTs, so a failed
        // one does not skip this line.
        RenderBufferManager::Initialize();
    }

    // Follows a prepared strip through the node queue to the device, using hand-made culling
    // results in place of a scene.
    TEST_F(LineGeometryTest, NodesDrawTheStripAfterItsFence)
    {
        LineRenderer* line = MakeLine("line");
        LineRenderer* empty = MakeLine("empty");
        empty->SetPositionCount(1);
        Prepare({line, empty}, LinePassInfo(true, false));
        RenderNodeQueue queue(kMemRenderer);
        // Visible: the line and the line without a strip; only the first gets a node.
        SceneNode sceneNodes[2];
        sceneNodes[0].renderer = line;
        sceneNodes[1].renderer = empty;
        int32_t indices[2] = {0, 1};
        // List 0 stays empty and both lines go into list 1, so the queue must pair each list with
        // the source of the same index.
        IndexList visible[2];
        visible[1].indices = indices;
        visible[1].size = 2;
        RendererCullingSource sources[2];
        sources[1].nodes = sceneNodes;
        sources[1].count = 2;
        RenderNodeQueueInput input;
        input.visibleLists = visible;
        input.sources = sources;
        input.listCount = 2;
        PrepareRenderNodes(input, 0, queue);
        ASSERT_EQ(queue.GetNodeCount(), 1u);
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.renderer, static_cast<BaseRenderer*>(line));
        // The strip's vertices are already in world space, so the node must not move them again.
        // The matrices are compared byte for byte.
        EXPECT_EQ(std::memcmp(&node.worldMatrix, &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0);
        // Stops the test on null, since the callback is called directly below.
        ASSERT_NE(node.drawCallback, nullptr);
        device->ClearLog();
        node.drawCallback(node, 0, 0);
        ASSERT_EQ(Recorded("DrawGeometryJobBuffers").size(), 1u);
        ASSERT_EQ(Recorded("DrawBuffers").size(), 1u);
        // Two points without corners or caps give 4 vertices. The trailing space keeps a count
        // such as 40 from matching.
        EXPECT_NE(Recorded("DrawBuffers")[0].find("vertices=4 "), std::string::npos) << Recorded("DrawBuffers")[0];

        // The strip's own channels make the declaration whatever the pass asks: a geometry-job
        // draw binds only the strip's buffer, so a channel the strip lacks (normals here) has
        // no stream to come from and is left out rather than declared.
        const uint32_t own =
            (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
        // Adds the normal and tangent channels, which this unlit strip does not have. Both draws
        // must still ask for the same declaration.
        const uint32_t lit = own | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
        device->ClearLog();
        node.drawCallback(node, 0, own);
        node.drawCallback(node, 0, lit);
        const std::vector<std::string> declarations = Recorded("GetVertexDeclaration");
        ASSERT_EQ(declarations.size(), 2u);
        EXPECT_EQ(declarations[0], declarations[1]);
        // Asking the short line directly gives the same answer as the queue did: no strip, no
        // node.
        EXPECT_EQ(empty->AddAsRenderNode(queue, RenderNodePrepareRequest()), -1);
        queue.Clear(false);
    }

    // Prepare is not called here. The culling results are filled by hand, and asking them for
    // their queue must itself build the strips.
    TEST_F(LineGeometryTest, CullResultsCallTheLinesWillRenderCallback)
    {
        LineRenderer* line = MakeLine("line");
        SceneNode sceneNodes[1];
        sceneNodes[0].renderer = line;
        CullResults results;
        results.sourceCount = 2;
        results.sources[1].nodes = sceneNodes;
        results.sources[1].count = 1;
        // The source's nodes and count are set before this call, because the lists are allocated
        // from the sources. The visible index is written only after the list exists.
        results.sceneCullingOutput.Allocate(results.sources.data(), 2);
        results.sceneCullingOutput.lists[1].indices[0] = 0;
        results.sceneCullingOutput.lists[1].size = 1;
        results.cameraInfo = LinePassInfo(true, false);
        // Asking for the queue starts the work, so the camera info must be in place by now. The 4
        // vertices and the single node below can only come from this call.
        RenderNodeQueue& queue = results.GetRenderNodeQueue();
        EXPECT_EQ(line->GetPreparedGeometry().vertexCount, 4u);
        EXPECT_EQ(queue.GetNodeCount(), 1u);
    }

} // namespace
