#pragma once
// Behaviour: a component with an enabled switch that is registered with its
// update managers exactly while it is enabled and its game object is active
// in the hierarchy. The added-to-manager byte is set before AddToManager and
// cleared before RemoveFromManager.
//
// Threading: main thread.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

class Behaviour : public Kolvi::Component
{
    DECLARE_OBJECT_CLASS(Behaviour, Kolvi::Component)

  public:
    Behaviour(MemLabelId label, ObjectCreationMode mode);

    // Updates the manager registration from (enabled and active).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Leaves the managers when registered.
    void Deactivate(DeactivateOperation operation) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    // Stores the flag and updates the registration.
    void SetEnabled(bool enabled) override;

    // --- Behaviour operations, in slot order ---
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void AddToManager() {}
    virtual void RemoveFromManager() {}

    bool IsAddedToManager() const { return m_IsAddedToManager != 0; }
    bool IsActiveAndEnabled() const { return m_IsAddedToManager != 0; }
    // The enabled byte as stored, for bindings that write it directly.
    uint8_t& GetEnabledByteInternal() { return m_Enabled; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }

  protected:
    ~Behaviour() override;

  private:
    void UpdateEnabledState(bool active);

    uint8_t m_Enabled = 1;
    uint8_t m_IsAddedToManager = 0;
};
