#pragma once
// Kolvi::Component: an object attached to a GameObject.
//
// The owner link is set by GameObject when the component is added and
// cleared when it is removed. A component's transfer writes "m_GameObject"
// before the subclass's fields, except under kDontTransferOwnerReference
// (0x4000), where it is neither written, read nor remapped.
//
// Threading: main thread.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ImmediatePtr.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

namespace Kolvi
{
    class Component : public Object
    {
        DECLARE_OBJECT_CLASS(Component, Object)

      public:
        Component(MemLabelId label, ObjectCreationMode mode);

        // --- Object overrides ---
        void AwakeFromLoad(AwakeFromLoadMode mode) override;
        // Drops an owner link that does not list this component.
        void CheckConsistency() override;
        // The game object's name, or the class name without one.
        const char* GetName() const override;
        // Renames the game object.
        void SetName(const char* name) override;

        // --- Component operations, in slot order ---
        // Mask bits of the messages this component handles.
        virtual uint32_t GetSupportedMessages();
        virtual void SupportedMessagesDidChange(uint32_t mask);
        // Called before the component is removed from its game object and destroyed.
        virtual void WillDestroyComponent();
        // The game object is becoming inactive (op 0), this component alone is
        // about to be destroyed (1) or the game object is about to be destroyed (2).
        virtual void Deactivate(DeactivateOperation operation);
        virtual bool SupportsEnabled() const;
        virtual bool GetEnabled() const;
        // Logs that the class has no enabled switch.
        virtual void SetEnabled(bool enabled);

        GameObject* GetGameObjectPtr() const;
        GameObject& GetGameObject() const { return *GetGameObjectPtr(); }
        int32_t GetGameObjectInstanceID() const { return m_GameObject.GetInstanceID(); }
        // The game object when its pointer is already resolved, else null; never looks it up.
        GameObject* GetResolvedGameObjectPtr() const { return m_GameObject.GetResolvedPtr(); }
        // The game object is active in the hierarchy.
        bool IsActive() const;

        // Delivers a message to every component of the game object; nothing
        // without one.
        void SendMessageAny(const MessageIdentifier& message, MessageData& data);
        template <class T> void SendMessage(const MessageIdentifier& message, T data, const Kolvi::Type* dataType)
        {
            MessageData messageData(data, dataType);
            SendMessageAny(message, messageData);
        }

        // Component that shares the game object, of a type or derived.
        Component* QueryComponentByType(const Kolvi::Type* type) const;
        template <class T> T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(TypeOf<T>())); }

        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            Super::Transfer(transfer);
            if ((transfer.GetFlags() & kDontTransferOwnerReference) == 0)
                transfer.Transfer(m_GameObject, "m_GameObject");
        }

        // GameObject bookkeeping only.
        void SetGameObjectInternal(GameObject* gameObject);

      protected:
        ~Component() override;

      private:
        ImmediatePtr<GameObject> m_GameObject;
    };
} // namespace Kolvi
