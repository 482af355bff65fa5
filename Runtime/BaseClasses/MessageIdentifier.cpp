#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <vector>

namespace
{
    struct MessageList
    {
        std::vector<MessageIdentifier*> messages;
        int32_t nextMaskBit = 0;
    };

    MessageList& GetMessageList()
    {
        static MessageList* s_List = new MessageList();
        return *s_List;
    }
} // namespace

MessageIdentifier::MessageIdentifier(const char* name, Options opts, const Kolvi::Type* type, const char* scriptName)
    : messageName(name), scriptParameterName(scriptName), parameterType(type), options(opts), messageID(-1), maskBit(-1)
{
    MessageList& list = GetMessageList();
    messageID = static_cast<int32_t>(list.messages.size());
    if ((options & kUseNotificationManager) != 0)
    {
        if (list.nextMaskBit < 32)
            maskBit = list.nextMaskBit++;
        else
            ErrorStringFormat("Too many messages use the supported-messages mask ('%s' gets none)", name);
    }
    list.messages.push_back(this);
}

int32_t MessageIdentifier::GetMessageCount()
{
    return static_cast<int32_t>(GetMessageList().messages.size());
}

const MessageIdentifier* MessageIdentifier::GetMessageIdentifierByID(int32_t messageID)
{
    MessageList& list = GetMessageList();
    if (messageID < 0 || messageID >= static_cast<int32_t>(list.messages.size()))
        return nullptr;
    return list.messages[messageID];
}

const MessageIdentifier* MessageIdentifier::FindMessageByName(const char* name)
{
    for (const MessageIdentifier* message : GetMessageList().messages)
    {
        if (std::strcmp(message->messageName, name) == 0)
            return message;
    }
    return nullptr;
}

// Only the record's address is taken here, so the component type need not be
// registered yet.
MessageIdentifier kDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, TypeOf<Kolvi::Component>());
MessageIdentifier kDidRemoveComponent("OnDidRemoveComponent", MessageIdentifier::kNoOptions,
                                      TypeOf<Kolvi::Component>());
MessageIdentifier kLayerChanged("OnLayersChanged", MessageIdentifier::kNoOptions);
MessageIdentifier kTransformParentChanged("OnTransformParentChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kApplicationQuit("OnApplicationQuit", MessageIdentifier::kSendToScripts);
MessageIdentifier kApplicationPause("OnApplicationPause", MessageIdentifier::kSendToScripts, nullptr, "bool");
MessageIdentifier kApplicationFocus("OnApplicationFocus", MessageIdentifier::kSendToScripts, nullptr, "bool");
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, nullptr, "int");
