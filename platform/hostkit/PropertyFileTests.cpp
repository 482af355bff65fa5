/*
 * Exercises reading and writing of property files by sending text through ReadPropertyFile into a
 * Value and back through WritePropertyFile. The corpus test covers arbitrary bytes, while the
 * others pin down number kinds, the "$" tags, nulls and callables. A round trip is judged by
 * comparing values and, for the corpus, by comparing the two written texts as well. The tests
 * share no state, but the corpus test needs the source tree to be present at run time.
 */
#include "platform/hostkit/PropertyFile.h"
#include "platform/hostkit/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace hk
{
    namespace
    {
        // Three parent steps drop the file name's folder levels:
        // "platform/hostkit/PropertyFileTests.cpp" becomes "platform/hostkit", then "platform",
        // then the root. Moving this source to another depth breaks the path, and a relative
        // __FILE__ makes it depend on the working folder.
        std::filesystem::path CorpusFolder()
        {
            // This file is platform/hostkit/PropertyFileTests.cpp under the repository root.
            return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "hostkit" /
                   "corpus" / "PropertyFile";
        }
    } // namespace

    // Replays the fuzzer's corpus: every input either fails cleanly or reads, writes and
    // reads again to the same text.
    TEST(PropertyFile, FuzzCorpusReplays)
    {
        const auto folder = CorpusFolder();
        // Stops here on a missing folder, because directory_iterator would throw on it.
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        int files = 0, accepted = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            if (!entry.is_regular_file())
                continue;
            SCOPED_TRACE(entry.path().string());
            // Binary mode hands the parser the exact bytes, with no newline translation on
            // platforms that do it.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            const std::string bytes = ss.str();
            ++files;
            Value v;
            std::string error;
            if (!ReadPropertyFile(bytes.data(), bytes.size(), v, &error))
            {
                // A refused input must leave a Null value and a reason, so callers can't pick up a
                // half-read result.
                EXPECT_TRUE(v.isNull());
                EXPECT_FALSE(error.empty());
                continue;
            }
            ++accepted;
            const std::string text = WritePropertyFile(v);
            Value again;
            ASSERT_TRUE(ReadPropertyFile(text.data(), text.size(), again));
            // Equal values show that nothing was lost, and equal texts show that writing is stable
            // after one pass.
            EXPECT_EQ(again, v);
            EXPECT_EQ(WritePropertyFile(again), text);
        }
        // Without these floors an empty corpus, or a reader that refuses everything, would pass.
        EXPECT_GE(files, 5);
        EXPECT_GE(accepted, 2);
    }

    TEST(PropertyFile, NumbersKeepTheirKindAndExactValue)
    {
        struct Case
        {
            const char* text;
            bool ok;
            // Integers must fit int64_t: 9223372036854775808 is one above the largest, so it
            // becomes a Real, which holds 2^63 exactly. "2.0" stays a Real despite its whole
            // value, and "1e999" is refused because it is beyond a double's range.
            Value expected;
        } cases[] = {
            {"5", true, Value::Integer(5)},
            {"-9223372036854775808", true, Value::Integer(INT64_MIN)},
            {"9223372036854775808", true, Value::Real(9223372036854775808.0)},
            {"2.0", true, Value::Real(2.0)},
            {"4.9406564584124654e-324", true, Value::Real(4.9406564584124654e-324)}, // smallest subnormal
            {"0.1", true, Value::Real(0.1)},
            {"1e999", false, Value()},
            {"-Infinitye-8", false, Value()},
            {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000001", true,
             Value::Real(1e-79)},
            {"01", false, Value()},
            {"1.", false, Value()},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            Value v;
            EXPECT_EQ(ReadPropertyFile(c.text, std::strlen(c.text), v), c.ok);
            EXPECT_EQ(v, c.expected);
            if (c.ok)
            {
                // The written form need not match c.text, only read back to an equal value.
                const std::string text = WritePropertyFile(v);
                Value again;
                ASSERT_TRUE(ReadPropertyFile(text.data(), text.size(), again));
                EXPECT_EQ(again, v);
            }
        }
    }

    TEST(PropertyFile, TagsAndNullsFollowTheDocumentedMapping)
    {
        // "AAEC" is base64 for the bytes 0, 1, 2. A key starting with "$$" loses one dollar sign,
        // so "$$esc" is found as "$esc".
        const std::string text =
            R"({"d":{"$data":"AAEC"},"$$esc":1,"gone":null,"arr":[null,1.5,2],"one":{"$data":"x","y":1}})";
        Value v;
        ASSERT_TRUE(ReadPropertyFile(text.data(), text.size(), v));
        EXPECT_EQ(v.find("d")->asData(), (std::vector<uint8_t>{0, 1, 2}));
        EXPECT_EQ(v.find("$esc")->asInteger(), 1);
        // A null member is dropped from a dictionary, but a null in an array stays so that later
        // items keep their positions.
        EXPECT_EQ(v.find("gone"), nullptr);
        ASSERT_EQ(v.find("arr")->array().size(), 3u);
        EXPECT_TRUE(v.find("arr")->array()[0].isNull());
        EXPECT_TRUE(v.find("arr")->array()[1].isReal());
        EXPECT_TRUE(v.find("arr")->array()[2].isInteger());
        // Two members: a dictionary, not data.
        EXPECT_TRUE(v.find("one")->isDictionary());
    }

    TEST(Value, CallableCopiesShareOneFunctionAndHaveNoFileForm)
    {
        int calls = 0;
        // The lambda captures the counter by reference, so calls through any copy are seen in the
        // same place.
        Value fn = Value::Callable([&] { ++calls; });
        Value copy = fn;
        EXPECT_TRUE(copy.isCallable());
        EXPECT_EQ(copy, fn);
        // Equality goes by the shared function, not by its code: a second Callable from the same
        // lambda text is unequal.
        EXPECT_NE(Value::Callable([&] { ++calls; }), fn);
        EXPECT_TRUE(copy.call());
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(Value::Callable(nullptr).isNull());
        EXPECT_FALSE(Value::String("x").call());
        EXPECT_FALSE(fn.asBool());

        // A function that drops the last value holding it runs to its end.
        auto holder = std::make_unique<Value>();
        *holder = Value::Callable(
            [&]
            {
                // This destroys the Value being called while its function still runs. The
                // increment after it reads the lambda's capture, so call() has to keep the
                // function alive until it returns.
                holder.reset();
                ++calls;
            });
        // The reference dangles once call() returns, so nothing may use it after the next line.
        const Value& self = *holder;
        EXPECT_TRUE(self.call());
        EXPECT_EQ(calls, 2);

        Value::DictionaryType entries;
        entries["fn"] = fn;
        entries["n"] = Value::Integer(1);
        // A callable is written like a null: left out of a dictionary, and "null" in an array to
        // hold its place.
        EXPECT_EQ(WritePropertyFile(Value::Dictionary(entries)), "{\"n\":1}\n");
        EXPECT_EQ(WritePropertyFile(Value::Array({fn})), "[null]\n");
    }
} // namespace hk
