/*
 * Plays sound for one component and keeps its voices in step with its settings, its transform and
 * the listener. Play makes a voice and queues the source with the manager, StartPending schedules
 * and releases it, and Update or FixedUpdate then refreshes it. On each refresh UpdateParameters
 * fills m_Cache once and ApplyToChannel copies it to the main voice, the one-shots and the
 * external voices. Voices feed m_dryGroup, which normally runs through m_wetGroup to a mixer or
 * manager group. m_ChainDirty marks that effect units must be linked again, which ApplyFilters
 * does. Cleanup takes all this down, and a later enable builds it again.
 */
#include "Modules/Audio/AudioSource.h"

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/SoundManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Graphics/LineParametersTransfer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include "platform/audiokit/Channel.h"
#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

IMPLEMENT_REGISTER_CLASS_FULL(AudioBehaviour, "AudioBehaviour", "", "Audio", 180, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioSource, "AudioSource", "Audio", 82, &AudioSource::InitializeClass, nullptr,
                                        nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
    // Gives the manager only while its sound system exists, so callers need a single null test
    // before they touch groups, units or the clock.
    AudioManager* SourcesManager()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr && manager->GetFMODSystem() != nullptr ? manager : nullptr;
    }

    // Without a manager the answer is false, which leaves effects switched on.
    bool SourcesVirtualizeEffects()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr && manager->GetVirtualizeEffects();
    }

    // Playing is refused in three cases: no manager, audio disabled, or no sound system. Play,
    // PlayOneShot and AttachExternalChannel then return without a warning.
    bool SourceAudioOff()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
    }

    ak::Vector ToKit(const Vector3f& v)
    {
        return ak::Vector{v.x, v.y, v.z};
    }

    // A curve's value at `t` (the first key's value when it has one key or no range).
    float CurveValue(const AnimationCurve& curve, float distance, float maxDistance)
    {
        // A curve without keys reads as 0, so GetKey(0) below is not reached with an empty curve.
        if (curve.GetKeyCount() == 0)
            return 0.0f;
        // Curves run over distance divided by maximum distance: 50 units with a maximum of 200
        // reads the curve at 0.25.
        if (maxDistance > 0.0f && curve.GetKeyCount() != 1)
            return curve.Evaluate(distance / maxDistance);
        return curve.GetKey(0).value;
    }

    void SetCurve(AnimationCurve& curve, std::initializer_list<std::pair<float, float>> keys)
    {
        std::vector<AnimationCurve::Keyframe> k;
        for (const auto& [time, value] : keys)
            k.emplace_back(time, value);
        curve.SetKeysAndSort(k.data(), k.size());
    }

    // The custom rolloff that stands for a source stored before custom curves, which faded
    // from `volume` by one factor, never above `maxVolume` nor below `minVolume`. Its keys
    // lie at 0, 0.1, 0.2, 0.4 ... (doubling) below `maxDistance` and at `maxDistance`, in the
    // curve's time of distance over the maximum distance.
    void LegacyRolloffCurve(AnimationCurve& curve, float volume, float minVolume, float maxVolume, float rolloffFactor,
                            float maxDistance)
    {
        // With volume 1 and factor 1, a distance of 4 gives a denominator of 4 and a gain of 0.25
        // before the limits. Close in, a large factor can push the denominator to 0 or below
        // (factor 2 at distance 0 gives -1); the falloff is then held at 1.
        auto gain = [&](float d)
        {
            const float denominator = (d - 1.0f) * rolloffFactor + 1.0f;
            const float falloff = denominator > 0.0f ? 1.0f / denominator : 1.0f;
            return std::max(minVolume, std::min(maxVolume, volume * falloff));
        };
        // For a maximum of 1 the distances are 0, 0.1, 0.2, 0.4, 0.8 and 1. The doubling keeps the
        // count low, 15 keys for a maximum of 500, and puts most of them near the source, where
        // the gain changes fastest.
        std::vector<float> distances = {0.0f};
        for (float d = 0.1f; d < maxDistance; d *= 2.0f)
            distances.push_back(d);
        distances.push_back(maxDistance);
        std::vector<AnimationCurve::Keyframe> keys;
        for (size_t i = 0; i < distances.size(); ++i)
        {
            const float d = distances[i];
            AnimationCurve::Keyframe key(d / maxDistance, gain(d));
            // Inner keys take their slope from the gain a tenth of the distance to either side.
            // With volume, factor and upper limit 1, distance 1.6 compares 1.76 with 1.44: about
            // -0.395 per unit, or about -197 over a maximum of 500. The two end keys have no
            // neighbour on one side and keep the slopes they were built with.
            if (i > 0 && i + 1 < distances.size())
            {
                // The slope over the curve's time: the gain's change per distance times the
                // maximum distance.
                const float step = d / 10.0f;
                key.inSlope = key.outSlope = (gain(d + step) - gain(d - step)) / (2.0f * step) * maxDistance;
            }
            keys.push_back(key);
        }
        curve.SetKeysAndSort(keys.data(), keys.size());
    }

    // Limits a constant curve to 0 up to `hi`; curves with more keys are left alone, and their
    // results are clamped when they are read. The key is changed in place, so the curve's cache
    // has to be dropped by hand.
    void ClampOneKey(AnimationCurve& curve, float hi)
    {
        if (curve.GetKeyCount() == 1)
        {
            curve.GetKey(0).value = std::clamp(curve.GetKey(0).value, 0.0f, hi);
            curve.InvalidateCache();
        }
    }

    // A new component may be a script with an audio filter, so the source marks its chain and
    // links it again. The cast holds because InitializeClass registers this callback for the
    // AudioSource type.
    void SourceDidAddComponent(void* receiver, int32_t, MessageData&)
    {
        AudioSource* source = static_cast<AudioSource*>(receiver);
        source->AwakeFromReload();
    }

    // The same rebuild when a component leaves, so the chain is linked from the components that
    // remain.
    void SourceDidRemoveComponent(void* receiver, int32_t, MessageData&)
    {
        AudioSource* source = static_cast<AudioSource*>(receiver);
        source->AwakeFromReload();
    }

    void WarnSource(const char* text, int32_t id)
    {
        WarningStringObject(text, id);
    }
} // namespace

// --- AudioBehaviour ---

AudioBehaviour::AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
AudioBehaviour::~AudioBehaviour() = default;

// Passes the general manager hook on to the audio one, which AudioSource implements with its
// start-up work.
void AudioBehaviour::AddToManager()
{
    AddToAudioManager();
}

void AudioBehaviour::RemoveFromManager()
{
    RemoveFromAudioManager();
}

// --- AudioSource ---

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    // A newly constructed source is fully 3D, with a constant blend of 1. Reset changes that to 0,
    // which is 2D, so the two starting states differ on purpose of the path taken.
    SetCurve(m_PanLevelCustomCurve, {{0.0f, 1.0f}});
}

AudioSource::~AudioSource() = default;

void AudioSource::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<AudioSource>(), kDidAddComponent, &SourceDidAddComponent);
    GetMessageHandler().RegisterMessageCallback(TypeOf<AudioSource>(), kDidRemoveComponent, &SourceDidRemoveComponent);
}

void AudioSource::Reset()
{
    Super::Reset();
    m_OutputAudioMixerGroup = PPtr<Object>();
    m_AudioClip = PPtr<AudioClip>();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Spatialize = false;
    m_SpatializePostEffects = false;
    // The middle of the range 0 to 256 that CheckConsistency and ApplyParameters enforce.
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    // Curve times are fractions of the maximum distance, so this fades from full gain at the
    // source to silence at m_MaxDistance. It is read only in custom rolloff mode.
    SetCurve(m_RolloffCustomCurve, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    // The constant curves below make a plain 2D source: no spatial blend, no spread, and a reverb
    // mix of 1, which ComputeReverbMix turns into level 0.
    SetCurve(m_PanLevelCustomCurve, {{0.0f, 0.0f}});
    SetCurve(m_SpreadCustomCurve, {{0.0f, 0.0f}});
    SetCurve(m_ReverbZoneMixCustomCurve, {{0.0f, 1.0f}});
}

// The names, their order and the alignment points form the stored layout, so a change here affects
// data already written. Reading does not check ranges; CheckConsistency does that.
template <class TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Raise this number when the layout changes; the tests for older data below depend on it.
    transfer.SetVersion(4);
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    LineTransfer::Curve rolloff{m_RolloffCustomCurve};
    LineTransfer::Curve panLevel{m_PanLevelCustomCurve};
    LineTransfer::Curve spread{m_SpreadCustomCurve};
    LineTransfer::Curve reverbMix{m_ReverbZoneMixCustomCurve};
    transfer.Transfer(rolloff, "rolloffCustomCurve");
    transfer.Transfer(panLevel, "panLevelCustomCurve");
    transfer.Transfer(spread, "spreadCustomCurve");
    transfer.Transfer(reverbMix, "reverbZoneMixCustomCurve");
    if (transfer.IsReading() && transfer.StoredVersionEquals(1))
    {
        // These three values exist in version 1 alone. The starting values describe a plain
        // falloff: no floor, a ceiling of 1 and a factor of 1.
        float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        // Damaged values make no curve: an endless maximum distance would never end its keys.
        if (std::isfinite(m_Volume) && std::isfinite(minVolume) && std::isfinite(maxVolume) &&
            std::isfinite(rolloffFactor) && std::isfinite(m_MaxDistance) && m_MaxDistance > 0.0f)
        {
            // The old falloff becomes keys in the custom curve, and the mode has to change with
            // it, because ComputeAttenuation reads that curve in custom mode only.
            LegacyRolloffCurve(m_RolloffCustomCurve, m_Volume, minVolume, maxVolume, rolloffFactor, m_MaxDistance);
            m_RolloffMode = kRolloffCustom;
        }
    }
    // The upgrade is just noted here and carried out in CheckConsistency, because it depends on a
    // property of the clip.
    if (transfer.IsReading() && !transfer.IsCurrentVersion())
        m_LegacyUpgrade = true;
    // A transfer can change the routing and effect settings, so the next ApplyFilters must link
    // the units again.
    m_ChainDirty = true;
}

// Brings each numeric setting into a finite, usable range after loading or editing, so that the
// later arithmetic need not test for damaged values again.
void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    // The finite test has to come before the clamp: NaN fails both of the clamp's comparisons and
    // would pass through unchanged.
    auto clampFinite = [](float& v, float lo, float hi, float fallback)
    {
        if (!std::isfinite(v))
            v = fallback;
        v = std::clamp(v, lo, hi);
    };
    clampFinite(m_Volume, 0.0f, 1.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    clampFinite(m_Pitch, -3.0f, 3.0f, 1.0f);
    clampFinite(m_DopplerLevel, 0.0f, 5.0f, 1.0f);
    // A minimum of exactly 0 is allowed. In logarithmic mode it makes the attenuation 0 at every
    // distance, as the minimum is the numerator there.
    if (!std::isfinite(m_MinDistance) || m_MinDistance <= 0.0f)
        m_MinDistance = 0.0f;
    if (!std::isfinite(m_MaxDistance))
        m_MaxDistance = 500.0f;
    // The maximum never ends below the minimum. With a minimum of 0 it still stays above 0, so the
    // curves have a range to divide by.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 1e-6f);
    if (!std::isfinite(m_Pan2D))
        m_Pan2D = 0.0f;
    // The same rule serves the four curves: an empty one gets its default, a constant one is
    // limited, and a longer one is kept as it is.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
        SetCurve(m_RolloffCustomCurve, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    else
        ClampOneKey(m_RolloffCustomCurve, 1.0f);
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        SetCurve(m_PanLevelCustomCurve, {{0.0f, 0.0f}});
    else
        ClampOneKey(m_PanLevelCustomCurve, 1.0f);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        SetCurve(m_SpreadCustomCurve, {{0.0f, 0.0f}});
    else
        ClampOneKey(m_SpreadCustomCurve, 1.0f);
    // The limit is 1.1 here and not 1, because ComputeReverbMix uses the part from 1 to 1.1 as a
    // boost.
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        SetCurve(m_ReverbZoneMixCustomCurve, {{0.0f, 1.0f}});
    else
        ClampOneKey(m_ReverbZoneMixCustomCurve, 1.1f);
    // Data from an older version kept the 2D or 3D choice on the clip. If the clip is not marked
    // 3D, the constant blend becomes 0 and so does the first reverb key. A blend curve with
    // several keys is left alone, as is a source whose clip is not there.
    if (m_LegacyUpgrade && m_PanLevelCustomCurve.GetKeyCount() == 1)
        if (AudioClip* clip = GetAudioClip())
            if (!clip->m_Legacy3D)
            {
                m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
                m_PanLevelCustomCurve.InvalidateCache();
                if (m_ReverbZoneMixCustomCurve.GetKeyCount() > 0)
                {
                    m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
                    m_ReverbZoneMixCustomCurve.InvalidateCache();
                }
            }
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // The instance ID is compared as well as the pointer. A reference whose clip cannot be
    // resolved reads as null but still has an ID, so setting null must go on and clear it.
    if (GetAudioClip() == clip && m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        return;
    // One-shots have voices of their own and play on; just the main voice belongs to the clip
    // being replaced.
    Stop(false);
    m_AudioClip = clip;
}

// --- Groups and routing ---

void AudioSource::SetupGroups()
{
    // Can be called again at any time: groups and spatializer are made when absent and kept
    // otherwise. Play, PlayOneShot and AttachExternalChannel call it before they put a voice into
    // m_dryGroup.
    AudioManager* manager = SourcesManager();
    if (manager == nullptr)
        return;
    // A new group has no effect units in it, so creating either group marks the chain for linking.
    if (m_dryGroup == nullptr)
    {
        AUDIO_CALL(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_dryGroup));
        m_ChainDirty = true;
    }
    if (m_wetGroup == nullptr)
    {
        AUDIO_CALL(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_wetGroup));
        m_ChainDirty = true;
    }
    // Brings the spatializer in line with m_Spatialize. Once made it is reused, and after a failed
    // creation the next call tries again. With no plug-in chosen in the project, nothing is made
    // and no warning is given.
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && !manager->m_SpatializerPlugin.empty())
    {
        if (const AudioPlugins::Effect* effect = manager->FindSpatializerPlugin())
        {
            void* data = nullptr;
            m_SpatializerDSP =
                AudioPlugins::Instantiate(*effect, manager->GetFMODSystem(), nullptr, 0, this, nullptr, &data);
            if (m_SpatializerDSP != nullptr)
            {
                // The data block comes with the unit and is used only alongside it, so
                // ReleaseSpatializer clears both pointers together. The old connection belongs to
                // an earlier chain and is dropped.
                m_SpatializerData = static_cast<AudioPluginSpatializerData*>(data);
                m_DspCon = nullptr;
                m_ChainDirty = true;
                ApplyFilters();
            }
            else
                WarnSource("Audio source failed to initialize audio spatializer. Please check that the project audio "
                           "settings and make sure that the selected spatializer is compatible with the target.",
                           GetInstanceID());
        }
        else
            WarnSource("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the "
                       "audio project settings, but the associated plugin was not found or initialized properly. "
                       "Please make sure that the selected spatializer is compatible with the target.",
                       GetInstanceID());
    }
    // Routing ends with ApplyFilters too. If the spatializer branch has just linked the units, the
    // chain mark is already clear and that second call returns at once.
    RouteGroups();
}

// The unit is released only while the sound system is still there to take the call. The three
// pointers are cleared in either case, so no later update can reach a unit that has gone.
void AudioSource::ReleaseSpatializer()
{
    if (m_SpatializerDSP != nullptr && GetAudioManagerPtr() != nullptr && GetAudioManager().GetFMODSystem() != nullptr)
        AUDIO_CALL(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
    m_SpatializerData = nullptr;
    m_DspCon = nullptr;
}

void AudioSource::SetSpatializerActive(bool active)
{
    if (m_SpatializerDSP != nullptr)
        AUDIO_CALL(m_SpatializerDSP->setActive(active));
}

// Runs on a new voice before ApplyToChannel, which recognises an ambisonic voice by its effect
// unit together with this data block.
void AudioSource::SetupAmbisonicDecoder(SoundChannelInstance& channel)
{
    AudioManager* manager = SourcesManager();
    if (manager == nullptr)
        return;
    // One block serves the source's ambisonic voices and is kept until Cleanup, because the
    // decoder units are created with a pointer to it.
    if (m_AmbisonicData == nullptr)
    {
        m_AmbisonicData = std::make_unique<AudioPluginAmbisonicData>();
        *m_AmbisonicData = {};
        // Every fifth element is the diagonal of a 4 by 4 matrix (0, 5, 10, 15), so both matrices
        // start as identity until FillDataBlock copies the real ones.
        for (int i = 0; i < 4; ++i)
            m_AmbisonicData->common.listenerMatrix[i * 5] = m_AmbisonicData->common.sourceMatrix[i * 5] = 1.0f;
        m_AmbisonicData->volume = 1.0f;
        m_AmbisonicData->speakerCount = m_Cache.speakerCount;
    }
    // Parameter values the source keeps for its decoder (+infinity: not set yet).
    if (const AudioPlugins::Effect* decoder = manager->FindAmbisonicDecoderPlugin())
        if (decoder->holder->definition.parameterCount != m_AmbisonicParameters.size())
            m_AmbisonicParameters.assign(decoder->holder->definition.parameterCount,
                                         std::numeric_limits<float>::infinity());
    // Set after the resize above, as assigning to the vector may move its storage and leave an
    // older pointer stale.
    m_AmbisonicData->parameters = m_AmbisonicParameters.empty() ? nullptr : m_AmbisonicParameters.data();
    m_AmbisonicData->parameterCount = int32_t(m_AmbisonicParameters.size());
    // A voice that already has an effect unit keeps it, so a repeated call does not stack a second
    // decoder.
    ak::DSP* dsp =
        channel.m_EffectDSP != nullptr ? channel.m_EffectDSP : channel.CreateAmbisonicDSP(m_AmbisonicData.get());
    if (dsp == nullptr)
    {
        WarnSource("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created "
                   "successfully. Make sure an ambisonic decoder is selected in the audio settings.",
                   GetInstanceID());
        return;
    }
    // Finite values go to the decoder. Unset ones are read from it and stored in their place, so
    // the next voice is given the same settings as this one.
    for (size_t p = 0; p < m_AmbisonicParameters.size(); ++p)
    {
        float& value = m_AmbisonicParameters[p];
        if (std::isfinite(value))
            AUDIO_CALL(dsp->setParameter(int(p), value));
        else
            AUDIO_CALL(dsp->getParameter(int(p), &value, nullptr, 0));
    }
}

// Switches a sleeping spatializer back on when the voice can be heard, or when the project does
// not let effects sleep. The callers pass what ApplyToChannel returned for a voice they have just
// set up.
void AudioSource::WakeEffects(bool channelIsVirtual)
{
    if ((!channelIsVirtual || !SourcesVirtualizeEffects()) && m_EffectsVirtualized)
    {
        SetSpatializerActive(true);
        m_EffectsVirtualized = false;
    }
}

// Puts the groups into their place in the mix. Normally the path is dry, wet, output. With effects
// bypassed, dry goes straight to the output, so units on the wet group no longer touch the sound.
void AudioSource::RouteGroups()
{
    AudioManager* manager = SourcesManager();
    if (manager == nullptr || m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    ak::ChannelGroup* output = nullptr;
    // A mixer group takes the source when its mixer resolves it; otherwise the manager's.
    AudioMixerGroup* mixerGroup = GetOutputAudioMixerGroup();
    // A missing group or a group without a mixer gives null and falls through to the manager's
    // groups. The mixer is woken because this source is about to feed it.
    if (AudioMixer* mixer = mixerGroup != nullptr ? mixerGroup->GetAudioMixer() : nullptr)
    {
        output = mixer->GetGroupChannelGroup(mixerGroup->GetGUID());
        mixer->WakeMixer();
    }
    if (output == nullptr)
    {
        // Two settings choose among four manager groups. For example, a source that bypasses
        // listener effects and ignores listener volume goes to the NoFX_IgnoreVolume group.
        if (m_BypassListenerEffects)
            output = m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                            : manager->GetChannelGroup_NoFX_UseVolume();
        else
            output = m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                            : manager->GetChannelGroup_FX_UseVolume();
    }
    // Without an output the groups stay where they are, and the chain mark stays set for a later
    // attempt.
    if (output == nullptr)
        return;
    ak::ChannelGroup* newParentGroup = m_BypassEffects ? output : m_wetGroup;
    ak::ChannelGroup* parentGroup = nullptr;
    AUDIO_CALL(m_dryGroup->getParentGroup(&parentGroup));
    // The current parent is asked first, since this runs on every ApplyParameters and the groups
    // rarely move.
    if (parentGroup != newParentGroup)
    {
        if (m_BypassEffects)
            AUDIO_CALL(newParentGroup->addGroup(m_dryGroup));
        else
            AUDIO_CALL(m_wetGroup->addGroup(m_dryGroup));
    }
    // The wet group hangs on the output in both cases, even while bypassed and empty of voices, so
    // ending the bypass has to move the dry group alone.
    newParentGroup = output;
    AUDIO_CALL(m_wetGroup->getParentGroup(&parentGroup));
    if (parentGroup != newParentGroup)
        AUDIO_CALL(newParentGroup->addGroup(m_wetGroup));
    ApplyFilters();
}

AudioMixerGroup* AudioSource::GetOutputAudioMixerGroup() const
{
    // The reference is stored as a plain Object, so anything other than a mixer group reads as
    // null here and the source plays through the manager.
    return dynamic_kolvi_object_cast<AudioMixerGroup>(static_cast<Object*>(m_OutputAudioMixerGroup));
}

void AudioSource::SetOutputAudioMixerGroup(AudioMixerGroup* group)
{
    m_OutputAudioMixerGroup = PPtr<Object>(static_cast<Object*>(group));
    RouteToOutput();
}

void AudioSource::RouteToOutput()
{
    RouteGroups();
}

void AudioSource::ApplyFilters()
{
    // Linking units is done only after a change. Code that alters the components, the spatializer
    // or the bypass settings must therefore set m_ChainDirty first.
    if (m_wetGroup == nullptr || !m_ChainDirty)
        return;
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(go->GetComponentPtrAtIndex(i));
            if (behaviour == nullptr)
                continue;
            ak::DSP* dsp = static_cast<ak::DSP*>(behaviour->GetOrCreateAudioCustomFilter());
            if (dsp == nullptr)
                continue;
            // This filter is playing as the source's own voice, so adding it to the group as well
            // would use the same unit twice. Stop marks the chain so that it can return.
            if (m_PlayingFilter != nullptr && m_PlayingFilter->GetDSP() == dsp)
                continue;
            // Each unit is taken out before it is added, so the final order follows the order of
            // the components even when some units were linked before.
            AUDIO_CALL(dsp->remove());
            AUDIO_CALL(m_wetGroup->addDSP(dsp, 0));
        }
    if (m_SpatializerDSP != nullptr)
    {
        // The spatializer is placed after the script filters. After effects it sits on the wet
        // group; otherwise on the dry one. A bypassed wet group carries no sound, so bypass also
        // means the dry group.
        AUDIO_CALL(m_SpatializerDSP->remove());
        if (m_SpatializePostEffects && !m_BypassEffects)
            AUDIO_CALL(m_wetGroup->addDSP(m_SpatializerDSP, NULL));
        else if (m_dryGroup != nullptr)
            AUDIO_CALL(m_dryGroup->addDSP(m_SpatializerDSP, NULL));
        // Moving the unit makes a new connection, so the old pointer must not be used;
        // UpdateParameters looks it up again.
        m_DspCon = nullptr;
        // Linking must not wake a spatializer that was put to sleep because the source cannot be
        // heard.
        const bool active = !m_EffectsVirtualized;
        AUDIO_CALL(m_SpatializerDSP->setActive(active));
    }
    m_ChainDirty = false;
}

// --- Parameters ---

float AudioSource::ComputeAttenuation(int rolloffMode, float distance, float minDistance, float maxDistance,
                                      float rolloffScale, const AnimationCurve& customCurve)
{
    // Returns a gain from 0 to 1. It uses its arguments alone, so it can be called without a
    // source.
    float a = 1.0f;
    switch (rolloffMode)
    {
    case kRolloffLogarithmic:
    {
        // With a minimum of 1, distance 4 gives 0.25. A rolloff scale of 2 stretches the part
        // beyond the minimum, 1 + 2 * 3 = 7, and gives about 0.14. Inside the minimum the quotient
        // exceeds 1 and the last clamp holds it at full gain.
        float d = distance;
        if (rolloffScale != 1.0f && distance > minDistance)
            d = minDistance + rolloffScale * (distance - minDistance);
        a = minDistance / std::max(d, 1e-6f);
        break;
    }
    case kRolloffLinear:
        // From 1 at the minimum to 0 at the maximum: for 1 and 5, distance 4 gives 0.25. Equal
        // distances leave no range to divide by and give full gain.
        a = maxDistance - minDistance > 0.0f ? (maxDistance - distance) / (maxDistance - minDistance) : 1.0f;
        break;
    case kRolloffCustom:
        a = maxDistance > 0.0f ? customCurve.Evaluate(distance / maxDistance) : 1.0f;
        break;
    default:
        a = 1.0f;
        break;
    }
    // A result that is not finite becomes silence. The clamp could not do this, as NaN passes
    // through it.
    if (!std::isfinite(a))
        a = 0.0f;
    return std::clamp(a, 0.0f, 1.0f);
}

// Turns the curve into a mix and a level in hundredths of a decibel. A mix of 0.5 gives -602, 1
// gives 0, and 1.1 gives the top boost of 1000. Exactly 0, a negative or non-finite value, or a
// bypass gives -10000, which stands for no reverb.
void AudioSource::ComputeReverbMix(float curveValue, bool bypassReverbZones, float& mix, int32_t& level)
{
    if (bypassReverbZones || curveValue < 0.0f || !std::isfinite(curveValue))
    {
        mix = 0.0f;
        level = -10000;
        return;
    }
    const float x = std::min(curveValue, 1.1f);
    mix = x;
    if (x > 1.0f)
        level = int32_t((x - 1.0f) * 10000.0f);
    else if (x > 0.0f)
        level = int32_t(2000.0f * std::log10(x));
    else
        level = -10000;
}

// Gives a pitch factor from the speed along the line between source and listener. Both vectors are
// source minus listener, so moving apart is positive and lowers the pitch: 34 units a second with
// both factors at 1 gives 306 / 340 = 0.9. At a blend of 0.5 half of that change remains, 0.95.
float AudioSource::ComputeDoppler(float dopplerLevel, float dopplerFactor, float spatialBlend,
                                  const Vector3f& relativeVelocity, const Vector3f& relativePosition)
{
    // Written as negated tests so that NaN also ends here, with no pitch change.
    if (!(dopplerLevel > 0.0f) || !(spatialBlend > 0.0f))
        return 1.0f;
    const float length = Magnitude(relativePosition);
    const float v = length > 0.0f ? Dot(relativeVelocity, relativePosition / length) : 0.0f;
    // The floor keeps the factor above 0 when the two move apart at the full 340 or faster.
    const float f = std::max((340.0f - dopplerFactor * dopplerLevel * v) / 340.0f, 1e-6f);
    return 1.0f - spatialBlend + spatialBlend * f;
}

// Answers false and leaves `velocity` untouched when physics knows no body for the object, so the
// caller can use its own estimate.
bool AudioSource::RigidbodyVelocity(GameObject& gameObject, Vector3f& velocity)
{
    float v[3];
    if (!PhysicsService::Get().RigidbodyVelocity3D(&gameObject, v))
        return false;
    velocity = Vector3f(v[0], v[1], v[2]);
    return true;
}

// Answers 1 when the object or one of its parents has a rigid body, which moves in fixed steps,
// and 2 when none has. FixedUpdate serves mode 1 and Update serves mode 2.
int AudioSource::ResolveVelocityUpdateMode(GameObject& gameObject)
{
    Vector3f unused;
    for (Transform* t = gameObject.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
        if (t->GetGameObjectPtr() != nullptr && RigidbodyVelocity(*t->GetGameObjectPtr(), unused))
            return 1;
    return 2;
}

// Zero means not decided yet. The first call walks up the parents and the answer is then kept, so
// a body added afterwards does not change it.
int AudioSource::VelocityUpdateMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = GetGameObjectPtr() != nullptr ? ResolveVelocityUpdateMode(*GetGameObjectPtr()) : 2;
    return m_VelocityUpdateMode;
}

// Reads the transform, listener and manager once and leaves the result in m_Cache; ApplyToChannel
// then needs nothing else. The order matters: velocity and distance come first, the curves use the
// distance, and the Doppler pitch uses the blend.
void AudioSource::UpdateParameters()
{
    AudioManager* manager = GetAudioManagerPtr();
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the factor is 0, so a source that is moved by its transform counts as
    // standing still.
    const float invDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // A rigid body's own velocity; otherwise the way the transform went since last time.
    if (GetGameObjectPtr() == nullptr || !RigidbodyVelocity(*GetGameObjectPtr(), m_Cache.velocity))
        m_Cache.velocity = m_HasPreviousPosition ? (position - m_PreviousPosition) * invDelta : Vector3f::zero;
    // A very short frame or a broken transform can give a velocity that is not finite. It is
    // replaced by zero before it reaches the Doppler pitch and the voices.
    if (!std::isfinite(m_Cache.velocity.x) || !std::isfinite(m_Cache.velocity.y) || !std::isfinite(m_Cache.velocity.z))
        m_Cache.velocity = Vector3f::zero;
    // Stored after the velocity has been worked out, as that needs the position from the previous
    // update.
    m_PreviousPosition = position;
    m_HasPreviousPosition = true;
    m_Cache.position = position;
    AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    if (listener != nullptr && listener->GetGameObjectPtr() != nullptr)
    {
        Transform* lt = listener->GetGameObjectPtr()->QueryComponent<Transform>();
        const Vector3f listenerPosition = lt != nullptr ? lt->GetPosition() : Vector3f::zero;
        m_Cache.relativePosition = position - listenerPosition;
        m_Cache.relativeVelocity = m_Cache.velocity - listener->GetVelocity();
        m_Cache.distance = Magnitude(m_Cache.relativePosition);
    }
    else
    {
        // With no listener the source counts as being at distance 0, with no relative movement and
        // so no Doppler change.
        m_Cache.relativePosition = m_Cache.relativeVelocity = Vector3f::zero;
        m_Cache.distance = 0.0f;
    }
    const float m = m_MaxDistance, d = m_Cache.distance;
    m_Cache.spatialBlend = std::clamp(CurveValue(m_PanLevelCustomCurve, d, m), 0.0f, 1.0f);
    // The curve gives a share of the full circle: 0.25 becomes 90 degrees.
    m_Cache.spread = std::clamp(CurveValue(m_SpreadCustomCurve, d, m), 0.0f, 1.0f) * 360.0f;
    m_Cache.stereoPan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    m_Cache.minDistance = m_MinDistance;
    m_Cache.maxDistance = m_MaxDistance;
    ComputeReverbMix(CurveValue(m_ReverbZoneMixCustomCurve, d, m), m_BypassReverbZones, m_Cache.reverbZoneMix,
                     m_Cache.reverbLevel);
    m_Cache.dopplerLevel = m_DopplerLevel;
    m_Cache.dopplerPitch = ComputeDoppler(m_DopplerLevel, manager != nullptr ? manager->GetDopplerFactor() : 1.0f,
                                          m_Cache.spatialBlend, m_Cache.relativeVelocity, m_Cache.relativePosition);
    if (transform != nullptr)
        m_Cache.sourceMatrix = transform->GetLocalToWorldMatrix();
    else
        m_Cache.sourceMatrix.SetIdentity();
    // Without a listener the source's own matrix is used, so the two are equal and a plug-in sees
    // no offset between them.
    m_Cache.listenerMatrix = listener != nullptr ? manager->GetListenerMatrix() : m_Cache.sourceMatrix;
    // Indexed by speaker mode: mode 1 has one speaker, mode 5 has six and mode 6 has eight. A mode
    // outside 1 to 6 counts as stereo.
    static const int kSpeakers[] = {2, 1, 2, 4, 5, 6, 8};
    const int speakerMode = manager != nullptr ? manager->GetActiveSpeakerMode() : 0;
    m_Cache.speakerCount = speakerMode >= 1 && speakerMode <= 6 ? kSpeakers[speakerMode] : 2;
    m_Cache.distanceAttenuation =
        ComputeAttenuation(m_RolloffMode, d, m_MinDistance, m_MaxDistance,
                           manager != nullptr ? manager->GetRolloffScale() : 1.0f, m_RolloffCustomCurve);
    // A spatializer may answer the attenuation itself.
    AudioPluginEffectState* spatializerState =
        m_SpatializerDSP != nullptr ? const_cast<AudioPluginEffectState*>(AudioPlugins::StateOf(m_SpatializerDSP))
                                    : nullptr;
    if (m_SpatializerData != nullptr && spatializerState != nullptr &&
        m_SpatializerData->distanceAttenuation != nullptr)
    {
        // Starts at the engine's own value, so a callback that reports success without writing
        // leaves the attenuation as it was. Failures and non-finite answers are ignored.
        float answered = m_Cache.distanceAttenuation;
        if (m_SpatializerData->distanceAttenuation(spatializerState, d, m_Cache.distanceAttenuation, &answered) == 0 &&
            std::isfinite(answered))
            m_Cache.distanceAttenuation = std::clamp(answered, 0.0f, 1.0f);
    }
    float volume = m_Volume;
    float audibilityFactor = 1.0f;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // Mixes the attenuation in by the plug-in's blend: 0.25 at a blend of 0.5 gives (0.25 - 1)
        // * 0.5 + 1 = 0.625.
        audibilityFactor = (m_Cache.distanceAttenuation - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
        float gain = 1.0f;
        const AudioPlugins::EffectDefinitionHolder* holder =
            spatializerState != nullptr
                ? static_cast<const AudioPlugins::EffectDefinitionHolder*>(spatializerState->definitionHolder)
                : nullptr;
        const bool attenuatesItself =
            holder != nullptr && (holder->definition.flags & kAudioPluginAppliesDistanceAttenuation) != 0;
        // The factor is applied in one place. A plug-in that attenuates by itself gets the full
        // signal. A spatializer before the effects has it multiplied into the volume. One after
        // the effects has it on its input connection, so that the effects still work on the
        // unattenuated sound.
        if (!attenuatesItself)
        {
            if (!m_SpatializePostEffects || m_BypassEffects)
            {
                volume *= audibilityFactor;
                audibilityFactor = 1.0f;
            }
            else
                gain = audibilityFactor;
        }
        // Looked up each time: the connection into the unit changes whenever a unit before it
        // in its group leaves (a script filter released), and a kept one would be gone.
        m_DspCon = nullptr;
        int inputs = 0;
        if (m_SpatializerDSP->getNumInputs(&inputs) == ak::kOK && inputs > 0)
            AUDIO_CALL(m_SpatializerDSP->getInput(0, NULL, &m_DspCon));
        if (m_DspCon != nullptr)
            AUDIO_CALL(m_DspCon->setMix(gain));
    }
    m_Cache.volume = volume;
    // The group is told about attenuation that is not in the voice's volume. Where the volume
    // already contains it, the factor was set back to 1 so that it is not counted twice.
    if (m_dryGroup != nullptr)
        AUDIO_CALL(m_dryGroup->setAudibilityFactor(audibilityFactor));
    m_Cache.mute = m_Mute;
    m_Cache.priority = m_Priority;
}

// Puts the fields into range, passes pitch and loop to the voices and then refreshes m_Cache, in
// that order, so the cache is built from the limited values. Volume, position and pan reach a
// voice with the next ApplyToChannel.
void AudioSource::ApplyParameters()
{
    RouteGroups();
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    SetPitch(m_Pitch);
    m_Priority = std::clamp(m_Priority, 0, 256);
    // Here the minimum gives way: 10 with a maximum of 5 becomes 5. CheckConsistency settles the
    // same conflict the other way and raises the maximum.
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    else
        m_MinDistance = std::min(m_MinDistance, m_MaxDistance);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Pan2D = std::clamp(m_Pan2D, -1.0f, 1.0f);
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    SetLoop(m_Loop);
    UpdateParameters();
}

// Writes the cached parameters to one voice and returns whether that voice is virtual, meaning not
// really played. m_Cache must be fresh, so callers run UpdateParameters or ApplyParameters first.
bool AudioSource::ApplyToChannel(SoundChannelInstance& channel)
{
    // With a spatializer the plug-in pans and attenuates: the voice plays flat and centred.
    // An ambisonic decoder on the voice decodes it: flat too, its attenuation blended by the
    // decoder's data into the voice's volume.
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    const bool ambisonic = channel.m_EffectDSP != nullptr && m_AmbisonicData != nullptr;
    const float x = std::clamp(m_Cache.spatialBlend, 0.0f, 1.0f);
    // The blend fades the attenuation in: 0.2 at a blend of 0.25 gives 0.2 * 0.25 + 0.75 = 0.8. A
    // 2D source, with blend 0, is not attenuated at all.
    channel.m_DistanceGain = spatialized || ambisonic ? 1.0f : m_Cache.distanceAttenuation * x + (1.0f - x);
    if (ambisonic)
    {
        // The decoder may replace the attenuation under the same rule as the spatializer: success
        // and a finite number, or the engine's value stands.
        float attenuation = m_Cache.distanceAttenuation;
        const AudioPluginEffectState* state = AudioPlugins::StateOf(channel.m_EffectDSP);
        if (m_AmbisonicData->common.distanceAttenuation != nullptr && state != nullptr)
        {
            float answered = attenuation;
            if (m_AmbisonicData->common.distanceAttenuation(const_cast<AudioPluginEffectState*>(state),
                                                            m_Cache.distance, attenuation, &answered) == 0 &&
                std::isfinite(answered))
                attenuation = std::clamp(answered, 0.0f, 1.0f);
        }
        channel.m_AmbisonicGain = (attenuation - 1.0f) * m_AmbisonicData->common.spatialBlend + 1.0f;
    }
    const ak::Vector pos = ToKit(m_Cache.position);
    const ak::Vector vel = ToKit(m_Cache.velocity);
    channel.set3DAttributes(&pos, &vel);
    if (spatialized || ambisonic)
    {
        channel.m_SpatialLevel = 0.0f;
        channel.Update3DPanLevel();
        channel.m_StereoPan = 0.0f;
        channel.UpdateStereoPan();
    }
    else
    {
        channel.m_SpatialLevel = m_Cache.spatialBlend;
        channel.Update3DPanLevel();
        AUDIO_CALL(channel.set3DSpread(m_Cache.spread));
        channel.m_StereoPan = m_Cache.stereoPan;
        channel.UpdateStereoPan();
    }
    AUDIO_CALL(channel.set3DMinMaxDistance(m_Cache.minDistance, m_Cache.maxDistance));
    // The properties are read first and written back with only the room level changed, so the
    // voice's other reverb settings survive.
    ak::ReverbChannelProperties props;
    AUDIO_CALL(channel.getReverbProperties(&props));
    props.room = spatialized || m_AmbisonicData != nullptr ? -10000 : m_Cache.reverbLevel;
    AUDIO_CALL(channel.setReverbProperties(&props));
    channel.m_DopplerPitch = m_Cache.dopplerPitch;
    channel.UpdatePitch();
    // A muted source gets volume 0 here as well as the mute switch below. An ambisonic voice has
    // its attenuation in this product, because its distance gain was held at 1 above.
    channel.m_SourceVolume = m_Cache.mute ? 0.0f : m_Cache.volume * (ambisonic ? channel.m_AmbisonicGain : 1.0f);
    if (ambisonic)
        m_AmbisonicData->volume = m_Cache.volume;
    channel.UpdateVolume();
    channel.setMute(m_Cache.mute);
    AUDIO_CALL(channel.setPriority(m_Cache.priority));
    if (spatialized)
        channel.m_Flags |= SoundChannelInstance::kSpatialized;
    else
        channel.m_Flags &= ~SoundChannelInstance::kSpatialized;
    // Done after the parameters so that plug-ins see the same values the voice was just given.
    FillDataBlocks();
    bool isVirtual = true;
    // A voice that cannot answer counts as virtual, so it does not keep the effects awake.
    if (channel.isVirtual(&isVirtual) != ak::kOK)
        isVirtual = true;
    return isVirtual;
}

void AudioSource::FillDataBlocks()
{
    // Either block may be absent. The spatializer's block and the common part of the ambisonic
    // block have the same type, so one routine fills both.
    for (AudioPluginSpatializerData* block :
         {m_SpatializerData, m_AmbisonicData != nullptr ? &m_AmbisonicData->common : nullptr})
        if (block != nullptr)
            FillDataBlock(*block);
    if (m_AmbisonicData != nullptr)
        m_AmbisonicData->speakerCount = m_Cache.speakerCount;
}

void AudioSource::FillDataBlock(AudioPluginSpatializerData& data)
{
    // The size is that of the plug-in's array, so the engine's matrix must hold at least as many
    // floats in the same order.
    std::memcpy(data.listenerMatrix, m_Cache.listenerMatrix.GetPtr(), sizeof(data.listenerMatrix));
    std::memcpy(data.sourceMatrix, m_Cache.sourceMatrix.GetPtr(), sizeof(data.sourceMatrix));
    data.spatialBlend = m_Cache.spatialBlend;
    data.reverbZoneMix = m_Cache.reverbZoneMix;
    data.spread = m_Cache.spread;
    data.stereoPan = m_Cache.stereoPan;
    data.minDistance = m_Cache.minDistance;
    data.maxDistance = m_Cache.maxDistance;
}

// Refuses a bad value with a warning and keeps the old pitch. A good one is stored and reaches the
// main voice and the one-shots at once. No range is applied here; CheckConsistency limits the
// pitch to -3 to 3.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarnSource("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarnSource("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    // A negative pitch plays backwards, which needs the samples decoded in memory. Format 0 counts
    // as uncompressed and is let through, as are clips decompressed at load.
    if (AudioClip* clip = GetAudioClip())
        if (pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != SampleClip::kDecompressOnLoad)
        {
            WarnSource("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                       "supported for AudioClips which are stored in an uncompressed format or will be decompressed "
                       "at load time.",
                       GetInstanceID());
            return;
        }
    m_Pitch = pitch;
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->m_Pitch = pitch;
        channel->UpdatePitch();
    }
    for (SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* channel = shot.Get())
        {
            channel->m_Pitch = pitch;
            channel->UpdatePitch();
        }
}

// A value that is not finite leaves the volume unchanged. The voices are not touched here; they
// take the new volume at the next parameter update.
void AudioSource::SetVolume(float volume)
{
    m_Volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : m_Volume;
}

// The setting is meant for the main voice. One-shots are set back to not looping each time, so
// that they end by themselves.
void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetLoop(loop);
    for (SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* channel = shot.Get())
            channel->SetLoop(false);
}

// Bypass changes where the dry group hangs and can move the spatializer between the groups, so the
// chain is marked before routing links it again.
void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    m_ChainDirty = true;
    RouteGroups();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    m_ChainDirty = true;
    RouteGroups();
}

// Acts when the wish and the actual unit differ, so repeating the same value costs nothing. If an
// earlier creation failed, asking again makes another attempt.
void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr))
    {
        m_ChainDirty = true;
        SetupGroups();
    }
}

// Sample position over clip frequency: 22050 at 44100 gives 0.5 seconds. Without a voice the
// answer is 0, even after SetTime. If the voice cannot tell its position, the last one asked for
// is used.
float AudioSource::GetTime() const
{
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr || clip->GetFrequency() == 0 || !m_Channel.IsValid())
        return 0.0f;
    uint32_t position = m_SeekPosition;
    if (m_Channel->GetPositionPCM(&position) != ak::kOK)
        position = m_SeekPosition;
    // Divided as doubles, since a float cannot hold large sample counts exactly.
    return float(double(position) / double(clip->GetFrequency()));
}

// Stores the position in samples, 1.5 seconds at 48000 becoming 72000, and moves a live voice at
// once. Play uses the stored value for later voices. Negative times become 0, and a missing clip
// or non-finite time clears the position.
void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr || !std::isfinite(seconds))
    {
        m_SeekPosition = 0;
        return;
    }
    const double samples = double(clip->GetFrequency()) * double(std::max(seconds, 0.0f));
    // Limited before the cast, because a double beyond the 32-bit range has no defined conversion.
    m_SeekPosition = uint32_t(std::min(samples, 4294967295.0));
    if (m_Channel.IsValid())
        m_Channel->SetPositionPCM(m_SeekPosition);
}

// Tests in order: queued, one-shot, external, waiting for a listener, then the main voice. A user
// pause hides queued sounds and one-shots, but external voices count as playing regardless.
bool AudioSource::IsPlaying() const
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->IsPendingSource(this) && !m_UserPaused)
        return true;
    for (const SoundChannel& shot : m_OneShots)
        if (shot.IsValid() && !m_UserPaused)
            return true;
    if (!m_ExternalChannels.empty())
        return true;
    // Without a voice the source still counts as playing while its automatic start waits for the
    // first Update.
    if (!m_Channel.IsValid())
        return m_PlayOnAwakePending;
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel->m_Paused)
        return false;
    bool playing = false;
    if (channel->GetFMODChannel() != nullptr && channel->isPlaying(&playing) == ak::kOK && playing)
        return true;
    // A voice that has not begun yet, for example because its data is still loading, also counts.
    return channel->IsPending();
}

// --- Play and Stop ---

void AudioSource::Play(double startValue)
{
    // Prepares a voice and queues it; the sound itself begins when StartPending runs. Returns
    // quietly when audio is off.
    if (SourceAudioOff())
        return;
    if (!IsActiveAndEnabled())
    {
        WarnSource("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    AudioClip* clip = GetAudioClip();
    if (clip != nullptr && clip->IsAmbisonic() && m_Spatialize)
        WarnSource("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, "
                   "distance attenuation, and SetSpatializerFloat script calls may not work as expected.",
                   GetInstanceID());
    // The groups have to exist before any voice is given m_dryGroup below.
    SetupGroups();
    if (clip != nullptr && clip->GetSoundLoadState() == 0)
        clip->LoadClipData();
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_dryGroup);
        // Play on a paused voice that the manager already runs continues it from where it stopped.
        // In any other case the old voice is stopped and a new one is made, while one-shots play
        // on.
        if (channel->m_Paused && !m_PlayOnAwakePending && GetAudioManager().IsActiveSource(this))
        {
            ApplyParameters();
            ApplyToChannel(*channel);
            m_UserPaused = false;
            UpdatePauseState();
            return;
        }
        Stop(false);
    }
    if (clip != nullptr)
    {
        m_Channel = clip->CreateClipChannel(true);
        clip->CountPlayingInstance();
    }
    else
    {
        // Without a clip, the first script on the object that has an audio filter becomes the
        // sound source. The search ends with it, so later filters stay effects in the chain.
        GameObject* go = GetGameObjectPtr();
        for (int i = 0; go != nullptr && i < go->GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(go->GetComponentPtrAtIndex(i));
            if (behaviour == nullptr || behaviour->GetOrCreateAudioCustomFilter() == nullptr)
                continue;
            AudioCustomFilter* filter = AudioCustomFilterOf(*behaviour);
            ak::DSP* dsp = filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
            if (dsp == nullptr)
                continue;
            // Source and filter point at each other while the filter plays; Stop clears both
            // sides.
            m_PlayingFilter = filter;
            filter->m_PlayingSource = this;
            // The unit may still be linked into the wet group as an effect and must leave it
            // before it can play as a voice.
            AUDIO_CALL(dsp->remove());
            ak::Channel* fmodChannel = nullptr;
            const ak::Result r = GetAudioManager().GetFMODSystem()->playDSP(-1, dsp, true, &fmodChannel);
            if (r == ak::kErrChannelAlloc)
            {
                WarnSource("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
                return;
            }
            if (r != ak::kOK || fmodChannel == nullptr)
            {
                char text[256];
                std::snprintf(text, sizeof(text), "Sound could not be played. FMOD Error: %s", ak::ResultText(r));
                ErrorStringObject(text, GetInstanceID());
                return;
            }
            AUDIO_CALL(fmodChannel->setMode(ak::kModeLoopNormal | ak::kMode3D | ak::kModeSoftware));
            // The script generates samples at the output rate, so the voice runs at that rate and
            // keeps their pitch.
            AUDIO_CALL(fmodChannel->setFrequency(float(GetAudioManager().GetOutputSampleRate())));
            m_Channel = SoundChannel::Create(SoundHandle(), true);
            m_Channel->SetFMODChannel(fmodChannel);
            break;
        }
    }
    SoundChannelInstance* channel = m_Channel.Get();
    // No clip and no usable filter, or a clip that gave no voice: nothing is queued.
    if (channel == nullptr)
        return;
    channel->setChannelGroup(m_dryGroup);
    // The decoder must be in place before ApplyToChannel decides whether to treat the voice as
    // ambisonic.
    if (clip != nullptr && clip->IsAmbisonic())
        SetupAmbisonicDecoder(*channel);
    ApplyFilters();
    ApplyParameters();
    channel->m_Pitch = m_Pitch;
    // ApplyParameters has just refreshed the cache that this reads. Stopping the previous voice
    // may have put the spatializer to sleep, so it is woken here if the new one can be heard.
    WakeEffects(ApplyToChannel(*channel));
    m_UserPaused = false;
    if (m_SeekPosition != 0)
        channel->SetPositionPCM(m_SeekPosition);
    // Kept for StartPending: 0 starts at once, a positive value is a time in seconds on the sound
    // clock, and a negative one is a delay in seconds.
    m_RequestedStart = startValue;
    GetAudioManager().AddPendingSource(this);
}

// Second half of Play, called once the source's turn in the queue comes. It sets the exact start,
// joins the active sources and then lets the voice run.
void AudioSource::StartPending(uint64_t dspClock, int outputRate, uint64_t pausedTotal)
{
    AudioManager* manager = SourcesManager();
    SoundChannelInstance* channel = m_Channel.Get();
    if (manager == nullptr)
        return;
    if (channel != nullptr && m_RequestedStart != 0.0)
    {
        const double v = m_RequestedStart;
        // At a rate of 48000, a value of 2 with 1000 samples paused gives sample 97000. A value of
        // -0.5 at clock 100000 gives 124000. The paused total is added to absolute times only,
        // since a delay already counts from the present clock.
        double start = v > 0.0 ? v * double(outputRate) + double(pausedTotal) : double(dspClock) + (-v) * outputRate;
        start = std::clamp(start, 0.0, 18446744073709551615.0);
        const uint64_t at = uint64_t(start);
        // The clock has 64 bits and is passed as two halves, high part first.
        channel->setDelay(ak::DelayType::DSPClockStart, uint32_t(at >> 32), uint32_t(at));
        m_ScheduledStart = true;
    }
    manager->AddAudioSource(this);
    // Comes last: this can release the voice, and the delay must be set by then or the sound would
    // start too soon.
    UpdatePauseState();
}

// Plays a clip on a voice of its own beside the main one, so several can overlap. It joins the
// active sources directly, without the queue that Play uses, and does not touch m_Channel.
void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    if (SourceAudioOff())
        return;
    if (!IsActiveAndEnabled())
    {
        WarnSource("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    if (clip == nullptr)
        return;
    if (clip->IsAmbisonic() && m_Spatialize)
        WarnSource("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, "
                   "distance attenuation, and SetSpatializerFloat script calls will not work as expected.",
                   GetInstanceID());
    SetupGroups();
    if (clip->GetSoundLoadState() == 0)
        clip->LoadClipData();
    SoundChannel shot = clip->CreateClipChannel(true);
    SoundChannelInstance* channel = shot.Get();
    if (channel == nullptr)
        return;
    clip->CountPlayingInstance();
    channel->m_Flags |= SoundChannelInstance::kOneShot;
    // The scale is passed on as given and is not limited here.
    channel->m_OneShotScale = volumeScale;
    channel->SetLoop(false);
    if (clip->IsAmbisonic())
        SetupAmbisonicDecoder(*channel);
    ApplyFilters();
    channel->setChannelGroup(m_dryGroup);
    const ak::Vector pos = ToKit(m_Cache.position);
    channel->set3DAttributes(&pos, nullptr);
    // Added before ApplyParameters, so that the pitch and loop settings passed out there already
    // reach this voice.
    m_OneShots.push_back(shot);
    ApplyParameters();
    channel->m_Pitch = m_Pitch;
    WakeEffects(ApplyToChannel(*channel));
    GetAudioManager().AddAudioSource(this);
    // This ends a user pause for the whole source: UpdatePauseState gives the same state to the
    // main voice and every one-shot, so a paused main voice continues as well.
    m_UserPaused = false;
    UpdatePauseState();
}

void AudioSource::ClearScheduled()
{
    m_PlayOnAwakePending = false;
    m_ScheduledStart = false;
    m_ScheduledEnd = false;
}

// Ends the main voice and, if asked, the one-shots. External voices are never stopped here.
// Schedules and a waiting automatic start are dropped first, so nothing begins afterwards.
void AudioSource::Stop(bool stopOneShots)
{
    ClearScheduled();
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->Stop();
    m_Channel.Release();
    if (stopOneShots)
    {
        // The list is emptied by the swap before the voices are stopped, so anything that looks at
        // m_OneShots meanwhile finds no half-stopped entries.
        std::vector<SoundChannel> shots;
        shots.swap(m_OneShots);
        for (SoundChannel& shot : shots)
            if (SoundChannelInstance* channel = shot.Get())
                channel->Stop();
    }
    // The filter stops being a voice and may serve as an effect again. Its unit is unlinked, both
    // pointers are cleared, and the chain mark lets ApplyFilters put it back.
    if (m_PlayingFilter != nullptr)
    {
        if (ak::DSP* dsp = m_PlayingFilter->GetDSP())
            AUDIO_CALL(dsp->remove());
        m_PlayingFilter->m_PlayingSource = nullptr;
        m_PlayingFilter = nullptr;
        m_ChainDirty = true;
    }
    LeaveManagerIfIdle();
}

// Takes the source off both manager lists when it has no live voice. `force` ignores the external
// voices alone; a live main voice or one-shot still keeps the source listed.
void AudioSource::LeaveManagerIfIdle(bool force)
{
    // A filled m_Gathered means ChannelUpdate is going through the voices, and the source must not
    // leave the manager in the middle of that.
    if (m_Channel.IsValid() || !m_Gathered.empty())
        return;
    for (const SoundChannel& shot : m_OneShots)
        if (shot.IsValid())
            return;
    if (!force && !m_ExternalChannels.empty())
        return;
    // A silent source has no use for its spatializer. The flag records the sleep so that
    // WakeEffects or ChannelUpdate can end it.
    if (SourcesVirtualizeEffects() && !m_EffectsVirtualized)
    {
        SetSpatializerActive(false);
        m_EffectsVirtualized = true;
    }
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        manager->RemovePendingSource(this);
        manager->RemoveAudioSource(this);
    }
}

void AudioSource::Pause()
{
    m_UserPaused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_UserPaused = false;
    UpdatePauseState();
}

// Works out one pause state from three causes and gives it to the main voice and the one-shots.
// The player's pause comes before the others. After it come the listener's pause, unless this
// source ignores it, and the user's own.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = SourcesManager();
    if (manager == nullptr)
        return;
    bool paused = false;
    const uint64_t now = manager->GetDSPClock();
    if (manager->GetPlayerPause())
    {
        paused = true;
        // The clock is noted at the first pause only, so a listener pause that follows a player
        // pause extends the same stretch.
        if (!m_PauseStartSet)
        {
            m_PauseStartSet = true;
            m_PauseStart = now;
        }
    }
    else
    {
        const bool listenerPause = manager->GetPause() && !m_IgnoreListenerPause;
        paused = listenerPause || m_UserPaused;
        // Paused at clock 1000 and released at 5000, a start set for 6000 moves to 10000. A user
        // pause by itself notes no clock and so moves no schedule.
        if (!listenerPause && m_PauseStartSet)
        {
            // A scheduled start or end waits for the time the source spent paused.
            const uint64_t pausedFor = now - std::min(now, m_PauseStart);
            if (SoundChannelInstance* channel = m_Channel.Get())
            {
                for (ak::DelayType type : {ak::DelayType::DSPClockStart, ak::DelayType::DSPClockEnd})
                {
                    const bool scheduled = type == ak::DelayType::DSPClockStart ? m_ScheduledStart : m_ScheduledEnd;
                    if (!scheduled)
                        continue;
                    uint32_t hi = 0, lo = 0;
                    channel->getDelay(type, &hi, &lo);
                    const uint64_t moved = ((uint64_t(hi) << 32) | lo) + pausedFor;
                    // A time that is already past even after the move is left alone, as there is
                    // nothing more to wait for.
                    if (moved > now)
                        channel->setDelay(type, uint32_t(moved >> 32), uint32_t(moved));
                }
            }
            m_PauseStartSet = false;
            m_PauseStart = 0;
        }
        else if (listenerPause && !m_PauseStartSet)
        {
            m_PauseStartSet = true;
            m_PauseStart = now;
        }
    }
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->m_Paused = paused;
        channel->UpdatePauseState();
    }
    for (SoundChannel& shot : m_OneShots)
        if (SoundChannelInstance* channel = shot.Get())
        {
            channel->m_Paused = paused;
            channel->UpdatePauseState();
        }
}

// --- Per-frame ---

void AudioSource::GatherChannels()
{
    // Collects the live voices for one pass. Whoever calls this must empty m_Gathered afterwards,
    // because LeaveManagerIfIdle takes a filled list as a pass in progress.
    m_Gathered.clear();
    if (m_Channel.IsValid())
        m_Gathered.push_back(m_Channel);
    else if (m_ScheduledStart || m_ScheduledEnd)
    {
        ClearScheduled();
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemovePendingSource(this);
    }
    // Finished one-shots are dropped here. Dead external voices are merely skipped and leave their
    // list on detach, cleanup or the next enable.
    m_OneShots.erase(
        std::remove_if(m_OneShots.begin(), m_OneShots.end(), [](const SoundChannel& shot) { return !shot.IsValid(); }),
        m_OneShots.end());
    for (const SoundChannel& shot : m_OneShots)
        m_Gathered.push_back(shot);
    for (const SoundChannel& external : m_ExternalChannels)
        if (external.IsValid())
            m_Gathered.push_back(external);
}

// Refreshes the parameters once and applies them to each voice, so all voices share one position
// and velocity in a pass.
void AudioSource::ChannelUpdate()
{
    if (!IsActiveAndEnabled())
        return;
    GatherChannels();
    if (m_Gathered.empty())
        return;
    UpdateParameters();
    bool allVirtual = true;
    for (SoundChannel& channel : m_Gathered)
        if (SoundChannelInstance* instance = channel.Get())
            allVirtual = ApplyToChannel(*instance) && allVirtual;
    m_Gathered.clear();
    // Inaudible sources switch their spatializer off while the project lets them.
    const bool virtualized = allVirtual && SourcesVirtualizeEffects();
    // The spatializer is switched only when the state changes, not in each pass.
    if (virtualized != m_EffectsVirtualized)
    {
        SetSpatializerActive(!virtualized);
        m_EffectsVirtualized = virtualized;
    }
}

void AudioSource::Update()
{
    // The automatic start waited for this moment because no listener existed when the source was
    // enabled. The flag is cleared first so that Play treats this as an ordinary start.
    if (m_PlayOnAwakePending)
    {
        m_PlayOnAwakePending = false;
        UpdateParameters();
        Play(0.0);
        return;
    }
    GatherChannels();
    // The result is taken before the list is cleared, and the clear must come before
    // LeaveManagerIfIdle, which would otherwise refuse to leave.
    const bool idle = m_Gathered.empty();
    m_Gathered.clear();
    if (idle)
    {
        LeaveManagerIfIdle();
        return;
    }
    // Sources under a rigid body are refreshed by FixedUpdate instead, so the velocity is sampled
    // at the rate at which the body moves.
    if (VelocityUpdateMode() == 2)
        ChannelUpdate();
}

void AudioSource::FixedUpdate()
{
    if (VelocityUpdateMode() == 1)
        ChannelUpdate();
}

// --- Manager membership ---

void AudioSource::AddToAudioManager()
{
    AudioManager* manager = SourcesManager();
    if (manager == nullptr)
        return;
    // The global IsPlaying asks whether the application runs; the member of the same name would
    // ask about this source.
    if (m_PlayOnAwake && ::IsPlaying())
    {
        if (manager->GetFirstListener() != nullptr)
        {
            m_PlayOnAwakePending = false;
            Play(0.0);
        }
        else
        {
            // Nobody can hear the source yet. It is listed without a voice so that Update will
            // start it, and the clip is loaded meanwhile to shorten the wait.
            m_PlayOnAwakePending = true;
            if (AudioClip* clip = GetAudioClip())
                clip->LoadClipData();
            manager->AddAudioSource(this);
        }
    }
    // External voices may have ended while the source was off, so the dead ones are dropped before
    // the groups are built for the rest.
    std::vector<SoundChannel> externals;
    for (const SoundChannel& external : m_ExternalChannels)
        if (external.IsValid())
            externals.push_back(external);
    m_ExternalChannels = externals;
    if (!m_ExternalChannels.empty())
        SetupGroups();
    ApplyFilters();
    ApplyParameters();
    for (SoundChannel& external : m_ExternalChannels)
    {
        // Cleanup released the old groups and muted these voices. They join the new dry group, and
        // ApplyToChannel sets the mute back to the source's own setting.
        external->setChannelGroup(m_dryGroup);
        ApplyToChannel(*external.Get());
    }
    FillDataBlocks();
}

void AudioSource::RemoveFromAudioManager()
{
    // Voices and groups are taken down first. The removals below do not depend on the idle test
    // inside Cleanup.
    Cleanup();
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        manager->RemovePendingSource(this);
        manager->RemoveAudioSource(this);
    }
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActiveAndEnabled() && SourcesManager() != nullptr)
    {
        // Starting from the present position keeps a source that was just loaded, created or
        // activated from showing a huge velocity, and so a pitch jump, in its first update.
        if ((mode & (kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad)) != 0)
        {
            if (Transform* t =
                    GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr)
            {
                m_PreviousPosition = t->GetPosition();
                m_HasPreviousPosition = true;
            }
        }
        ApplyParameters();
    }
    else if (AudioManager* manager = SourcesManager())
    {
        // An inactive source still tells where it would be heard from.
        Transform* t = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        if (t != nullptr && manager->GetFirstListener() != nullptr)
            UpdateParameters();
    }
    // Set at the end so that the next routing links the units again, whatever was done above.
    m_ChainDirty = true;
}

// Also reached when a component is added or removed. An inactive source just keeps the mark and
// does the work when it is next set up.
void AudioSource::AwakeFromReload()
{
    m_ChainDirty = true;
    if (IsActiveAndEnabled() && SourcesManager() != nullptr)
    {
        SetupGroups();
        ApplyParameters();
    }
}

// Takes down what SetupGroups and Play built, in order: voices, script filters, spatializer, then
// the groups that held them. Everything is nulled or emptied, so a second call finds nothing left
// to release.
void AudioSource::Cleanup()
{
    Stop(true);
    GameObject* go = GetGameObjectPtr();
    for (int i = 0; go != nullptr && i < go->GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(go->GetComponentPtrAtIndex(i)))
            if (AudioCustomFilter* filter = AudioCustomFilterOf(*behaviour))
                filter->Cleanup();
    ReleaseSpatializer();
    // Freed after Stop has ended the source's own voices, whose decoders were given a pointer to
    // this block.
    m_AmbisonicData.reset();
    m_AmbisonicParameters.clear();
    if (m_dryGroup != nullptr)
        AUDIO_CALL(m_dryGroup->release());
    if (m_wetGroup != nullptr)
        AUDIO_CALL(m_wetGroup->release());
    m_dryGroup = m_wetGroup = nullptr;
    m_Gathered.clear();
    // External voices belong to someone else, so they are silenced and kept. AddToAudioManager
    // takes them up again when the source is enabled.
    for (SoundChannel& external : m_ExternalChannels)
        if (external.IsValid())
            external->setMute(true);
    m_ExternalChannels.erase(std::remove_if(m_ExternalChannels.begin(), m_ExternalChannels.end(),
                                            [](const SoundChannel& c) { return !c.IsValid(); }),
                             m_ExternalChannels.end());
    // Forced because muted external voices may remain, and they must not keep a disabled source in
    // the manager's lists.
    LeaveManagerIfIdle(true);
    m_ChainDirty = true;
}

// Final teardown: unlike Cleanup alone, this stops the external voices too and forgets them, as
// there will be no later enable to take them back.
void AudioSource::MainThreadCleanup()
{
    for (SoundChannel& external : m_ExternalChannels)
        if (SoundChannelInstance* channel = external.Get())
            channel->Stop();
    m_ExternalChannels.clear();
    Cleanup();
    Super::MainThreadCleanup();
}

// Takes in a voice made elsewhere, which from then on follows this source's position, volume and
// effects. It is refused when audio is off or the voice is already dead.
void AudioSource::AttachExternalChannel(const SoundChannel& channel)
{
    if (SourceAudioOff() || !channel.IsValid())
        return;
    // The same order as in Play: groups, membership, units, parameters, then the voice. The source
    // is listed with the manager so that the voice is refreshed from now on.
    SetupGroups();
    channel->setChannelGroup(m_dryGroup);
    ApplyFilters();
    ApplyParameters();
    WakeEffects(ApplyToChannel(*channel.Get()));
    GetAudioManager().AddAudioSource(this);
    m_ExternalChannels.push_back(channel);
}

// Forgets the voice without stopping it and drops dead entries on the way. Voices are matched by
// instance, so any handle to the same voice will do. The source then leaves the manager if nothing
// else plays.
void AudioSource::DetachExternalChannel(const SoundChannel& channel)
{
    m_ExternalChannels.erase(std::remove_if(m_ExternalChannels.begin(), m_ExternalChannels.end(),
                                            [&](const SoundChannel& c)
                                            { return !c.IsValid() || c.Get() == channel.Get(); }),
                             m_ExternalChannels.end());
    LeaveManagerIfIdle();
}
