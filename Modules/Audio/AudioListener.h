#pragma once
// AudioListener: the ear of the scene. While active it is registered with the audio manager
// (the first listener is the one the sources' 3-D maths use), sends its position, velocity
// and orientation to the kit's listener every frame, and puts the script filters of its game
// object into the manager's "FX_IgnoreVol" group, where they process everything that does
// not bypass listener effects.
//
// Threads: main thread.
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);

    void Update() override;
    void FixedUpdate() override;
    void AddToAudioManager() override;
    void RemoveFromAudioManager() override;

    static void InitializeClass();

    void ApplyFilters();
    void ReleaseFilters();
    void UpdateListenerAttributes();

    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }

  protected:
    ~AudioListener() override;

  private:
    // Once, on the first Update or FixedUpdate.
    void ResolveVelocityUpdateMode();

    Vector3f m_LastPosition = Vector3f::zero;
    Vector3f m_Velocity = Vector3f::zero;
    int m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
};

DECLARE_REGISTER_CLASS(AudioListener)
