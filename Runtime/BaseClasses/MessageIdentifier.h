#pragma once
// Engine messages: static descriptions sent to objects and components.
//
// A MessageIdentifier is defined once as a static (at namespace scope in the
// .cpp that sends or handles it). Construction links it into the process-wide
// list and gives it its message ID; identifiers with kUseNotificationManager
// also get a bit in every game object's supported-messages mask (at most 32).
// The list is only appended to during static start-up and read afterwards.

#include "Runtime/BaseClasses/ObjectFwd.h"

#include <cstdint>

class MessageIdentifier
{
  public:
    enum Options : int32_t
    {
        kNoOptions = 0,
        // Delivered to script methods of the same name.
        kSendToScripts = 1 << 0,
        kDontSendToScripts = 0,
        // Not delivered to disabled behaviours.
        kDontSendToDisabled = 1 << 2,
        // Has a bit in the game object's supported-messages mask.
        kUseNotificationManager = 1 << 3,
        kSendToScriptsAndDontSendToDisabled = kSendToScripts | kDontSendToDisabled,
    };

    MessageIdentifier(const char* name, Options options = kNoOptions, const Kolvi::Type* parameterType = nullptr,
                      const char* scriptParameterName = nullptr);
    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    const char* GetName() const { return messageName; }
    bool HasOption(int32_t option) const { return (options & option) != 0; }

    // All identifiers in registration order.
    static int32_t GetMessageCount();
    static const MessageIdentifier* GetMessageIdentifierByID(int32_t messageID);
    static const MessageIdentifier* FindMessageByName(const char* name);

    const char* messageName;
    const char* scriptParameterName;
    const Kolvi::Type* parameterType;
    int32_t options;
    int32_t messageID;
    // Bit of the supported-messages mask; -1 without kUseNotificationManager.
    int32_t maskBit;
};

// Messages of the object model itself, with the argument they carry.
extern MessageIdentifier kDidAddComponent;        // the component (native handlers only)
extern MessageIdentifier kDidRemoveComponent;     // the component (native handlers only)
extern MessageIdentifier kLayerChanged;           // none
extern MessageIdentifier kTransformParentChanged; // none
extern MessageIdentifier kApplicationQuit;        // none
extern MessageIdentifier kApplicationPause;       // bool: paused
extern MessageIdentifier kApplicationFocus;       // bool: has focus
extern MessageIdentifier kLevelWasLoaded;         // int: the loaded scene's build index
