// Remote messages are outside input: the first byte picks the message type, the rest is the
// payload handed to a receiving remoting over a manager with a keyboard mirrored from the
// peer. Nothing may crash or read past the payload; the receiver logs what it drops.
#include "input/Devices/InputManager.h"
#include "input/Remote/InputRemoting.h"
#include "input/Utilities/InputLog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KolviEngine::InputSystem;
    if (size == 0)
        return 0;
    InputLog::SetSink([](const std::string&) {});
    InputManager manager;
    InputRemoting remoting(manager);
    remoting.ReceiveMessage(
        RemoteMessage{1, RemoteMessageType::NewDevice,
                      InputRemoting::SerializeData(InputRemoting::NewDeviceMsg{"Keyboard", "Keyboard", 1, "{}"})});
    RemoteMessage message;
    message.participantId = 1;
    message.type = RemoteMessageType(data[0] % 12);
    message.data.assign(data + 1, data + size);
    remoting.ReceiveMessage(message);
    LowLevel::InputEventBuffer none;
    manager.Update(InputUpdateType::Dynamic, none);
    return 0;
}
