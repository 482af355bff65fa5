/*
 * Drives an AnalyticsConfigStore through its callbacks and checks the tree that ParseConfigValues
 * builds. StoreRecorder registers itself for two sections and both callback lists and turns each
 * call into one line of text, so a test compares what ran, in what order and with which arguments.
 * One() wraps a single JSON value in an object for the tests of types and depth, which need no
 * store.
 */
#include "Modules/KolviAnalytics/ConfigStore.h"

#include "Modules/JSONSerialize/Public/JSONRead.h"

#include <gtest/gtest.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        using Type = ConfigValueNode::Type;

        // Records every callback of a store, in order.
        struct StoreRecorder
        {
            // Holds the reference that Create gives out; the destructor gives it back.
            AnalyticsConfigStore* store = AnalyticsConfigStore::Create();
            std::vector<std::string> log;

            // The callback gets its recorder back as a const void pointer, so the const has to be
            // cast away before the log can grow.
            static void OnSection(const void* self, const char* name, JSONRead& reader, bool responded, bool present)
            {
                auto* r = static_cast<StoreRecorder*>(const_cast<void*>(self));
                // Stays -1 when the section is absent, or when it has no version to read.
                int32_t version = -1;
                // EndField is called only after a BeginField that succeeded, so the reader is back
                // at the root for the next listener.
                if (present && reader.BeginField(name, "Section", 0, false))
                {
                    reader.Transfer(version, "version");
                    reader.EndField();
                }
                // For example "connect present 3 responded".
                r->log.push_back(std::string(name) + (present ? " present " : " absent ") + std::to_string(version) +
                                 (responded ? " responded" : ""));
            }
            static void OnUpdated(const void* self, bool responded, bool changed, int32_t code)
            {
                auto* r = static_cast<StoreRecorder*>(const_cast<void*>(self));
                r->log.push_back(std::string("updated ") + (responded ? "responded " : "") +
                                 (changed ? "changed " : "same ") + std::to_string(code));
            }
            static void OnBefore(const void* self)
            {
                static_cast<StoreRecorder*>(const_cast<void*>(self))->log.push_back("before");
            }

            StoreRecorder()
            {
                // The store keeps a bare pointer to this recorder, so a recorder must stay where
                // it was built and not be copied.
                store->GetSectionListeners("connect").Register(&OnSection, this);
                store->GetSectionListeners("prefs").Register(&OnSection, this);
                store->ConfigUpdated().Register(&OnUpdated, this);
                store->BeforeRequest().Register(&OnBefore, this);
            }
            ~StoreRecorder() { store->Release(); }
            // Empties the log, so the next check sees only the calls made since this one.
            std::vector<std::string> Take() { return std::exchange(log, {}); }
        };

        ConfigValueNode One(const std::string& json)
        {
            // The value sits at level 1 of the tree. If the whole text does not parse, the result
            // is a default node, which is also kNull.
            ConfigValueMembers top = ParseConfigValues("{\"v\":" + json + "}");
            return top.count("v") ? top["v"] : ConfigValueNode();
        }
    } // namespace

    TEST(AnalyticsConfigStore, SectionsAreToldOnlyWhenTheTextChanges)
    {
        StoreRecorder r;
        const std::string text = R"({"connect":{"version":3},"other":1})";
        r.store->OnConfigText(text, true, true, 200);
        // Listeners run in the order of the section names, then the update callback. "other" has
        // no listener and leaves no line.
        EXPECT_EQ(r.Take(), (std::vector<std::string>{"connect present 3 responded", "prefs absent -1 responded",
                                                      "updated responded changed 200"}));
        // The same text again: no section runs, the update says unchanged.
        r.store->OnConfigText(text, false, true, 0);
        EXPECT_EQ(r.Take(), (std::vector<std::string>{"updated same 0"}));
        // After a reset the same text counts as new.
        r.store->ResetTextHash();
        r.store->OnConfigText(text, false, true, 0);
        EXPECT_EQ(r.Take(), (std::vector<std::string>{"connect present 3", "prefs absent -1", "updated changed 0"}));
        // The last parsed text came with responded false. The unchanged text before the reset was
        // not parsed and did not touch this flag.
        EXPECT_FALSE(r.store->LastResponded());
        // A failed read parses nothing and still reports.
        r.store->OnConfigText("", true, false, 503);
        EXPECT_EQ(r.Take(), (std::vector<std::string>{"updated responded same 503"}));
        // "connect" and "other" are still there from the last good text.
        EXPECT_EQ(r.store->Values().size(), 2u);
        r.store->RunBeforeRequest();
        EXPECT_EQ(r.Take(), (std::vector<std::string>{"before"}));
    }

    TEST(AnalyticsConfigStore, ARootThatIsNoObjectLeavesNoValues)
    {
        // An array, a number, a string, a cut-off object, an empty text, and an object without
        // members.
        for (const char* text : {"[1,2]", "7", "\"connect\"", "{\"connect\":", "", "{}"})
        {
            StoreRecorder r;
            // Gives the store a value first, so an empty result shows that the old values were
            // dropped.
            r.store->OnConfigText(R"({"connect":{}})", false, true, 0);
            r.Take();
            r.store->OnConfigText(text, false, true, 0);
            EXPECT_TRUE(r.store->Values().empty()) << text;
            if (text[0] != '\0')
            {
                // A broken text still counts as changed, because only its hash is compared, and
                // the listeners learn that their sections are gone.
                EXPECT_EQ(r.Take(),
                          (std::vector<std::string>{"connect absent -1", "prefs absent -1", "updated changed 0"}))
                    << text;
            }
        }
    }

    TEST(AnalyticsConfigStore, AnOversizedTextKeepsTheCurrentValues)
    {
        StoreRecorder r;
        r.store->OnConfigText(R"({"connect":{"version":1}})", false, true, 0);
        r.Take();
        // The padding alone fills the bound, so the text around it takes the whole past it.
        // Version 2 would show up below if the text were parsed.
        std::string huge = R"({"connect":{"version":2},"pad":")" + std::string(kMaxConfigTextBytes, 'x') + "\"}";
        r.store->OnConfigText(huge, true, true, 200);
        // No section line and "same": the text was turned away before it was hashed.
        EXPECT_EQ(r.Take(), (std::vector<std::string>{"updated responded same 200"}));
        // FindSection wants the lock held while its result is in use.
        std::lock_guard<std::mutex> hold(r.store->Lock());
        ASSERT_NE(r.store->FindSection("connect"), nullptr);
        EXPECT_EQ(r.store->FindSection("connect")->at("version").value.i32, 1);
    }

    TEST(AnalyticsConfigStore, ValueTypes)
    {
        struct Case
        {
            const char* json;
            Type type;
        };
        // The integers sit at or past the edges of the types: -2147483648 is the lowest 32-bit
        // value, 3000000000 is above 2147483647, and the largest unsigned 64-bit value does not
        // fit a signed one. 1.0 is a double because it is written with a fraction.
        const Case cases[] = {
            {"1", Type::kInt32},
            {"-2147483648", Type::kInt32},
            {"3000000000", Type::kInt64},
            {"-3000000000", Type::kInt64},
            {"18446744073709551615", Type::kUInt64},
            {"1.0", Type::kDouble},
            {"true", Type::kBool},
            {"\"t\"", Type::kString},
            {"null", Type::kNull},
            {"{}", Type::kObject},
            {"[]", Type::kArray},
            {"[1,2]", Type::kArray},
            {"[1,2.5]", Type::kMixedArray},
            {"[[1],[1.5]]", Type::kArray}, // two arrays: the element types agree
            {"[[1],[1,1.5]]", Type::kMixedArray},
        };
        for (const Case& c : cases)
            EXPECT_EQ(One(c.json).type, c.type) << c.json;

        EXPECT_EQ(One("3000000000").value.i64, 3000000000);
        EXPECT_EQ(One("18446744073709551615").value.u64, UINT64_MAX);
        ConfigValueNode mixed = One("[1,2.5]");
        ASSERT_EQ(mixed.items.size(), 2u);
        // Elements keep their own types; only the array is marked as mixed.
        EXPECT_EQ(mixed.items[0].type, Type::kInt32);
        EXPECT_EQ(mixed.items[1].type, Type::kDouble);
        EXPECT_EQ(mixed.items[1].value.d, 2.5);
        ConfigValueNode object = One(R"({"a":{"b":"c"},"a":2})");
        EXPECT_EQ(object.members.at("a").members.at("b").text, "c"); // the first of a twice-given name
    }

    TEST(AnalyticsConfigStore, DeepNestingStopsAtTheDepthBound)
    {
        std::string deep;
        for (int i = 0; i < 100000; ++i)
            deep += "[";
        for (int i = 0; i < 100000; ++i)
            deep += "]";
        ConfigValueNode node = One(deep);
        int depth = 0;
        const ConfigValueNode* at = &node;
        // Follows the first element downwards until it meets something that is not a filled array.
        while (at->type == Type::kArray && !at->items.empty())
        {
            at = &at->items[0];
            ++depth;
        }
        EXPECT_EQ(at->type, Type::kNull);
        // The outermost array is level 1 and the node at level 64 has become null, so the walk
        // takes 63 steps. A text that failed to parse would end at 0 instead.
        EXPECT_EQ(depth, kMaxConfigTreeDepth - 1);
    }
} // namespace KolviEngine::Analytics
