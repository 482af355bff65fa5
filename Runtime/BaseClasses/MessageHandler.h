#pragma once
// Native message handlers per class, and the typed message argument.
//
// RegisterMessageCallback(class, message, callback) makes objects of that
// class, or of a class derived from it, receive the message. A class with
// dispatch functions (SetClassDispatchFunctions, used for script-backed
// classes) asks its can-handle function and routes through its dispatch
// function when no native callback handles the message.
//
// Threading: registration at start-up (class init callbacks) on the main
// thread; dispatch on the main thread.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <cstdint>

// The argument of a message: a pointer-sized value or a pointer, with its
// type (null for none). `GetData<T>` reads it back.
class MessageData
{
  public:
    MessageData() = default;
    template <class T> MessageData(T data, const Kolvi::Type* type) : m_Type(type) { SetData(data, type); }
    template <class T> void SetData(T data, const Kolvi::Type* type)
    {
        static_assert(sizeof(T) <= sizeof(intptr_t), "message data must fit a pointer");
        m_Type = type;
        m_Data = 0;
        __builtin_memcpy(&m_Data, &data, sizeof(T));
    }
    template <class T> T GetData() const
    {
        T value;
        __builtin_memcpy(&value, &m_Data, sizeof(T));
        return value;
    }
    const Kolvi::Type* GetType() const { return m_Type; }
    intptr_t GetRaw() const { return m_Data; }

  private:
    const Kolvi::Type* m_Type = nullptr;
    intptr_t m_Data = 0;
};

typedef void (*MessageCallback)(void* receiver, int32_t messageID, MessageData& data);
// Script-backed classes: can the receiver handle the message, and deliver it.
typedef bool (*ClassCanHandleMessageCallback)(void* receiver, int32_t messageID);
typedef void (*ClassDispatchMessageCallback)(void* receiver, int32_t messageID, MessageData& data);

class MessageHandler
{
  public:
    // Registers a native handler; a second registration for the same class and
    // message replaces the first. `parameterType` documents (and when not null,
    // checks) the argument type of the message.
    void RegisterMessageCallback(const Kolvi::Type* type, const MessageIdentifier& message, MessageCallback callback,
                                 const Kolvi::Type* parameterType = nullptr);
    void SetClassDispatchFunctions(const Kolvi::Type* type, ClassDispatchMessageCallback dispatch,
                                   ClassCanHandleMessageCallback canHandle);

    // Whether objects of the class with this runtime type index handle the message.
    bool HasMessageCallback(uint32_t runtimeTypeIndex, int32_t messageID) const;
    bool CanHandleMessage(Object* receiver, int32_t messageID) const;
    // Delivers to `receiver` when its class (or a base) handles the message.
    // Returns whether it was delivered.
    bool HandleMessage(Object* receiver, int32_t messageID, MessageData& data) const;
    // Mask bits (kUseNotificationManager messages) that objects of this class handle.
    uint32_t GetSupportedMessageMask(uint32_t runtimeTypeIndex) const;
};

MessageHandler& GetMessageHandler();

template <class T> void Object::SendMessage(const MessageIdentifier& message, T data, const Kolvi::Type* dataType)
{
    MessageData messageData(data, dataType);
    SendMessageAny(message, messageData);
}
