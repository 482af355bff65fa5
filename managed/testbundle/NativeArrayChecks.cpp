/*
 * Puts native arrays and the unsafe memory calls through a fixed script and collects one text line
 * per case. In `Run` each case is a lambda that `Outcome` calls at once, so a case that raises
 * becomes a line and the later cases still run. The cases share the arrays `a`, `b`, `managed` and
 * `stale` and change them as they go, so a moved or dropped case can alter the lines after it.
 * `WriteDisjointRanges` stands apart: it starts its own threads over one array per allocator and
 * counts mismatches.
 */
#include "NativeArrayChecks.h"

#include "KolviEngine/NativeArray.h"
#include "xk/register.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace TestBundle
{
    using namespace Kolvi::Collections;
    using Kolvi::Collections::LowLevel::Unsafe::UnsafeUtility;

    namespace
    {
        // What the action gave, or the short class name of what it raised.
        template <class F> std::string Outcome(F action)
        {
            // Only managed exceptions are turned into text; any other C++ exception passes through
            // to the caller. Cases whose call yields no value return a fixed word such as "set",
            // which shows up only if the call came back normally.
            try
            {
                return action();
            }
            catch (const xk::Thrown<System::Exception>& e)
            {
                Ref<System::String> full = xk::ClassNameString(e.get()->klass_);
                // Each character is narrowed to one `char`, which is enough for class names in
                // ASCII.
                std::string text(size_t(full->get_Length()), ' ');
                for (int32_t i = 0; i < full->get_Length(); ++i)
                    text[size_t(i)] = char(full->data()[i]);
                // Keeps what follows the last dot, so "A.B.C" gives "C". Without a dot `rfind`
                // returns `npos`, and adding 1 wraps it to 0, which keeps the whole name.
                return text.substr(text.rfind('.') + 1);
            }
        }

        std::string Items(const NativeArray<int32_t>& array)
        {
            // Joins the elements with commas, so 1, 2 and 7 give "1,2,7". The separator is chosen
            // while `text` still lacks the new element, so none leads. An empty array gives "-" to
            // keep its report line from looking blank.
            std::string text;
            for (int32_t value : array)
                text += (text.empty() ? "" : ",") + std::to_string(value);
            return text.empty() ? "-" : text;
        }
    } // namespace

    Ref<System::String> NativeArrayChecks::Run()
    {
        std::string report;
        // The outcome arrives as an argument, so a case has finished before its line is appended
        // to the shared report.
        auto line = [&report](const char* name, std::string outcome)
        { report += std::string(name) + ": " + outcome + "\n"; };

        NativeArray<int32_t> a = NativeArray<int32_t>::New(4, Allocator::Persistent);
        line("created", Outcome(
                            [&] {
                                // `std::to_string` has no overload for `bool`, so flags appear in
                                // the report as 1 or 0.
                                return std::to_string(a.get_IsCreated()) + " " + std::to_string(a.get_Length()) + " " +
                                       Items(a);
                            }));
        line("set get", Outcome(
                            [&]
                            {
                                // Index 3 is the last valid one of four. The 7 stays in the array
                                // and marks it in the copy and enumeration cases below.
                                a.set_Item(3, 7);
                                return std::to_string(a.get_Item(3));
                            }));
        // The enumerator is fresh and `MoveNext` has not been called, so this records what the
        // position before the first element gives.
        line("current before move", Outcome([&] { return std::to_string(a.GetEnumerator().get_Current()); }));
        line("enumerator", Outcome(
                               [&]
                               {
                                   NativeArray<int32_t>::Enumerator e = a.GetEnumerator();
                                   std::string text;
                                   while (e.MoveNext())
                                       text += std::to_string(e.get_Current()) + ",";
                                   // One more `MoveNext` after the loop has already seen false, to
                                   // show whether the enumerator stays at its end.
                                   text += std::to_string(e.MoveNext()) + " ";
                                   e.Reset();
                                   // `MoveNext` and `get_Current` are in separate statements
                                   // because the operands of one `+` have no fixed order of
                                   // evaluation. Their results stand together without a separator:
                                   // a true followed by an element 0 reads "10".
                                   text += std::to_string(e.MoveNext());
                                   text += std::to_string(e.get_Current());
                                   return text;
                               }));
        // Taken from a handle that is gone when the enumeration runs: it walks its own copy.
        line("enumerator of a copy", Outcome(
                                         [&]
                                         {
                                             NativeArray<int32_t>::Enumerator e =
                                                 NativeArray<int32_t>(a).GetEnumerator();
                                             std::string text;
                                             while (e.MoveNext())
                                                 text += std::to_string(e.get_Current());
                                             return text;
                                         }));
        // The length is 4, so index 4 is the first one outside.
        line("index past end", Outcome([&] { return std::to_string(a.get_Item(4)); }));
        line("negative index", Outcome(
                                   [&]
                                   {
                                       a.set_Item(-1, 1);
                                       return std::string("set");
                                   }));

        // Same length as `a` but its own block from another allocator, and zeroed, so a 7 seen in
        // it must have come from a copy.
        NativeArray<int32_t> b = NativeArray<int32_t>::New(4, Allocator::TempJob, NativeArrayInit::Zeroed);
        line("copy between", Outcome(
                                 [&]
                                 {
                                     b.CopyFrom(a);
                                     return Items(b);
                                 }));
        line("copy range outside", Outcome(
                                       [&]
                                       {
                                           // The source range is elements 2 to 4, one past the end
                                           // of `a`, while the destination range 0 to 2 fits. Only
                                           // the source side is out of bounds.
                                           NativeArray<int32_t>::Copy(a, 2, b, 0, 3);
                                           return Items(b);
                                       }));
        line("copy negative length", Outcome(
                                         [&]
                                         {
                                             // Both start indices are valid here, which leaves the
                                             // length as the only bad argument.
                                             NativeArray<int32_t>::Copy(a, 0, b, 0, -1);
                                             return Items(b);
                                         }));
        // One element shorter than `a`. The range copy further down reuses this array, since three
        // elements fill it exactly.
        Ref<xk::Array<int32_t>> managed = xk::Array<int32_t>::New(3);
        line("copy to shorter managed", Outcome(
                                            [&]
                                            {
                                                a.CopyTo(managed);
                                                return std::string("copied");
                                            }));
        // The 9 at index 5 lies beyond the four elements of `a`. If the copy is accepted, slot 3
        // should show the 7 and slot 5 tells whether the tail was touched.
        Ref<xk::Array<int32_t>> longer = xk::Array<int32_t>::New(6);
        (*longer)[5] = 9;
        line("copy to longer managed", Outcome(
                                           [&]
                                           {
                                               a.CopyTo(longer);
                                               return std::to_string((*longer)[3]) + " " + std::to_string((*longer)[5]);
                                           }));
        line("copy range to managed", Outcome(
                                          [&]
                                          {
                                              // Elements 1 to 3 of `a` go to slots 0 to 2, so slot
                                              // 2 receives the 7 from index 3.
                                              NativeArray<int32_t>::Copy(a, 1, managed, 0, 3);
                                              return std::to_string((*managed)[2]);
                                          }));
        line("same block equal", Outcome(
                                     [&]
                                     {
                                         // `copy` is made from the handle of `a`, while `b`
                                         // received its elements in a block of its own. The two
                                         // digits thus tell equality of blocks from equality of
                                         // contents.
                                         NativeArray<int32_t> copy = a;
                                         return std::to_string(copy.Equals(a)) + " " + std::to_string(b.Equals(a));
                                     }));

        // Must be taken before `Dispose`, so that it holds the handle as it was while the block
        // was live.
        NativeArray<int32_t> stale = a;
        a.Dispose();
        line("disposed value",
             Outcome([&] { return std::to_string(a.get_IsCreated()) + " " + std::to_string(a.get_Length()); }));
        line("read disposed value", Outcome([&] { return std::to_string(a.get_Item(0)); }));
        line("copy from stale copy", Outcome(
                                         [&]
                                         {
                                             // `b` is still live, so the source is the only stale
                                             // side of this copy.
                                             b.CopyFrom(stale);
                                             return Items(b);
                                         }));
        line("dispose stale copy", Outcome(
                                       [&]
                                       {
                                           stale.Dispose();
                                           return std::string("disposed");
                                       }));
        line("dispose again", Outcome(
                                  [&]
                                  {
                                      // This goes through `a` itself, which was disposed directly,
                                      // unlike the case above that goes through the copied handle.
                                      a.Dispose();
                                      return std::string("nothing");
                                  }));
        // `b` has to last until here because the stale copy case uses it as its destination.
        b.Dispose();

        // Creation happens outside `Outcome`, so an exception from `New` would leave `Run` instead
        // of becoming a line. Only the reads of the result are cases.
        NativeArray<int32_t> none = NativeArray<int32_t>::New(3, Allocator::None);
        line("allocator none",
             Outcome([&] { return std::to_string(none.get_IsCreated()) + " " + std::to_string(none.get_Length()); }));
        line("read not created", Outcome([&] { return std::to_string(none.get_Item(0)); }));
        NativeArray<int32_t> empty = NativeArray<int32_t>::New(0, Allocator::Persistent);
        line("length zero", Outcome([&] { return std::to_string(empty.get_IsCreated()) + " " + Items(empty); }));
        empty.Dispose();
        line("negative length", Outcome(
                                    [&]
                                    {
                                        // Here creation itself is the case, so `New` is called
                                        // inside the lambda and its result is dropped.
                                        NativeArray<int32_t>::New(-1, Allocator::Persistent);
                                        return std::string("made");
                                    }));

        int32_t x = 1, y = 2;
        line("memcpy null destination", Outcome(
                                            [&]
                                            {
                                                UnsafeUtility::MemCpy(nullptr, &x, 4);
                                                return std::string("copied");
                                            }));
        line("memcpy size zero", Outcome(
                                     [&]
                                     {
                                         UnsafeUtility::MemCpy(nullptr, nullptr, 0);
                                         return std::string("nothing");
                                     }));
        line("memcmp", Outcome(
                           [&]
                           {
                               // The first result is reduced to its sign because comparisons of
                               // this kind promise no particular magnitude. With 1 against 2 a
                               // negative result prints as 1. The second call compares zero bytes,
                               // so it has nothing to read through its null pointers.
                               return std::to_string(UnsafeUtility::MemCmp(&x, &y, 4) < 0) + " " +
                                      std::to_string(UnsafeUtility::MemCmp(nullptr, nullptr, 0));
                           }));
        line("memclear null", Outcome(
                                  [&]
                                  {
                                      UnsafeUtility::MemClear(nullptr, 8);
                                      return std::string("cleared");
                                  }));
        // Only the comparison with null is printed, since an address could differ from run to run
        // and the report has to be comparable.
        line("malloc invalid",
             Outcome([&] { return std::to_string(UnsafeUtility::Malloc(16, 4, Allocator::Invalid) == nullptr); }));
        line("malloc audio kernel",
             Outcome([&] { return std::to_string(UnsafeUtility::Malloc(16, 4, Allocator::AudioKernel) == nullptr); }));
        return xk::NewStringUtf8(report.c_str());
    }

    Ref<System::String> NativeArrayChecks::WriteDisjointRanges()
    {
        constexpr int32_t kThreads = 4;
        // 16384 elements per thread, 65536 for the whole array.
        constexpr int32_t kPerThread = 1 << 14;
        const std::pair<const char*, Allocator> allocators[] = {{"TempJob", Allocator::TempJob},
                                                                {"Persistent", Allocator::Persistent}};
        std::string report;
        for (const auto& [name, allocator] : allocators)
        {
            // Leaving the memory uninitialized is fine because the ranges cover the whole array
            // and each element is written before it is read.
            NativeArray<int32_t> array =
                NativeArray<int32_t>::New(kThreads * kPerThread, allocator, NativeArrayInit::Uninitialized);
            // Each writer checks its own range back while the others still write theirs.
            std::atomic<int32_t> misread{0};
            std::vector<std::thread> writers;
            // Each closure owns a copy of the handle and of `t`, since the loop goes on changing
            // `t`. `misread` is shared by reference and therefore atomic. `mutable` allows
            // `set_Item` on the captured copy.
            for (int32_t t = 0; t < kThreads; ++t)
                writers.emplace_back(
                    [handle = array, t, &misread]() mutable
                    {
                        // Half-open range: writer 1 owns 16384 up to but not including 32768.
                        // Adding `t` to the value marks who wrote it, and the largest, 65535 * 7 +
                        // 3 = 458748, fits easily in 32 bits.
                        const int32_t begin = t * kPerThread, end = begin + kPerThread;
                        for (int32_t i = begin; i < end; ++i)
                            handle.set_Item(i, i * 7 + t);
                        for (int32_t i = begin; i < end; ++i)
                            if (handle.get_Item(i) != i * 7 + t)
                                ++misread;
                    });
            // The joins must come before the total is read and the array is disposed, as the
            // writers use both. They also make the writers' stores visible to this thread, and
            // destroying an unjoined `std::thread` would end the process.
            for (std::thread& writer : writers)
                writer.join();
            // Starts from the writers' own count, so an element found wrong in both passes counts
            // twice. The division recovers the writer from the index: element 16384 belongs to
            // writer 1 and must hold 114688 + 1.
            int32_t wrong = misread.load();
            for (int32_t i = 0; i < array.get_Length(); ++i)
                if (array.get_Item(i) != i * 7 + i / kPerThread)
                    ++wrong;
            array.Dispose();
            report += std::string(name) + ": " + std::to_string(wrong) + " wrong\n";
        }
        return xk::NewStringUtf8(report.c_str());
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::NativeArrayChecks, "Assembly-CSharp.dll", "", "NativeArrayChecks", xk::TA_Public)
    XK_METHOD(Run, xk::MA_Public)
    XK_METHOD(WriteDisjointRanges, xk::MA_Public)
XK_END_CLASS()
// clang-format on
