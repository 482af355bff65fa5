/*
 * Follows requests from a producer thread through delivery on the test's thread, including one
 * with no matching object and one whose object is inactive. The dispatcher writes to a global
 * vector because it is a plain function pointer and its lambda can capture nothing.
 */
#include "Runtime/GameCode/NativeSendMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
    std::vector<std::string> g_NativeQueueDelivered;
}

TEST(NativeSendMessageQueue, DeliversQueuedRequestsInOrderToActiveObjects)
{
    RegisterObjectModelClasses();
    g_NativeQueueDelivered.clear();
    NativeSendMessageQueue::SetDispatcher(
        [](GameObject& target, const char* method, const char* message)
        { g_NativeQueueDelivered.push_back(std::string(target.GetName()) + "." + method + "(" + message + ")"); });
    // The null ends the component list at once, giving a game object without components.
    GameObject* receiver = GameObjectUtility::CreateGameObject("Receiver", nullptr);
    std::thread producer(
        []
        {
            NativeSendMessageQueue::Enqueue("Receiver", "OnPicked", "a.png");
            NativeSendMessageQueue::Enqueue("Nobody", "OnPicked", "lost");
            NativeSendMessageQueue::Enqueue("Receiver", "OnCancel", nullptr);
        });
    // Joining first makes the count of 3 certain and puts the producer's stores before
    // ProcessQueue.
    producer.join();
    EXPECT_EQ(NativeSendMessageQueue::GetQueuedCount(), 3u);
    SetLogConsoleOutputEnabled(false);
    NativeSendMessageQueue::ProcessQueue();
    SetLogConsoleOutputEnabled(true);
    // Three queued, two delivered: "Nobody" is dropped, and the null message arrives as empty
    // text.
    EXPECT_EQ(g_NativeQueueDelivered, (std::vector<std::string>{"Receiver.OnPicked(a.png)", "Receiver.OnCancel()"}));
    EXPECT_EQ(NativeSendMessageQueue::GetQueuedCount(), 0u);

    receiver->SetActive(false);
    NativeSendMessageQueue::Enqueue("Receiver", "OnPicked", "b.png");
    SetLogConsoleOutputEnabled(false);
    NativeSendMessageQueue::ProcessQueue();
    SetLogConsoleOutputEnabled(true);
    EXPECT_EQ(g_NativeQueueDelivered.size(), 2u) << "inactive game objects are not found";
    // The queue's state outlives this test, so the dispatcher is removed again.
    NativeSendMessageQueue::SetDispatcher(nullptr);
    GameObjectUtility::DestroyObjectHighLevel(receiver);
}
