#pragma once
// Physics2DSettings: the project's 2D physics settings (a global manager in slot 14):
// gravity, iteration counts and solver tolerances, the query and callback switches, the job
// options of the job-based solver and the layer collision matrix. Every awake and reset
// copies the tuning values and the job options into the solver's run-time record; an awake
// also writes gravity into every scene's world.
//
// A stored matrix of fewer than 32 rows is completed with rows that collide with every
// layer, so no layer is ever read past the stored rows.
//
// Threads: main thread; the solver's jobs read the run-time record only while a step runs.
#include "Modules/Physics2DSolver/b2Settings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class PhysicsMaterial2D;

// The job options as stored ("PhysicsJobOptions2D"): the solver's b2JobOptions.
struct PhysicsJobOptions2D
{
    b2JobOptions options;
    static const char* GetTypeString() { return "PhysicsJobOptions2D"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Physics2DSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    static constexpr int kLayerCount = 32;

    Physics2DSettings(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    const Vector2f& GetGravity() const { return m_Gravity; }
    // Stores it and writes it into every scene's world (a non-zero gravity wakes the bodies
    // it pulls on). A non-finite gravity is refused with an error.
    void SetGravity(const Vector2f& gravity);
    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    const b2JobOptions& GetJobOptions() const { return m_JobOptions.options; }
    void SetJobOptions(const b2JobOptions& options);
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool on) { m_AutoSimulation = on; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool on) { m_QueriesStartInColliders = on; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    void SetCallbacksOnDisable(bool on) { m_CallbacksOnDisable = on; }
    bool GetReuseCollisionCallbacks() const { return m_ReuseCollisionCallbacks; }
    void SetReuseCollisionCallbacks(bool on) { m_ReuseCollisionCallbacks = on; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool on) { m_AutoSyncTransforms = on; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // Layers outside 0..31 log "Failed GetIgnoreLayerCollision : layer numbers must be
    // between 0 and 31" and answer false (the pair collides).
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);

    // The tuning values and job options into the solver's run-time record.
    void PushToSolver() const;

  protected:
    ~Physics2DSettings() override;

  private:
    Vector2f m_Gravity{0.0f, -9.81f};
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int m_VelocityIterations = 8;
    int m_PositionIterations = 3;
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    float m_DefaultContactOffset = 0.01f;
    PhysicsJobOptions2D m_JobOptions;
    bool m_AutoSimulation = true;
    bool m_QueriesHitTriggers = true;
    bool m_QueriesStartInColliders = true;
    bool m_CallbacksOnDisable = true;
    bool m_ReuseCollisionCallbacks = false;
    bool m_AutoSyncTransforms = false;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

DECLARE_REGISTER_CLASS(Physics2DSettings)

// The settings in the global-manager slot, or null before the managers are loaded.
Physics2DSettings* GetPhysics2DSettings();
