/*
 * Routes a message sent to an object to native code chosen by the object's class. Callbacks
 * registered for a class and message come first; when there is none, the class's dispatch
 * functions are tried. Both are inherited, so a look-up walks from the class to its bases and
 * keeps the answer, found or not, in a per-class record. Registering a callback, setting dispatch
 * functions or ending a scoped override changes the shared tables and drops those records, so the
 * next question walks again.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include "Runtime/BaseClasses/MessageReceivers.h"
#include "Runtime/BaseClasses/ScopedClassDispatch.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
    struct NativeMessageRegistration
    {
        MessageCallback callback;
        // Null turns the argument check off: HandleMessage then passes on data of whatever type.
        const Kolvi::Type* parameterType;
    };

    // The fallback for classes that decide about messages at run time, object by object, instead
    // of registering a callback for each message.
    struct MessageClassDispatch
    {
        ClassDispatchMessageCallback dispatch;
        ClassCanHandleMessageCallback canHandle;
    };

    struct MessageTables
    {
        // Keyed by the exact class that registered. Inheritance is not stored here; it comes from
        // the walk up the base chain.
        std::map<std::pair<const Kolvi::Type*, int32_t>, NativeMessageRegistration> callbacks;
        std::map<const Kolvi::Type*, MessageClassDispatch> dispatch;
        // Per class, the registration each message resolves to (base chain
        // walked once); dropped whenever a registration changes. Map nodes do
        // not move, so the cached pointers stay valid.
        struct Resolved
        {
            // Indexed by message ID and kept the same length as `known`. A null entry means "no
            // registration" only where `known` is true; otherwise the walk has not been done yet.
            std::vector<const NativeMessageRegistration*> registrations;
            std::vector<bool> known;
            // The supported-messages mask, as it was when this many messages existed (-1:
            // never taken): every component added or removed asks for its class's mask.
            uint32_t mask = 0;
            int32_t maskMessageCount = -1;
            // The class dispatch of the class or its nearest base (the walk done once).
            const MessageClassDispatch* dispatch = nullptr;
            bool dispatchKnown = false;
        };
        std::unordered_map<const Kolvi::Type*, Resolved> resolved;
        // Whether a class may take a message, by runtime type index: a message sent to an
        // object asks this for each of its components, every frame. An entry holds the class
        // its index had when it was made (a late registration renumbers the classes) and, per
        // message ID, -1 (not asked yet), 0 or 1.
        struct MayTake
        {
            const Kolvi::Type* type = nullptr;
            std::vector<int8_t> byMessage;
        };
        std::vector<MayTake> mayTakeByIndex;

        // Every registration change drops what was resolved from the old tables.
        void DropResolved()
        {
            // References to a Resolved or MayTake entry dangle after this, so none may be held
            // across a registration change.
            resolved.clear();
            mayTakeByIndex.clear();
        }
    };

    MessageTables& GetMessageTables()
    {
        // Allocated once and never deleted, so code that runs during static destruction, such as
        // the destructor of a static scoped override, still finds the tables.
        static MessageTables* s_Tables = new MessageTables();
        return *s_Tables;
    }

    // Returns the first hit going upwards, so the nearest class wins: if C derives from B and B
    // from A, and both A and B registered message 7, C gets B's registration.
    const NativeMessageRegistration* WalkMessageRegistration(const Kolvi::Type* type, int32_t messageID)
    {
        MessageTables& tables = GetMessageTables();
        for (; type != nullptr; type = type->GetBaseClass())
        {
            auto it = tables.callbacks.find(std::make_pair(type, messageID));
            if (it != tables.callbacks.end())
                return &it->second;
        }
        return nullptr;
    }

    // The registration for the class (whose resolved record this is) or its nearest base, or
    // null.
    const NativeMessageRegistration* FindMessageRegistration(MessageTables::Resolved& resolved, const Kolvi::Type* type,
                                                             int32_t messageID)
    {
        if (messageID < 0)
            return nullptr;
        if (static_cast<size_t>(messageID) >= resolved.known.size())
        {
            // Grown on demand: asking an empty record for message 5 makes both vectors 6 long,
            // with IDs 0 to 4 still marked as not asked.
            resolved.known.resize(messageID + 1, false);
            resolved.registrations.resize(messageID + 1, nullptr);
        }
        if (!resolved.known[messageID])
        {
            // A null result is stored too, so a class that does not take the message pays for the
            // walk once.
            resolved.registrations[messageID] = WalkMessageRegistration(type, messageID);
            resolved.known[messageID] = true;
        }
        return resolved.registrations[messageID];
    }

    const NativeMessageRegistration* FindMessageRegistration(const Kolvi::Type* type, int32_t messageID)
    {
        if (type == nullptr || messageID < 0)
            return nullptr;
        return FindMessageRegistration(GetMessageTables().resolved[type], type, messageID);
    }

    const MessageClassDispatch* WalkMessageClassDispatch(const Kolvi::Type* type)
    {
        MessageTables& tables = GetMessageTables();
        for (; type != nullptr; type = type->GetBaseClass())
        {
            auto it = tables.dispatch.find(type);
            // An entry ends the walk even when its functions are null, so a class set with null
            // functions hides the dispatch of its bases.
            if (it != tables.dispatch.end())
                return &it->second;
        }
        return nullptr;
    }

    // The class dispatch for the class (whose resolved record this is) or its nearest base, or
    // null.
    const MessageClassDispatch* FindMessageClassDispatch(MessageTables::Resolved& resolved, const Kolvi::Type* type)
    {
        // A separate flag is needed because null is a valid answer, meaning that neither the class
        // nor a base has an entry.
        if (!resolved.dispatchKnown)
        {
            resolved.dispatch = WalkMessageClassDispatch(type);
            resolved.dispatchKnown = true;
        }
        return resolved.dispatch;
    }
} // namespace

MessageHandler& GetMessageHandler()
{
    static MessageHandler s_Handler;
    return s_Handler;
}

void MessageHandler::RegisterMessageCallback(const Kolvi::Type* type, const MessageIdentifier& message,
                                             MessageCallback callback, const Kolvi::Type* parameterType)
{
    // A null callback is ignored and does not remove an earlier registration.
    if (type == nullptr || callback == nullptr)
        return;
    MessageTables& tables = GetMessageTables();
    // Registering the same class and message again replaces the callback. Derived classes may have
    // cached a base's registration or a null for this message, which is why all records are
    // dropped and not just this class's.
    tables.callbacks[std::make_pair(type, message.messageID)] = NativeMessageRegistration{callback, parameterType};
    tables.DropResolved();
}

void MessageHandler::SetClassDispatchFunctions(const Kolvi::Type* type, ClassDispatchMessageCallback dispatch,
                                               ClassCanHandleMessageCallback canHandle)
{
    if (type == nullptr)
        return;
    MessageTables& tables = GetMessageTables();
    tables.dispatch[type] = MessageClassDispatch{dispatch, canHandle};
    tables.DropResolved();
}

ScopedClassDispatchFunctions::ScopedClassDispatchFunctions(const Kolvi::Type* type,
                                                           ClassDispatchMessageCallback dispatch,
                                                           ClassCanHandleMessageCallback canHandle)
    : m_Type(type)
{
    // With a null type m_HadEntry stays unused and the destructor returns early as well, so the
    // scope has no effect.
    if (type == nullptr)
        return;
    MessageTables& tables = GetMessageTables();
    const auto it = tables.dispatch.find(type);
    if (it != tables.dispatch.end())
    {
        // The old functions must be copied before the call below overwrites the entry. Nested
        // scopes on one class have to end in reverse order, since each puts back what it found.
        m_HadEntry = true;
        m_Dispatch = it->second.dispatch;
        m_CanHandle = it->second.canHandle;
    }
    GetMessageHandler().SetClassDispatchFunctions(type, dispatch, canHandle);
}

ScopedClassDispatchFunctions::~ScopedClassDispatchFunctions()
{
    if (m_Type == nullptr)
        return;
    MessageTables& tables = GetMessageTables();
    // Without an earlier entry the new one is erased rather than set to null functions, because a
    // null entry would keep the class from inheriting its base's dispatch.
    if (m_HadEntry)
        tables.dispatch[m_Type] = MessageClassDispatch{m_Dispatch, m_CanHandle};
    else
        tables.dispatch.erase(m_Type);
    // Records may still point at the map node just erased, so they have to go before the next
    // look-up.
    tables.DropResolved();
}

// Answers for registered callbacks only; a class that takes the message through its dispatch
// functions gives false here.
bool MessageHandler::HasMessageCallback(uint32_t runtimeTypeIndex, int32_t messageID) const
{
    const Kolvi::Type* type = Kolvi::Type::FindTypeByRuntimeTypeIndex(runtimeTypeIndex);
    return type != nullptr && FindMessageRegistration(type, messageID) != nullptr;
}

namespace
{
    // Works from the class alone. canHandle needs a receiver, so it is not asked, and true means
    // only that some object of the class might take the message.
    bool ResolveClassMayTakeMessage(MessageTables& tables, const Kolvi::Type* type, int32_t messageID)
    {
        MessageTables::Resolved& resolved = tables.resolved[type];
        if (FindMessageRegistration(resolved, type, messageID) != nullptr)
            return true;
        const MessageClassDispatch* dispatch = FindMessageClassDispatch(resolved, type);
        return dispatch != nullptr && dispatch->dispatch != nullptr;
    }
} // namespace

// A filter to use before sending: false means HandleMessage would find nothing to call for this
// class. An index with no class gives true, leaving the decision to the send itself.
bool ClassMayTakeMessage(uint32_t runtimeTypeIndex, int32_t messageID)
{
    const Kolvi::Type* type = Kolvi::Type::FindTypeByRuntimeTypeIndex(runtimeTypeIndex);
    if (type == nullptr)
        return true;
    if (messageID < 0)
        return false;
    MessageTables& tables = GetMessageTables();
    if (runtimeTypeIndex >= tables.mayTakeByIndex.size())
        tables.mayTakeByIndex.resize(runtimeTypeIndex + 1);
    MessageTables::MayTake& entry = tables.mayTakeByIndex[runtimeTypeIndex];
    if (entry.type != type)
    {
        // The index now belongs to another class, so answers recorded for the previous one must
        // not be reused.
        entry.type = type;
        entry.byMessage.clear();
    }
    if (static_cast<size_t>(messageID) >= entry.byMessage.size())
        entry.byMessage.resize(messageID + 1, int8_t(-1));
    // The reference stays valid through the resolve below, which adds to `resolved` but never
    // resizes these vectors.
    int8_t& answer = entry.byMessage[messageID];
    if (answer < 0)
        answer = ResolveClassMayTakeMessage(tables, type, messageID) ? 1 : 0;
    return answer != 0;
}

bool MessageHandler::CanHandleMessage(Object* receiver, int32_t messageID) const
{
    if (receiver == nullptr)
        return false;
    const Kolvi::Type* type = receiver->GetType();
    if (type == nullptr)
        return false;
    MessageTables::Resolved& resolved = GetMessageTables().resolved[type];
    if (FindMessageRegistration(resolved, type, messageID) != nullptr)
        return true;
    const MessageClassDispatch* dispatch = FindMessageClassDispatch(resolved, type);
    return dispatch != nullptr && dispatch->canHandle != nullptr && dispatch->canHandle(receiver, messageID);
}

bool MessageHandler::HandleMessage(Object* receiver, int32_t messageID, MessageData& data) const
{
    if (receiver == nullptr)
        return false;
    const Kolvi::Type* type = receiver->GetType();
    if (type == nullptr)
        return false;
    // One look-up of the class's record serves the registration and the dispatch (nothing
    // runs between them that could change the tables).
    MessageTables::Resolved& resolved = GetMessageTables().resolved[type];
    if (const NativeMessageRegistration* registration = FindMessageRegistration(resolved, type, messageID))
    {
        // The check needs both types: untyped data passes, and so does a type derived from the
        // expected one. A mismatch ends the send with false, without trying the class dispatch.
        if (registration->parameterType != nullptr && data.GetType() != nullptr &&
            !data.GetType()->IsDerivedFrom(registration->parameterType))
        {
            const MessageIdentifier* message = MessageIdentifier::GetMessageIdentifierByID(messageID);
            ErrorStringFormat("Message '%s' sent with an argument of type '%s' instead of '%s'",
                              message != nullptr ? message->GetName() : "", data.GetType()->GetName(),
                              registration->parameterType->GetName());
            return false;
        }
        // Nothing from the record is read after this call, as a callback that changes a
        // registration drops the records. The true below means the message was delivered, not that
        // the callback succeeded.
        registration->callback(receiver, messageID, data);
        return true;
    }
    const MessageClassDispatch* dispatch = FindMessageClassDispatch(resolved, type);
    // A null canHandle counts as consent here, so the dispatch function then receives every
    // message that has no registered callback.
    if (dispatch != nullptr && dispatch->dispatch != nullptr &&
        (dispatch->canHandle == nullptr || dispatch->canHandle(receiver, messageID)))
    {
        dispatch->dispatch(receiver, messageID, data);
        return true;
    }
    return false;
}

uint32_t MessageHandler::GetSupportedMessageMask(uint32_t runtimeTypeIndex) const
{
    const Kolvi::Type* type = Kolvi::Type::FindTypeByRuntimeTypeIndex(runtimeTypeIndex);
    if (type == nullptr)
        return 0;
    const int32_t count = MessageIdentifier::GetMessageCount();
    // The entry stays where it is while the walk below adds other classes' entries.
    MessageTables::Resolved& resolved = GetMessageTables().resolved[type];
    // The count is part of the cache key: a mask taken when 40 messages existed is rebuilt once
    // there are 41, since the new one may have a bit.
    if (resolved.maskMessageCount == count)
        return resolved.mask;
    uint32_t mask = 0;
    for (int32_t id = 0; id < count; ++id)
    {
        const MessageIdentifier* message = MessageIdentifier::GetMessageIdentifierByID(id);
        // A negative maskBit marks a message without a bit, and the shift requires the others to
        // be below 32. A registered message with maskBit 3 adds 8 to the mask. Class dispatch
        // functions add nothing.
        if (message->maskBit >= 0 && FindMessageRegistration(type, id) != nullptr)
            mask |= 1u << message->maskBit;
    }
    resolved.mask = mask;
    resolved.maskMessageCount = count;
    return mask;
}
