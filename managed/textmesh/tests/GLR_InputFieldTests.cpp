// The text package's input field over a canvas text of a dynamic DejaVu Sans asset: the
// validation rules (the regular expression compiled once, a validator asset that inserts
// itself), the content-type presets and the key handling of in-place editing.
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/GameObject.h"
#include "Modules/TextCore/Native/FontEngine/FontEngineBindings.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "textmesh/GLR_CanvasText.h"
#include "textmesh/GLR_InputField.h"
#include "KolviEngine/Screen.h"
#include "textmesh/GLR_TextInfo.h"
#include "ui/EventSystems/BaseInput.h"
#include "ui/EventSystems/EventData.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/StandaloneInputModule.h"
#include "ui/Scrollbar.h"
#include "ui/tests/InputFieldFixture.h"
#include "ui/tests/WidgetEnvironment.h"
#include "ui/tests/WidgetTestFixture.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/string.h"

#include <string>
#include <vector>

namespace glr_input_tests
{
    using namespace Zavazozizu;
    using namespace input_field_fixture;
    using GameObject = KolviEngine::GameObject;
    namespace ES = KolviEngine::EventSystems;

    // Puts the character in upper case at the position itself and accepts it.
    class UpperValidator : public GLR_InputValidator
    {
        // Pairs with the XK_BEGIN_CLASS block further down, which registers the constructor and
        // Validate under the class's managed name. A rename or a changed signature has to be
        // carried through both places.
        XK_CLASS(UpperValidator, GLR_InputValidator)
      public:
        // Both text and pos are references: the caller's string is replaced and its position moved
        // on, so the caller has nothing left to insert. With "x", position 1 and 'a', the caller
        // ends up with "xA", position 2 and the answer 'A'.
        char16_t Validate(Ref<System::String>& text, int32_t& pos, char16_t ch) override
        {
            // The characters are copied into a growable string first. A null reference counts as
            // an empty text, so the first character can be typed into a field that has no string
            // yet.
            std::u16string s = text.raw() ? std::u16string(text->data(), size_t(text->get_Length())) : u"";
            // Covers ASCII letters only: 'a' is 97 and becomes 65, 'A'. Digits, spaces, capitals
            // and characters outside a..z pass through as they are.
            const char16_t up = ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch;
            // The position is clamped to 0..size because std::u16string::insert throws when it is
            // given an index past the end.
            s.insert(size_t(std::clamp(pos, 0, int32_t(s.size()))), 1, up);
            // Managed strings are immutable, so the edited copy goes into a new one and the
            // caller's reference is pointed at it.
            text = xk::NewString(s.data(), int32_t(s.size()));
            pos += 1;
            // The answer is the character as it was inserted, not as it was typed. Throughout
            // these tests an answer of 0 stands for a rejected character.
            return up;
        }
    };

    // What a field told of its text selections, in order: "selection A F", "end A F".
    std::vector<std::string> g_Selections;
    // An object whose two methods can be bound as listeners of a field's selection events. They
    // drop the text argument and write only the positions to the shared g_Selections, so a test
    // clears that list before the part it measures.
    class SelectionEvents : public System::Object
    {
        XK_CLASS(SelectionEvents, System::Object)
      public:
        void OnSelection(Ref<System::String>, int32_t anchor, int32_t focus)
        {
            // The anchor comes first and may be the larger of the two: selecting all of "hello"
            // gives "selection 5 0".
            g_Selections.push_back("selection " + std::to_string(anchor) + " " + std::to_string(focus));
        }
        void OnEnd(Ref<System::String>, int32_t anchor, int32_t focus)
        {
            // Goes into the same list as the selections, so a test sees how often each event came
            // and also which came first.
            g_Selections.push_back("end " + std::to_string(anchor) + " " + std::to_string(focus));
        }
    };
} // namespace glr_input_tests

// clang-format off
XK_BEGIN_CLASS(glr_input_tests::UpperValidator, "KolviUITests.dll", "Tests", "UpperValidator", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Validate, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(glr_input_tests::SelectionEvents, "KolviUITests.dll", "Tests", "SelectionEvents", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnSelection, xk::MA_Public)
    XK_METHOD(OnEnd, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace glr_input_tests
{
    using CV = GLR_InputField::CharacterValidation;
    using CT = GLR_InputField::ContentType;
    using Key = GLR_InputField::KeyPress;

    // Gives each test a new field of its own, with a font asset and a text label under the
    // fixture's canvas. Tests write the field's m_ members directly to put it into a state, such
    // as focused or with the caret at 2, without going through real input.
    class GLRInputFieldTest : public InputFieldFixture
    {
      protected:
        void SetUp() override
        {
            // Overriding SetUp replaces the base version, so it has to be called by hand. It comes
            // first because the steps below, MakeField above all, use what the base fixture
            // provides, such as m_Canvas.
            InputFieldFixture::SetUp();
            ScriptingRuntime::OpenAssembly("Zavazozizu.dll");
            TextCore::RegisterFontEngineInternalCalls();
            // The field is built inside Run, just as the test bodies are, and last, after the
            // assembly is open and the font engine's internal calls are registered.
            Run([&] { MakeField(); });
        }
        void TearDown() override
        {
            // The field and the asset are let go before the base fixture tears down, the reverse
            // of SetUp, where they are made after the base has set up.
            m_Field = nullptr;
            m_Asset = nullptr;
            InputFieldFixture::TearDown();
        }

        // Looks a class up by its plain name in the Zavazozizu namespace of the text package's
        // assembly. MakeField uses it to add components by class, and the stored-settings test
        // uses it to walk the fields of GLR_InputField.
        static ScriptingClassPtr TextMeshClass(const char* name)
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Zavazozizu.dll");
            return ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "Zavazozizu", name);
        }

        // An event system with the standalone input module, updated once so that the module is
        // its current one.
        Ref<ES::EventSystem> MakeEventSystem()
        {
            Ref<GameObject> holder = MakeUI("EventSystem");
            // The system and its module sit on the same object. Callers fetch the module
            // afterwards with get_currentInputModule and assert that there is one before using it.
            Ref<ES::EventSystem> system = Add<ES::EventSystem>(holder, "EventSystems.EventSystem");
            Add<ES::StandaloneInputModule>(holder, "EventSystems.StandaloneInputModule");
            system->Update();
            return system;
        }
        // Builds the asset, then the field, then its label, and joins them at the end. The field
        // component exists, and may already have been enabled, before it has a text component;
        // that is why tests that need the caret object or the text listener call OnDisable and
        // OnEnable again.
        void MakeField()
        {
            TextRendering::Font* font = NewDynamicFont(false);
            // NewDynamicFont returns the native font, while the asset is made from the managed
            // one, so the native object's wrapper is fetched and handed on. The texture below
            // takes the same route.
            m_Asset = GLR_FontAsset::CreateFontAsset(
                Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(font)));
            ::Texture2D* native = NewPixelTexture();
            (*m_Asset->m_AtlasTextures)[0] =
                Ref<KolviEngine::Texture2D>::FromRaw(Scripting::GetManagedWrapperForObject(native));
            // Slot 0 of the texture array has just been given another texture. The separate
            // single-texture reference is cleared so that it cannot name a different one from the
            // array.
            m_Asset->m_AtlasTexture = nullptr;

            Ref<GameObject> go = MakeUI("Field", m_Canvas);
            // Tests count on this size: the scrolling test computes with a viewport 40 high, and
            // the wrapping test needs its long sentence to take more than two lines in a width of
            // 300.
            Place(go, 0, 0, 300, 40);
            m_Field = Ref<GLR_InputField>::FromRaw(AddScriptOfClass(go, TextMeshClass("GLR_InputField")));
            Ref<GameObject> label = MakeUI("Text", go);
            // The label has the same rectangle as the field, with no padding, so the field's
            // rectangle can serve as the viewport of the text in the scrolling test.
            Place(label, 0, 0, 300, 40);
            AddNative(label, "CanvasRenderer");
            Ref<GLR_CanvasText> text =
                Ref<GLR_CanvasText>::FromRaw(AddScriptOfClass(label, TextMeshClass("GLR_CanvasText")));
            // Font and size are set before the component is handed to the field, so the field
            // meets a text that can already be laid out.
            text->set_font(m_Asset);
            text->set_fontSize(20);
            m_Field->set_textComponent(text);
            // Makes the field edit in place, from key events. GLRKeyboardTest::Open turns this off
            // again for tests in which the on-screen keyboard owns the text.
            m_Field->m_TouchKeyboardAllowsInPlaceEditing = true;
            // From here on the field's events arrive in g_Events as strings such as "value abc",
            // "submit abd" and "end abd". Most setup steps can raise events too, so tests clear
            // the list right before the act they check.
            m_Events = RecordEvents(m_Field);
        }

        Ref<GLR_FontAsset> m_Asset;
        Ref<GLR_InputField> m_Field;
    };

    // One added character at `pos` of `text`; the field's string anchor and focus sit at
    // `anchor`, `focus` where the integer rules read them.
    TEST_F(GLRInputFieldTest, ValidationRules)
    {
        // One row is one question to Validate. The rows are positional, so a new member belongs at
        // the end and needs a default, as pattern has.
        struct Case
        {
            CV rule;
            const char16_t* text;
            // The anchor and focus are written to the field, while pos is passed to Validate, and
            // the two can differ. In "12" with 0 to 2 selected and pos 2, a '-' is accepted,
            // because the selection it replaces begins at the start; with the caret at 2 and
            // nothing selected it is refused.
            int32_t anchor, focus, pos;
            // The result is the character as the rule lets it in, which may differ from the one
            // added, or 0 for a refusal. Name turns 'j' after "Ann " into 'J' and 'K' after "a"
            // into 'k'.
            char16_t added, result;
            // Only the Regex rows fill this in. The loop sets the pattern for every row all the
            // same, so no row inherits the pattern of the one before it.
            const char16_t* pattern = u"";
        };
        // Many rows come in pairs that differ in one thing, to show where a rule turns. Decimal
        // takes '.' after "1" but not after "1.2", which has one already. Integer refuses '5' at
        // position 0 of "-12", in front of the sign. Name keeps 'K' a capital after "O'" but
        // refuses a second apostrophe in "O'Ne". CustomValidator is asked here with no validator
        // asset set, and refuses.
        const Case cases[] = {
            {CV::Digit, u"1", 1, 1, 1, u'7', u'7'},        {CV::Digit, u"1", 1, 1, 1, u'a', 0},
            {CV::Digit, u"1", 1, 1, 1, u'-', 0},           {CV::Integer, u"", 0, 0, 0, u'-', u'-'},
            {CV::Integer, u"-12", 3, 3, 0, u'5', 0},       {CV::Integer, u"12", 2, 2, 2, u'-', 0},
            {CV::Integer, u"12", 0, 2, 2, u'-', u'-'},     {CV::Integer, u"12", 2, 2, 2, u'.', 0},
            {CV::Decimal, u"1", 1, 1, 1, u'.', u'.'},      {CV::Decimal, u"1.2", 3, 3, 3, u'.', 0},
            {CV::Alphanumeric, u"", 0, 0, 0, u'Q', u'Q'},  {CV::Alphanumeric, u"", 0, 0, 0, u'_', 0},
            {CV::Name, u"Ann ", 4, 4, 4, u'j', u'J'},      {CV::Name, u"a", 1, 1, 1, u'K', u'k'},
            {CV::Name, u"O'", 2, 2, 2, u'K', u'K'},        {CV::Name, u"a ", 2, 2, 2, u' ', 0},
            {CV::Name, u"O'Ne", 4, 4, 4, u'\'', 0},        {CV::Name, u"", 0, 0, 0, u'o', u'O'},
            {CV::Name, u"ab", 2, 2, 2, u'3', 0},           {CV::EmailAddress, u"a@b", 3, 3, 3, u'@', 0},
            {CV::EmailAddress, u"a.", 2, 2, 2, u'.', 0},   {CV::EmailAddress, u"", 0, 0, 0, u'.', u'.'},
            {CV::EmailAddress, u"a", 1, 1, 1, u'~', u'~'}, {CV::Regex, u"", 0, 0, 0, u'b', u'b', u"[a-c]"},
            {CV::Regex, u"", 0, 0, 0, u'd', 0, u"[a-c]"},  {CV::Regex, u"", 0, 0, 0, u'7', u'7', u"\\d"},
            {CV::CustomValidator, u"x", 1, 1, 1, u'a', 0}, {CV::None, u"x", 1, 1, 1, u'\x01', u'\x01'},
        };
        Run(
            [&]
            {
                for (const Case& c : cases)
                {
                    // All rows share the one expectation below, so the trace is what tells which
                    // row failed.
                    SCOPED_TRACE(ValidationCase(int32_t(c.rule), c.text, c.added, c.pos));
                    m_Field->set_characterValidation(c.rule);
                    m_Field->set_regexPattern(Str(c.pattern));
                    m_Field->SetTextWithoutNotify(Str(c.text));
                    // The positions are written after the text, so that whatever setting the text
                    // does to them cannot disturb the row.
                    m_Field->m_StringPosition = c.anchor;
                    m_Field->m_StringSelectPosition = c.focus;
                    // Both sides are cast to int, so a refusal is a plain 0 and a failure prints
                    // numbers.
                    EXPECT_EQ(int(m_Field->Validate(Str(c.text), c.pos, c.added)), int(c.result));
                }
                // No text at all counts as an empty one.
                m_Field->set_characterValidation(CV::Name);
                // A null text must give the same answer as the Name row with an empty text above:
                // 'o' opens a word and comes back as 'O'. The two checks that follow ask the same
                // of Decimal and EmailAddress with a '.'.
                EXPECT_EQ(int(m_Field->Validate(nullptr, 0, u'o')), int(u'O'));
                m_Field->set_characterValidation(CV::Decimal);
                EXPECT_EQ(int(m_Field->Validate(nullptr, 0, u'.')), int(u'.'));
                m_Field->set_characterValidation(CV::EmailAddress);
                EXPECT_EQ(int(m_Field->Validate(nullptr, 0, u'.')), int(u'.'));
                // A disabled field takes every character.
                m_Field->set_characterValidation(CV::Digit);
                // The rule is Digit, which refuses 'x' on an enabled field, so getting 'x' back
                // shows that the disabled state is looked at before the rule. This check stands
                // last because the field stays disabled afterwards.
                m_Field->set_enabled(false);
                EXPECT_EQ(int(m_Field->Validate(Str(u""), 0, u'x')), int(u'x'));
            });
    }

    // In place, the focused field reads the GUI's queued key events: Return submits, then the
    // edit ends; what comes after it waits.
    TEST_F(GLRInputFieldTest, KeyEventsComeFromTheGUIQueue)
    {
        // Only this test needs the GUI's state, so it makes it here and destroys it after Run.
        // Both calls come before Run, ahead of the field's first look at the queue.
        CreateGUIStates();
        RegisterIMGUIInternalCalls();
        Run(
            [&]
            {
                // The callback puts the caret at 2, behind "ab". The expected events then read as
                // one short edit: 'c' is added, taken back, 'd' is added, and Return gives the
                // submit before the end of the edit.
                ExpectOneFrameOfKeys(m_Field, [&] { m_Field->m_StringPosition = m_Field->m_StringSelectPosition = 2; },
                                     {"value abc", "value ab", "value abd", "submit abd", "end abd"});
            });
        DestroyGUIStates();
    }

    // A pattern that does not compile rejects every character and is reported once.
    TEST_F(GLRInputFieldTest, AnInvalidPatternRejectsEverythingAndLogsOnce)
    {
        // Patterns are compiled once per process: each run of this test takes a pattern of its own.
        static int s_Runs = 0;
        // The group and the character class are both left open. Appending digits only lengthens
        // the open class, "([a-z1" on the first run, so the pattern stays broken whatever the
        // counter says.
        std::u16string broken = u"([a-z";
        // The static counter outlives the fixture, so a repeated run in the same process, as with
        // gtest's repeat option, asks for a pattern that has not been compiled yet and so logs
        // again.
        for (char digit : std::to_string(++s_Runs))
            broken += char16_t(digit);
        Run(
            [&]
            {
                m_Field->set_characterValidation(CV::Regex);
                m_Field->set_regexPattern(Str(broken.c_str()));
                // Four characters are asked about, among them 'a' and 'z', which the unfinished
                // class names. None may pass: a broken pattern is not matched in part.
                for (char16_t c : std::u16string(u"a(z1"))
                    EXPECT_EQ(int(m_Field->Validate(Str(u""), 0, c)), 0);
                // The same field takes a valid pattern afterwards and works at once, so the
                // failure belongs to the pattern and not to the field.
                m_Field->set_regexPattern(Str(u"[a-z]"));
                EXPECT_EQ(int(m_Field->Validate(Str(u""), 0, u'q')), int(u'q'));
            });
        // One message for four refused characters. The log is counted after Run, when all the
        // validations are over.
        EXPECT_EQ(LogsContaining("regular expression does not compile").size(), 1u);
    }

    // A validator asset inserts the character itself: typed once, in its own form, one event.
    TEST_F(GLRInputFieldTest, AValidatorAssetInsertsTheCharacterItself)
    {
        Run(
            [&]
            {
                // The validator is set before the rule that uses it. With CustomValidator chosen
                // and no validator in place, the field would refuse every character, as the end of
                // this test shows.
                m_Field->set_inputValidator(xk::New<UpperValidator>());
                m_Field->set_characterValidation(CV::CustomValidator);
                // Choosing a validation rule by hand takes the field out of its content preset, so
                // the type reads Custom.
                EXPECT_EQ(m_Field->get_contentType(), CT::Custom);
                m_Field->SetTextWithoutNotify(Str(u"x"));
                // The caret is put behind the 'x'. Anchor and focus are equal, so nothing is
                // selected and the typed character is a pure insertion.
                m_Field->m_StringPosition = m_Field->m_StringSelectPosition = 1;
                g_Events.clear();
                // A key is its key code, its character and its modifier bits, in that order.
                m_Field->KeyPressed({u'a', u'a', 0});
                // A field that also inserted the character the validator returned would show "xAA"
                // here. The position of 2 below comes from the validator as well, which moved it
                // on from 1.
                EXPECT_EQ(Utf8(m_Field->get_text()), "xA");
                EXPECT_EQ(m_Field->get_stringPosition(), 2);
                EXPECT_EQ(g_Events, std::vector<std::string>{"value xA"});
                // The rule stays CustomValidator, only the asset goes. The typed 'b' then leaves
                // the text at "xA".
                m_Field->set_inputValidator(nullptr);
                m_Field->KeyPressed({u'b', u'b', 0});
                EXPECT_EQ(Utf8(m_Field->get_text()), "xA") << "no validator: every character is rejected";
            });
    }

    TEST_F(GLRInputFieldTest, ContentTypePresets)
    {
        Run(
            [&]
            {
                // A single setter fills in three other settings, which are read back one by one:
                // validation, input type and keyboard.
                m_Field->set_contentType(CT::Pin);
                EXPECT_EQ(m_Field->get_characterValidation(), CV::Digit);
                EXPECT_EQ(m_Field->get_inputType(), GLR_InputField::InputType::Password);
                EXPECT_EQ(m_Field->get_keyboardType(), KolviEngine::TouchScreenKeyboardType::NumberPad);
                // Changing one part of a preset by hand turns the content type to Custom but
                // leaves the other parts alone, so the Digit rule that came with Pin is still
                // there.
                m_Field->set_inputType(GLR_InputField::InputType::Standard);
                EXPECT_EQ(m_Field->get_contentType(), CT::Custom);
                EXPECT_EQ(m_Field->get_characterValidation(), CV::Digit);
                m_Field->set_contentType(CT::Name);
                EXPECT_EQ(m_Field->get_keyboardType(), KolviEngine::TouchScreenKeyboardType::Default);
                m_Field->set_contentType(CT::Standard);
                // The line type is not a part that the Standard preset fixes, so a multi-line
                // field may keep that content type.
                m_Field->set_lineType(GLR_InputField::LineType::MultiLineNewline);
                EXPECT_EQ(m_Field->get_contentType(), CT::Standard);
                // A negative limit is stored as 0. The rows of KeyActions that leave the limit at
                // 0 type freely, so 0 means no limit.
                m_Field->set_characterLimit(-2);
                EXPECT_EQ(m_Field->get_characterLimit(), 0);
            });
    }

    // Key handling: a table from a text and string selection (anchor, focus) through keys to
    // the text, the selection, the events and the last result.
    TEST_F(GLRInputFieldTest, KeyActions)
    {
        // Modifier bits as they stand in the third member of a key; they are combined with |, so
        // control and shift together are 3.
        constexpr int32_t shift = 1, ctrl = 2, alt = 4;
        // An ordinary typed character: its code serves as the key code too, and no modifier is
        // held.
        auto ch = [](char16_t c) { return Key{c, c, 0}; };
        using ES = GLR_InputField::EditState;
        // Inside this test ES is the edit-state enum, which hides the namespace alias of the same
        // name from the top of the file. Rows are positional, so a row that sets a late member,
        // such as the line type, has to spell out the defaults before it.
        struct Case
        {
            const char* name;
            const char16_t* text;
            // Counted in UTF-16 units of the stored text, markup included, and the focus may lie
            // before the anchor. In "abcd" with 3 and 1 the selection is "bc"; typing 'x' removes
            // it, inserts at 1, and gives "axd" with the caret at 2.
            int32_t anchor, focus;
            // Keys are pressed in turn on the same field. The row names tell the codes: 8
            // backspace, 127 delete, 13 return, 27 escape, 273 to 276 up, down, right and left,
            // 278 home and 279 end. Control with 'a' selects all, but with shift or alt held as
            // well the character is typed.
            std::vector<Key> keys;
            const char16_t* after;
            // Moves with shift change only the focus: from 3 and 2, shift+left gives 3 and 1.
            // Without shift both end at the same place, and a selection collapses: 3 and 1 become
            // 1 and 1 on left.
            int32_t afterAnchor, afterFocus;
            // The whole list is compared, so an empty one demands silence. Backspace at the start
            // of "ab" tells "value ab" although nothing changed, while the same key in rich
            // editing tells nothing.
            std::vector<std::string> events;
            // The answer to the last key only. Finish ends the edit, as Return does on a single
            // line and Escape does; Continue keeps it going.
            ES last;
            // Decides whether the caret walks through the markup. In "<b>ab</b>c" the closing tag
            // fills 5 to 8 and 'c' is at 9. Left from 10 lands at 5, right behind the 'b', when
            // this is false, and at 9, between the tag and 'c', when it is true.
            bool rich = false;
            // The limit is checked against the text without the selection. "abc" with 'a' selected
            // and a limit of 3 takes 'x' and becomes "xbc"; 'y' would make four and is refused
            // without an event.
            int32_t limit = 0;
            // Multi-line rows move by laid-out lines. The lines of "abc\ndef\nghi" begin at 0, 4
            // and 8, so end from 5 stops at 7, in front of the break, and control+end goes on to
            // 11. Up and down keep the column: 6 in "abc\nabc" is column 2 and goes up to 2.
            GLR_InputField::LineType line = GLR_InputField::LineType::SingleLine;
            // Only the "digits only" row sets a rule. Its 'a' is dropped without an event or a
            // move of the caret, and the '2' after it still goes in.
            CV rule = CV::None;
        };
        // The name of a row states the behaviour and doubles as the failure trace. Some
        // expectations are easiest to see by counting. The emoji takes two UTF-16 units, so
        // backspace behind "a" and the pair goes from 3 to 1. Down with 5 and 1 selected in three
        // lines of "abc" starts from the later end, column 1 of the second line, and lands at 8 +
        // 1 = 9. Backspace over 4 to 10 of "<b>ab</b>c" takes the closing tag along and leaves
        // "<b>a".
        const Case cases[] = {
            {"typing", u"ac", 1, 1, {ch(u'b')}, u"abc", 2, 2, {"value abc"}, ES::Continue},
            {"typing replaces the selection", u"abcd", 3, 1, {ch(u'x')}, u"axd", 2, 2, {"value axd"}, ES::Continue},
            {"backspace at the start refreshes in visible mode",
             u"ab",
             0,
             0,
             {{8, 0, 0}},
             u"ab",
             0,
             0,
             {"value ab"},
             ES::Continue},
            {"backspace at the start does nothing in rich mode",
             u"ab",
             0,
             0,
             {{8, 0, 0}},
             u"ab",
             0,
             0,
             {},
             ES::Continue,
             true},
            {"backspace takes a pair at once",
             u"a\U0001F600",
             3,
             3,
             {{8, 0, 0}},
             u"a",
             1,
             1,
             {"value a"},
             ES::Continue,
             true},
            {"delete at the end does nothing", u"ab", 2, 2, {{127, 0, 0}}, u"ab", 2, 2, {}, ES::Continue},
            {"ctrl+a then typing", u"abc", 1, 1, {{97, u'a', ctrl}, ch(u'z')}, u"z", 1, 1, {"value z"}, ES::Continue},
            {"a with shift is typed", u"", 0, 0, {{97, u'A', ctrl | shift}}, u"A", 1, 1, {"value A"}, ES::Continue},
            {"a with alt is typed", u"", 0, 0, {{97, u'a', ctrl | alt}}, u"a", 1, 1, {"value a"}, ES::Continue},
            {"shift+left extends", u"abcd", 3, 2, {{276, 0, shift}}, u"abcd", 3, 1, {}, ES::Continue},
            {"left collapses to the start", u"abcd", 3, 1, {{276, 0, 0}}, u"abcd", 1, 1, {}, ES::Continue},
            {"ctrl+left from 1 goes to 0", u"ab cd", 1, 1, {{276, 0, ctrl}}, u"ab cd", 0, 0, {}, ES::Continue},
            {"right over a pair in rich mode",
             u"\U0001F600b",
             0,
             0,
             {{275, 0, 0}},
             u"\U0001F600b",
             2,
             2,
             {},
             ES::Continue,
             true},
            {"up on a single line goes to 0", u"abc", 2, 2, {{273, 0, 0}}, u"abc", 0, 0, {}, ES::Continue},
            {"return finishes", u"ab", 2, 2, {{13, u'\r', 0}}, u"ab", 2, 2, {}, ES::Finish},
            {"return in a newline field inserts",
             u"ab",
             2,
             2,
             {{13, u'\r', 0}},
             u"ab\n",
             3,
             3,
             {"value ab\n"},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"escape finishes", u"ab", 2, 2, {{27, 0, 0}}, u"ab", 2, 2, {}, ES::Finish},
            {"the limit: the selection still goes",
             u"abc",
             0,
             1,
             {ch(u'x'), ch(u'y')},
             u"xbc",
             1,
             1,
             {"value xbc"},
             ES::Continue,
             false,
             3},
            {"digits only",
             u"1",
             1,
             1,
             {ch(u'a'), ch(u'2')},
             u"12",
             2,
             2,
             {"value 12"},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::SingleLine,
             CV::Digit},
            {"a single line takes no tab", u"a", 1, 1, {{9, u'\t', 0}}, u"a", 1, 1, {}, ES::Continue},
            {"home on a line that starts the text goes to the string's start, before its markup",
             u"<b>ab</b>c",
             10,
             10,
             {{278, 0, 0}},
             u"<b>ab</b>c",
             0,
             0,
             {},
             ES::Continue},
            {"home on the second of three lines goes to that line's start",
             u"abc\ndef\nghi",
             6,
             6,
             {{278, 0, 0}},
             u"abc\ndef\nghi",
             4,
             4,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"end on the second of three lines stops before its break",
             u"abc\ndef\nghi",
             5,
             5,
             {{279, 0, 0}},
             u"abc\ndef\nghi",
             7,
             7,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"shift+end selects to the end of the caret's line",
             u"abc\ndef\nghi",
             1,
             1,
             {{279, 0, shift}},
             u"abc\ndef\nghi",
             1,
             3,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"control+end goes to the end of the text",
             u"abc\ndef\nghi",
             5,
             5,
             {{279, 0, ctrl}},
             u"abc\ndef\nghi",
             11,
             11,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"left steps over a closing tag",
             u"<b>ab</b>c",
             10,
             10,
             {{276, 0, 0}},
             u"<b>ab</b>c",
             5,
             5,
             {},
             ES::Continue},
            {"right steps over one visible character",
             u"<b>ab</b>c",
             3,
             3,
             {{275, 0, 0}},
             u"<b>ab</b>c",
             4,
             4,
             {},
             ES::Continue},
            {"left in rich editing steps into the markup",
             u"<b>ab</b>c",
             10,
             10,
             {{276, 0, 0}},
             u"<b>ab</b>c",
             9,
             9,
             {},
             ES::Continue,
             true},
            {"backspace takes the visible character before the caret, not the markup",
             u"<b>ab</b>c",
             10,
             10,
             {{8, 0, 0}},
             u"<b>ab</b>",
             5,
             5,
             {"value <b>ab</b>"},
             ES::Continue},
            {"delete takes the visible character at the caret",
             u"<b>ab</b>c",
             3,
             3,
             {{127, 0, 0}},
             u"<b>b</b>c",
             3,
             3,
             {"value <b>b</b>c"},
             ES::Continue},
            {"a selection of visible characters goes with the markup between them",
             u"<b>ab</b>c",
             4,
             10,
             {{8, 0, 0}},
             u"<b>a",
             4,
             4,
             {"value <b>a"},
             ES::Continue},
            {"down on a single line goes to the end", u"abc", 1, 1, {{274, 0, 0}}, u"abc", 3, 3, {}, ES::Continue},
            {"up keeps the column",
             u"abc\nabc",
             6,
             6,
             {{273, 0, 0}},
             u"abc\nabc",
             2,
             2,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"shift+down extends to the column below",
             u"abc\nabc",
             1,
             1,
             {{274, 0, shift}},
             u"abc\nabc",
             1,
             5,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"up from the first line goes to 0",
             u"abc\nabc",
             2,
             2,
             {{273, 0, 0}},
             u"abc\nabc",
             0,
             0,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"down from the last line goes to the end",
             u"abc\nabc",
             5,
             5,
             {{274, 0, 0}},
             u"abc\nabc",
             7,
             7,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"down without shift collapses the selection below it",
             u"abc\nabc\nabc",
             5,
             1,
             {{274, 0, 0}},
             u"abc\nabc\nabc",
             9,
             9,
             {},
             ES::Continue,
             false,
             0,
             GLR_InputField::LineType::MultiLineNewline},
            {"delete (127) is never typed", u"a", 1, 1, {{0, u'\x7f', 0}}, u"a", 1, 1, {}, ES::Continue},
        };
        Run(
            [&]
            {
                // One field serves all the rows, so each pass sets everything a row can vary,
                // defaults included. A setting left out here would leak from one row into the
                // next.
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    m_Field->set_characterValidation(c.rule);
                    m_Field->set_lineType(c.line);
                    m_Field->set_characterLimit(c.limit);
                    m_Field->m_RichTextEditingAllowed = c.rich;
                    // The text goes in after the rule, line type and limit, and before the
                    // positions, which setting a text may move.
                    m_Field->SetTextWithoutNotify(Str(c.text));
                    m_Field->m_StringPosition = c.anchor;
                    m_Field->m_StringSelectPosition = c.focus;
                    // Rows with Escape leave this flag set. Without the reset the check at the end
                    // of the pass would fail for the rows after them.
                    m_Field->m_WasCanceled = false;
                    // Cleared after the whole setup and right before the keys, so the list holds
                    // only what the keys caused.
                    g_Events.clear();
                    GLR_InputField::EditState last = ES::Continue;
                    // The keys are all pressed even if an earlier one finished the edit; only the
                    // last answer is kept.
                    for (const Key& k : c.keys)
                        last = m_Field->KeyPressed(k);
                    // Both sides go through Utf8, so texts with surrogate pairs are compared in
                    // the same form and can be read in a failure message.
                    EXPECT_EQ(Utf8(m_Field->get_text()), Utf8(Str(c.after)));
                    EXPECT_EQ(m_Field->get_selectionStringAnchorPosition(), c.afterAnchor);
                    EXPECT_EQ(m_Field->get_selectionStringFocusPosition(), c.afterFocus);
                    EXPECT_EQ(g_Events, c.events);
                    EXPECT_EQ(last, c.last);
                    // A row counts as cancelled only if Escape is its single key, which is how the
                    // table uses it. A new row with Escape among other keys would need a different
                    // expectation here.
                    EXPECT_EQ(m_Field->get_wasCanceled(), c.keys.size() == 1 && c.keys[0].keyCode == 27);
                }
            });
    }

    // A multi-line text taller than its viewport (the field's own 300 x 40 rectangle): the
    // scrollbar shows the visible share and the position, the user's scrollbar moves the text, the
    // field's own updates of the scrollbar do not move it back, and the wheel scrolls and drops focus.
    TEST_F(GLRInputFieldTest, ScrollbarAndWheelFollowAndMoveTheText)
    {
        Run(
            [&]
            {
                Ref<GameObject> barObject = MakeUI("Bar", m_Canvas);
                // At x 310 the bar stands beside the field, which ends at 300, and is as high as
                // the viewport.
                Place(barObject, 310, 0, 20, 40);
                Ref<KolviEngine::UI::Scrollbar> bar = Add<KolviEngine::UI::Scrollbar>(barObject, "Scrollbar");
                // The field's own rectangle becomes the viewport, so the visible height is the 40
                // given in MakeField. The expectations below have that number written in.
                m_Field->m_TextViewport = m_Field->get_gameObject()->GetComponent<KolviEngine::RectTransform>();
                m_Field->set_lineType(GLR_InputField::LineType::MultiLineNewline);
                m_Field->set_verticalScrollbar(bar);
                m_Field->SetTextWithoutNotify(Str(u"1\n2\n3\n4\n5\n6"));
                Ref<GLR_Text> text = m_Field->get_textComponent();
                const float preferred = text->get_preferredHeight();
                // More than twice the viewport's height is demanded, so there is a real distance
                // to scroll. A failed ASSERT returns from this lambda, which skips the rest, where
                // the numbers would mean little.
                ASSERT_GT(preferred, 80.0f) << "six lines of 20-pixel text";
                // The scrollbar is filled in by LateUpdate, not by setting the text.
                m_Field->LateUpdate();
                // The handle's size is the visible share: a text 160 high would give 40 / 160 =
                // 0.25. The value of 0 is the top.
                EXPECT_NEAR(bar->get_size(), 40.0f / preferred, 1e-4f);
                EXPECT_NEAR(bar->get_value(), 0.0f, 1e-4f);

                // Plays the user's part. The text moves up by the value times the hidden height:
                // with 160 that is (160 - 40) * 0.5 = 60.
                bar->set_value(0.5f);
                const float middle = (preferred - 40.0f) * 0.5f;
                EXPECT_NEAR(text->get_rectTransform()->get_anchoredPosition().y, middle, 1e-3f);
                // Asks for a refresh by hand, as a change of the text would. The bar must come out
                // at the same 0.5 and the text must stay where it is.
                m_Field->m_IsScrollbarUpdateRequired = true;
                m_Field->LateUpdate();
                EXPECT_NEAR(bar->get_value(), 0.5f, 1e-3f) << "the field's refresh reads the text's place";
                EXPECT_NEAR(text->get_rectTransform()->get_anchoredPosition().y, middle, 1e-3f);
                // A refresh that left the value as it was must not swallow the user's next move.
                bar->set_value(0.25f);
                EXPECT_NEAR(text->get_rectTransform()->get_anchoredPosition().y, (preferred - 40.0f) * 0.25f, 1e-3f);
                // The text is moved behind the scrollbar's back, which still stands at 0.25. The
                // refresh therefore has to change the bar's value, unlike the one before, and that
                // change must not be taken for the user's and scroll the text again.
                text->get_rectTransform()->set_anchoredPosition(KolviEngine::Vector2(0.0f, middle));
                m_Field->m_IsScrollbarUpdateRequired = true;
                m_Field->LateUpdate();
                EXPECT_NEAR(bar->get_value(), 0.5f, 1e-3f);
                EXPECT_NEAR(text->get_rectTransform()->get_anchoredPosition().y, middle, 1e-3f)
                    << "the field's own value change does not scroll";
                // The text is still expected at the middle. Clamping the value to 1 would have
                // moved it to the very end instead.
                bar->set_value(1.5f);
                EXPECT_NEAR(text->get_rectTransform()->get_anchoredPosition().y, middle, 1e-3f)
                    << "a value outside 0..1 is ignored";

                // The wheel: one notch down is a sixth of the way (one line of six), and focus goes.
                m_Field->m_AllowInput = true;
                // OnScroll needs only the scroll distance here, so the event is made without an
                // event system.
                Ref<KolviEngine::EventSystems::PointerEventData> wheel =
                    xk::New<KolviEngine::EventSystems::PointerEventData>(nullptr);
                // A negative y is a notch downwards, which raises the scroll position.
                wheel->scrollDelta = KolviEngine::Vector2(0.0f, -1.0f);
                // The position before the notch is kept, so the check below is about the step and
                // not about where the earlier part left off.
                const float before = m_Field->m_ScrollPosition;
                m_Field->OnScroll(wheel);
                EXPECT_NEAR(m_Field->m_ScrollPosition, before + 1.0f / 6.0f, 1e-4f);
                // All three have to agree after a notch: the field's scroll position, the place of
                // the text and the value of the bar.
                EXPECT_NEAR(text->get_rectTransform()->get_anchoredPosition().y,
                            (preferred - 40.0f) * m_Field->m_ScrollPosition, 1e-3f);
                EXPECT_NEAR(bar->get_value(), m_Field->m_ScrollPosition, 1e-4f);
                EXPECT_FALSE(m_Field->get_isFocused());

                // A text that fits does not scroll.
                m_Field->SetTextWithoutNotify(Str(u"1"));
                // The position is put back to 0 by hand and the same downward notch is sent again.
                // Staying at exactly 0 shows that a text lower than the viewport is left alone.
                m_Field->m_ScrollPosition = 0.0f;
                m_Field->OnScroll(wheel);
                EXPECT_EQ(m_Field->m_ScrollPosition, 0.0f);
            });
    }

    TEST_F(GLRInputFieldTest, LayoutSizesAndSetters)
    {
        Run(
            [&]
            {
                Ref<GLR_Text> text = m_Field->get_textComponent();
                m_Field->SetTextWithoutNotify(Str(u"wide text"));
                m_Field->m_CaretWidth = 2;
                // The width is the text's plus 16 plus the caret's width and one more: 2 + 1 = 3.
                // The height has the same 16 but no share for the caret.
                EXPECT_NEAR(m_Field->get_preferredWidth(), text->get_preferredWidth() + 16.0f + 3.0f, 1e-3f);
                EXPECT_NEAR(m_Field->get_preferredHeight(), text->get_preferredHeight() + 16.0f, 1e-3f);
                // In the layout system a negative size means that the element states no wish of
                // its own.
                EXPECT_EQ(m_Field->get_flexibleWidth(), -1.0f);
                EXPECT_EQ(m_Field->get_layoutPriority(), 1);
                // A negative point size is stored as 0. The next one, 30, is also passed on to the
                // text component, as is the rich-text switch after it.
                m_Field->set_pointSize(-4.0f);
                EXPECT_EQ(m_Field->get_pointSize(), 0.0f);
                m_Field->set_pointSize(30.0f);
                EXPECT_EQ(text->get_fontSize(), 30.0f);
                m_Field->set_richText(false);
                EXPECT_FALSE(text->get_richText());
                // From here on the field has no text component, so both preferred sizes fall to 0,
                // without the padding of 16. This stays at the end because the earlier checks need
                // the component.
                m_Field->set_textComponent(nullptr);
                EXPECT_EQ(m_Field->get_preferredWidth(), 0.0f);
                EXPECT_EQ(m_Field->get_preferredHeight(), 0.0f);
                // Moves that need the layout records do nothing without a text component.
                m_Field->MoveDown(false);
                // There is nothing to compare for these two moves: the test passes if they return.
                m_Field->MovePageUp(true);
            });
    }

    // Caret positions set from outside clamp to the laid-out characters and take the string
    // positions with them at the next drawing; string positions set from outside move the caret.
    TEST_F(GLRInputFieldTest, CaretPositionsSetFromOutsideMoveTheStringPositions)
    {
        Run(
            [&]
            {
                m_Field->OnDisable();
                m_Field->OnEnable(); // the caret object, now that the field has its text component
                m_Field->SetTextWithoutNotify(Str(u"a\U0001F600bc"));
                // Stands in for focus in these tests: the field behaves as one being edited
                // without an activation through an event system.
                m_Field->m_AllowInput = true;
                // Caret positions count laid-out characters, string positions count UTF-16 units.
                // In "a", emoji, "b", "c" caret 2 is string position 3, because the emoji is one
                // character but two units.
                m_Field->set_caretPosition(2); // 'b', after the pair
                EXPECT_EQ(m_Field->get_caretPosition(), 2);
                // The string positions are worked out when the field draws, not in the setter, so
                // each check of them needs a Rebuild in between.
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                EXPECT_EQ(m_Field->get_stringPosition(), 3);
                EXPECT_EQ(m_Field->get_selectionStringAnchorPosition(), 3);
                m_Field->set_selectionFocusPosition(99);
                EXPECT_EQ(m_Field->get_selectionFocusPosition(), 4) << "clamped to the last character (the suffix)";
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                // Caret 4 stands behind the 'c', which is string position 5: four characters, one
                // of them two units long.
                EXPECT_EQ(m_Field->get_selectionStringFocusPosition(), 5);
                // The other direction: a string position of 1 is behind the 'a', which is caret 1.
                // It sets anchor and focus together, so the selection up to 4 is gone as well.
                m_Field->set_stringPosition(1);
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                EXPECT_EQ(m_Field->get_caretPosition(), 1);
                EXPECT_EQ(m_Field->get_selectionAnchorPosition(), 1);
            });
    }

    // The end of a text selection is told once, after the selection was told of: when the
    // caret is drawn in its place or the field loses the focus; a field that showed no
    // selection tells of no end.
    TEST_F(GLRInputFieldTest, TheEndOfATextSelectionFollowsItsReport)
    {
        Run(
            [&]
            {
                using Action = KolviEngine::Events::KolviAction3<Ref<System::String>, int32_t, int32_t>;
                // The reference keeps the listener object for the whole test, as the delegates
                // below are made from its bare pointer.
                Ref<SelectionEvents> events = xk::New<SelectionEvents>();
                g_Selections.clear();
                m_Field->get_onTextSelection()->AddListener(
                    xk::MakeDelegate<Action>(events.get(), &SelectionEvents::OnSelection));
                m_Field->get_onEndTextSelection()->AddListener(
                    xk::MakeDelegate<Action>(events.get(), &SelectionEvents::OnEnd));
                m_Field->OnDisable();
                m_Field->OnEnable();
                m_Field->SetTextWithoutNotify(Str(u"hello"));
                m_Field->m_AllowInput = true;
                // A focused field is drawn with nothing selected and then loses its focus. That is
                // the ground for the first check: an end without a reported selection would show
                // up here.
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                m_Field->DeactivateInputField();
                EXPECT_TRUE(g_Selections.empty()) << "no selection, no end";

                // DeactivateInputField has ended the edit, so the field is made focused again
                // before the next part.
                m_Field->m_AllowInput = true;
                m_Field->SelectAll();
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                // Collapses the selection to a caret at 2. The first Rebuild after it draws the
                // caret and tells the end; the second one is there to show that the end is not
                // told again.
                m_Field->set_stringPosition(2);
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                // SelectAll sets the anchor to the end and the focus to the start, hence 5 and 0.
                // The end carries the positions at the time it is told, which by then are 2 and 2.
                EXPECT_EQ(g_Selections, (std::vector<std::string>{"selection 5 0", "end 2 2"}));

                g_Selections.clear();
                m_Field->SelectAll();
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                m_Field->DeactivateInputField();
                // A second deactivation of a field that has already lost its focus adds no second
                // end. The one end reports 5 and 0, because losing the focus did not collapse the
                // selection first.
                m_Field->DeactivateInputField();
                EXPECT_EQ(g_Selections, (std::vector<std::string>{"selection 5 0", "end 5 0"}));
            });
    }

    // The field's own settings as properties: the caret's blink, width and colours, the mask
    // character shown for a password, the events and the switches.
    TEST_F(GLRInputFieldTest, TheCaretSelectionAndEventSettingsAreProperties)
    {
        Run(
            [&]
            {
                KolviEngine::Color red(1, 0, 0, 1);
                // The text is blue and the caret colour set below is red, so one channel is enough
                // to tell which of the two the getter answers with.
                m_Field->get_textComponent()->set_color(KolviEngine::Color(0, 0, 1, 1));
                EXPECT_EQ(m_Field->get_caretColor().b, 1.0f) << "the text's colour without one of its own";
                m_Field->set_caretColor(red);
                // Still the text's blue: a caret colour is stored but not used until
                // customCaretColor is switched on. After the switch the red one comes through
                // without being set again.
                EXPECT_EQ(m_Field->get_caretColor().b, 1.0f);
                m_Field->set_customCaretColor(true);
                EXPECT_EQ(m_Field->get_caretColor().r, 1.0f);
                m_Field->set_selectionColor(red);
                EXPECT_EQ(m_Field->get_selectionColor().g, 0.0f);
                m_Field->set_caretWidth(3);
                EXPECT_EQ(m_Field->get_caretWidth(), 3);
                m_Field->set_caretBlinkRate(0.0f);
                EXPECT_EQ(m_Field->get_caretBlinkRate(), 0.0f);

                m_Field->SetTextWithoutNotify(Str(u"abc"));
                m_Field->set_inputType(GLR_InputField::InputType::Password);
                // Shows the password under the default mask first, so that the check below sees
                // the label change and not just its first drawing.
                m_Field->ForceLabelUpdate();
                m_Field->set_asteriskChar(u'#');
                EXPECT_EQ(m_Field->get_asteriskChar(), u'#');
                // Only the first three characters are compared, because the label's string can be
                // longer than the field's text.
                EXPECT_EQ(Utf8(m_Field->get_textComponent()->get_text()).substr(0, 3), "###")
                    << "the label shows the new mask at once";
                EXPECT_EQ(Utf8(m_Field->get_text()), "abc");

                // Pointers to the getter and setter of a switch together with the value a new
                // field has. A changed default therefore fails here, by design of the table.
                const struct
                {
                    bool (GLR_InputField::*get)();
                    void (GLR_InputField::*set)(bool);
                    bool initial;
                } switches[] = {
                    {&GLR_InputField::get_onFocusSelectAll, &GLR_InputField::set_onFocusSelectAll, true},
                    {&GLR_InputField::get_resetOnDeactivation, &GLR_InputField::set_resetOnDeactivation, true},
                    {&GLR_InputField::get_restoreOriginalTextOnEscape, &GLR_InputField::set_restoreOriginalTextOnEscape,
                     true},
                    {&GLR_InputField::get_richTextEditingAllowed, &GLR_InputField::set_richTextEditingAllowed, false},
                };
                for (const auto& s : switches)
                {
                    // The outer parentheses are needed: a call binds tighter than .*, so without
                    // them the member pointer itself would be called.
                    EXPECT_EQ(((*m_Field).*s.get)(), s.initial);
                    ((*m_Field).*s.set)(!s.initial);
                    EXPECT_EQ(((*m_Field).*s.get)(), !s.initial);
                }
                // One event object is given to both properties and compared by address, which
                // shows that the setters keep the object they are given.
                Ref<GLR_InputField::TextSelectionEvent> selection = xk::New<GLR_InputField::TextSelectionEvent>();
                m_Field->set_onTextSelection(selection);
                EXPECT_EQ(m_Field->get_onTextSelection().raw(), selection.raw());
                m_Field->set_onEndTextSelection(selection);
                EXPECT_EQ(m_Field->get_onEndTextSelection().raw(), selection.raw());
                m_Field->set_shouldHideSoftKeyboard(true);
                EXPECT_TRUE(m_Field->get_shouldHideSoftKeyboard());

                // Letting a kept selection go redraws the field without it.
                using KolviEngine::UI::CanvasUpdateRegistry;
                m_Field->m_SelectionStillActive = true;
                // Takes the field out of the redraw queue, where the setters above may have put
                // it. Only then does finding it there later prove that ReleaseSelection asked for
                // the redraw.
                CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(m_Field.get());
                m_Field->ReleaseSelection();
                EXPECT_FALSE(m_Field->m_SelectionStillActive);
                // The registry answers false when the element is already queued, so false is the
                // expected outcome.
                EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(m_Field.get()))
                    << "already waiting for its redraw";
                EXPECT_EQ(Utf8(m_Field->get_compositionString()), "");
            });
    }

    // A line limit holds for a single-line field too: a text set with a line break keeps its
    // first line (and the break that ends it), and the change is told.
    TEST_F(GLRInputFieldTest, ASingleLineFieldKeepsOnlyItsFirstLine)
    {
        Run(
            [&]
            {
                // The field is still of the single-line type, and there any limit asked for is
                // held at 1.
                m_Field->set_lineLimit(5);
                EXPECT_EQ(m_Field->get_lineLimit(), 1) << "a single line holds one";
                g_Events.clear();
                m_Field->set_text(Str(u"ab\ncd"));
                // The cut falls behind the break: of "ab\ncd" the first three characters stay.
                EXPECT_EQ(Utf8(m_Field->get_text()), "ab\n");
                // Asserted and not just expected, because calling back() on an empty vector is
                // undefined.
                ASSERT_FALSE(g_Events.empty());
                // Only the last event is compared, since the full text may have been told before
                // the cut.
                EXPECT_EQ(g_Events.back(), "value ab\n");
            });
    }

    // Drawing the caret tells the input method where it is, so that a composition window
    // opens at the caret: its x, and its y from the screen's top.
    TEST_F(GLRInputFieldTest, TheCaretTellsTheInputMethodWhereItIs)
    {
        Run(
            [&]
            {
                // The caret reports its place through the input of the current module, so an event
                // system with a module has to exist before the field is drawn.
                Ref<ES::EventSystem> system = MakeEventSystem();
                Ref<ES::BaseInputModule> module = system->get_currentInputModule();
                ASSERT_TRUE(module);
                m_Field->OnDisable();
                m_Field->OnEnable();
                m_Field->SetTextWithoutNotify(Str(u"hello"));
                m_Field->m_AllowInput = true;
                // Forces the visible phase of the blink, so that the drawing below includes the
                // caret whatever the time is.
                m_Field->m_CaretVisible = true;
                m_Field->m_StringPosition = m_Field->m_StringSelectPosition = 0;
                // A place that no caret here would have is written first. If the drawing reported
                // nothing, the old value would fail the checks below.
                module->get_input()->set_compositionCursorPos(KolviEngine::Vector2(-1, -1));
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                Ref<GLR_TextInfo> info = m_Field->get_textComponent()->get_textInfo();
                // The character records are read by index next, so their presence is asserted
                // first.
                ASSERT_TRUE(info && info->characterInfo && info->characterCount > 0);
                const GLR_CharacterInfo& first = (*info->characterInfo)[0];
                const KolviEngine::Vector2 at = module->get_input()->get_compositionCursorPos();
                EXPECT_FLOAT_EQ(at.x, first.origin);
                // Text coordinates run upwards and the input method's run downwards, so y is
                // turned over: on a screen 600 high a descender at 10 is reported as 590.
                EXPECT_FLOAT_EQ(at.y, float(KolviEngine::Screen::get_height()) - first.descender);
            });
    }

    // While a composition is pending the caret stands after it, and the input method's window
    // goes there.
    TEST_F(GLRInputFieldTest, TheCaretStandsAfterAPendingComposition)
    {
        Run(
            [&]
            {
                Ref<ES::EventSystem> system = MakeEventSystem();
                Ref<ES::BaseInputModule> module = system->get_currentInputModule();
                ASSERT_TRUE(module);
                m_Field->OnDisable();
                m_Field->OnEnable();
                m_Field->SetTextWithoutNotify(Str(u"abcd"));
                m_Field->m_AllowInput = true;
                m_Field->m_CaretVisible = true;
                // The caret is between 'b' and 'c', which is where the composition will be shown.
                m_Field->m_StringPosition = m_Field->m_StringSelectPosition = 2;
                // The input manager hands out a reference to its composition string, so this
                // assignment plays the part of the platform's input method.
                Input().GetCompositionString() = "xy";
                // Brings the pending "xy" into the label before the caret is drawn; the caret's
                // place is taken from that layout.
                m_Field->ForceLabelUpdate();
                m_Field->m_CaretVisible = true;
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                // The string belongs to the input manager and not to the field. It is cleared
                // before the assertions, since a failed one leaves the lambda and would let "xy"
                // reach later tests.
                Input().GetCompositionString().clear();
                Ref<GLR_TextInfo> info = m_Field->get_textComponent()->get_textInfo();
                ASSERT_TRUE(info && info->characterInfo && info->characterCount > 4);
                // "abxycd": the caret after the 'y'.
                const GLR_CharacterInfo& y = (*info->characterInfo)[3];
                EXPECT_FLOAT_EQ(module->get_input()->get_compositionCursorPos().x, y.xAdvance);
            });
    }

    // Line moves of a multi-line field: to the caret line's ends (before its line break), with
    // control to the text's ends, with shift only the focus.
    TEST_F(GLRInputFieldTest, MovesToTheStartAndEndOfTheCaretsLine)
    {
        struct Case
        {
            const char* name;
            bool end, shift, ctrl;
            // The move begins with a caret, so one number gives both ends. With shift the anchor
            // stays there and only the focus moves: from 4 to the line's end gives 4 and 7.
            int32_t anchor, afterAnchor, afterFocus;
        };
        // The text is "abc\nabc": the first line holds 0 to 2, its break is at 3, the second line
        // begins at 4 and the text ends at 7. So the end of the first line is 3, in front of the
        // break, and the start of the second is 4, behind it.
        const Case cases[] = {
            {"end of the second line", true, false, false, 5, 7, 7},
            {"start of the second line", false, false, false, 5, 4, 4},
            {"end of the first line stops before its break", true, false, false, 1, 3, 3},
            {"start of the first line", false, false, false, 2, 0, 0},
            {"shift extends to the line end", true, true, false, 4, 4, 7},
            {"control goes to the text end", true, false, true, 1, 7, 7},
            {"control goes to the text start", false, false, true, 6, 0, 0},
        };
        Run(
            [&]
            {
                m_Field->set_lineType(GLR_InputField::LineType::MultiLineNewline);
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    // The text is set anew in each pass, and the caret after it, so that a row
                    // does not start from the selection the last one left.
                    m_Field->SetTextWithoutNotify(Str(u"abc\nabc"));
                    m_Field->m_StringPosition = m_Field->m_StringSelectPosition = c.anchor;
                    if (c.end)
                        m_Field->MoveToEndOfLine(c.shift, c.ctrl);
                    else
                        m_Field->MoveToStartOfLine(c.shift, c.ctrl);
                    EXPECT_EQ(m_Field->get_selectionStringAnchorPosition(), c.afterAnchor);
                    EXPECT_EQ(m_Field->get_selectionStringFocusPosition(), c.afterFocus);
                }
            });
    }

    // A focused field on this platform (8) with the on-screen keyboard open, visible, and
    // holding `text`; the field's text is "hello".
    class GLRKeyboardTest : public GLRInputFieldTest
    {
      protected:
        // Leaves the field in the state between an edit on the keyboard and the field's next
        // LateUpdate: the field still says "hello" while the keyboard already holds the given
        // text. Tests set selection or status afterwards and then call LateUpdate themselves.
        void Open(const char* text)
        {
            // Has to come before TouchScreenKeyboard::Open below, so that the keyboard opened is
            // the one controlled through g_Keyboard.
            InstallStandInKeyboard();
            m_Field->SetTextWithoutNotify(Str(u"hello"));
            // Undoes what MakeField set: the keyboard, and not key events, now edits the text.
            m_Field->m_TouchKeyboardAllowsInPlaceEditing = false;
            m_Field->m_AllowInput = true;
            m_Field->m_Keyboard = KolviEngine::TouchScreenKeyboard::Open(Str(u"hello"));
            // Written after Open, which was given "hello". A different text here is what the field
            // takes for an edit; passing "hello" itself leaves nothing to take over, as the test
            // of the done status uses.
            g_Keyboard.text = text;
            // Last, so that nothing from the setup is counted among the events of the update.
            g_Events.clear();
        }
    };

    // After an edit on the keyboard the field's selection is the keyboard's, not the text's end.
    TEST_F(GLRKeyboardTest, AKeyboardEditTakesTheKeyboardsSelection)
    {
        struct Case
        {
            const char* name;
            const char* typed;
            // The selection as the keyboard reports it, a start and a length, whereas the field
            // keeps two positions.
            int32_t start, length;
            int32_t anchor, focus;
        };
        // The anchor becomes the start and the focus the start plus the length: 1 and 3 give 1 and
        // 4. In the first two rows the text has six characters, so a caret put at its end would
        // read 6 and fail.
        const Case cases[] = {
            {"caret inside", "heXllo", 3, 0, 3, 3},
            {"a selection", "heXllo", 1, 3, 1, 4},
            // A keyboard that reports no selection leaves the positions as they were.
            {"none reported", "hello!", 0, 0, 2, 2},
        };
        Run(
            [&]
            {
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    Open(c.typed);
                    // Placed after Open, which sets the text. The value 2 is no expected position
                    // in the first two rows, so those must have taken the keyboard's selection,
                    // and it is the expected one in the last, where nothing may move.
                    m_Field->m_StringPosition = m_Field->m_StringSelectPosition = 2;
                    g_Keyboard.start = c.start;
                    g_Keyboard.length = c.length;
                    m_Field->LateUpdate();
                    EXPECT_EQ(Utf8(m_Field->get_text()), c.typed);
                    EXPECT_EQ(m_Field->get_selectionStringAnchorPosition(), c.anchor);
                    EXPECT_EQ(m_Field->get_selectionStringFocusPosition(), c.focus);
                    // Exactly one event for the whole edit, however many characters the keyboard
                    // changed.
                    EXPECT_EQ(g_Events, std::vector<std::string>{"value " + std::string(c.typed)});
                }
            });
    }

    // The field's own filter runs instead of the validator asset, which therefore puts nothing
    // into the text: the field appends what the filter answers.
    TEST_F(GLRKeyboardTest, AFilterBesideAValidatorAssetKeepsTheKeyboardsCharacters)
    {
        Run(
            [&]
            {
                // The validator stays in place for the whole test. First the filter below covers
                // it, then the filter is removed and it comes into play.
                m_Field->set_inputValidator(xk::New<UpperValidator>());
                m_Field->set_characterValidation(CV::CustomValidator);
                using Filter = GLR_InputField::OnValidateInput;
                // Keeps every character it is given, upper-cased.
                m_Field->set_onValidateInput(
                    xk::MakeDelegate<Filter>([](Ref<System::String>, int32_t, char16_t ch)
                                             { return ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch; }));
                Open("hello you");
                m_Field->LateUpdate();
                // The filter only answers with a character and inserts nothing, so the field has
                // to add the answer itself. If it relied on the validator's way of working here,
                // the text would stay empty.
                EXPECT_EQ(Utf8(m_Field->get_text()), "HELLO YOU");
                EXPECT_EQ(g_Keyboard.text, "HELLO YOU") << "the keyboard shows the filtered text";
                // Without the filter the validator asset puts each character in itself, once.
                m_Field->set_onValidateInput(nullptr);
                // Open puts the field back to "hello" and the keyboard to the new text, so the
                // second half starts clean with the validator alone.
                Open("hi");
                m_Field->LateUpdate();
                // UpperValidator inserts and also returns each character. The field must not add
                // the returned one again, or letters would appear twice.
                EXPECT_EQ(Utf8(m_Field->get_text()), "HI");
            });
    }

    // A pending composition of the input method shows in the label at the caret, masked in a
    // password field; the field's text holds none of it.
    TEST_F(GLRInputFieldTest, TheLabelShowsAPendingComposition)
    {
        Run(
            [&]
            {
                m_Field->SetTextWithoutNotify(Str(u"abcd"));
                // A caret in the middle, so the label shows whether the composition goes in at the
                // caret or at the end of the text.
                m_Field->m_StringPosition = m_Field->m_StringSelectPosition = 2;
                Input().GetCompositionString() = "xy";
                m_Field->ForceLabelUpdate();
                const std::string label = Utf8(m_Field->get_textComponent()->get_text());
                // The first six characters are the four of the text and the two pending ones; what
                // may follow them in the label is left out of the comparison.
                EXPECT_EQ(label.substr(0, 6), "abxycd");
                EXPECT_EQ(Utf8(m_Field->get_text()), "abcd");
                m_Field->set_inputType(GLR_InputField::InputType::Password);
                m_Field->ForceLabelUpdate();
                // Six mask characters: four for the text and two for the composition, so the
                // pending characters do not show in a password field either.
                EXPECT_EQ(Utf8(m_Field->get_textComponent()->get_text()).substr(0, 6), "******");
                // Restores the input manager's shared state and at the same time sets up the last
                // check. The checks before it are EXPECTs, so this line is reached even when one
                // of them fails.
                Input().GetCompositionString().clear();
                m_Field->ForceLabelUpdate();
                const std::string masked = Utf8(m_Field->get_textComponent()->get_text());
                EXPECT_EQ(masked.substr(0, 4), "****");
                // Searches from index 4, behind the four expected mask characters. Finding no
                // other shows that the two for the composition are gone.
                EXPECT_EQ(masked.find('*', 4), std::string::npos) << masked;
            });
    }

    // While enabled, the field follows its text component: whatever dirties the component's
    // vertices updates the label, which shows the field's text again.
    TEST_F(GLRInputFieldTest, TheFieldListensToItsTextComponentWhileEnabled)
    {
        Run(
            [&]
            {
                // The field was first enabled before MakeField gave it a text component. Going
                // through OnDisable and OnEnable lets it attach to the one it has now.
                m_Field->OnDisable();
                m_Field->OnEnable();
                m_Field->SetTextWithoutNotify(Str(u"mine"));
                Ref<GLR_Text> text = m_Field->get_textComponent();
                // The label's string is remembered as it is and not assumed to be "mine", since it
                // may hold more than the field's text.
                const std::string shown = Utf8(text->get_text());
                // Writes past the field, straight into the component. The field answers within
                // this call, so the label already shows the field's text again on the next line.
                text->set_text(Str(u"other"));
                EXPECT_EQ(Utf8(text->get_text()), shown);
                m_Field->OnDisable();
                // The same assignment with the field disabled. This time it stays, which shows
                // that the field stops listening in OnDisable.
                text->set_text(Str(u"other"));
                EXPECT_EQ(Utf8(text->get_text()), "other");
                // Enabling the field is enough to bring its own text back into the label; no new
                // assignment is needed.
                m_Field->OnEnable();
                EXPECT_EQ(Utf8(text->get_text()), shown);
            });
    }

    // A stored field lists its settings in this order, the font asset among the display
    // switches; the run-time state follows them.
    TEST_F(GLRInputFieldTest, TheStoredSettingsComeInTheirOrder)
    {
        std::vector<std::string> names;
        // The iteration keeps its place in this pointer. It has to start as null, and the call
        // returns null after the last field, which ends the loop.
        void* iterator = nullptr;
        while (xk::FieldInfo* field = xk_class_iterate_fields(TextMeshClass("GLR_InputField"), &iterator))
        {
            // The first member of the run-time state. The walk stops there, so fields behind it
            // can be added or moved without touching the list.
            if (std::string(xk_field_get_name(field)) == "m_Keyboard")
                break;
            names.push_back(xk_field_get_name(field));
        }
        // Compared as a whole, so a setting that is renamed, moved, added or removed fails the
        // test. Such a change to the field class has to be made in this list too.
        EXPECT_EQ(names, (std::vector<std::string>{"m_TextViewport",
                                                   "m_TextComponent",
                                                   "m_Placeholder",
                                                   "m_VerticalScrollbar",
                                                   "m_ScrollSensitivity",
                                                   "m_ContentType",
                                                   "m_InputType",
                                                   "m_AsteriskChar",
                                                   "m_KeyboardType",
                                                   "m_LineType",
                                                   "m_HideMobileInput",
                                                   "m_HideSoftKeyboard",
                                                   "m_CharacterValidation",
                                                   "m_RegexPattern",
                                                   "m_PointSize",
                                                   "m_CharacterLimit",
                                                   "m_OnEndEdit",
                                                   "m_OnSubmit",
                                                   "m_OnSelect",
                                                   "m_OnDeselect",
                                                   "m_OnTextSelection",
                                                   "m_OnEndTextSelection",
                                                   "m_OnValueChanged",
                                                   "m_OnKeyboardStatusChanged",
                                                   "m_OnValidateInput",
                                                   "m_CaretColor",
                                                   "m_CustomCaretColor",
                                                   "m_SelectionColor",
                                                   "m_Text",
                                                   "m_CaretBlinkRate",
                                                   "m_CaretWidth",
                                                   "m_ReadOnly",
                                                   "m_RichText",
                                                   "m_FontAsset",
                                                   "m_OnFocusSelectAll",
                                                   "m_ResetOnDeactivation",
                                                   "m_RestoreOriginalTextOnEscape",
                                                   "m_RichTextEditingAllowed",
                                                   "m_LineLimit",
                                                   "m_InputValidator"}));
    }

    // Only a playing field makes its caret object: a field enabled while a scene is being
    // prepared leaves the scene without one.
    TEST_F(GLRInputFieldTest, OnlyAPlayingFieldMakesItsCaretObject)
    {
        // Sets the playing state for a block and puts the former one back when the block is left,
        // also when an assertion returns early.
        struct PlayingScope
        {
            // The initialiser runs before the constructor's body, so it reads the state as it was
            // before SetIsPlaying changes it.
            bool was = IsPlaying();
            explicit PlayingScope(bool playing) { SetIsPlaying(playing); }
            ~PlayingScope() { SetIsPlaying(was); }
        };
        Run(
            [&]
            {
                // The fixture hands over a field that is already enabled, so it is switched off
                // first; the OnEnable calls below are what is being tested.
                m_Field->OnDisable();
                {
                    PlayingScope notPlaying(false);
                    m_Field->OnEnable();
                    EXPECT_FALSE(m_Field->m_CachedInputRenderer);
                    // Disabled again while still not playing, so that the second OnEnable starts
                    // from the same state as the first and only the playing flag differs.
                    m_Field->OnDisable();
                }
                // Lives to the end of the lambda, so the flag is still set when the caret object
                // is looked for.
                PlayingScope playing(true);
                m_Field->OnEnable();
                EXPECT_TRUE(m_Field->m_CachedInputRenderer);
            });
    }

    // Assigning the text: the same text tells nothing, a missing one is empty, a password
    // field shows its mask while the text and its events keep the characters.
    TEST_F(GLRInputFieldTest, AssigningTheTextTellsOfAChangeOnly)
    {
        Run(
            [&]
            {
                m_Field->SetTextWithoutNotify(Str(u"abc"));
                g_Events.clear();
                // The text is equal but the string object is a new one, so the silence checked
                // below depends on comparing the characters and not the references.
                m_Field->set_text(Str(u"abc"));
                EXPECT_TRUE(g_Events.empty());
                // Null counts as a change here, because the field held "abc". It is told as an
                // empty text: "value " with nothing behind it.
                m_Field->set_text(nullptr);
                // The field stores an empty string in place of the null, so readers of get_text
                // need no null check after this. Asserted because the next line reads the string.
                ASSERT_NE(m_Field->get_text().raw(), nullptr);
                EXPECT_EQ(Utf8(m_Field->get_text()), "");
                EXPECT_EQ(g_Events, std::vector<std::string>{"value "});
                m_Field->set_inputType(GLR_InputField::InputType::Password);
                g_Events.clear();
                m_Field->set_text(Str(u"pw12"));
                EXPECT_EQ(Utf8(m_Field->get_text()), "pw12");
                // The label carries the mask, while the text above and the event below carry
                // "pw12". Listeners therefore receive the real characters of a password.
                EXPECT_EQ(Utf8(m_Field->get_textComponent()->get_text()).substr(0, 4), "****");
                EXPECT_EQ(g_Events, std::vector<std::string>{"value pw12"});
            });
    }

    // A multi-line field with a line limit keeps the lines it holds: a text laid out to three
    // lines is cut after the last character of the second, and the cut is told.
    TEST_F(GLRInputFieldTest, ALineLimitCutsAWrappedTextAfterItsLastLine)
    {
        Run(
            [&]
            {
                m_Field->set_lineType(GLR_InputField::LineType::MultiLineNewline);
                m_Field->set_lineLimit(2);
                // The same sentence as the UTF-16 literals below, kept in bytes for substr. It is
                // plain ASCII, so an index into one is an index into the other; a text with other
                // characters would break that.
                const std::string whole = "one two three four five six seven eight nine ten eleven twelve thirteen";
                Ref<GLR_Text> text = m_Field->get_textComponent();
                // The whole text takes more than two lines in this field (measured while the
                // field, which would show its own text, is off).
                m_Field->OnDisable();
                text->set_text(Str(u"one two three four five six seven eight nine ten eleven twelve thirteen"));
                // Lays the text out right away, so that the line and character records read next
                // belong to this sentence.
                text->ForceMeshUpdate();
                // The precondition of the test: with two lines or fewer there would be nothing to
                // cut. It also guarantees that the second line, read below, exists.
                ASSERT_GT(text->get_textInfo()->lineCount, 2);
                // Line index 1 is the second line. Its lastCharacterIndex leads to a character
                // record, and that record's index and stringLength lead back to the source string.
                const GLR_CharacterInfo& last =
                    (*text->get_textInfo()->characterInfo)[(*text->get_textInfo()->lineInfo)[1].lastCharacterIndex];
                // The end of a character is its index plus its length: one at 30 with length 1
                // keeps the first 31 characters. The piece is copied here, before set_text lays
                // the component out again and changes the records.
                const std::string kept = whole.substr(0, size_t(last.index + last.stringLength));
                m_Field->OnEnable();
                // Cleared after enabling, which itself updates the label, so only the assignment's
                // events are left.
                g_Events.clear();
                m_Field->set_text(Str(u"one two three four five six seven eight nine ten eleven twelve thirteen"));
                EXPECT_EQ(Utf8(m_Field->get_text()), kept);
                EXPECT_LE(text->get_textInfo()->lineCount, 2);
                ASSERT_FALSE(g_Events.empty());
                // The cut comes after the change itself, so its event is the last; events before
                // it are not checked.
                EXPECT_EQ(g_Events.back(), "value " + kept);
            });
    }

    // A keyboard that reports done submits the text, tells its status, then ends the edit.
    TEST_F(GLRKeyboardTest, AKeyboardDoneSubmitsThenTellsThenEndsTheEdit)
    {
        Run(
            [&]
            {
                using Status = KolviEngine::TouchScreenKeyboard::Status;
                using StatusAction = KolviEngine::Events::KolviAction1<Status>;
                // The status goes into the same list as the field's other events, so one
                // comparison covers the order across the different kinds.
                m_Field->get_onKeyboardStatusChanged()->AddListener(xk::MakeDelegate<StatusAction>(
                    [](Status status) { g_Events.push_back("status " + std::to_string(int32_t(status))); }));
                // The keyboard holds the same text as the field, so the update raises no "value"
                // event and the list starts with the submit.
                Open("hello");
                // Only the status differs from an open keyboard. Its number is the 1 in "status 1"
                // below.
                g_Keyboard.status = int32_t(Status::Done);
                m_Field->LateUpdate();
                EXPECT_EQ(g_Events, (std::vector<std::string>{"submit hello", "status 1", "end hello"}));
                EXPECT_FALSE(m_Field->get_isFocused());
                EXPECT_FALSE(m_Field->m_SelectionStillActive) << "done releases the selection";
            });
    }

    // The caret is as wide as its width plus one screen pixel: on a canvas scaled by 2 a caret
    // of width 1 is one unit wide.
    TEST_F(GLRInputFieldTest, TheCaretIsItsWidthInScreenPixels)
    {
        Run(
            [&]
            {
                // The screen width of the caret is 1 + 1 = 2 pixels. Two screen pixels make one
                // canvas unit at a scale of 2, which is the 1.0 expected below.
                m_Canvas->GetComponent<KolviEngine::Canvas>()->set_scaleFactor(2.0f);
                m_Field->OnDisable();
                m_Field->OnEnable();
                m_Field->SetTextWithoutNotify(Str(u"hello"));
                m_Field->m_AllowInput = true;
                m_Field->set_caretWidth(1);
                m_Field->m_CaretVisible = true;
                m_Field->m_StringPosition = m_Field->m_StringSelectPosition = 2;
                m_Field->Rebuild(KolviEngine::UI::CanvasUpdate::LatePreRender);
                // The field draws its caret into a mesh of its own, so the caret can be measured
                // there without a picture being rendered.
                Ref<xk::Array<KolviEngine::Vector3>> vertices = m_Field->get_mesh()->get_vertices();
                ASSERT_TRUE(vertices);
                // Four corners: a single rectangle, the caret and nothing else.
                ASSERT_EQ(vertices->get_Length(), 4);
                // The leftmost and rightmost corners are searched for, so the test does not depend
                // on the order in which the field writes them.
                float left = (*vertices)[0].x, right = (*vertices)[0].x;
                for (int32_t i = 1; i < 4; ++i)
                {
                    left = std::min(left, (*vertices)[i].x);
                    right = std::max(right, (*vertices)[i].x);
                }
                EXPECT_FLOAT_EQ(right - left, 1.0f);
                // It stands where the second character ends.
                const GLR_CharacterInfo& b = (*m_Field->get_textComponent()->get_textInfo()->characterInfo)[1];
                // Position 2 is behind the 'e', whose record has index 1, and the caret's left
                // edge lies exactly on its xAdvance.
                EXPECT_FLOAT_EQ(left, b.xAdvance);
            });
    }

    // Presses on "hello big world": a press places the caret by the half of the character it
    // hits, a second press soon after selects the word under it (the character pressed when no
    // word is there), and the press that focuses a field that selects all keeps that.
    TEST_F(GLRInputFieldTest, PressesPlaceTheCaretAndDoublePressesSelectAWord)
    {
        Run(
            [&]
            {
                Ref<ES::EventSystem> system = MakeEventSystem();
                m_Field->SetTextWithoutNotify(Str(u"hello big world"));
                Ref<GLR_Text> text = m_Field->get_textComponent();
                // The presses are aimed with the character records, so the text has to be laid out
                // before they are read.
                text->ForceMeshUpdate();
                Ref<GLR_TextInfo> info = text->get_textInfo();
                ASSERT_TRUE(info && info->characterCount >= 15);
                // The screen point over character i, a quarter (left half) or three quarters in.
                auto over = [&](int32_t i, float share)
                {
                    // The point lies at the given share of the way from the character's origin to
                    // its xAdvance, half-way up. With an origin of 10 and an advance to 18, a
                    // share of 0.25 gives x = 12.
                    const GLR_CharacterInfo& c = (*info->characterInfo)[i];
                    const KolviEngine::Vector3 local(c.origin + (c.xAdvance - c.origin) * share,
                                                     (c.ascender + c.descender) / 2.0f, 0.0f);
                    // The records are in the text's own coordinates and a pointer event is in the
                    // screen's, so the point is carried over through the transform; on this canvas
                    // its world position is used as the screen point.
                    const KolviEngine::Vector3 world = text->get_transform()->TransformPoint(local);
                    return KolviEngine::Vector2(world.x, world.y);
                };
                auto press = [&](KolviEngine::Vector2 at, bool soonAfterTheLast)
                {
                    // Puts the last press ten seconds back, so this one counts as single however
                    // quickly the test runs. Otherwise the time of the press just made is left
                    // standing and this one counts as the second of a pair.
                    if (!soonAfterTheLast)
                        m_Field->m_LastPointerDownTime = KolviEngine::Time::get_unscaledTime() - 10.0f;
                    Ref<ES::PointerEventData> e = xk::New<ES::PointerEventData>(system);
                    e->button = ES::PointerEventData::InputButton::Left;
                    // The press begins where the pointer is, so the event holds no drag.
                    e->position = e->pressPosition = at;
                    m_Field->OnPointerDown(e);
                };
                // Anchor and focus as one string, so each expectation below is a single comparison
                // and shows both numbers when it fails.
                auto selection = [&]
                {
                    return std::to_string(m_Field->get_selectionStringAnchorPosition()) + " " +
                           std::to_string(m_Field->get_selectionStringFocusPosition());
                };

                // Not focused: the activation's select-all stays.
                m_Field->m_AllowInput = false;
                // Builds the selection that activating a select-all field would have made: all 15
                // characters, anchor at the end. The press on an unfocused field must leave it,
                // although it points at the 'i'.
                m_Field->SelectAll();
                press(over(7, 0.25f), false);
                EXPECT_EQ(selection(), "15 0");

                m_Field->m_AllowInput = true;
                press(over(7, 0.25f), false);
                // In "hello big world" the 'i' has index 7, so the caret goes to 7 for its left
                // half and to 8 for its right.
                EXPECT_EQ(selection(), "7 7") << "the left half of 'i' puts the caret before it";
                press(over(7, 0.75f), false);
                EXPECT_EQ(selection(), "8 8") << "its right half after it";
                // Soon after the press before it, so a double press. The word covers 6 to 8, and
                // the focus goes behind its last letter, to 9.
                press(over(7, 0.5f), true);
                EXPECT_EQ(selection(), "6 9") << "a double press selects \"big\"";
                // Between the words no word is hit: the press lands on the nearest character
                // shown, the 'o' before the space, and that character is selected.
                press(over(5, 0.25f), false);
                // The press before this one was made single on purpose, so these two form a new
                // pair and do not continue the double press on "big". Index 5 is the space; the
                // 'o' at 4 is chosen, which gives 4 and 5.
                press(over(5, 0.25f), true);
                EXPECT_EQ(selection(), "4 5");
            });
    }
} // namespace glr_input_tests
