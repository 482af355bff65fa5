/*
 * Checks a row of engine calls one after another, each in its own block with its own log line. The
 * blocks share no local objects, but several touch static state, such as the assertion flag and
 * the profiler's callbacks, and so set it up and put it back or clear it around the call. Expected
 * exceptions are caught by type and turned into logged values. An exception of another type would
 * leave Start and skip the remaining blocks. The small classes registered here serve as subjects
 * for the cloning and reference comparison blocks.
 */
#include "EngineApiProbe.h"

#include "KolviEngine/Assertions/Assert.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Light.h"
#include "KolviEngine/Networking/PlayerConnectionInternal.h"
#include "KolviEngine/Playables/PlayableHandle.h"
#include "KolviEngine/Profiling/Memory/MemoryProfiler.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/exception.h"
#include "xk/io.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::EngineApiProbe, "Assembly-CSharp.dll", "", "EngineApiProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ProbeBehaviour, "Assembly-CSharp.dll", "", "ProbeBehaviour", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(count, xk::FA_Public)
    XK_FIELD(name, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ProbeTrackedReference, "Assembly-CSharp.dll", "", "ProbeTrackedReference", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // Cuts the text before its first newline, so a multi-line message fits on one log line.
        // Null and text without a newline come back as they are; "a\nb" gives "a".
        Ref<System::String> FirstLineOf(Ref<System::String> text)
        {
            if (!text)
                return text;
            const int32_t end = text->IndexOf(u'\n');
            return end < 0 ? text : text->Substring(0, end);
        }

        // Kept at file scope because the callback that counts captures nothing; Start resets it
        // before use.
        int32_t s_EngineApiFinished = 0;
    } // namespace

    void EngineApiProbe::Start()
    {
        using KolviEngine::Assertions::Assert;
        using KolviEngine::Assertions::AssertionException;
        try
        {
            Assert::AreEqual(3, 4);
            LogLine("[EngineApi] assert did not throw").Post();
        }
        catch (const xk::Thrown<AssertionException>& e)
        {
            LogLine("[EngineApi] assert threw: ").Str(FirstLineOf(e.get()->get_Message())).Post();
        }
        // The flag is static and applies to every later assertion, so it is off only for the one
        // failing comparison that should be logged rather than thrown.
        Assert::raiseExceptions = false;
        Assert::AreEqual(1, 2);
        Assert::raiseExceptions = true;
        LogLine("[EngineApi] assert logged").Post();

        {
            using namespace KolviEngine::Networking::PlayerConnection;
            Ref<PlayerConnection> connection = PlayerConnection::get_Instance();
            const System::Guid id = System::Guid::Parse(u"5c1d3b2a-0000-4000-8000-0000000000aa"_s);
            // Held in a variable because Unregister below needs the same delegate; the second
            // callback is never removed.
            Ref<MessageCallback> heard = xk::MakeDelegate<MessageCallback>([](Ref<PlayerMessageArgs>) {});
            connection->Register(id, heard);
            connection->Register(id, xk::MakeDelegate<MessageCallback>([](Ref<PlayerMessageArgs>) {}));
            // Read while both callbacks are registered, to be compared with the count logged after
            // one is removed. Both reads take the entry at index 0, so they rely on an entry still
            // being there after Unregister.
            const int32_t subscriptions = connection->m_Events->m_Subscriptions->At(0)->m_SubscriberCount;
            connection->Send(id, xk::Array<uint8_t>::New(4));
            const bool sent = connection->TrySend(id, nullptr);
            const bool received = connection->BlockUntilReceived(id, 20);
            connection->Unregister(id, heard);
            LogLine("[EngineApi] connection subscriptions=")
                .Int(subscriptions)
                .Text(" connected=")
                .Bool(connection->get_connected())
                .Text(" trySend=")
                .Bool(sent)
                .Text(" waited=")
                .Bool(received)
                .Text(" after=")
                .Int(connection->m_Events->m_Subscriptions->At(0)->m_SubscriberCount)
                .Post();
        }

        {
            using KolviEngine::Profiling::Memory::Experimental::MemoryProfiler;
            using KolviEngine::Profiling::Memory::Experimental::SnapshotMetadata;
            // The handler must be in place before PrepareMetadata, which is where the description
            // and platform name are collected. It is cleared right afterwards so that later
            // requests do not reach it.
            MemoryProfiler::s_MetadataRequested = xk::MakeDelegate<System::Action1<Ref<SnapshotMetadata>>>(
                [](Ref<SnapshotMetadata> data)
                {
                    data->description = u"probe"_s;
                    data->platformName = u"linux"_s;
                });
            Ref<xk::Array<uint8_t>> blob = MemoryProfiler::PrepareMetadata();
            MemoryProfiler::s_MetadataRequested = nullptr;
            s_EngineApiFinished = 0;
            MemoryProfiler::s_SnapshotFinished = xk::MakeDelegate<System::Action2<Ref<System::String>, bool>>(
                [](Ref<System::String>, bool) { ++s_EngineApiFinished; });
            // Finalizing twice shows whether the callback outlives its first call: a count of 1
            // means it was dropped after the first, 2 that it was kept.
            MemoryProfiler::FinalizeSnapshot(u"snapshot.snap"_s, true);
            MemoryProfiler::FinalizeSnapshot(u"snapshot.snap"_s, true);
            // A length of -1 marks a null blob, which keeps it apart from an empty one at 0.
            LogLine("[EngineApi] metadata bytes=")
                .Int(blob ? blob->get_Length() : -1)
                .Text(" finished=")
                .Int(s_EngineApiFinished)
                .Post();
        }

        {
            using KolviEngine::Playables::Playable;
            using KolviEngine::Playables::PlayableHandle;
            PlayableHandle none = PlayableHandle::get_Null();
            bool refused = false;
            try
            {
                // The null handle has no playable to ask for a type; only an ArgumentException
                // counts as a refusal.
                none.GetPlayableType();
            }
            catch (const xk::Thrown<System::ArgumentException>&)
            {
                refused = true;
            }
            LogLine("[EngineApi] playable null valid=")
                .Bool(none.IsValid())
                .Text(" equal=")
                .Bool(Playable::get_Null().Equals(Playable()))
                .Text(" type refused=")
                .Bool(refused)
                .Post();
        }

        {
            Ref<ProbeTrackedReference> a = xk::New<ProbeTrackedReference>();
            Ref<ProbeTrackedReference> b = xk::New<ProbeTrackedReference>();
            Ref<ProbeTrackedReference> none = xk::New<ProbeTrackedReference>();
            // Two distinct objects get the same pointer value, so equality here has to come from
            // the pointer and not from object identity. The third object's pointer is left unset
            // and compared with null.
            a->m_Ptr = b->m_Ptr = intptr_t(0x1000);
            LogLine("[EngineApi] tracked equal=")
                .Bool(a->Equals(b))
                .Text(" null=")
                .Bool(KolviEngine::TrackedReference::op_Equality(none, nullptr))
                .Post();
        }

        {
            using KolviEngine::ManagedStreamHelpers;
            // Exactly the five letters, without the terminating zero of the literal, so the
            // stream's length is 5.
            Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(5);
            for (int32_t i = 0; i < 5; ++i)
                bytes->at_unchecked(i) = uint8_t("kolvi"[i]);
            Ref<System::IO::MemoryStream> stream = xk::New<System::IO::MemoryStream>(bytes);
            Ref<xk::Array<uint8_t>> into = xk::Array<uint8_t>::New(8);
            int32_t read = 0;
            // The helpers write their results through addresses passed as integers, so the widths
            // matter: the read count is 32 bits, position and length are 64.
            int64_t position = 0, length = 0;
            // Seeks to offset 1 from the beginning (origin 0). The read below asks for 8 bytes but
            // only 4 remain, giving "olvi", while the length is still the full 5.
            ManagedStreamHelpers::ManagedStreamSeek(1, 0, stream, intptr_t(&position));
            ManagedStreamHelpers::ManagedStreamRead(into, 0, 8, stream, intptr_t(&read));
            ManagedStreamHelpers::ManagedStreamLength(stream, intptr_t(&length));
            // Eight characters at most plus a terminator; the zero fill ends the text wherever the
            // loop stops.
            char text[9] = {};
            for (int32_t i = 0; i < read && i < 8; ++i)
                text[i] = char(into->at_unchecked(i));
            // Without a stream, or without a place for the result, nothing is read.
            int32_t refused = 0;
            try
            {
                ManagedStreamHelpers::ManagedStreamLength(nullptr, intptr_t(&length));
            }
            catch (const xk::Thrown<System::ArgumentNullException>&)
            {
                ++refused;
            }
            try
            {
                // A zero address leaves nowhere to store the count. With the null stream above,
                // refused reaches 2 when both calls throw as expected.
                ManagedStreamHelpers::ManagedStreamRead(into, 0, 8, stream, 0);
            }
            catch (const xk::Thrown<System::ArgumentException>&)
            {
                ++refused;
            }
            LogLine("[EngineApi] stream read=")
                .Int(read)
                .Text(" text=")
                .Text(text)
                .Text(" length=")
                .Int(length)
                .Text(" refused=")
                .Int(refused)
                .Post();
        }

        {
            Ref<ProbeBehaviour> original = xk::New<ProbeBehaviour>();
            original->count = 3;
            original->name = u"walk"_s;
            Ref<ProbeBehaviour> clone = xk::As<ProbeBehaviour>(original->Clone());
            // Changed only after cloning, so the log shows whether the two objects are separate:
            // the clone has 4 and the original should still have 3. The name is left alone to show
            // that it was carried over.
            clone->count = 4;
            LogLine("[EngineApi] clone count=")
                .Int(clone->count)
                .Text(" name=")
                .Str(clone->name)
                .Text(" same=")
                .Bool(clone.raw() == original.raw())
                .Text(" original=")
                .Int(original->count)
                .Post();
        }

        {
            // A child of a doubling root, copied under a holder standing at x = 10: with world
            // values kept it stands where the child stands, otherwise it keeps its local values.
            Ref<KolviEngine::GameObject> root = xk::New<KolviEngine::GameObject>(u"ProbeRoot"_s);
            root->get_transform()->set_localScale(KolviEngine::Vector3(2, 2, 2));
            Ref<KolviEngine::GameObject> child = xk::New<KolviEngine::GameObject>(u"ProbeChild"_s);
            // Passing false keeps the child's local values under the new parent. With the root's
            // scale of 2, local (1, 2, 3) then stands at world (2, 4, 6).
            child->get_transform()->SetParent(root->get_transform(), false);
            child->get_transform()->set_localPosition(KolviEngine::Vector3(1, 2, 3));
            Ref<KolviEngine::GameObject> holder = xk::New<KolviEngine::GameObject>(u"ProbeHolder"_s);
            holder->get_transform()->set_localPosition(KolviEngine::Vector3(10, 0, 0));
            LogLine line("[EngineApi] instantiate");
            // The first copy keeps the world position, 2.0,4.0,6.0. The second keeps local (1, 2,
            // 3) under the holder at x = 10 and so stands at 11.0,2.0,3.0. Both printed triples
            // are world positions, whatever their label.
            for (const bool worldPositionStays : {true, false})
            {
                Ref<KolviEngine::GameObject> copy =
                    KolviEngine::Object::Instantiate(child, holder->get_transform(), worldPositionStays);
                const KolviEngine::Vector3 world = copy->get_transform()->get_position();
                line.Text(worldPositionStays ? " world=" : " local=")
                    .Fixed(world.x, 1)
                    .Text(",")
                    .Fixed(world.y, 1)
                    .Text(",")
                    .Fixed(world.z, 1);
            }
            line.Post();

            // Destroying a game object at once disables its native behaviours with its scripts.
            Ref<KolviEngine::Light> light = root->AddComponent<KolviEngine::Light>();
            // Taken before Destroy so that the log can show the change; the light is read again
            // afterwards through the same reference.
            const bool before = light->get_enabled();
            KolviEngine::Object::Destroy(root);
            // Takes both copies along, since they are the holder's children; the original child
            // goes with the root.
            KolviEngine::Object::Destroy(holder);
            LogLine("[EngineApi] destroy light enabled before=")
                .Bool(before)
                .Text(" after=")
                .Bool(light->get_enabled())
                .Post();
        }
    }
} // namespace TestBundle
