/*
 * Checks the property-list reader from the outside: one document with every element kind, a table
 * of malformed texts, and the two limits. Each text goes through ReadPropertyList, directly where
 * the reason matters and through a small helper where only the result does. The limit tests build
 * their input from the header's constants, so they follow a change of those values.
 */
#include "platform/hostkit/PropertyList.h"

#include "platform/hostkit/Value.h"

#include <gtest/gtest.h>

#include <cstring>

namespace hk
{
    namespace
    {
        bool Read(const std::string& text, Value& out)
        {
            return ReadPropertyList(text.data(), text.size(), out);
        }
    } // namespace

    TEST(PropertyList, ValuesOfEveryKind)
    {
        Value v;
        // Also covers the skipped prologue, both numeric reference forms, blanks inside data and
        // empty tags for a string, a dictionary and an array.
        ASSERT_TRUE(Read("<?xml version=\"1.0\"?><!DOCTYPE plist><!-- c --><plist version=\"1.0\"><dict>"
                         "<key>s</key><string>a &lt;b&gt; &amp; &#x263A; &#65;</string>"
                         "<key>i</key><integer>-42</integer><key>r</key><real>2.5</real>"
                         "<key>t</key><true/><key>f</key><false/><key>d</key><data> AAE=\n</data>"
                         "<key>when</key><date>2026-12-20T00:00:00Z</date><key>e</key><string/>"
                         "<key>a</key><array><integer>1</integer><dict/><array/></array></dict></plist>\n",
                         v));
        // The hexadecimal reference becomes three UTF-8 bytes and the decimal 65 becomes 'A'.
        EXPECT_EQ("a <b> & \xE2\x98\xBA A", v.find("s")->asString());
        EXPECT_EQ(-42, v.find("i")->asInteger());
        EXPECT_EQ(2.5, v.find("r")->asReal());
        EXPECT_TRUE(v.find("t")->asBool());
        // The kind is checked apart from the value, since a false answer alone would not prove
        // that a boolean was read.
        EXPECT_EQ(Value::Kind::Bool, v.find("f")->kind());
        EXPECT_FALSE(v.find("f")->asBool());
        EXPECT_EQ((std::vector<uint8_t>{0, 1}), v.find("d")->asData());
        EXPECT_EQ("2026-12-20T00:00:00Z", v.find("when")->asString());
        EXPECT_EQ("", v.find("e")->asString());
        ASSERT_EQ(3u, v.find("a")->array().size());
    }

    TEST(PropertyList, MalformedInputFails)
    {
        // Each text breaks one rule, among them an out-of-range integer, a zero or surrogate
        // reference, a second value and a wrong end tag.
        const char* cases[] = {
            "",
            "<plist></plist>",
            "<plist><dict><key>a</key></dict></plist>",
            "<plist><dict><string>no key</string></dict></plist>",
            "<plist><integer>12x</integer></plist>",
            "<plist><integer>99999999999999999999</integer></plist>",
            "<plist><string>a &bogus; b</string></plist>",
            "<plist><string>&#0;</string></plist>",
            "<plist><string>&#xD800;</string></plist>",
            "<plist><data>!!</data></plist>",
            "<plist><unknown/></plist>",
            "<plist><string>a<b/></string></plist>",
            "<plist><true/><true/></plist>",
            "<plist><true/></plist> trailing",
            "<plist><array><true/>",
            "<plist><dict><key>a</key><true/></array></plist>",
        };
        for (const char* text : cases)
        {
            SCOPED_TRACE(text);
            // Starting from a non-Null value shows that failure clears it.
            Value v = Value::Integer(1);
            std::string error;
            EXPECT_FALSE(ReadPropertyList(text, std::strlen(text), v, &error));
            EXPECT_TRUE(v.isNull());
            EXPECT_FALSE(error.empty());
        }
    }

    TEST(PropertyList, DepthAndSizeAreCapped)
    {
        std::string deep = "<plist>";
        // Exactly kMaxPropertyListDepth arrays, the deepest nesting that must still pass.
        for (int i = 0; i < kMaxPropertyListDepth; ++i)
            deep += "<array>";
        std::string closed = deep;
        for (int i = 0; i < kMaxPropertyListDepth; ++i)
            closed += "</array>";
        Value v;
        EXPECT_TRUE(Read(closed + "</plist>", v));
        // substr(7) removes the leading "<plist>", so the same arrays can be wrapped in one more
        // and exceed the limit by a single level.
        std::string deeper = "<plist><array>" + closed.substr(7) + "</array></plist>";
        EXPECT_FALSE(Read(deeper, v));
        // The content alone fills the byte limit, so the 32 bytes of tags push the input over it.
        std::string big = "<plist><string>" + std::string(kMaxPropertyListBytes, 'a') + "</string></plist>";
        EXPECT_FALSE(Read(big, v));
    }
} // namespace hk
