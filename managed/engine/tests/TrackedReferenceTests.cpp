// Tracked references compare by their native address; the engine's stream callbacks check
// their arguments in order before they touch the stream.
#include "KolviEngine/TrackedReference.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

namespace TrackedReferenceTest
{
    using xk::Ref;

    // Adds no behaviour, so the comparisons and hash tested through it are those of the base
    // class.
    class Tracked : public KolviEngine::TrackedReference
    {
        XK_CLASS(Tracked, KolviEngine::TrackedReference)
    };

    // Reports itself as seekable and writable but not readable, so the read callback has only the
    // missing read ability to object to.
    class WriteOnly : public System::IO::Stream
    {
        XK_CLASS(WriteOnly, System::IO::Stream)
      public:
        bool get_CanRead() override { return false; }
        bool get_CanSeek() override { return true; }
        bool get_CanWrite() override { return true; }
    };

    // The counterpart for seeking: readable, but it refuses to seek, which the seek callback must
    // check first.
    class Unseekable : public System::IO::Stream
    {
        XK_CLASS(Unseekable, System::IO::Stream)
      public:
        bool get_CanRead() override { return true; }
        bool get_CanSeek() override { return false; }
        bool get_CanWrite() override { return false; }
    };
} // namespace TrackedReferenceTest

// clang-format off
XK_BEGIN_CLASS(TrackedReferenceTest::Tracked, "TrackedReferenceTests.dll", "Tests", "Tracked", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(TrackedReferenceTest::WriteOnly, "TrackedReferenceTests.dll", "Tests", "WriteOnly", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(TrackedReferenceTest::Unseekable, "TrackedReferenceTests.dll", "Tests", "Unseekable", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace tracked_reference_tests
{
    using namespace TrackedReferenceTest;
    using KolviEngine::ManagedStreamHelpers;
    using KolviEngine::TrackedReference;

    // Builds a new wrapper on each call. Two results with the same address are therefore distinct
    // objects, and their equality can only come from m_Ptr.
    Ref<Tracked> At(intptr_t address)
    {
        Ref<Tracked> t = xk::New<Tracked>();
        t->m_Ptr = address;
        return t;
    }

    TEST(TrackedReference, IdentityIsTheNativeAddress)
    {
        xk::test::EnsureRuntime();
        // A wrapper whose address is 0 equals null, on either side of the operator; a non-zero
        // address does not.
        EXPECT_TRUE(TrackedReference::op_Equality(At(0), nullptr));
        EXPECT_TRUE(TrackedReference::op_Equality(nullptr, At(0)));
        EXPECT_TRUE(TrackedReference::op_Equality(nullptr, nullptr));
        EXPECT_FALSE(TrackedReference::op_Equality(At(8), nullptr));
        EXPECT_TRUE(TrackedReference::op_Equality(At(0x1234), At(0x1234)));
        EXPECT_FALSE(TrackedReference::op_Equality(At(0x1234), At(0x1238)));
        EXPECT_TRUE(At(0x1234)->Equals(At(0x1234)));
        // An object of another type compares unequal and does not raise.
        EXPECT_FALSE(At(0x1234)->Equals(xk::NewStringUtf8("x")));
        // The hash is the low 32 bits of the address: 0x7700001234 gives 0x00001234. Mixing in the
        // upper half would give another number.
        EXPECT_EQ(At(intptr_t(0x7700001234))->GetHashCode(), 0x1234);
    }

    TEST(ManagedStreamHelpers, CallbacksCheckInOrderAndWriteTheirResult)
    {
        xk::test::EnsureRuntime();
        Ref<xk::Array<uint8_t>> bytes = xk::Array<uint8_t>::New(10);
        for (int32_t i = 0; i < 10; ++i)
            bytes->at_unchecked(i) = uint8_t(i * 3);
        // Holds ten bytes, 0, 3, 6 up to 27, so a byte's value tells its position: value / 3.
        Ref<System::IO::MemoryStream> stream = xk::New<System::IO::MemoryStream>(bytes);

        int64_t wide = -1;
        // The arguments are offset, then origin, as in SeekOrigin: 2 counts from the end, so
        // offset 0 lands on 10. The result address is passed as an integer and must point to a
        // 64-bit variable here.
        ManagedStreamHelpers::ManagedStreamSeek(0, 2, stream, intptr_t(&wide));
        EXPECT_EQ(wide, 10);
        // Origin 0 counts from the start. This also sets where the read below begins.
        ManagedStreamHelpers::ManagedStreamSeek(4, 0, stream, intptr_t(&wide));
        EXPECT_EQ(wide, 4);
        Ref<xk::Array<uint8_t>> into = xk::Array<uint8_t>::New(8);
        int32_t read = -1;
        // Asks for 7 bytes at index 1 of the target, but from position 4 only 6 of the 10 remain.
        // So read becomes 6, into[1] is byte 4 (4 x 3 = 12) and into[6] is byte 9 (9 x 3 = 27).
        ManagedStreamHelpers::ManagedStreamRead(into, 1, 7, stream, intptr_t(&read));
        EXPECT_EQ(read, 6);
        EXPECT_EQ(into->at_unchecked(1), 12);
        EXPECT_EQ(into->at_unchecked(6), 27);
        ManagedStreamHelpers::ManagedStreamLength(stream, intptr_t(&wide));
        EXPECT_EQ(wide, 10);

        // The first failing check raises; nothing is written at the result address.
        read = -1;
        // The stream is valid here, so the zero result address is the only thing to reject.
        EXPECT_THROW(ManagedStreamHelpers::ManagedStreamRead(into, 0, 1, stream, 0),
                     xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(ManagedStreamHelpers::ManagedStreamRead(into, 0, 1, nullptr, intptr_t(&read)),
                     xk::Thrown<System::ArgumentNullException>);
        EXPECT_THROW(ManagedStreamHelpers::ManagedStreamRead(into, 0, 1, xk::New<WriteOnly>(), intptr_t(&read)),
                     xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(ManagedStreamHelpers::ManagedStreamSeek(0, 0, xk::New<Unseekable>(), intptr_t(&wide)),
                     xk::Thrown<System::ArgumentException>);
        // Both variables keep the values they had before the failing calls: -1 set just above, and
        // 10 from the length query.
        EXPECT_EQ(read, -1);
        EXPECT_EQ(wide, 10);
    }
} // namespace tracked_reference_tests
