/*
 * Checks reading back from byte arrays of the wrong length, copying between objects, and the
 * collection of strong references, using three small classes registered only for these tests. Each
 * test registers the classes first, because any of them may run alone or first. Where messages
 * matter, the shared log is cleared, a callback fills it during the calls under test, and the
 * whole list is compared, so an unexpected message fails as well.
 */
#include "Runtime/Persistence/TransferUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
    // Two plain integers behind the base class's data. m_Second is transferred last, so an array
    // cut by a few bytes damages it and leaves m_First readable.
    class TransferUtilityPair : public NamedObject
    {
        DECLARE_OBJECT_CLASS(TransferUtilityPair, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        TransferUtilityPair(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        int32_t m_First = 0;
        int32_t m_Second = 0;
    };
    template <class TransferFunction> void TransferUtilityPair::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_First);
        TRANSFER(m_Second);
    }
    // The last argument is the class ID; the three test classes use 29031 to 29033, one each.
    IMPLEMENT_REGISTER_CLASS(TransferUtilityPair, "TransferUtilityPair", 29031)
    IMPLEMENT_OBJECT_SERIALIZE(TransferUtilityPair)

    // Counts its wakes and repairs; references one object strongly and one weakly.
    class TransferUtilityLinked : public NamedObject
    {
        DECLARE_OBJECT_CLASS(TransferUtilityLinked, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        TransferUtilityLinked(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            Super::AwakeFromLoad(mode);
            // Keeps the modes and not just a count, so a test can tell both how often and in which
            // way the object was woken.
            awakeModes.push_back(mode);
        }
        void CheckConsistency() override
        {
            Super::CheckConsistency();
            ++consistencyChecks;
        }
        int32_t m_Value = 0;
        PPtr<Object> m_Strong;
        PPtr<Object> m_Weak;
        std::vector<int> awakeModes;
        int consistencyChecks = 0;
    };
    // awakeModes and consistencyChecks are left out of the transfer. If they were part of the
    // data, a copy would overwrite the destination's counts, which the copy test reads.
    template <class TransferFunction> void TransferUtilityLinked::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Value);
        // The mask is what makes this reference strong. m_Weak below is transferred without it, so
        // the collector turns back at its first test.
        transfer.Transfer(m_Strong, "m_Strong", kStrongPPtrMask);
        TRANSFER(m_Weak);
    }
    IMPLEMENT_REGISTER_CLASS(TransferUtilityLinked, "TransferUtilityLinked", 29032)
    IMPLEMENT_OBJECT_SERIALIZE(TransferUtilityLinked)

    class TransferUtilityPart : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(TransferUtilityPart, Kolvi::Component)
        DECLARE_OBJECT_SERIALIZE()
      public:
        TransferUtilityPart(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        int32_t m_Value = 0;
    };
    template <class TransferFunction> void TransferUtilityPart::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Value);
    }
    IMPLEMENT_REGISTER_CLASS(TransferUtilityPart, "TransferUtilityPart", 29033)
    IMPLEMENT_OBJECT_SERIALIZE(TransferUtilityPart)

    void RegisterTransferUtilityClasses()
    {
        // Runs on every call, ahead of the guard; the guard covers only the three classes of these
        // tests, which are registered once per process.
        RegisterObjectModelClasses();
        static bool s_Registered = false;
        if (s_Registered)
            return;
        s_Registered = true;
        RegisterClass_TransferUtilityPair();
        RegisterClass_TransferUtilityLinked();
        RegisterClass_TransferUtilityPart();
    }

    // At namespace scope because the log callback is a plain function and has no object to store
    // into. It keeps its content between tests, so each one clears it before capturing.
    std::vector<std::string> s_TransferUtilityLog;
    void RecordTransferUtilityLog(const LogEntry& entry, LogType, bool)
    {
        // The type of the message is ignored: a warning would be recorded like an error and show
        // up in the comparison.
        s_TransferUtilityLog.push_back(entry.message);
    }

    struct ReadCase
    {
        const char* name;
        int extraBytes; // negative: the array is cut short
        // The complete list of expected messages in order; an empty list means that the read must
        // stay silent.
        std::vector<std::string> errors;
        int32_t first;
    };

    TEST(TransferUtilityBytes, ReadingBackReportsOnlyAShortArray)
    {
        RegisterTransferUtilityClasses();
        // Longer input is accepted because the reader takes only what the object asks for. Cutting
        // 2 bytes reaches into m_Second, the last 4 bytes, so m_First is still 7. The cut of 1000
        // is clamped to an empty array below, and m_First is then expected to be 0.
        const ReadCase cases[] = {
            {"exact", 0, {}, 7},
            {"longer", 16, {}, 7},
            // No file is read: the reader's damaged-file message would tell the user to remove one.
            {"short", -2, {"Error while reading serialized data."}, 7},
            {"empty", -1000, {"Error while reading serialized data."}, 0},
        };
        for (const ReadCase& c : cases)
        {
            // Names the case in a failure message, since all cases run through the same lines.
            SCOPED_TRACE(c.name);
            TransferUtilityPair* source = Object::Produce<TransferUtilityPair>();
            source->SetName("pair");
            source->m_First = 7;
            source->m_Second = 9;
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*source, bytes);
            // The filler is not zero, so a value read from the added bytes would differ from a
            // field's default.
            if (c.extraBytes >= 0)
                bytes.resize(bytes.size() + size_t(c.extraBytes), 0xEE);
            else
                bytes.resize(size_t(std::max<int>(0, int(bytes.size()) + c.extraBytes)));

            TransferUtilityPair* copy = Object::Produce<TransferUtilityPair>();
            s_TransferUtilityLog.clear();
            {
                // The callback is active only inside this block, so messages from creating or
                // destroying the objects cannot enter the list.
                ScopedLogCallback capture(&RecordTransferUtilityLog);
                ReadObjectFromVector(*copy, bytes);
            }
            EXPECT_EQ(s_TransferUtilityLog, c.errors);
            EXPECT_EQ(copy->m_First, c.first);
            // After an error the second value is undefined for the test, as the cut goes through
            // it.
            if (c.errors.empty())
            {
                EXPECT_EQ(copy->m_Second, 9);
            }
            Object::DestroyAndFree(source);
            Object::DestroyAndFree(copy);
        }
    }
    // Makes two copies onto the same destination, first from its own class and then from another.
    // The single logged message belongs to the second, and the value 42 must survive it.
    TEST(TransferUtilityCopy, CopiesOnlyBetweenObjectsOfOneClass)
    {
        RegisterTransferUtilityClasses();
        TransferUtilityLinked* source = Object::Produce<TransferUtilityLinked>();
        source->m_Value = 42;
        TransferUtilityLinked* destination = Object::Produce<TransferUtilityLinked>();
        destination->m_Value = 5;
        TransferUtilityPair* other = Object::Produce<TransferUtilityPair>();
        other->m_First = 3;

        s_TransferUtilityLog.clear();
        {
            ScopedLogCallback capture(&RecordTransferUtilityLog);
            CopyObjectData(*source, *destination);
            CopyObjectData(*other, *destination);
        }
        EXPECT_EQ(s_TransferUtilityLog, (std::vector<std::string>{"Source and Destination Types do not match"}));
        // 42 and not 5 shows that the first copy arrived and that the rejected one changed
        // nothing.
        EXPECT_EQ(destination->m_Value, 42);
        // Repaired and woken once, with the plain wake, by the copy that was made.
        EXPECT_EQ(destination->consistencyChecks, 1);
        EXPECT_EQ(destination->awakeModes, (std::vector<int>{kDefaultAwakeFromLoad}));
        // The source of the rejected copy keeps its value too.
        EXPECT_EQ(other->m_First, 3);
        for (Object* object : std::initializer_list<Object*>{source, destination, other})
            Object::DestroyAndFree(object);
    }

    TEST(TransferUtilityCopy, ComponentKeepsItsOwnGameObject)
    {
        RegisterTransferUtilityClasses();
        // Each GameObject is created with one test component, named by its class, so the two
        // components have different owners.
        GameObject* first = GameObjectUtility::CreateGameObject("First", "TransferUtilityPart", nullptr);
        GameObject* second = GameObjectUtility::CreateGameObject("Second", "TransferUtilityPart", nullptr);
        TransferUtilityPart* from = first->QueryComponent<TransferUtilityPart>();
        TransferUtilityPart* to = second->QueryComponent<TransferUtilityPart>();
        // ASSERT ends the test here on a null pointer, where EXPECT would go on to the dereference
        // below.
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        from->m_Value = 17;
        CopyObjectData(*from, *to);
        EXPECT_EQ(to->m_Value, 17);
        // The value has been copied but the owner has not. Had the owner reference travelled with
        // the data, `to` would now name `first`.
        EXPECT_EQ(to->GetGameObjectPtr(), second);
        // The link is checked from the owner's side as well: `second` still finds the same
        // component.
        EXPECT_EQ(second->QueryComponent<TransferUtilityPart>(), to);
        GameObjectUtility::DestroyObjectHighLevel(first);
        GameObjectUtility::DestroyObjectHighLevel(second);
    }

    // Strong references are followed transitively, each object once however often it is
    // reached (itself included); weak references are neither collected nor followed.
    TEST(TransferUtilityReferences, StrongReferencesAreCollectedOnceWeakOnesNot)
    {
        RegisterTransferUtilityClasses();
        TransferUtilityLinked* a = Object::Produce<TransferUtilityLinked>();
        TransferUtilityLinked* b = Object::Produce<TransferUtilityLinked>();
        TransferUtilityLinked* weak = Object::Produce<TransferUtilityLinked>();
        TransferUtilityLinked* behindWeak = Object::Produce<TransferUtilityLinked>();
        // The strong links run from a to b and from b to itself; the weak ones run from a to
        // `weak` and from b back to a.
        a->m_Strong = PPtr<Object>(b->GetInstanceID());
        a->m_Weak = PPtr<Object>(weak->GetInstanceID());
        // A reference to itself: without the visited check the collector would never return from
        // b.
        b->m_Strong = PPtr<Object>(b->GetInstanceID());
        b->m_Weak = PPtr<Object>(a->GetInstanceID());
        // `behindWeak` can be reached only through `weak`. Its absence from the result shows that
        // a weak reference is not followed, beyond not being collected.
        weak->m_Strong = PPtr<Object>(behindWeak->GetInstanceID());
        std::set<int32_t> ids;
        CollectObjectReferences(*a, ids);
        EXPECT_EQ(ids, (std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID()}));
        // Collecting changes nothing.
        EXPECT_EQ(a->m_Strong.GetInstanceID(), b->GetInstanceID());
        // The collector runs a remapping transfer, which could rewrite references, so their values
        // are compared after it.
        EXPECT_EQ(b->m_Strong.GetInstanceID(), b->GetInstanceID());
        for (Object* object : std::initializer_list<Object*>{a, b, weak, behindWeak})
            Object::DestroyAndFree(object);
    }

} // namespace
