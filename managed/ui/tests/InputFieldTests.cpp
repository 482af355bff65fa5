// The input field's text rules over a real text graphic with a dynamic DejaVu Sans font:
// validation per content type, text assignment (limit, cleaning, events), the content-type
// presets, and the key actions of in-place editing (the path a platform without an
// on-screen keyboard takes).
#include "KolviEngine/Font.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "InputFieldFixture.h"
#include "WidgetEnvironment.h"
#include "WidgetTestFixture.h"
#include "ui/InputField.h"
#include "ui/Text.h"
#include "KolviEngine/InspectorAttributes.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/string.h"

#include <string>
#include <vector>

namespace input_field_tests
{
    using namespace KolviEngine::UI;
    using namespace input_field_fixture;
    using GameObject = KolviEngine::GameObject;
    using CV = InputField::CharacterValidation;
    using CT = InputField::ContentType;

    // Base of the tests below. Most of them build a field with MakeField, put it in an exact state
    // by writing its run-time members directly (caret, drawn range, focus, keyboard), and then
    // make the call under test, mostly inside Run. In these tests m_CaretPosition is the
    // selection's anchor and m_CaretSelectPosition its focus; equal values mean a plain caret with
    // nothing selected.
    class InputFieldTest : public InputFieldFixture
    {
      protected:
        // The base set-up runs first and the base teardown last, so the font and the field exist
        // only while whatever the base provides is in place.
        void SetUp() override
        {
            InputFieldFixture::SetUp();
            m_Font = MakeDynamicFont();
            // The copy buffer is reached through a free function and is not a member of this
            // fixture, so it is emptied here to keep text from one test out of the next.
            widget_tests::SystemCopyBuffer().clear();
        }
        // Drops the references to the font and the field before the base is torn down; after the
        // base call they could outlive what they refer to.
        void TearDown() override
        {
            m_Font = nullptr;
            m_Field = nullptr;
            InputFieldFixture::TearDown();
        }

        // Makes the native font first and returns its managed wrapper, because the label's
        // set_font takes the managed type.
        Ref<KolviEngine::Font> MakeDynamicFont()
        {
            return Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(NewDynamicFont(true)));
        }

        // A 300 x 40 field with its label, editing in place, its events logged.
        Ref<InputField> MakeField()
        {
            // The field sits under the canvas and the label under the field, both with the same
            // 300 x 40 rectangle. The height matters beyond this method: the multi-line window
            // test asserts that the text generator works with 40 and derives its line count from
            // it.
            Ref<GameObject> go = MakeUI("Field", m_Canvas);
            Place(go, 0, 0, 300, 40);
            Ref<InputField> field = Add<InputField>(go, "InputField");
            Ref<GameObject> label = MakeUI("Text", go);
            Place(label, 0, 0, 300, 40);
            AddNative(label, "CanvasRenderer");
            Ref<Text> text = Add<Text>(label, "Text");
            text->set_font(m_Font);
            field->set_textComponent(text);
            // Selects the path where the keys edit the text directly. The tests in which an
            // on-screen keyboard owns the text turn this off again after calling MakeField.
            field->m_TouchKeyboardAllowsInPlaceEditing = true;
            // The log is attached after the label is assigned, so it holds only what the test
            // itself causes. Tests that need a clean log after more set-up clear g_Events
            // themselves.
            m_Events = RecordEvents(field);
            m_Field = field;
            return field;
        }

        Ref<KolviEngine::Font> m_Font;
        // The field made last by MakeField, held here as well as by the test's own reference until
        // TearDown lets it go.
        Ref<InputField> m_Field;
    };

    // The built-in rules for one added character at `pos` of `text`, with the field's two
    // caret positions where the rule reads them.
    TEST_F(InputFieldTest, ValidationPerContentType)
    {
        // `pos` is where the character would go in, while `caret` and `select` are what the field
        // itself holds. They are separate because the integer rule reads both. A `result` of 0
        // means the character is refused; any other value is what gets inserted, which may differ
        // from `added`.
        struct Case
        {
            CT type;
            const char16_t* text;
            int32_t caret, select, pos;
            char16_t added, result;
        };
        // For integers, a minus at position 1 of "12" is refused with the caret at 1 but accepted
        // with a selection from 0 to 1, since one end is at the start. A digit before the minus of
        // "-12" is refused unless the selection covers the minus (0 to 3). In decimals a comma
        // counts as the separator too, so "1,5" takes no dot. Names change case: 'o' at the start
        // gives 'O', 'A' after "J" gives 'a', and 'A' after "O'" stays. In an email address a dot
        // is refused next to another on either side, as at position 1 of "a.b".
        const Case cases[] = {
            {CT::IntegerNumber, u"", 0, 0, 0, u'-', u'-'},
            {CT::IntegerNumber, u"12", 0, 0, 0, u'-', u'-'},
            {CT::IntegerNumber, u"12", 1, 1, 1, u'-', 0},
            {CT::IntegerNumber, u"12", 0, 1, 1, u'-', u'-'},
            {CT::IntegerNumber, u"-12", 1, 1, 0, u'5', 0},
            {CT::IntegerNumber, u"-12", 0, 3, 0, u'5', u'5'},
            {CT::IntegerNumber, u"12", 2, 2, 2, u'a', 0},
            {CT::IntegerNumber, u"12", 2, 2, 2, u'.', 0},
            {CT::Pin, u"12", 2, 2, 2, u'7', u'7'},
            {CT::Pin, u"12", 2, 2, 2, u'x', 0},
            {CT::DecimalNumber, u"1", 1, 1, 1, u'.', u'.'},
            {CT::DecimalNumber, u"1.5", 3, 3, 3, u'.', 0},
            {CT::DecimalNumber, u"1.5", 3, 3, 3, u',', 0},
            {CT::DecimalNumber, u"1,5", 3, 3, 3, u'.', 0},
            {CT::Alphanumeric, u"ab", 2, 2, 2, u'Z', u'Z'},
            {CT::Alphanumeric, u"ab", 2, 2, 2, u'-', 0},
            {CT::Alphanumeric, u"ab", 2, 2, 2, u'\u00e9', 0},
            {CT::Name, u"", 0, 0, 0, u'o', u'O'},
            {CT::Name, u"J", 1, 1, 1, u'A', u'a'},
            {CT::Name, u"O'", 2, 2, 2, u'A', u'A'},
            {CT::Name, u"Ann ", 4, 4, 4, u'b', u'B'},
            {CT::Name, u"Ann ", 4, 4, 4, u'\u00e9', u'\u00c9'},
            {CT::Name, u"O'B", 3, 3, 3, u'\'', 0},
            {CT::Name, u"Ann ", 4, 4, 4, u' ', 0},
            {CT::Name, u"Ann", 0, 0, 0, u' ', 0},
            {CT::Name, u"O'", 2, 2, 2, u' ', 0},
            {CT::Name, u"Ann", 3, 3, 3, u'1', 0},
            {CT::EmailAddress, u"a@b", 3, 3, 3, u'@', 0},
            {CT::EmailAddress, u"ab", 2, 2, 2, u'@', u'@'},
            {CT::EmailAddress, u"a.", 2, 2, 2, u'.', 0},
            {CT::EmailAddress, u"a.b", 1, 1, 1, u'.', 0},
            {CT::EmailAddress, u"ab", 2, 2, 2, u'.', u'.'},
            {CT::EmailAddress, u"", 0, 0, 0, u'.', u'.'},
            {CT::EmailAddress, u"a", 1, 1, 1, u'+', u'+'},
            {CT::EmailAddress, u"a", 1, 1, 1, u' ', 0},
            {CT::Standard, u"a", 1, 1, 1, u' ', u' '},
        };
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(ValidationCase(int32_t(c.type), c.text, c.added, c.pos));
                    // The content type comes before the text because assigned text is itself
                    // checked against the current type.
                    field->set_contentType(c.type);
                    field->SetTextWithoutNotify(Str(c.text));
                    // The caret is written after the text, since assigning text pulls a caret that
                    // lies beyond the new end back inside.
                    field->m_CaretPosition = c.caret;
                    field->m_CaretSelectPosition = c.select;
                    // Compared as int so that a failure prints character codes, including the 0 of
                    // a refusal.
                    EXPECT_EQ(int(field->Validate(Str(c.text), c.pos, c.added)), int(c.result));
                }
                // A disabled field takes every character.
                field->set_contentType(CT::IntegerNumber);
                // The integer rule refuses 'x', so getting it back shows that the rule is not
                // applied while the field is disabled. This comes last because the field is not
                // enabled again.
                field->set_enabled(false);
                EXPECT_EQ(int(field->Validate(Str(u"1"), 1, u'x')), int(u'x'));
            });
    }

    // The selection is visible when both of its ends lie in the drawn range.
    TEST_F(InputFieldTest, TheSelectionIsVisibleWhenBothEndsAreDrawn)
    {
        Ref<InputField> field = MakeField();
        // Both bounds count as drawn and the order of the ends does not matter: range 2..5 with
        // caret 5 and select 2 is visible. With range 0..4, a selection from 2 to 5 is not,
        // because its end at 5 lies past 4, even though part of it is drawn.
        struct Case
        {
            int32_t drawStart, drawEnd, caret, select;
            bool visible;
        } const cases[] = {
            {0, 10, 2, 5, true}, {2, 5, 5, 2, true}, {3, 10, 2, 5, false}, {0, 4, 2, 5, false}, {0, 4, 5, 6, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.drawStart) + ".." + std::to_string(c.drawEnd) + " caret " +
                         std::to_string(c.caret) + " select " + std::to_string(c.select));
            // The drawn range is written directly, so the result depends on these four numbers and
            // not on how the font lays out any text.
            field->m_DrawStart = c.drawStart;
            field->m_DrawEnd = c.drawEnd;
            field->m_CaretPosition = c.caret;
            field->m_CaretSelectPosition = c.select;
            Run([&] { EXPECT_EQ(field->IsSelectionVisible(), c.visible); });
        }
    }

    // The caret takes the label's colour unless a custom one is asked for; a field without a
    // label answers its own colour.
    TEST_F(InputFieldTest, TheCaretColourIsTheLabelsUnlessCustomOrThereIsNoLabel)
    {
        const KolviEngine::Color green(0, 1, 0, 1), red(1, 0, 0, 1);
        Ref<InputField> field = MakeField();
        field->get_textComponent()->set_color(green);
        // The setter keeps red although the getter still answers the label's green; turning the
        // custom flag on below brings red out without setting it again.
        field->set_caretColor(red);
        EXPECT_EQ(field->get_caretColor(), green);
        field->set_customCaretColor(true);
        EXPECT_EQ(field->get_caretColor(), red);
        field->set_customCaretColor(false);
        // The custom flag is off again at this point, so red can only come from the missing label.
        field->set_textComponent(nullptr);
        EXPECT_EQ(field->get_caretColor(), red);
    }

    // Assigned text: the limit bounds how many characters are checked, null is not the empty
    // text, a single line takes no line breaks, and the caret stays inside.
    TEST_F(InputFieldTest, AssigningText)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                // The field begins with an empty, non-null text. Null counts as a change from it,
                // raises one event carrying the empty text, and is stored as empty, which is why
                // assigning "" next raises nothing.
                field->set_text(nullptr);
                EXPECT_EQ(g_Events, std::vector<std::string>{"value "}) << "null differs from the empty text";
                g_Events.clear();
                field->set_text(Str(u""));
                EXPECT_TRUE(g_Events.empty());
                // Null given to a field whose text is still null (before it starts) is no change.
                field->m_Text = nullptr;
                // The comparison with the current text comes before null is turned into the empty
                // text. If it came after, m_Text would end up empty and not null.
                field->set_text(nullptr);
                EXPECT_TRUE(g_Events.empty());
                EXPECT_FALSE(field->m_Text.raw());
                // Puts back an empty text so that the steps below start from a normal field.
                field->m_Text = Str(u"");

                field->set_contentType(CT::IntegerNumber);
                // The limit counts the characters looked at, not those accepted. Of "a1b2c" only
                // 'a', '1' and 'b' are checked, and the integer rule keeps just "1"; counting
                // accepted characters would give "12".
                field->set_characterLimit(3);
                field->set_text(Str(u"a1b2c"));
                EXPECT_EQ(Utf8(field->get_text()), "1");
                field->set_contentType(CT::Standard);
                field->set_text(Str(u"abcdef"));
                EXPECT_EQ(Utf8(field->get_text()), "abc");
                // Zero means no limit, so the 13 characters below are all looked at and only the
                // line breaks are dropped.
                field->set_characterLimit(0);
                field->set_text(Str(u"one\ntwo\rthree"));
                EXPECT_EQ(Utf8(field->get_text()), "onetwothree");
                // The line type must change before the text is assigned, because a single-line
                // field would remove the line feed again.
                field->set_lineType(InputField::LineType::MultiLineNewline);
                field->set_text(Str(u"one\ntwo"));
                EXPECT_EQ(Utf8(field->get_text()), "one\ntwo");

                // 7 is the end of "one\ntwo". The two-character text that follows must pull both
                // ends of the selection back to 2.
                field->m_CaretPosition = field->m_CaretSelectPosition = 7;
                field->SetTextWithoutNotify(Str(u"ab"));
                EXPECT_EQ(field->m_CaretPosition, 2);
                EXPECT_EQ(field->m_CaretSelectPosition, 2);

                // A negative limit is stored as 0 and therefore means unlimited, not a field that
                // takes nothing.
                field->set_characterLimit(-5);
                EXPECT_EQ(field->get_characterLimit(), 0);
            });
    }

    // An assigned text goes through a script's validator one character at a time, and the field's
    // text holds what it accepted so far while it runs.
    TEST_F(InputFieldTest, AScriptValidatorSeesTheTextAcceptedSoFar)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                // Each entry records the text handed to the validator, the field's own text at
                // that moment, and the position.
                std::vector<std::string> seen;
                field->set_onValidateInput(xk::MakeDelegate<InputField::OnValidateInput>(
                    [&](Ref<System::String> text, int32_t pos, char16_t c) -> char16_t
                    {
                        seen.push_back(Utf8(text) + "|" + Utf8(field->get_text()) + "|" + std::to_string(pos));
                        // Returning 0 refuses the character, and the position does not advance for
                        // it: 'a' is offered at 0, 'x' at 1, and 'b' at 1 again because 'x' added
                        // nothing. That gives the three entries expected below.
                        return c == u'x' ? char16_t(0) : c;
                    }));
                field->set_text(Str(u"axb"));
                EXPECT_EQ(Utf8(field->get_text()), "ab");
                EXPECT_EQ(seen, (std::vector<std::string>{"||0", "a|a|1", "a|a|1"}));
            });
    }

    // Scripts and the key loop reach the run-time fields by these names; the key loop reads
    // every popped event into the one event the field made with itself.
    TEST_F(InputFieldTest, RunTimeFieldsAreNamedAndTheEventIsMadeWithTheField)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                // No key has been sent yet, so the event object must already have been made along
                // with the field.
                EXPECT_TRUE(field->m_ProcessingEvent.raw());
                // The names are looked up as strings in the class metadata, so renaming a member
                // without changing its users shows up here and not at compile time.
                for (const char* name : {"m_Keyboard", "m_CaretPosition", "m_CaretSelectPosition",
                                         "m_CaretRectTransform", "m_CursorVerts", "m_ProcessingEvent"})
                    EXPECT_NE(ScriptingClassGetField(xk::ClassOf<InputField>(), name), nullptr) << name;
            });
    }

    // Subclasses extend the field through its virtual operations; assigning text without the
    // event is not one of them.
    TEST_F(InputFieldTest, SetTextWithoutNotifyIsNotAnExtensionPoint)
    {
        Run(
            [&]
            {
                // Besides the one method that must not be virtual, the rows hold four that must
                // be, so a lookup that reported the same flag for everything would fail.
                const struct
                {
                    const char* method;
                    bool isVirtual;
                } rows[] = {{"SetTextWithoutNotify", false},
                            {"Append", true},
                            {"LateUpdate", true},
                            {"OnUpdateSelected", true},
                            {"OnSubmit", true}};
                for (const auto& row : rows)
                {
                    xk::MethodInfo* method =
                        xk_class_find_method(xk::ClassOf<InputField>(), row.method, -1, 8, nullptr);
                    // The method must be found before its flags are read. ASSERT returns from the
                    // lambda only, which ends the remaining rows but lets Run return normally.
                    ASSERT_NE(method, nullptr) << row.method;
                    // The masked flag is turned into a bool before the comparison, because the
                    // bit's numeric value need not be 1.
                    EXPECT_EQ((xk_method_get_flags(method) & xk::MA_Virtual) != 0, row.isVirtual) << row.method;
                }
            });
    }

    // The inspector edits the caret's blink rate and width within their ranges.
    TEST_F(InputFieldTest, TheCaretSettingsCarryTheirInspectorRanges)
    {
        Run(
            [&]
            {
                const struct
                {
                    const char* field;
                    float min, max;
                } rows[] = {{"m_CaretBlinkRate", 0.0f, 4.0f}, {"m_CaretWidth", 1.0f, 5.0f}};
                for (const auto& row : rows)
                {
                    xk::FieldInfo* field = xk_class_get_field(xk::ClassOf<InputField>(), row.field);
                    ASSERT_NE(field, nullptr) << row.field;
                    // The attribute is reached in steps, from the field to its attribute info to
                    // the RangeAttribute in it. Each step needs the one before, so each is
                    // asserted before it is used.
                    xk::AttrInfo* info = xk_custom_attrs_from_field(field);
                    ASSERT_NE(info, nullptr) << row.field;
                    void* attr = xk_custom_attrs_get_attr(info, xk::ClassOf<KolviEngine::RangeAttribute>());
                    ASSERT_NE(attr, nullptr) << row.field;
                    const auto* range = static_cast<KolviEngine::RangeAttribute*>(xk::ToObject(attr));
                    // Exact comparison works here because 0, 1, 4 and 5 have exact float
                    // representations.
                    EXPECT_EQ(range->min, row.min) << row.field;
                    EXPECT_EQ(range->max, row.max) << row.field;
                    // Released once per field, after the last read of the attribute that was
                    // obtained through it.
                    xk_custom_attrs_free(info);
                }
            });
    }

    // A multi-line window that ends where the next line no longer fits takes no line above its
    // start back in: the line that did not fit, not the last one that did, bounds the window.
    TEST_F(InputFieldTest, AMultiLineWindowEndingOnATallLineKeepsItsStart)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                // Set before the text, since a single line would drop the line feeds and leave
                // "abcdef" as one line in place of six.
                field->set_lineType(InputField::LineType::MultiLineNewline);
                field->set_text(Str(u"a\nb\nc\nd\ne\nf"));
                Ref<KolviEngine::TextGenerator> g = field->get_cachedInputTextGenerator();
                // The arithmetic below depends on this height: two lines of 10 fit from the third
                // line on, and the line of 100 does not. Another height would make the expected
                // window meaningless.
                ASSERT_NEAR(g->get_rectExtents().get_height(), 40, 0.001f);
                Ref<xk::List<KolviEngine::UILineInfo>> lines = g->get_lines();
                ASSERT_EQ(lines->get_Count(), 6);
                // Lines 10 high, but the fifth 100: from the third line the window holds two lines.
                const int32_t heights[] = {10, 10, 10, 10, 100, 10};
                // Tops run downwards from 0, so each line starts at the previous top minus the
                // previous height: 0, -10, -20, -30, -40, -140.
                float top = 0;
                for (int32_t i = 0; i < 6; ++i)
                {
                    // This is a copy of the list's entry; the changes reach the generator only
                    // through set_Item below.
                    KolviEngine::UILineInfo line = lines->get_Item(i);
                    line.topY = top;
                    line.height = heights[i];
                    line.leading = 0;
                    lines->set_Item(i, line);
                    top -= float(heights[i]);
                }
                // Focused, with the caret inside a window that starts at the third line; the label
                // update lays out the same text again, so the generator keeps these lines.
                field->m_AllowInput = true;
                // Each line is one letter and a line feed, so the lines start at characters 0, 2,
                // 4, 6, 8 and 10, and the third line starts at 4.
                field->m_DrawStart = lines->get_Item(2).startCharIdx;
                // 11 is the length of the whole text, so the expected end below can only come from
                // the update working it out again.
                field->m_DrawEnd = 11;
                // The caret goes to 5, inside the window, so that following the caret gives no
                // reason to scroll.
                field->m_CaretPosition = field->m_CaretSelectPosition = lines->get_Item(2).startCharIdx + 1;
                field->ForceLabelUpdate();
                EXPECT_EQ(field->m_DrawStart, lines->get_Item(2).startCharIdx);
                // From the third line's top at -20 the window reaches down to -60. The fifth line
                // runs from -40 to -140 and does not fit, so the end is 8 - 1 = 7 and the start
                // stays at 4. Measured up from the fourth line's bottom at -40, 40 units would
                // reach 0 and pull the first two lines back in.
                EXPECT_EQ(field->m_DrawEnd, lines->get_Item(4).startCharIdx - 1);
            });
    }

    // A content type sets the input type, validation, keyboard and line type together. Changing
    // one of these by hand to something the preset does not allow turns the type into Custom and
    // leaves the other settings as they were. The steps share one field, so each starts from the
    // state the previous one left.
    TEST_F(InputFieldTest, ContentTypePresets)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                field->set_contentType(CT::Pin);
                EXPECT_EQ(field->get_inputType(), InputField::InputType::Password);
                EXPECT_EQ(field->get_characterValidation(), CV::Integer);
                EXPECT_EQ(field->get_keyboardType(), KolviEngine::TouchScreenKeyboardType::NumberPad);
                // A pin is a single-line preset, so a multi-line type makes it Custom, while the
                // password input and integer validation survive.
                field->set_lineType(InputField::LineType::MultiLineSubmit);
                EXPECT_EQ(field->get_contentType(), CT::Custom);
                EXPECT_EQ(field->get_inputType(), InputField::InputType::Password);
                EXPECT_EQ(field->get_characterValidation(), CV::Integer);

                field->set_contentType(CT::Standard);
                // Standard leaves the line type free, so changing it here and below does not make
                // the field Custom.
                field->set_lineType(InputField::LineType::SingleLine);
                EXPECT_EQ(field->get_contentType(), CT::Standard);
                // The line type also drives the label: a single line runs on past the edge and a
                // multi-line one wraps.
                EXPECT_EQ(field->get_textComponent()->get_horizontalOverflow(),
                          KolviEngine::HorizontalWrapMode::Overflow);
                field->set_lineType(InputField::LineType::MultiLineNewline);
                EXPECT_EQ(field->get_textComponent()->get_horizontalOverflow(), KolviEngine::HorizontalWrapMode::Wrap);
                // The field is multi-line at this point; choosing Name has to bring it back to a
                // single line.
                field->set_contentType(CT::Name);
                EXPECT_EQ(field->get_lineType(), InputField::LineType::SingleLine);
                EXPECT_EQ(field->get_keyboardType(), KolviEngine::TouchScreenKeyboardType::NamePhonePad);
                field->set_characterValidation(CV::Alphanumeric);
                EXPECT_EQ(field->get_contentType(), CT::Custom);
            });
    }

    // Key actions of in-place editing: a table of key sequences from a text and a selection
    // (anchor, focus) to the text, the selection, the events and the last key's result.
    TEST_F(InputFieldTest, KeyActions)
    {
        using Key = InputField::KeyPress;
        // Modifier bits, combined with | in the rows.
        constexpr int32_t shift = 1, ctrl = 2, alt = 4;
        // An ordinary typed key: the character doubles as the key code and no modifier is held. A
        // Key is written as key code, character, modifiers.
        auto ch = [](char16_t c) { return Key{c, c, 0}; };
        struct Case
        {
            const char* name;
            const char16_t* text;
            // The anchor stays put while a shifted key moves the focus, so the anchor may be the
            // larger of the two, as in the row that selects from 3 back to 1.
            int32_t anchor, focus;
            std::vector<Key> keys;
            const char16_t* after;
            int32_t afterAnchor, afterFocus;
            // All the events of the whole key sequence, in order. Moving the caret or having a key
            // refused raises none.
            std::vector<std::string> events;
            // The result of the last key only; Finish tells the caller that the edit is over.
            InputField::EditState last;
            // The last three members have defaults, so a row names them only when it needs
            // something other than an unlimited, single-line Standard field.
            CT type = CT::Standard;
            // In the limit row "abc" is already full at 3, but 'x' replaces the selected 'b' and
            // gives "axc". Then 'y' has no selection to replace and is dropped, so only one event
            // is raised.
            int32_t limit = 0;
            InputField::LineType line = InputField::LineType::SingleLine;
        };
        // Ctrl+a selects all only when ctrl is held alone; with alt or shift added the character
        // is typed. After select-all the focus is 0, so shift+left would reach -1 and stays at 0.
        // Word jumps land just after a separator: in "ab cd ef" the spaces are at 2 and 5, so
        // going right from 0 lands on 3 and going left from 7 lands on 6. Return arrives as '\r'
        // but goes into a newline field as '\n'.
        const Case cases[] = {
            {"typing inserts at the caret",
             u"ac",
             1,
             1,
             {ch(u'b')},
             u"abc",
             2,
             2,
             {"value abc"},
             InputField::EditState::Continue},
            {"typing replaces the selection",
             u"abcd",
             1,
             3,
             {ch(u'x')},
             u"axd",
             2,
             2,
             {"value axd"},
             InputField::EditState::Continue},
            {"backspace at 0 does nothing", u"ab", 0, 0, {{8, 0, 0}}, u"ab", 0, 0, {}, InputField::EditState::Continue},
            {"backspace removes the selection only",
             u"abcd",
             3,
             1,
             {{8, 0, 0}},
             u"ad",
             1,
             1,
             {"value ad"},
             InputField::EditState::Continue},
            {"backspace", u"abc", 2, 2, {{8, 0, 0}}, u"ac", 1, 1, {"value ac"}, InputField::EditState::Continue},
            {"delete at the end does nothing",
             u"ab",
             2,
             2,
             {{127, 0, 0}},
             u"ab",
             2,
             2,
             {},
             InputField::EditState::Continue},
            {"delete keeps the caret",
             u"abc",
             1,
             1,
             {{127, 0, 0}},
             u"ac",
             1,
             1,
             {"value ac"},
             InputField::EditState::Continue},
            {"ctrl+a: anchor at the end, focus at 0",
             u"abc",
             1,
             1,
             {{97, u'a', ctrl}},
             u"abc",
             3,
             0,
             {},
             InputField::EditState::Continue},
            {"shift+left after select-all stays clamped",
             u"abc",
             1,
             1,
             {{97, u'a', ctrl}, {276, 0, shift}},
             u"abc",
             3,
             0,
             {},
             InputField::EditState::Continue},
            {"a with alt is typed",
             u"",
             0,
             0,
             {{97, u'a', ctrl | alt}},
             u"a",
             1,
             1,
             {"value a"},
             InputField::EditState::Continue},
            {"shift+a is typed",
             u"",
             0,
             0,
             {{97, u'A', ctrl | shift}},
             u"A",
             1,
             1,
             {"value A"},
             InputField::EditState::Continue},
            {"left collapses to the smaller end",
             u"abcd",
             3,
             1,
             {{276, 0, 0}},
             u"abcd",
             1,
             1,
             {},
             InputField::EditState::Continue},
            {"right collapses to the larger end",
             u"abcd",
             3,
             1,
             {{275, 0, 0}},
             u"abcd",
             3,
             3,
             {},
             InputField::EditState::Continue},
            {"shift+ctrl+right jumps past the next separator",
             u"ab cd ef",
             0,
             0,
             {{275, 0, shift | ctrl}},
             u"ab cd ef",
             0,
             3,
             {},
             InputField::EditState::Continue},
            {"ctrl+right without a separator goes to the end",
             u"abcdef",
             0,
             0,
             {{275, 0, ctrl}},
             u"abcdef",
             6,
             6,
             {},
             InputField::EditState::Continue},
            {"ctrl+left goes past the previous separator",
             u"ab cd ef",
             7,
             7,
             {{276, 0, ctrl}},
             u"ab cd ef",
             6,
             6,
             {},
             InputField::EditState::Continue},
            {"up on a single line goes to 0",
             u"abc",
             2,
             2,
             {{273, 0, 0}},
             u"abc",
             0,
             0,
             {},
             InputField::EditState::Continue},
            {"down on a single line goes to the end",
             u"abc",
             1,
             1,
             {{274, 0, 0}},
             u"abc",
             3,
             3,
             {},
             InputField::EditState::Continue},
            {"shift+home selects to the start",
             u"abc",
             2,
             2,
             {{278, 0, shift}},
             u"abc",
             2,
             0,
             {},
             InputField::EditState::Continue},
            {"end", u"abc", 1, 1, {{279, 0, 0}}, u"abc", 3, 3, {}, InputField::EditState::Continue},
            {"return finishes a single line",
             u"ab",
             2,
             2,
             {{13, u'\r', 0}},
             u"ab",
             2,
             2,
             {},
             InputField::EditState::Finish},
            {"keypad enter finishes", u"ab", 2, 2, {{271, u'\r', 0}}, u"ab", 2, 2, {}, InputField::EditState::Finish},
            {"return inserts a line feed in a newline field",
             u"ab",
             2,
             2,
             {{13, u'\r', 0}},
             u"ab\n",
             3,
             3,
             {"value ab\n"},
             InputField::EditState::Continue,
             CT::Standard,
             0,
             InputField::LineType::MultiLineNewline},
            {"escape finishes", u"ab", 2, 2, {{27, 0, 0}}, u"ab", 2, 2, {}, InputField::EditState::Finish},
            {"tab is not typed on a single line",
             u"ab",
             2,
             2,
             {{9, u'\t', 0}},
             u"ab",
             2,
             2,
             {},
             InputField::EditState::Continue},
            {"the limit stops typing but the selection still goes",
             u"abc",
             1,
             2,
             {ch(u'x'), ch(u'y')},
             u"axc",
             2,
             2,
             {"value axc"},
             InputField::EditState::Continue,
             CT::Standard,
             3},
            {"an integer field drops letters",
             u"12",
             2,
             2,
             {ch(u'a'), ch(u'3')},
             u"123",
             3,
             3,
             {"value 123"},
             InputField::EditState::Continue,
             CT::IntegerNumber},
            {"a control character has no glyph",
             u"a",
             1,
             1,
             {ch(u'\x01')},
             u"a",
             1,
             1,
             {},
             InputField::EditState::Continue},
            {"delete (127) is never typed",
             u"a",
             1,
             1,
             {{0, u'\x7f', 0}},
             u"a",
             1,
             1,
             {},
             InputField::EditState::Continue},
        };
        // One field serves all the rows, so every setting a row depends on is written again below,
        // defaults included.
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    field->set_contentType(c.type);
                    // The line type follows the content type because a content type's preset may
                    // set the line type itself, as Name does.
                    field->set_lineType(c.line);
                    field->set_characterLimit(c.limit);
                    field->SetTextWithoutNotify(Str(c.text));
                    // The selection is placed after the text, whose assignment could otherwise
                    // move it.
                    field->m_CaretPosition = c.anchor;
                    field->m_CaretSelectPosition = c.focus;
                    // Cleared after the set-up, so the comparison below covers only the keys.
                    g_Events.clear();
                    InputField::EditState last = InputField::EditState::Continue;
                    for (const Key& k : c.keys)
                        last = field->KeyPressed(k);
                    // Both sides are converted to UTF-8 so that they compare by content and print
                    // readably on failure.
                    EXPECT_EQ(Utf8(field->get_text()), Utf8(Str(c.after)));
                    EXPECT_EQ(field->get_selectionAnchorPosition(), c.afterAnchor);
                    EXPECT_EQ(field->get_selectionFocusPosition(), c.afterFocus);
                    EXPECT_EQ(g_Events, c.events);
                    EXPECT_EQ(last, c.last);
                }
            });
    }

    // Copy, cut and paste go through the system copy buffer; a password copies nothing but
    // its cut still deletes; pasting drops control characters.
    TEST_F(InputFieldTest, ClipboardKeys)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                constexpr int32_t ctrl = 2;
                field->SetTextWithoutNotify(Str(u"hello world"));
                field->m_CaretPosition = 0;
                field->m_CaretSelectPosition = 5;
                field->KeyPressed({99, u'c', ctrl});
                EXPECT_EQ(widget_tests::SystemCopyBuffer(), "hello");
                // Moves the caret to the end of the 11 characters with nothing selected, so the
                // paste appends and replaces nothing.
                field->m_CaretPosition = field->m_CaretSelectPosition = 11;
                field->KeyPressed({118, u'v', ctrl});
                EXPECT_EQ(Utf8(field->get_text()), "hello worldhello");
                // The literal is split in two because a hex escape takes every hex digit that
                // follows it: "\x01b" would be the single character 0x1b and not 0x01 followed by
                // 'b'.
                widget_tests::SystemCopyBuffer() = "a\x01"
                                                   "b\tc";
                field->KeyPressed({118, u'v', ctrl});
                EXPECT_EQ(Utf8(field->get_text()), "hello worldhelloab\tc")
                    << "control characters are dropped, tabs kept";
                field->m_CaretPosition = 0;
                // Selects "hello " with its trailing space, so the cut text differs from what was
                // copied earlier and an untouched buffer would be noticed.
                field->m_CaretSelectPosition = 6;
                g_Events.clear();
                field->KeyPressed({120, u'x', ctrl});
                EXPECT_EQ(widget_tests::SystemCopyBuffer(), "hello ");
                EXPECT_EQ(Utf8(field->get_text()), "worldhelloab\tc");
                EXPECT_EQ(g_Events, std::vector<std::string>{"value worldhelloab\tc"});
                // Changing the type keeps the text, so the first five characters selected next are
                // "world".
                field->set_contentType(CT::Password);
                field->m_CaretPosition = 0;
                field->m_CaretSelectPosition = 5;
                field->KeyPressed({99, u'c', ctrl});
                // Copying from a password field empties the buffer; it does not leave the earlier
                // "hello " there.
                EXPECT_EQ(widget_tests::SystemCopyBuffer(), "");
                // The buffer is already empty from the copy, so it is filled again to show that
                // the cut empties it as well. The selection from the copy is still in place for
                // the cut.
                widget_tests::SystemCopyBuffer() = "kept";
                field->KeyPressed({120, u'x', ctrl});
                EXPECT_EQ(widget_tests::SystemCopyBuffer(), "");
                EXPECT_EQ(Utf8(field->get_text()), "helloab\tc");
            });
    }

    // In place, the focused field reads the GUI's queued key events when the event system
    // updates it: typed characters, edit keys, and Return, which ends the edit.
    TEST_F(InputFieldTest, KeyEventsComeFromTheGUIQueue)
    {
        // The GUI states must exist before the field takes key events from their queue. They are
        // destroyed again at the end of the test, after Run has returned.
        CreateGUIStates();
        RegisterIMGUIInternalCalls();
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                // The expected log shows the text going through "abc", "ab" and "abd" as value
                // events, and then one end event with the final text. The callback puts both ends
                // of the selection at 2.
                ExpectOneFrameOfKeys(field, [&] { field->m_CaretPosition = field->m_CaretSelectPosition = 2; },
                                     {"value abc", "value ab", "value abd", "end abd"});
            });
        DestroyGUIStates();
    }

    // Typing stops at 16382 characters even without a limit; read-only refuses every edit.
    TEST_F(InputFieldTest, TypingLimitsAndReadOnly)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                // The length is passed explicitly, and the temporary string lives until the end of
                // the full expression, so its buffer is valid for the whole call.
                field->SetTextWithoutNotify(xk::NewString(std::u16string(16382, u'a').data(), 16382));
                field->m_CaretPosition = field->m_CaretSelectPosition = 16382;
                // The text is at the cap and nothing is selected, so 'b' has no room and the
                // length must not change.
                field->KeyPressed({u'b', u'b', 0});
                EXPECT_EQ(field->get_text()->get_Length(), 16382);
                field->SetTextWithoutNotify(Str(u"ab"));
                field->set_readOnly(true);
                // With the caret at the end, both the typed character and the backspace would
                // change the text if they were let through.
                field->m_CaretPosition = field->m_CaretSelectPosition = 2;
                g_Events.clear();
                field->KeyPressed({u'c', u'c', 0});
                field->KeyPressed({8, 0, 0});
                field->KeyPressed({97, u'a', 2});
                // Everything is selected by the key before, so a cut that was let through would
                // empty the text. The selection from 2 to 0 also stays as it was.
                field->KeyPressed({120, u'x', 2});
                EXPECT_EQ(Utf8(field->get_text()), "ab");
                EXPECT_EQ(field->get_selectionAnchorPosition(), 2);
                EXPECT_EQ(field->get_selectionFocusPosition(), 0) << "selecting still works";
            });
    }
    // The field on a platform whose on-screen keyboard owns the text: each late update copies
    // the keyboard's text in, and a closed keyboard ends the edit. The field held "hello" when
    // the keyboard opened; the keyboard now holds `typed` with `status`.
    TEST_F(InputFieldTest, TheOnScreenKeyboardOwnsTheText)
    {
        using Status = KolviEngine::TouchScreenKeyboard::Status;
        using LT = InputField::LineType;
        struct Case
        {
            const char* name;
            LT lineType;
            bool readOnly;
            int32_t limit;
            // What the keyboard holds when the update runs, before the field has seen it.
            const char* typed;
            Status status;
            const char* text;
            // What the keyboard holds afterwards. The field writes its corrections back, so
            // "hel\rlo" becomes "hel\nlo" on both sides. The two texts differ only in the last
            // row, where the closed keyboard keeps "typed" while the read-only field keeps
            // "hello".
            const char* keyboard;
            bool focused;
            // Ending through a line feed raises only the end event, whereas a keyboard reported as
            // done first raises the value event for its new text.
            std::vector<std::string> events;
        };
        const Case cases[] = {
            {"an edit",
             LT::MultiLineNewline,
             false,
             0,
             "hel\rlo",
             Status::Visible,
             "hel\nlo",
             "hel\nlo",
             true,
             {"value hel\nlo"}},
            {"the limit", LT::SingleLine, false, 3, "hello!", Status::Visible, "hel", "hel", true, {"value hel"}},
            // A line feed on a submitting field ends the edit with the text before it.
            {"submit", LT::MultiLineSubmit, false, 0, "hi\nthere", Status::Visible, "hi", "hi", false, {"end hi"}},
            {"read-only", LT::SingleLine, true, 0, "xyz", Status::Visible, "hello", "hello", true, {}},
            {"done",
             LT::SingleLine,
             false,
             0,
             "typed",
             Status::Done,
             "typed",
             "typed",
             false,
             {"value typed", "end typed"}},
            // The keyboard's text comes in first; the cancel then restores the text from before
            // (which the text setter shows on the keyboard too).
            {"canceled",
             LT::SingleLine,
             false,
             0,
             "typed",
             Status::Canceled,
             "hello",
             "hello",
             false,
             {"value typed", "value hello", "end hello"}},
            {"lost focus, read-only",
             LT::SingleLine,
             true,
             0,
             "typed",
             Status::LostFocus,
             "hello",
             "typed",
             false,
             {"end hello"}},
        };
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    // Installed anew for every row; its text and status are then set for that row
                    // once the keyboard is open.
                    InstallStandInKeyboard();
                    field->set_lineType(c.lineType);
                    field->set_readOnly(c.readOnly);
                    field->set_characterLimit(c.limit);
                    field->SetTextWithoutNotify(Str(u"hello"));
                    // Off for these rows, so that the late update takes its text from the
                    // keyboard.
                    field->m_TouchKeyboardAllowsInPlaceEditing = false;
                    // These writes put the field into the middle of an edit without going through
                    // activation: focused, with the text a cancel has to restore.
                    field->m_AllowInput = true;
                    field->m_OriginalText = Str(u"hello");
                    // The canceled row is followed by another one, so the flag must not carry
                    // over.
                    field->m_WasCanceled = false;
                    field->m_Keyboard = KolviEngine::TouchScreenKeyboard::Open(Str(u"hello"));
                    // Written after Open, which is itself given "hello", so that the update finds
                    // a text the field does not have yet.
                    g_Keyboard.text = c.typed;
                    g_Keyboard.status = int32_t(c.status);
                    g_Events.clear();
                    // One update does everything the row expects: taking in the text, correcting
                    // the keyboard, and ending the edit if the status calls for it.
                    field->LateUpdate();
                    EXPECT_EQ(Utf8(field->get_text()), c.text);
                    EXPECT_EQ(g_Keyboard.text, c.keyboard);
                    EXPECT_EQ(field->get_isFocused(), c.focused);
                    EXPECT_EQ(g_Events, c.events);
                    // Holds for the two rows that stay focused and can be edited; for "hel\nlo"
                    // the caret is expected at 6.
                    if (c.focused && !c.readOnly)
                    {
                        EXPECT_EQ(field->get_caretPosition(), field->get_text()->get_Length())
                            << "a keyboard that reports no selection leaves the caret at the end";
                    }
                    // The field lets go of the keyboard and its focus, so the next row's text
                    // assignment happens outside an edit and does not reach this row's keyboard.
                    field->m_Keyboard = nullptr;
                    field->m_AllowInput = false;
                }
            });
    }

    // With the input hidden the field's selection goes to the keyboard, a reversed one as its
    // smaller end and length; otherwise the keyboard's selection comes into the field.
    TEST_F(InputFieldTest, TheSelectionFollowsTheKeyboard)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                InstallStandInKeyboard();
                field->SetTextWithoutNotify(Str(u"hello"));
                field->m_TouchKeyboardAllowsInPlaceEditing = false;
                field->m_AllowInput = true;
                field->m_Keyboard = KolviEngine::TouchScreenKeyboard::Open(Str(u"hello"));
                // Both abilities are switched on, so the direction the selection travels is
                // decided by the hidden-input setting alone.
                field->m_Keyboard->canSetSelection_ = field->m_Keyboard->canGetSelection_ = true;
                field->set_shouldHideMobileInput(true);
                // A selection made backwards from 4 to 1. The keyboard takes a start and a length,
                // so it must receive 1 and 4 - 1 = 3.
                field->m_CaretPosition = 4;
                field->m_CaretSelectPosition = 1;
                field->LateUpdate();
                EXPECT_EQ(g_Keyboard.start, 1);
                EXPECT_EQ(g_Keyboard.length, 3);
                field->set_shouldHideMobileInput(false);
                // Now the keyboard leads: start 2 and length 2 become an anchor at 2 and a focus
                // at 2 + 2 = 4, replacing the 4 and 1 the field held.
                g_Keyboard.start = 2;
                g_Keyboard.length = 2;
                field->LateUpdate();
                EXPECT_EQ(field->m_CaretPosition, 2);
                EXPECT_EQ(field->m_CaretSelectPosition, 4);
                EXPECT_TRUE(field->get_isFocused());
                // Ends the edit by hand, so the field goes into the teardown with neither a
                // keyboard nor focus.
                field->m_Keyboard = nullptr;
                field->m_AllowInput = false;
            });
    }
    // A keyboard that lets the field edit in place follows each edit of the keys; focusing
    // selects everything.
    TEST_F(InputFieldTest, AnInPlaceKeyboardShowsEachEdit)
    {
        Ref<InputField> field = MakeField();
        Run(
            [&]
            {
                InstallStandInKeyboard();
                field->SetTextWithoutNotify(Str(u"hello"));
                field->m_AllowInput = true;
                // In-place editing stays on from MakeField, so the keys still edit the text
                // although a keyboard is open.
                field->m_Keyboard = KolviEngine::TouchScreenKeyboard::Open(Str(u"hello"));
                field->m_CaretPosition = field->m_CaretSelectPosition = 5;
                // A backspace at the end of "hello". The keyboard must show "hell" straight away,
                // with no late update in between.
                field->KeyPressed({8, 0, 0});
                EXPECT_EQ(g_Keyboard.text, "hell");
                // Selects all the way ctrl+a does, with the anchor at the end (4, after the
                // backspace) and the focus at 0.
                field->OnFocus();
                EXPECT_EQ(field->get_selectionAnchorPosition(), 4);
                EXPECT_EQ(field->get_selectionFocusPosition(), 0);
                field->m_Keyboard = nullptr;
                field->m_AllowInput = false;
            });
    }
} // namespace input_field_tests
