#include "platform/hostkit/KeyCommand.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/TextInput.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::string DescribeKeyPress(const hk::KeyCommand& c)
    {
        std::string text;
        if (c.special() != hk::SpecialKeyInput::None)
            text = "special" + std::to_string(int(c.special()));
        else
            for (char16_t u : c.input())
                text += u < 32 ? "^" + std::to_string(int(u)) : std::string(1, char(u));
        return text + "/" + std::to_string(c.modifierFlags() >> 16);
    }

    TEST(KeyCommandPress, AKeyTypesWhatACommandWouldMatch)
    {
        struct Case
        {
            int32_t code;
            int64_t held;
            const char* press; // input (^N a control character, specialN) / flags >> 16
        };
        constexpr int64_t kShift = hk::kKeyModifierShift, kCtrl = hk::kKeyModifierControl;
        const Case cases[] = {
            {'a', 0, "a/0"},
            {'q', kShift, "Q/2"},        // a shifted letter keeps the flag
            {'1', kShift, "!/0"},        // a shifted mark is its own character
            {'[', kShift, "{/0"},        //
            {'z', kCtrl, "z/4"},         // nothing in a plain table matches this
            {13, 0, "^13/0"},            // return
            {8, 0, "^8/0"},              // backspace
            {304, 0, "/2"},              // shift alone: the empty input with its flag
            {306, kShift, "/6"},         // ctrl with shift held
            {301, 0, "/1"},              // caps lock
            {261, 0, "5/32"},            // keypad 5
            {271, 0, "^13/32"},          // keypad enter
            {273, 0, "special1/0"},      // up
            {27, 0, "special5/0"},       // escape
            {276, kShift, "special3/2"}, // shift+left
            {' ', 0, " /0"},
        };
        for (const Case& c : cases)
        {
            hk::KeyCommand press(u"", 0);
            ASSERT_TRUE(hk::KeyCommandForPress(c.code, c.held, press)) << c.code;
            EXPECT_EQ(DescribeKeyPress(press), c.press) << c.code;
        }
        hk::KeyCommand press(u"", 0);
        for (int32_t code : {127, 278, 279, 0, 400})
            EXPECT_FALSE(hk::KeyCommandForPress(code, 0, press)) << code;
    }

    TEST(KeyCommandPress, CommandsMatchExactlyAndSpecialInputsByIdentity)
    {
        const hk::KeyCommand up(hk::SpecialKeyInput::UpArrow, 0);
        // The same text typed is not the special input.
        EXPECT_FALSE(up.matches(hk::KeyCommand(up.input(), 0)));
        EXPECT_TRUE(up.matches(hk::KeyCommand(hk::SpecialKeyInput::UpArrow, 0)));
        EXPECT_FALSE(up.matches(hk::KeyCommand(hk::SpecialKeyInput::UpArrow, hk::kKeyModifierShift)));
        EXPECT_TRUE(hk::KeyCommand(u"a", 0).matches(hk::KeyCommand(u"a", 0)));
        EXPECT_FALSE(hk::KeyCommand(u"a", 0).matches(hk::KeyCommand(u"a", hk::kKeyModifierControl)));
    }

    // A view offering "a", shift+Q, the arrows' up and the modifiers alone, as an engine view does.
    class KeyCommandRecorderView : public hk::View
    {
      public:
        explicit KeyCommandRecorderView(hk::Rect frame) : hk::View(frame)
        {
            table.emplace_back(u"a", 0);
            table.emplace_back(u"Q", hk::kKeyModifierShift);
            table.emplace_back(hk::SpecialKeyInput::UpArrow, 0);
            table.emplace_back(u"", hk::kKeyModifierShift);
            table.emplace_back(u"", hk::kKeyModifierControl);
        }
        const std::vector<hk::KeyCommand>* keyCommands() override { return offering ? &table : nullptr; }
        void handleKeyCommand(const hk::KeyCommand& command) override { seen.push_back(DescribeKeyPress(command)); }

        std::vector<hk::KeyCommand> table;
        std::vector<std::string> seen;
        bool offering = true;
    };

    // With key commands, every press and auto-repeat a command matches reaches the view that
    // offers it, releases reach nobody, and the press sink is not called; keys no command
    // matches (ctrl+a) are lost, and a view that offers nothing gets nothing.
    TEST(KeyCommandDelivery, PressesAndRepeatsReachTheOfferingViewWithoutReleases)
    {
        hk::ApplicationConfig config;
        config.keyboard = hk::KeyboardDelivery::KeyCommands;
        hk::Application app(config, nullptr);
        int sinkCalls = 0;
        app.setKeySink([&](int32_t, bool) { ++sinkCalls; });
        hk::Window window(hk::Rect{{0, 0}, {100, 100}});
        window.makeKeyAndVisible();
        KeyCommandRecorderView view(hk::Rect{{0, 0}, {100, 100}});
        window.addSubview(&view);

        app.injectKey('a', true);
        app.injectKeyRepeat('a');
        app.injectKey('a', false);
        app.injectKey(304, true);
        app.injectKey('q', true);
        app.injectKey('q', false);
        app.injectKey(304, false);
        app.injectKey(306, true);
        app.injectKey('a', true);
        app.injectKey('a', false);
        app.injectKey(306, false);
        app.injectKey(273, true);
        app.injectKey(274, true);
        view.offering = false;
        app.injectKey('a', true);
        const std::vector<std::string> expected = {"a/0", "a/0", "/2", "Q/2", "/4", "special1/0"};
        EXPECT_EQ(view.seen, expected);
        EXPECT_EQ(sinkCalls, 0);
        view.removeFromSuperview();
        hk::Screen::RemoveAll();
    }

    // Presses: the sink sees presses and releases as they come, and an auto-repeat adds nothing.
    TEST(KeyCommandDelivery, PressesGoToTheSinkAndRepeatsAreNotKeys)
    {
        hk::ApplicationConfig config;
        hk::Application app(config, nullptr);
        std::vector<std::string> seen;
        app.setKeySink([&](int32_t code, bool down) { seen.push_back(std::to_string(code) + (down ? "v" : "^")); });
        hk::Window window(hk::Rect{{0, 0}, {100, 100}});
        window.makeKeyAndVisible();
        KeyCommandRecorderView view(hk::Rect{{0, 0}, {100, 100}});
        window.addSubview(&view);
        app.injectKey('a', true);
        app.injectKeyRepeat('a');
        app.injectKey('a', false);
        EXPECT_EQ(seen, (std::vector<std::string>{"97v", "97^"}));
        EXPECT_TRUE(view.seen.empty());
        view.removeFromSuperview();
        hk::Screen::RemoveAll();
    }
} // namespace
