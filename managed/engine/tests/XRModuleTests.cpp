/*
 * Tests the managed XR layer: the registries of subsystem descriptors and instances, the tracking
 * events, the class hierarchy as the runtime reports it, the equality and hashes of value types,
 * and the raising of subsystem events. Tests on the fixture share static registries, static
 * handlers and the g_Native log, which SetUp empties before each of them. Native calls land in two
 * fakes that append to that log, so a test can compare which calls were made and in what order.
 * The tests outside the fixture build their objects directly.
 */
#include "KolviEngine/XRGesture.h"
#include "KolviEngine/XRInput.h"
#include "KolviEngine/XRSensing.h"
#include "KolviEngine/XRTrackables.h"
#include "KolviEngine/XRValueTypes.h"
#include "xk/embed/xenkap.h"
#include "xk/format.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xr_module_tests
{
    using namespace KolviEngine;
    using namespace KolviEngine::XR;
    using xk::Ref;

    // Compared as a whole vector, so an unexpected extra call fails a test just as a missing one
    // does.
    std::vector<std::string> g_Native;

    // The id arrives as a raw pointer to a managed string and is wrapped before it is read; a null
    // id is logged as "report null" instead of being dereferenced.
    void FakeReportAnalytics(void* id)
    {
        g_Native.push_back("report " + (id != nullptr ? xk::Utf8Of(Ref<System::String>::FromRaw(id)) : "null"));
    }
    // Neither argument is logged, so the entries show how often a handle was set but not on which
    // instance.
    void FakeSetHandle(void*, void*)
    {
        g_Native.push_back("handle");
    }

    class XRModuleClasses : public ::testing::Test
    {
      protected:
        // The order matters: the runtime must exist before calls are registered, and the fakes
        // must be in place before a test initialises an instance or adds a descriptor, since both
        // reach native code.
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            // A function-local static runs its initialiser once per process, so later tests skip
            // the registration while the rest of SetUp still runs for them.
            static const bool s_Registered = []
            {
                xk::AddInternalCall("KolviEngine.SubsystemManager::ReportSingleSubsystemAnalytics",
                                    (const void*)&FakeReportAnalytics);
                xk::AddInternalCall("KolviEngine.IntegratedSubsystem::SetHandle", (const void*)&FakeSetHandle);
                return true;
            }();
            (void)s_Registered;
            g_Native.clear();
            // The lists are statics of these two classes, so their class constructors run before
            // the lines below dereference them.
            Internal_SubsystemDescriptors::cctor();
            Internal_SubsystemInstances::cctor();
            // Internal_ClearManagedDescriptors leaves the standalone list alone, so that list
            // needs its own Clear or a descriptor from an earlier test would remain.
            Internal_SubsystemDescriptors::s_StandaloneSubsystemDescriptors->Clear();
            Internal_SubsystemDescriptors::Internal_ClearManagedDescriptors();
            Internal_SubsystemInstances::Internal_ClearManagedInstances();
            // Handlers are static and would outlive the test that set them; the call without a
            // handler in the tracking test needs them null.
            InputTracking::nodeAdded = nullptr;
            InputTracking::nodeRemoved = nullptr;
            InputTracking::trackingAcquired = nullptr;
            InputTracking::trackingLost = nullptr;
        }
    };

    // The second add of the same descriptor returns false and must not report again, which the
    // single log entry proves.
    TEST_F(XRModuleClasses, AStandaloneDescriptorIsAddedAndReportedOnce)
    {
        Ref<SubsystemDescriptor> d = xk::New<SubsystemDescriptor>();
        d->set_id(xk::NewStringUtf8("Standalone"));
        EXPECT_TRUE(Internal_SubsystemDescriptors::Internal_AddDescriptor(d));
        EXPECT_FALSE(Internal_SubsystemDescriptors::Internal_AddDescriptor(d));
        EXPECT_EQ(g_Native, (std::vector<std::string>{"report Standalone"}));

        // Clearing the integrated descriptors leaves the standalone ones and zeroes the others.
        Ref<XRInputSubsystemDescriptor> integrated = xk::New<XRInputSubsystemDescriptor>();
        // Initialising links the mirror to its native pointer and lists it as integrated, so the
        // clear below has both a pointer to zero and an entry to drop.
        Internal_SubsystemDescriptors::Internal_InitializeManagedDescriptor(0x1234, integrated);
        EXPECT_EQ(integrated->m_Ptr, 0x1234);
        Internal_SubsystemDescriptors::Internal_ClearManagedDescriptors();
        EXPECT_EQ(integrated->m_Ptr, 0);
        EXPECT_EQ(Internal_SubsystemDescriptors::s_IntegratedSubsystemDescriptors->get_Count(), 0);
        EXPECT_EQ(Internal_SubsystemDescriptors::s_StandaloneSubsystemDescriptors->get_Count(), 1);
        // A mirror whose native object is gone refuses to be used.
        EXPECT_THROW(integrated->Create(), xk::Thrown<System::NullReferenceException>);
    }

    // Pointer 7 is given to a and c with b at 9 between them, so a removal that stopped at the
    // first match would leave c behind.
    TEST_F(XRModuleClasses, RemovingByPointerTakesEveryInstanceOfIt)
    {
        Ref<XRInputSubsystem> a = xk::New<XRInputSubsystem>();
        Ref<XRInputSubsystem> b = xk::New<XRInputSubsystem>();
        Ref<XRInputSubsystem> c = xk::New<XRInputSubsystem>();
        Internal_SubsystemInstances::Internal_InitializeManagedInstance(7, a);
        Internal_SubsystemInstances::Internal_InitializeManagedInstance(9, b);
        Internal_SubsystemInstances::Internal_InitializeManagedInstance(7, c);
        EXPECT_EQ(g_Native, (std::vector<std::string>{"handle", "handle", "handle"}));
        Internal_SubsystemInstances::Internal_RemoveInstanceByPtr(7);
        EXPECT_EQ(a->m_Ptr, 0);
        EXPECT_EQ(c->m_Ptr, 0);
        EXPECT_EQ(b->m_Ptr, 9);
        // The count shows that the matching entries left the list and did not merely have their
        // pointers zeroed.
        ASSERT_EQ(Internal_SubsystemInstances::s_IntegratedSubsystemInstances->get_Count(), 1);
        // A destroyed mirror neither runs nor starts.
        EXPECT_FALSE(a->get_running());
        EXPECT_THROW(a->Start(), xk::Thrown<System::NullReferenceException>);
        // Destroy accepts a pointer that is already zero, unlike Start, so destroying after a
        // removal by pointer does no harm.
        EXPECT_NO_THROW(a->Destroy());
        // b kept its pointer 9 through the removal; clearing the whole list is what zeroes it.
        Internal_SubsystemInstances::Internal_ClearManagedInstances();
        EXPECT_EQ(b->m_Ptr, 0);
    }

    TEST_F(XRModuleClasses, TrackingEventTypesSelectTheirHandlers)
    {
        // Static so that the handlers reach it without capturing it, and therefore cleared by hand
        // in case the test runs again in the same process.
        static std::vector<std::string> heard;
        heard.clear();
        // Only the pointer to the label is captured, which holds because the callers pass string
        // literals that live as long as the program.
        auto record = [](const char* what)
        {
            return xk::MakeDelegate<System::Action1<XRNodeState>>(
                [what](XRNodeState s)
                {
                    heard.push_back(std::string(what) + " " + std::to_string(int(s.get_nodeType())) + " " +
                                    std::to_string(s.get_uniqueID()) + (s.get_tracked() ? " tracked" : ""));
                });
        };
        // Type 4 is refused even with no handler set.
        EXPECT_THROW(InputTracking::InvokeTrackingEvent(4, XRNode::Head, 1, true),
                     xk::Thrown<System::ArgumentException>);
        // A valid type without a handler is silently ignored; it neither throws nor adds to the
        // log.
        InputTracking::InvokeTrackingEvent(0, XRNode::Head, 1, false);
        InputTracking::nodeAdded = record("added");
        InputTracking::nodeRemoved = record("removed");
        InputTracking::trackingAcquired = record("acquired");
        InputTracking::trackingLost = record("lost");
        struct Case
        {
            int32_t type;
            XRNode node;
        };
        // The nodes' numbers differ from the event types, so mixing up the two arguments would
        // show. Type 2 with RightHand is the one case passed as tracked and gives "acquired 5 42
        // tracked".
        for (const Case& c :
             {Case{0, XRNode::Head}, Case{1, XRNode::LeftHand}, Case{2, XRNode::RightHand}, Case{3, XRNode::CenterEye}})
            InputTracking::InvokeTrackingEvent(c.type, c.node, 42, c.type == 2);
        EXPECT_EQ(heard,
                  (std::vector<std::string>{"added 3 42", "removed 4 42", "acquired 5 42 tracked", "lost 2 42"}));
    }

    // Every per-kind subsystem derives from the generic subsystem over its descriptor, and every
    // descriptor from the generic descriptor over its subsystem; the generic forms sit on the
    // plain ones.
    // Plug-ins and scripts reach the subsystem of an event's record by its field's name.
    TEST_F(XRModuleClasses, EventRecordsNameTheirSubsystemFieldAsTheyAreMarshalled)
    {
        using namespace KolviEngine::Experimental::XR;
        struct Record
        {
            xk::ClassInfo* klass;
            const char* field;
        };
        const Record records[] = {
            {xk::ClassOf<FrameReceivedEventArgs>(), "m_CameraSubsystem"},
            {xk::ClassOf<PointCloudUpdatedEventArgs>(), "m_DepthSubsystem"},
            {xk::ClassOf<GestureHoldEvent>(), "gestureSubsystem"},
            {xk::ClassOf<GestureManipulationEvent>(), "gestureSubsystem"},
            {xk::ClassOf<GestureNavigationEvent>(), "gestureSubsystem"},
            {xk::ClassOf<GestureRecognitionEvent>(), "gestureSubsystem"},
            {xk::ClassOf<GestureTappedEvent>(), "gestureSubsystem"},
            {xk::ClassOf<PlaneAddedEventArgs>(), "PlaneSubsystem"},
            {xk::ClassOf<PlaneUpdatedEventArgs>(), "PlaneSubsystem"},
            {xk::ClassOf<PlaneRemovedEventArgs>(), "PlaneSubsystem"},
        };
        // The lookup goes through the embedding interface by name, so renaming a C++ field without
        // its registered name in step is caught here. A failure prints class and field, and the
        // loop goes on to the next row.
        for (const Record& r : records)
            EXPECT_NE(xk_class_get_field(r.klass, r.field), nullptr) << xk_class_get_name(r.klass) << "." << r.field;
    }

    // Walks two levels up from both sides of a pair. XRInputSubsystem, for example, must lead to
    // IntegratedSubsystem`1 over XRInputSubsystemDescriptor and then to the plain
    // IntegratedSubsystem, while the descriptor must name the subsystem in turn.
    TEST_F(XRModuleClasses, PerKindClassesDeriveFromTheGenericFormsOverTheirPartner)
    {
        struct Pair
        {
            xk::ClassInfo* subsystem;
            xk::ClassInfo* descriptor;
        };
        using namespace KolviEngine::Experimental::XR;
        const Pair pairs[] = {
            {xk::ClassOf<XRInputSubsystem>(), xk::ClassOf<XRInputSubsystemDescriptor>()},
            {xk::ClassOf<XRCameraSubsystem>(), xk::ClassOf<XRCameraSubsystemDescriptor>()},
            {xk::ClassOf<XRMeshSubsystem>(), xk::ClassOf<XRMeshSubsystemDescriptor>()},
            {xk::ClassOf<XRGestureSubsystem>(), xk::ClassOf<XRGestureSubsystemDescriptor>()},
        };
        for (const Pair& pair : pairs)
        {
            // The assertions are shared by all pairs, so the trace is what tells which subsystem
            // failed.
            SCOPED_TRACE(xk_class_get_name(pair.subsystem));
            xk::ClassInfo* generic = xk_class_get_parent(pair.subsystem);
            // An ASSERT leaves the test at once, which keeps a null parent from reaching the calls
            // below.
            ASSERT_NE(generic, nullptr);
            EXPECT_STREQ(xk_class_get_name(generic), "IntegratedSubsystem`1");
            EXPECT_STREQ(xk_class_get_namespace(generic), "KolviEngine");
            ASSERT_EQ(xk_class_get_generic_arg_count(generic), 1);
            EXPECT_EQ(xk_class_get_generic_arg(generic, 0), pair.descriptor);
            EXPECT_EQ(xk_class_get_parent(generic), xk::ClassOf<IntegratedSubsystem>());

            xk::ClassInfo* genericDescriptor = xk_class_get_parent(pair.descriptor);
            ASSERT_NE(genericDescriptor, nullptr);
            EXPECT_STREQ(xk_class_get_name(genericDescriptor), "IntegratedSubsystemDescriptor`1");
            ASSERT_EQ(xk_class_get_generic_arg_count(genericDescriptor), 1);
            EXPECT_EQ(xk_class_get_generic_arg(genericDescriptor, 0), pair.subsystem);
            EXPECT_EQ(xk_class_get_parent(genericDescriptor), xk::ClassOf<IntegratedSubsystemDescriptor>());
        }
    }

    TEST(XRValueTypes, EqualByTheirFieldsAndHashedFromThem)
    {
        using KolviEngine::Experimental::XR::TrackableId;
        const TrackableId a{1, 2};
        const TrackableId b{2, 1};
        EXPECT_FALSE(a.Equals(b));
        // Swapped halves hash alike although the ids differ: the hash is symmetric, so a lookup
        // must still decide by Equals.
        EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
        EXPECT_TRUE(a.Equals(TrackableId{1, 2}));
        EXPECT_FALSE(a.Equals(Ref<System::Object>()));
        EXPECT_TRUE(TrackableId::get_InvalidId().Equals(TrackableId{0, 0}));
        // Each half is printed as sixteen upper-case hexadecimal digits, padded with zeros, so
        // 0xAB becomes 00000000000000AB.
        EXPECT_EQ(xk::Utf8Of(TrackableId{0xAB, 1}.ToString()), "00000000000000AB-0000000000000001");

        InputFeatureUsage trigger{xk::NewStringUtf8("Trigger"), 2};
        // The two names are separately created strings, so equality has to compare their text and
        // not their references.
        EXPECT_TRUE(trigger.Equals(InputFeatureUsage{xk::NewStringUtf8("Trigger"), 2}));
        EXPECT_FALSE(trigger.Equals(InputFeatureUsage{xk::NewStringUtf8("Trigger"), 3}));
        EXPECT_FALSE(trigger.Equals(InputFeatureUsage{xk::NewStringUtf8("Grip"), 2}));
        // Pins the exact mix of name hash and shifted type hash; changing the formula changes the
        // hash and fails here.
        EXPECT_EQ(trigger.GetHashCode(), xk::HashOf(trigger.m_Name) ^ (xk::HashOf(uint32_t(2)) << 1));

        // Same device and feature: equal; a hand is never equal to a bone boxed as an object.
        EXPECT_TRUE((Hand{7, 1}).Equals(Hand{7, 1}));
        EXPECT_FALSE((Hand{7, 1}).Equals(Hand{7, 2}));
        // Structures with the same two fields hash alike across types; telling them apart is left
        // to Equals on the boxed object.
        EXPECT_EQ((Bone{7, 1}).GetHashCode(), (Eyes{7, 1}).GetHashCode());
        EXPECT_FALSE((Hand{7, 1}).Equals(xk::BoxArgument(Bone{7, 1})));
        EXPECT_TRUE((Hand{7, 1}).Equals(xk::BoxArgument(Hand{7, 1})));
    }

    TEST(XRManagedEvents, EachKindRaisesItsHandlerOnceWithItsSubsystem)
    {
        using namespace KolviEngine::Experimental::XR;
        xk::test::EnsureRuntime();
        std::vector<std::string> heard;
        // The handlers capture nothing and reach the log through this static. It points at a local
        // vector, so it is valid only until this test returns.
        static std::vector<std::string>* s_Heard;
        s_Heard = &heard;

        auto gestures = xk::New<XRGestureSubsystem>();
        // No handler: nothing.
        gestures->InvokeManipulationChanged(NativeGestureManipulationEvent{});
        gestures->ManipulationChanged = xk::MakeDelegate<System::Action1<GestureManipulationEvent>>(
            [](GestureManipulationEvent e)
            {
                s_Heard->push_back("manipulation " + std::to_string(e.m_InternalEvent.m_Word7) +
                                   (e.gestureSubsystem.raw() ? " with subsystem" : ""));
            });
        // The record is zeroed and one word set, so the 9 in the expected text can only have come
        // through the conversion to the managed event.
        NativeGestureManipulationEvent native{};
        native.m_Word7 = 9;
        gestures->InvokeManipulationChanged(native);

        auto camera = xk::New<XRCameraSubsystem>();
        camera->FrameReceived = xk::MakeDelegate<System::Action1<FrameReceivedEventArgs>>(
            [](FrameReceivedEventArgs e)
            { s_Heard->push_back(e.get_CameraSubsystem().raw() ? "frame with camera" : "frame"); });
        camera->InvokeFrameReceivedEvent();

        auto planes = xk::New<XRPlaneSubsystem>();
        planes->PlaneRemoved = xk::MakeDelegate<System::Action1<PlaneRemovedEventArgs>>(
            [](PlaneRemovedEventArgs e)
            { s_Heard->push_back("removed " + std::to_string(e.get_Plane().get_Id().m_SubId1)); });
        BoundedPlane plane;
        plane.m_Id = {5, 0};
        planes->InvokePlaneAddedEvent(plane); // no handler for added
        planes->InvokePlaneRemovedEvent(plane);
        // Five invocations yield three entries, because the first manipulation and the added plane
        // had no handler.
        EXPECT_EQ(heard, (std::vector<std::string>{"manipulation 9 with subsystem", "frame with camera", "removed 5"}));

        // A result without its mesh cannot be compared.
        MeshGenerationResult result;
        EXPECT_THROW(result.Equals(MeshGenerationResult{}), xk::Thrown<System::NullReferenceException>);
        EXPECT_THROW(result.GetHashCode(), xk::Thrown<System::NullReferenceException>);
    }
} // namespace xr_module_tests
