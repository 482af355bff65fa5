#pragma once
// Messages that platform code sends to scripts by game object name: requests
// {object name, method, message} are queued from any thread and delivered
// on the main thread by a player-loop step (ProcessQueue).
//
// Delivery goes through the dispatcher that the scripting layer installs
// (SetDispatcher); it calls the named method of the game object's scripts
// with the message text. A request whose game object is not found is logged
// and dropped.

#include <cstddef>

class GameObject;

class NativeSendMessageQueue
{
  public:
    typedef void (*Dispatcher)(GameObject& target, const char* method, const char* message);

    // Any thread. Null texts are queued as empty.
    static void Enqueue(const char* objectName, const char* method, const char* message);
    // Main thread: delivers every request queued before the call, in order.
    static void ProcessQueue();
    static void SetDispatcher(Dispatcher dispatcher);
    static size_t GetQueuedCount();
};
