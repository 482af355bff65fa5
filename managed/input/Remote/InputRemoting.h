#pragma once
// Input remoting: the input of one manager mirrored into another. While sending, the local
// manager's devices, usage changes and events become messages for the subscribed observers; the
// receive entry turns messages from remote participants into local devices (flagged remote),
// layouts and queued events. Transport-neutral: a transport subscribes to get outgoing messages
// and hands incoming ones to ReceiveMessage (tests pair two managers in one process).
//
// Messages are outside input: a payload that does not read is logged and dropped, an events
// payload is walked only while each event's size covers its header and lies inside the payload,
// and a remote layout may not replace one already registered here. Thread of the input updates.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputDevice;
    class InputManager;
    enum class InputDeviceChange : int32_t;
    enum class InputControlLayoutChange : int32_t;

    enum class RemoteMessageType : int32_t
    {
        Connect = 0,
        Disconnect = 1,
        NewLayout = 2,
        NewDevice = 3,
        NewEvents = 4,
        RemoveDevice = 5,
        RemoveLayout = 6,
        ChangeUsages = 7,
        StartSending = 8,
        StopSending = 9,
    };

    struct RemoteMessage
    {
        int32_t participantId = 0;
        RemoteMessageType type = RemoteMessageType::Connect;
        std::vector<uint8_t> data;
    };

    class InputRemoting
    {
      public:
        using Observer = std::function<void(const RemoteMessage&)>;

        // The payload records of NewDevice and ChangeUsages, as compact JSON in UTF-8.
        struct NewDeviceMsg
        {
            std::string name;
            std::string layout;
            int32_t deviceId = 0;
            std::string descriptionJson;
        };
        struct ChangeUsageMsg
        {
            int32_t deviceId = 0;
            std::vector<std::string> usages;
        };
        static std::vector<uint8_t> SerializeData(const NewDeviceMsg& record);
        static std::vector<uint8_t> SerializeData(const ChangeUsageMsg& record);
        // ArgumentException for bytes that are no such record (NewDeviceMsg or ChangeUsageMsg).
        template <class TData> static TData DeserializeData(const std::vector<uint8_t>& bytes);

        // Removes its observer when it goes; one that outlives its remoting does nothing.
        class RemotingSubscription
        {
          public:
            RemotingSubscription(std::weak_ptr<InputRemoting* const> owner, int32_t id)
                : m_Owner(std::move(owner)), m_Id(id)
            {
            }
            ~RemotingSubscription();
            RemotingSubscription(const RemotingSubscription&) = delete;
            RemotingSubscription& operator=(const RemotingSubscription&) = delete;

          private:
            std::weak_ptr<InputRemoting* const> m_Owner;
            int32_t m_Id;
        };

        explicit InputRemoting(InputManager& manager, bool startSendingOnConnect = false);
        ~InputRemoting();
        InputRemoting(const InputRemoting&) = delete;
        InputRemoting& operator=(const InputRemoting&) = delete;

        bool sending() const { return (m_Flags & kSending) != 0; }
        void StartSending();
        void StopSending();
        // ArgumentNullException for an empty observer.
        std::unique_ptr<RemotingSubscription> Subscribe(Observer observer);
        void ReceiveMessage(const RemoteMessage& message);

        void SendAllDevices();
        void SendDevice(InputDevice& device);
        void SendDeviceChange(InputDevice& device, InputDeviceChange change);
        // An added or replaced layout goes out as its JSON text, a removed one as its name; a
        // layout that cannot be loaded is noted and not sent.
        void SendLayoutChange(const std::string& name, InputControlLayoutChange change);
        void SendEvent(const void* eventPtr, InputDevice* device);
        void Send(const RemoteMessage& message);

      private:
        static constexpr int32_t kSending = 1;
        static constexpr int32_t kStartSendingOnConnect = 2;
        struct RemoteDeviceRecord
        {
            int32_t remoteId = 0;
            int32_t localId = 0;
            std::string layoutName;
        };
        struct RemoteSender
        {
            int32_t participantId = 0;
            std::vector<std::string> layouts;
            std::vector<RemoteDeviceRecord> devices;
        };
        size_t FindOrCreateSender(int32_t participantId);
        int32_t FindLocalDeviceId(int32_t remoteId, size_t senderIndex) const;
        InputDevice* FindLocalDevice(int32_t remoteId, size_t senderIndex) const;
        void RemoveRemoteDevices(int32_t participantId);
        void ReceiveNewDevice(const RemoteMessage& message);
        void ReceiveNewEvents(const RemoteMessage& message);

        int32_t m_Flags = 0;
        InputManager& m_Manager;
        std::vector<std::pair<int32_t, Observer>> m_Subscriptions;
        int32_t m_NextSubscription = 1;
        std::vector<RemoteSender> m_Senders;
        int32_t m_EventListener = 0;
        int32_t m_DeviceListener = 0;
        int32_t m_LayoutListener = 0;
        // Dies with the remoting, so that the subscriptions handed out can tell.
        std::shared_ptr<InputRemoting* const> m_Self = std::make_shared<InputRemoting* const>(this);
    };

    template <>
    InputRemoting::NewDeviceMsg
    InputRemoting::DeserializeData<InputRemoting::NewDeviceMsg>(const std::vector<uint8_t>& bytes);
    template <>
    InputRemoting::ChangeUsageMsg
    InputRemoting::DeserializeData<InputRemoting::ChangeUsageMsg>(const std::vector<uint8_t>& bytes);
} // namespace KolviEngine::InputSystem
