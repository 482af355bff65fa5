/*
 * Two parallel tables tie a message identifier to its remoting type by position: Bind walks them
 * to register one handler per identifier, and OnNext searches their first part for the identifier
 * to send under. Incoming calls reach the object through a weak pointer to a shared cell that
 * holds its address, and from there go to the subscribers, with connects and disconnects first
 * updating the list of connected players. That list is also what a late subscriber is told from.
 * No mutex guards the lists, so calls have to come from one thread.
 */
#include "input/Remote/RemoteInputPlayerConnection.h"

#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <string_view>

namespace KolviEngine::InputSystem
{
    namespace
    {
        // Both ends share these: index k carries the remoting type kTypes[k].
        constexpr std::string_view kIdTexts[] = {
            "7a9c2e4b-51d3-4f0a-8e6b-3c1d9f2a7b01", "7a9c2e4b-51d3-4f0a-8e6b-3c1d9f2a7b02",
            "7a9c2e4b-51d3-4f0a-8e6b-3c1d9f2a7b03", "7a9c2e4b-51d3-4f0a-8e6b-3c1d9f2a7b04",
            "7a9c2e4b-51d3-4f0a-8e6b-3c1d9f2a7b05", "7a9c2e4b-51d3-4f0a-8e6b-3c1d9f2a7b06",
            "7a9c2e4b-51d3-4f0a-8e6b-3c1d9f2a7b07",
        };
        constexpr RemoteMessageType kTypes[] = {
            RemoteMessageType::NewDevice,    RemoteMessageType::NewLayout,    RemoteMessageType::NewEvents,
            RemoteMessageType::RemoveDevice, RemoteMessageType::ChangeUsages, RemoteMessageType::StartSending,
            RemoteMessageType::StopSending,
        };
        // The first five go out as well as in.
        constexpr size_t kSentIds = 5;

        // Works for 0-9 and lower-case a-f, which the texts above keep to: 'c' gives 99 - 97 + 10
        // = 12. An upper-case letter sorts between '9' and 'a' and would yield a wrong value.
        constexpr uint8_t HexDigit(char c)
        {
            return uint8_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }

        // Packs the digits two by two in text order, with no byte swapping between groups: "7a" at
        // the front becomes 7 << 4 | 10 = 0x7a in id[0]. The 32 digits of an identifier fill the
        // 16 bytes exactly; a shorter text would leave zeros at the end.
        RemoteInputPlayerConnection::MessageId FromText(std::string_view text)
        {
            RemoteInputPlayerConnection::MessageId id{};
            size_t byte = 0;
            for (size_t i = 0; i + 1 < text.size() && byte < id.size();)
            {
                // Stepping over a single character keeps the pairs aligned, because the groups of
                // 8, 4, 4, 4 and 12 digits are of even length and no dash splits a pair.
                if (text[i] == '-')
                {
                    ++i;
                    continue;
                }
                id[byte++] = uint8_t(HexDigit(text[i]) << 4 | HexDigit(text[i + 1]));
                i += 2;
            }
            return id;
        }
    } // namespace

    const std::array<RemoteInputPlayerConnection::MessageId, 7>& RemoteInputPlayerConnection::messageIds()
    {
        // Built by the first call and kept until the program ends, so the returned reference can
        // be held.
        static const std::array<MessageId, 7> ids = []
        {
            std::array<MessageId, 7> built{};
            for (size_t k = 0; k < built.size(); ++k)
                built[k] = FromText(kIdTexts[k]);
            return built;
        }();
        return ids;
    }

    // Keeps the id and not a position in the list, since positions shift when an earlier entry is
    // erased.
    RemoteInputPlayerConnection::Subscriber::Subscriber(RemoteInputPlayerConnection& owner, int32_t id)
        : m_Owner(owner.m_Self), m_Id(id)
    {
    }

    RemoteInputPlayerConnection::Subscriber::~Subscriber()
    {
        const std::shared_ptr<RemoteInputPlayerConnection*> owner = m_Owner.lock();
        if (owner == nullptr)
            return;
        auto& list = (*owner)->m_Subscribers;
        // Ids come from a counter, so this takes out one entry, or none if it has already gone.
        list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& entry) { return entry.first == m_Id; }),
                   list.end());
    }

    RemoteInputPlayerConnection::RemoteInputPlayerConnection()
        : m_Self(std::make_shared<RemoteInputPlayerConnection*>(this))
    {
    }

    // Members go in reverse order, so m_Self, declared last, goes first. An observer that owns a
    // subscription and is destroyed along with m_Subscribers then finds the link expired and does
    // not erase from a list that is being torn down.
    RemoteInputPlayerConnection::~RemoteInputPlayerConnection() = default;

    void RemoteInputPlayerConnection::Bind(Channel& channel, bool alreadyConnected)
    {
        // Registering a second time would deliver each incoming message twice.
        if (m_Connection == &channel)
            return;
        if (m_Connection != nullptr)
            throw InvalidOperationException("the remote input connection is already bound to another channel");
        // The channel may outlive this object: its handlers go through the weak link.
        const std::weak_ptr<RemoteInputPlayerConnection*> self = m_Self;
        channel.RegisterConnection(
            [self](int32_t playerId)
            {
                if (const auto alive = self.lock())
                    (*alive)->OnConnected(playerId);
            });
        channel.RegisterDisconnection(
            [self](int32_t playerId)
            {
                if (const auto alive = self.lock())
                    (*alive)->OnDisconnected(playerId);
            });
        for (size_t k = 0; k < messageIds().size(); ++k)
        {
            // Captured by value below: the handlers run long after k and this local are gone.
            const RemoteMessageType type = kTypes[k];
            channel.Register(messageIds()[k],
                             [self, type](int32_t playerId, const std::vector<uint8_t>& data)
                             {
                                 if (const auto alive = self.lock())
                                     (*alive)->SendToSubscribers(RemoteMessage{playerId, type, data});
                             });
        }
        // Set before the connect message goes out, so that an observer answering it through OnNext
        // finds a channel to send on.
        m_Connection = &channel;
        if (alreadyConnected)
            OnConnected(0);
    }

    std::unique_ptr<RemoteInputPlayerConnection::Subscriber>
    RemoteInputPlayerConnection::Subscribe(InputRemoting::Observer observer)
    {
        if (!observer)
            throw ArgumentNullException("observer");
        // Taken and entered in the list before the observer is first called, so a player who
        // connects during those calls reaches it through SendToSubscribers.
        const int32_t id = m_NextSubscriber++;
        m_Subscribers.emplace_back(id, observer);
        // Made before the observer runs: if the observer throws, the unique_ptr removes the entry
        // again. The constructor is private, which rules out std::make_unique.
        std::unique_ptr<Subscriber> subscription(new Subscriber(*this, id));
        // A copy of the ids: the observer may answer by connecting or leaving.
        const std::vector<int32_t> connected = m_ConnectedIds;
        for (const int32_t playerId : connected)
            observer(RemoteMessage{playerId, RemoteMessageType::Connect, {}});
        return subscription;
    }

    void RemoteInputPlayerConnection::OnNext(const RemoteMessage& message)
    {
        if (m_Connection == nullptr)
            return;
        // Stops short of the last two table entries, so StartSending and StopSending fall through
        // and are dropped, as Connect and Disconnect are. RemoveDevice matches at k = 3 and goes
        // out under the fourth identifier.
        for (size_t k = 0; k < kSentIds; ++k)
            if (kTypes[k] == message.type)
            {
                m_Connection->Send(messageIds()[k], message.data);
                return;
            }
    }

    void RemoteInputPlayerConnection::OnConnected(int32_t playerId)
    {
        if (std::find(m_ConnectedIds.begin(), m_ConnectedIds.end(), playerId) != m_ConnectedIds.end())
            return;
        // Recorded before it is announced: an observer that subscribes another one during the
        // message has the newcomer told from this list, and the newcomer is not in the round
        // already under way, so it hears of the player once.
        m_ConnectedIds.push_back(playerId);
        SendToSubscribers(RemoteMessage{playerId, RemoteMessageType::Connect, {}});
    }

    void RemoteInputPlayerConnection::OnDisconnected(int32_t playerId)
    {
        const auto found = std::find(m_ConnectedIds.begin(), m_ConnectedIds.end(), playerId);
        if (found == m_ConnectedIds.end())
            return;
        // Erased first, so that a subscription made during the disconnect message is not told that
        // this player is connected.
        m_ConnectedIds.erase(found);
        SendToSubscribers(RemoteMessage{playerId, RemoteMessageType::Disconnect, {}});
    }

    void RemoteInputPlayerConnection::SendToSubscribers(const RemoteMessage& message)
    {
        // By the ids as they stand: an observer may subscribe, or let its own or another's
        // subscription go, while it hears this; one that went is not called.
        std::vector<int32_t> ids;
        ids.reserve(m_Subscribers.size());
        for (const auto& entry : m_Subscribers)
            ids.push_back(entry.first);
        // With ids 1, 2 and 3, if 1 drops the subscription of 2, the search for 2 fails and 3 is
        // still called. A subscriber 4 added meanwhile is not in this round.
        for (const int32_t id : ids)
        {
            const auto found = std::find_if(m_Subscribers.begin(), m_Subscribers.end(),
                                            [id](const auto& entry) { return entry.first == id; });
            if (found == m_Subscribers.end())
                continue;
            // A copy, because the call may add or erase entries, and a reference into the vector
            // could then dangle while the observer is still running.
            const InputRemoting::Observer observer = found->second;
            observer(message);
        }
    }
} // namespace KolviEngine::InputSystem
