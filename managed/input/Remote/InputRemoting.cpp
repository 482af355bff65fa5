#include "input/Remote/InputRemoting.h"

#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEvent.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"
#include "input/Utilities/JsonDocument.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace KolviEngine::InputSystem
{
    namespace
    {
        namespace J = Utilities::JsonDocument;

        std::vector<uint8_t> Utf8Bytes(const rapidjson::StringBuffer& text)
        {
            const auto* begin = reinterpret_cast<const uint8_t*>(text.GetString());
            return std::vector<uint8_t>(begin, begin + text.GetSize());
        }

        std::string_view Text(const std::vector<uint8_t>& bytes)
        {
            return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }

        int32_t Int(const rapidjson::Value& object, const char* key)
        {
            const auto member = object.FindMember(key);
            return member != object.MemberEnd() && member->value.IsInt() ? member->value.GetInt() : 0;
        }

        RemoteMessage MessageOf(RemoteMessageType type, std::vector<uint8_t> data = {})
        {
            RemoteMessage message;
            message.type = type;
            message.data = std::move(data);
            return message;
        }
    } // namespace

    // ---- Payload records ----

    std::vector<uint8_t> InputRemoting::SerializeData(const NewDeviceMsg& record)
    {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        writer.StartObject();
        writer.Key("name");
        writer.String(record.name.data(), rapidjson::SizeType(record.name.size()));
        writer.Key("layout");
        writer.String(record.layout.data(), rapidjson::SizeType(record.layout.size()));
        writer.Key("deviceId");
        writer.Int(record.deviceId);
        writer.Key("description");
        writer.RawValue(record.descriptionJson.data(), record.descriptionJson.size(), rapidjson::kObjectType);
        writer.EndObject();
        return Utf8Bytes(text);
    }

    std::vector<uint8_t> InputRemoting::SerializeData(const ChangeUsageMsg& record)
    {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        writer.StartObject();
        writer.Key("deviceId");
        writer.Int(record.deviceId);
        writer.Key("usages");
        writer.StartArray();
        for (const std::string& usage : record.usages)
            writer.String(usage.data(), rapidjson::SizeType(usage.size()));
        writer.EndArray();
        writer.EndObject();
        return Utf8Bytes(text);
    }

    template <>
    InputRemoting::NewDeviceMsg
    InputRemoting::DeserializeData<InputRemoting::NewDeviceMsg>(const std::vector<uint8_t>& bytes)
    {
        rapidjson::Document document;
        J::ParseObject(Text(bytes), document, "remote device record");
        NewDeviceMsg record;
        record.name = std::string(J::String(document, "name"));
        record.layout = std::string(J::String(document, "layout"));
        record.deviceId = Int(document, "deviceId");
        const auto description = document.FindMember("description");
        if (description != document.MemberEnd() && description->value.IsObject())
        {
            rapidjson::StringBuffer text;
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            description->value.Accept(writer);
            record.descriptionJson.assign(text.GetString(), text.GetSize());
        }
        return record;
    }

    template <>
    InputRemoting::ChangeUsageMsg
    InputRemoting::DeserializeData<InputRemoting::ChangeUsageMsg>(const std::vector<uint8_t>& bytes)
    {
        rapidjson::Document document;
        J::ParseObject(Text(bytes), document, "remote usages record");
        ChangeUsageMsg record;
        record.deviceId = Int(document, "deviceId");
        for (std::string_view usage : J::Strings(document, "usages"))
            record.usages.emplace_back(usage);
        return record;
    }

    // ---- Set-up and subscriptions ----

    InputRemoting::InputRemoting(InputManager& manager, bool startSendingOnConnect) : m_Manager(manager)
    {
        if (startSendingOnConnect)
            m_Flags |= kStartSendingOnConnect;
    }

    InputRemoting::~InputRemoting()
    {
        StopSending();
    }

    InputRemoting::RemotingSubscription::~RemotingSubscription()
    {
        const std::shared_ptr<InputRemoting* const> owner = m_Owner.lock();
        if (owner == nullptr)
            return;
        auto& list = (*owner)->m_Subscriptions;
        list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& e) { return e.first == m_Id; }),
                   list.end());
    }

    std::unique_ptr<InputRemoting::RemotingSubscription> InputRemoting::Subscribe(Observer observer)
    {
        if (!observer)
            throw ArgumentNullException("observer");
        m_Subscriptions.emplace_back(m_NextSubscription, std::move(observer));
        return std::make_unique<RemotingSubscription>(m_Self, m_NextSubscription++);
    }

    void InputRemoting::Send(const RemoteMessage& message)
    {
        const auto subscriptions = m_Subscriptions;
        for (const auto& entry : subscriptions)
            entry.second(message);
    }

    void InputRemoting::StartSending()
    {
        if (sending())
            return;
        m_EventListener = m_Manager.AddEventListener([this](LowLevel::InputEventPtr eventPtr, InputDevice* device)
                                                     { SendEvent(eventPtr.data(), device); });
        m_DeviceListener = m_Manager.AddDeviceChangeListener([this](InputDevice& device, InputDeviceChange change)
                                                             { SendDeviceChange(device, change); });
        m_LayoutListener = m_Manager.AddLayoutChangeListener(
            [this](const std::string& name, InputControlLayoutChange change) { SendLayoutChange(name, change); });
        m_Flags |= kSending;
        SendAllDevices();
    }

    void InputRemoting::StopSending()
    {
        if (!sending())
            return;
        m_Manager.RemoveEventListener(m_EventListener);
        m_Manager.RemoveDeviceChangeListener(m_DeviceListener);
        m_Manager.RemoveLayoutChangeListener(m_LayoutListener);
        m_Flags &= ~kSending;
    }

    // ---- Sending ----

    void InputRemoting::SendAllDevices()
    {
        const std::vector<InputDevice*> devices = m_Manager.devices();
        for (InputDevice* device : devices)
            SendDevice(*device);
    }

    void InputRemoting::SendDevice(InputDevice& device)
    {
        NewDeviceMsg record;
        record.name = device.name();
        record.layout = device.layout();
        record.deviceId = device.deviceId();
        record.descriptionJson = device.description().ToJson();
        Send(MessageOf(RemoteMessageType::NewDevice, SerializeData(record)));
    }

    void InputRemoting::SendLayoutChange(const std::string& name, InputControlLayoutChange change)
    {
        if (m_Subscriptions.empty())
            return;
        if (change == InputControlLayoutChange::Removed)
        {
            Send(MessageOf(RemoteMessageType::RemoveLayout, std::vector<uint8_t>(name.begin(), name.end())));
            return;
        }
        if (change != InputControlLayoutChange::Added && change != InputControlLayoutChange::Replaced)
            return;
        std::string json;
        try
        {
            const std::shared_ptr<Layouts::InputControlLayout> layout =
                m_Manager.layouts().FindOrLoadLayout(Utilities::InternedString(name), false);
            if (layout == nullptr)
            {
                InputLog::Info("layout '" + name + "' is not sent to remotes: it cannot be found");
                return;
            }
            json = layout->ToJson();
        }
        catch (const std::exception& error)
        {
            InputLog::Info("layout '" + name + "' is not sent to remotes: " + error.what());
            return;
        }
        Send(MessageOf(RemoteMessageType::NewLayout, std::vector<uint8_t>(json.begin(), json.end())));
    }

    void InputRemoting::SendEvent(const void* eventPtr, InputDevice* device)
    {
        if (m_Subscriptions.empty() || eventPtr == nullptr || (device != nullptr && device->remote()))
            return;
        const auto* event = static_cast<const LowLevel::InputEvent*>(eventPtr);
        const auto* bytes = static_cast<const uint8_t*>(eventPtr);
        Send(MessageOf(RemoteMessageType::NewEvents, std::vector<uint8_t>(bytes, bytes + event->sizeInBytes)));
    }

    void InputRemoting::SendDeviceChange(InputDevice& device, InputDeviceChange change)
    {
        if (m_Subscriptions.empty() || device.remote())
            return;
        if (change == InputDeviceChange::Added)
            SendDevice(device);
        else if (change == InputDeviceChange::Removed)
        {
            const int32_t id = device.deviceId();
            std::vector<uint8_t> data(sizeof(id));
            std::memcpy(data.data(), &id, sizeof(id));
            Send(MessageOf(RemoteMessageType::RemoveDevice, std::move(data)));
        }
        else if (change == InputDeviceChange::UsageChanged)
        {
            ChangeUsageMsg record;
            record.deviceId = device.deviceId();
            for (const InternedString& usage : device.usages())
                record.usages.push_back(usage.ToString());
            Send(MessageOf(RemoteMessageType::ChangeUsages, SerializeData(record)));
        }
    }

    // ---- Receiving ----

    size_t InputRemoting::FindOrCreateSender(int32_t participantId)
    {
        for (size_t i = 0; i < m_Senders.size(); ++i)
            if (m_Senders[i].participantId == participantId)
                return i;
        m_Senders.push_back(RemoteSender{participantId, {}, {}});
        return m_Senders.size() - 1;
    }

    int32_t InputRemoting::FindLocalDeviceId(int32_t remoteId, size_t senderIndex) const
    {
        for (const RemoteDeviceRecord& record : m_Senders[senderIndex].devices)
            if (record.remoteId == remoteId)
                return record.localId;
        return 0;
    }

    InputDevice* InputRemoting::FindLocalDevice(int32_t remoteId, size_t senderIndex) const
    {
        const int32_t localId = FindLocalDeviceId(remoteId, senderIndex);
        return localId != 0 ? m_Manager.TryGetDeviceById(localId) : nullptr;
    }

    void InputRemoting::RemoveRemoteDevices(int32_t participantId)
    {
        const size_t index = FindOrCreateSender(participantId);
        for (const RemoteDeviceRecord& record : m_Senders[index].devices)
            if (InputDevice* device = m_Manager.TryGetDeviceById(record.localId))
                m_Manager.RemoveDevice(*device);
        m_Senders.erase(m_Senders.begin() + std::ptrdiff_t(index));
    }

    void InputRemoting::ReceiveMessage(const RemoteMessage& message)
    {
        if (uint32_t(message.type) > uint32_t(RemoteMessageType::StopSending))
            return;
        try
        {
            switch (message.type)
            {
            case RemoteMessageType::Connect:
                if (sending())
                    SendAllDevices();
                else if ((m_Flags & kStartSendingOnConnect) != 0)
                    StartSending();
                break;
            case RemoteMessageType::Disconnect:
                InputLog::Info("remote participant " + std::to_string(message.participantId) + " disconnected");
                RemoveRemoteDevices(message.participantId);
                StopSending();
                break;
            case RemoteMessageType::NewLayout:
            {
                const size_t sender = FindOrCreateSender(message.participantId);
                const std::string json(Text(message.data));
                rapidjson::Document document;
                J::ParseObject(json, document, "remote layout");
                const InternedString name(J::String(document, "name"));
                // A peer adds layouts; it replaces none of ours.
                if (name.isEmpty() || m_Manager.layouts().HasLayout(name))
                {
                    InputLog::Error("remote layout '" + std::string(J::String(document, "name")) +
                                    "' refused: the name is empty or already registered");
                    break;
                }
                m_Manager.layouts().RegisterLayout(json);
                m_Senders[sender].layouts.push_back(json);
                break;
            }
            case RemoteMessageType::NewDevice:
                ReceiveNewDevice(message);
                break;
            case RemoteMessageType::NewEvents:
                ReceiveNewEvents(message);
                break;
            case RemoteMessageType::RemoveDevice:
            {
                const size_t sender = FindOrCreateSender(message.participantId);
                int32_t remoteId = 0;
                if (message.data.size() < sizeof(remoteId))
                    break;
                std::memcpy(&remoteId, message.data.data(), sizeof(remoteId));
                if (InputDevice* device = FindLocalDevice(remoteId, sender))
                    m_Manager.RemoveDevice(*device);
                break;
            }
            case RemoteMessageType::RemoveLayout:
            {
                // A peer takes back only a layout it sent; ours are not its to remove.
                const size_t sender = FindOrCreateSender(message.participantId);
                const std::string name(Text(message.data));
                std::vector<std::string>& layouts = m_Senders[sender].layouts;
                const auto sent = std::find_if(layouts.begin(), layouts.end(),
                                               [&](const std::string& json)
                                               {
                                                   rapidjson::Document document;
                                                   document.Parse(json.data(), json.size());
                                                   return document.IsObject() && J::String(document, "name") == name;
                                               });
                if (name.empty() || sent == layouts.end())
                {
                    InputLog::Info("remote layout '" + name + "' not removed: participant " +
                                   std::to_string(message.participantId) + " did not send it");
                    break;
                }
                layouts.erase(sent);
                m_Manager.RemoveControlLayout(name);
                break;
            }
            case RemoteMessageType::ChangeUsages:
            {
                const size_t sender = FindOrCreateSender(message.participantId);
                const ChangeUsageMsg record = DeserializeData<ChangeUsageMsg>(message.data);
                InputDevice* device = FindLocalDevice(record.deviceId, sender);
                if (device != nullptr && record.usages.size() == 1)
                {
                    device->ClearDeviceUsages();
                    device->AddDeviceUsage(InternedString(record.usages[0]));
                }
                break;
            }
            case RemoteMessageType::StartSending:
                StartSending();
                break;
            case RemoteMessageType::StopSending:
                StopSending();
                break;
            }
        }
        catch (const std::exception& error)
        {
            InputLog::Error("remote message of type " + std::to_string(int32_t(message.type)) + " from participant " +
                            std::to_string(message.participantId) + " dropped: " + error.what());
        }
    }

    void InputRemoting::ReceiveNewDevice(const RemoteMessage& message)
    {
        const size_t sender = FindOrCreateSender(message.participantId);
        const NewDeviceMsg record = DeserializeData<NewDeviceMsg>(message.data);
        for (const RemoteDeviceRecord& known : m_Senders[sender].devices)
            if (known.remoteId == record.deviceId)
            {
                InputLog::Error("Already received device with id " + std::to_string(record.deviceId) + " (layout '" +
                                record.layout + "') from remote " + std::to_string(message.participantId) + " " +
                                record.descriptionJson);
                return;
            }
        const InputDeviceDescription description = record.descriptionJson.empty()
                                                       ? InputDeviceDescription{}
                                                       : InputDeviceDescription::FromJson(record.descriptionJson);
        InputDevice* device = nullptr;
        try
        {
            device = &m_Manager.AddDevice(record.layout, description);
        }
        catch (const std::exception& error)
        {
            InputLog::Error("Could not create remote device '" + record.descriptionJson + "' with layout '" +
                            record.layout + "': " + error.what());
            return;
        }
        device->SetRemote(message.participantId);
        m_Senders[sender].devices.push_back(RemoteDeviceRecord{record.deviceId, device->deviceId(), record.layout});
    }

    void InputRemoting::ReceiveNewEvents(const RemoteMessage& message)
    {
        const size_t sender = FindOrCreateSender(message.participantId);
        const std::vector<uint8_t>& data = message.data;
        constexpr size_t kHeader = LowLevel::InputEvent::kBaseEventSize;
        // Each event in a buffer of its own: the payload's bytes need not be aligned.
        std::vector<uint64_t> storage;
        for (size_t position = 0; position < data.size();)
        {
            if (data.size() - position < kHeader)
                break;
            LowLevel::InputEvent header;
            std::memcpy(&header, data.data() + position, kHeader);
            const size_t size = header.sizeInBytes;
            // An event under its header or past the payload ends the walk.
            if (size < kHeader || size > data.size() - position)
                break;
            storage.assign((size + 7) / 8, 0);
            std::memcpy(storage.data(), data.data() + position, size);
            auto* event = reinterpret_cast<LowLevel::InputEvent*>(storage.data());
            const int32_t localId = FindLocalDeviceId(event->deviceId, sender);
            if (localId != 0)
            {
                event->deviceId = uint16_t(localId);
                m_Manager.QueueEvent(*event);
            }
            position += LowLevel::AlignTo4(uint32_t(size));
        }
    }
} // namespace KolviEngine::InputSystem
