#include "input/Utilities/ObjectParts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace object_parts_tests
{
    using KolviEngine::InputSystem::Utilities::ObjectParts;

    struct Owner
    {
        int id = 0;
    };
    // Tells when it goes; may use its own parts while it goes, as a record's destructor can.
    struct Part
    {
        std::vector<std::string>* gone = nullptr;
        std::string name;
        std::function<void()> onGone;
        ~Part()
        {
            if (gone != nullptr)
                gone->push_back(name);
            if (onGone)
                onGone();
        }
    };
    using Parts = ObjectParts<Owner, Part>;

    TEST(ObjectParts, ARecordLastsUntilErasedOrForgottenAndAForgottenOneGoesAtTheNextUse)
    {
        Parts parts;
        std::vector<std::string> gone;
        Owner a{1}, b{2}, c{3};
        for (auto [owner, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}, std::pair{&c, "c"}})
        {
            Part& part = parts.Of(owner);
            part.gone = &gone;
            part.name = name;
        }
        EXPECT_EQ(&parts.Of(&a), parts.Find(&a)) << "one record per object";
        EXPECT_EQ(parts.size(), 3u);

        parts.Erase(&a);
        EXPECT_EQ(gone, std::vector<std::string>{"a"});
        EXPECT_EQ(parts.Find(&a), nullptr);

        // The collector's thread forgets b (and an object that has no record); nothing goes
        // until the parts are next used, on the thread that owns them.
        std::thread finalizer(
            [&]
            {
                Parts::Forget(&b);
                Parts::Forget(&a);
            });
        finalizer.join();
        EXPECT_EQ(gone, std::vector<std::string>{"a"});
        EXPECT_EQ(parts.Find(&b), nullptr);
        EXPECT_EQ(gone, (std::vector<std::string>{"a", "b"}));

        // A new object at a forgotten address starts with a record of its own.
        Parts::Forget(&c);
        Part& fresh = parts.Of(&c);
        EXPECT_TRUE(fresh.name.empty());
        EXPECT_EQ(gone, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(parts.size(), 1u);
    }

    TEST(ObjectParts, ARecordThatUsesThePartsWhileItGoesFindsThemWhole)
    {
        static Parts* s_Parts = nullptr;
        Parts parts;
        s_Parts = &parts;
        Owner a{1}, b{2};
        bool foundB = false;
        parts.Of(&b).name = "b";
        parts.Of(&a).onGone = [&] { foundB = s_Parts->Find(&b) != nullptr && s_Parts->Find(&b)->name == "b"; };
        Parts::Forget(&a);
        EXPECT_EQ(parts.size(), 1u);
        EXPECT_TRUE(foundB);
        s_Parts = nullptr;
    }
} // namespace object_parts_tests
