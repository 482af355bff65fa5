/*
 * Checks the order in which a layout pass reaches views, by having each test view append its name
 * to a shared log and comparing that log with a list worked out from the case. One test lets a
 * subview's layout remove or add a sibling in the middle of the pass; the other runs the host's
 * pass over several windows. Each round builds its own log and views, so no round depends on an
 * earlier one.
 */
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hk
{
    namespace
    {
        // A view that notes its layouts and may change the tree while it lays out.
        class LoggingView : public View
        {
          public:
            // Keeps a reference to the log, so the log has to outlive the view; both tests declare
            // it before the views for that reason.
            LoggingView(std::vector<std::string>& log, std::string name)
                : View(Rect{0, 0, 10, 10}), m_Log(log), m_Name(std::move(name))
            {
            }
            void layoutSubviews() override
            {
                // The name goes in before the hook runs, so the log shows the order of visits
                // whatever the hook does to the tree.
                m_Log.push_back(m_Name);
                if (onLayout)
                {
                    // Moved out and cleared before the call, so the hook runs for one layout only
                    // and a second pass leaves the tree alone. The explicit null is needed because
                    // a moved-from std::function has an unspecified state.
                    auto once = std::move(onLayout);
                    onLayout = nullptr;
                    once();
                }
            }
            std::function<void()> onLayout;

          private:
            std::vector<std::string>& m_Log;
            std::string m_Name;
        };
    } // namespace

    // A layout pass visits the subviews there were when it reached their parent, in order, and
    // skips one a sibling's layout took away; one added meanwhile waits for the next pass. Short
    // and long lists of subviews alike, and the host's pass over every window.
    TEST(ViewLayoutTest, APassVisitsTheSubviewsStillThereInOrder)
    {
        struct Case
        {
            const char* what;
            // 3 and 40 stand for the short and the long list; the long one is too big for a stack
            // copy of the subviews.
            int subviews;
            // Which subview's layout changes the tree, and how: "remove" the one after it,
            // "add" a new one at the end.
            int changer;
            const char* change;
        } const cases[] = {
            {"a few, unchanged", 3, -1, ""},
            {"more than fit on the stack, unchanged", 40, -1, ""},
            {"a few, the next one taken away", 3, 0, "remove"},
            {"many, the next one taken away", 40, 30, "remove"},
            {"a few, one added", 3, 1, "add"},
            {"many, one added", 40, 2, "add"},
        };
        for (const Case& c : cases)
        {
            std::vector<std::string> log;
            LoggingView root(log, "root");
            std::vector<std::unique_ptr<LoggingView>> children;
            for (int i = 0; i < c.subviews; ++i)
            {
                children.push_back(std::make_unique<LoggingView>(log, std::to_string(i)));
                root.addSubview(children.back().get());
            }
            auto added = std::make_unique<LoggingView>(log, "added");
            if (c.changer >= 0)
            {
                // A case that changes the tree needs a subview after the changer, for "add" too,
                // since this index is read either way: changer 30 of 40 reads child 31.
                LoggingView* next = children[size_t(c.changer) + 1].get();
                children[size_t(c.changer)]->onLayout = [&c, &root, next, &added]
                {
                    if (std::string(c.change) == "remove")
                        next->removeFromSuperview();
                    else
                        root.addSubview(added.get());
                };
            }
            root.setNeedsLayout();
            for (auto& child : children)
                child->setNeedsLayout();
            // Marked before it joins the tree, so its absence from the first log can only mean
            // that the pass did not visit it.
            added->setNeedsLayout();
            root.layoutIfNeeded();

            // Three subviews with changer 0 and "remove" give root, 0, 2. In an "add" case all the
            // numbers are expected and "added" is not.
            std::vector<std::string> expected = {"root"};
            for (int i = 0; i < c.subviews; ++i)
                if (!(std::string(c.change) == "remove" && i == c.changer + 1))
                    expected.push_back(std::to_string(i));
            EXPECT_EQ(log, expected) << c.what;
            // The hooks are spent by now, so the second pass shows only what the first left
            // undone: the added view, or nothing at all.
            log.clear();
            root.layoutIfNeeded();
            const std::vector<std::string> later =
                std::string(c.change) == "add" ? std::vector<std::string>{"added"} : std::vector<std::string>{};
            EXPECT_EQ(log, later) << c.what << ": the next pass";
            if (std::string(c.change) == "add")
                added->removeFromSuperview();
        }
    }

    TEST(ViewLayoutTest, TheHostsPassLaysOutEveryWindow)
    {
        // One window and twelve lie on either side of the 8 that LayoutAllIfNeeded gives its
        // snapshot.
        for (int count : {1, 12})
        {
            std::vector<std::string> log;
            std::vector<std::unique_ptr<Window>> windows;
            std::vector<std::unique_ptr<LoggingView>> contents;
            for (int i = 0; i < count; ++i)
            {
                // The windows are never shown, so the test also expects hidden windows to be laid
                // out.
                windows.push_back(std::make_unique<Window>(Rect{0, 0, 10, 10}));
                contents.push_back(std::make_unique<LoggingView>(log, std::to_string(i)));
                windows.back()->addSubview(contents.back().get());
                contents.back()->setNeedsLayout();
            }
            Window::LayoutAllIfNeeded();
            std::vector<std::string> expected;
            for (int i = 0; i < count; ++i)
                expected.push_back(std::to_string(i));
            EXPECT_EQ(log, expected) << count << " windows";
            // The contents are declared after the windows and so destroyed first; they leave their
            // windows before that.
            for (auto& content : contents)
                content->removeFromSuperview();
        }
    }
} // namespace hk
