/*
 * Checks that links vanish from both lists however they are removed, and that a node drops its old
 * target when given a new one.
 */
#include "Runtime/BaseClasses/UserList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(UserList, LinksAreTwoWayAndSurviveRemovalInAnyOrder)
{
    UserList mesh;
    std::vector<std::unique_ptr<UserList>> users;
    for (int i = 0; i < 5; ++i)
    {
        users.push_back(std::make_unique<UserList>());
        mesh.AddUser(*users.back());
    }
    ASSERT_EQ(mesh.GetSize(), 5u);
    for (auto& user : users)
        EXPECT_TRUE(user->HasUser(mesh));

    // Slots 0 to 4 of the mesh hold users 0 to 4, so freeing slot 1 moves user 4 into it and user
    // 4's back index must become 1. The later removal from user 4's side relies on that repair.
    users[1].reset(); // destroyed: its link disappears from both sides
    mesh.RemoveUser(*users[3]);
    EXPECT_EQ(mesh.GetSize(), 3u);
    EXPECT_FALSE(users[3]->HasUser(mesh));
    for (int i : {0, 2, 4})
    {
        EXPECT_TRUE(mesh.HasUser(*users[i]));
        EXPECT_TRUE(users[i]->HasUser(mesh));
    }
    // Removing from the other side keeps the back indices right.
    users[0]->Clear();
    users[4]->RemoveUser(mesh);
    EXPECT_EQ(mesh.GetSize(), 1u);
    EXPECT_TRUE(mesh.HasUser(*users[2]));
    mesh.Clear();
    EXPECT_EQ(users[2]->GetSize(), 0u);
}

TEST(UserList, NodeLinksToOneTargetAtATime)
{
    UserList first, second;
    UserListNode node;
    node.SetTarget(&first);
    node.SetTarget(&second);
    EXPECT_EQ(node.GetTarget(), &second);
    EXPECT_EQ(first.GetSize(), 0u);
    EXPECT_EQ(second.GetSize(), 1u);
    node.SetTarget(nullptr);
    EXPECT_EQ(second.GetSize(), 0u);
}
