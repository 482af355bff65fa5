#pragma once
// platform/audiokit: a software mixer in place of the platform's audio kit.
//
// Implemented:
//   [x] System: output selection (automatic = the host's choice, no sound), drivers (one),
//       speaker modes (mono, stereo), DSP buffer size, software format (float, 8..192 kHz),
//       real and virtual voices, file-system callbacks, system and 3-D rolloff callbacks,
//       init/close/update, DSP clock, 3-D listener, channel groups, units, reverbs, sounds,
//       playSound/playDSP, a recording output plug-in registry (its instances stay idle)
//   [x] Sound: samples (PCM 8/16/24/32, float), compressed samples, streams, user sounds
//       with PCM callbacks, non-blocking creation, banks of sub-sounds (ClipContainer.h),
//       lock/unlock, loop points; decoding through libsndfile (WAV, AIFF, FLAC, Ogg/Vorbis,
//       MP3), from files (host callbacks), file ranges and memory
//   [x] Channel: pause, volume, frequency (negative plays samples backwards), pan, mute,
//       priority, sample-exact DSP-clock start, pause and end delays, position, group,
//       end callback (delivered by update), 3-D position, distances, spread, pan level,
//       units on the voice, loop mode, virtual voices
//   [x] ChannelGroup: tree, volume, mute, pitch, units, head, audibility factor
//   [x] DSP: custom units (create, release, reset, read, set-position and parameter
//       callbacks), mixer, low-pass, reverb units (ReverbEngine.h), inputs/outputs,
//       connections with mix levels, active, bypass, reset
//   [x] Reverb: positioned rooms heard by the listener (weight by distance), the voices'
//       reverb sends, 27 presets of the kit's own
//   [x] Outputs: null and WAV (paced by the host clock, mixed in System::update), ALSA
//       (mixer thread on the device's time; fallback to null)
//   [ ] Doppler, HRTF, tracker
//       modules (kErrFormat), the other built-in unit types (kErrUnsupported)
//
// Threads: System::update's caller mixes a paced output, "FMOD mixer thread" a device output
// (either runs the unit callbacks); "FMOD stream thread" fills streams and makes non-blocking
// sounds. The kit's threads start through the host's thread launcher.
#include "platform/audiokit/Channel.h"
#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/ClipContainer.h"
#include "platform/audiokit/Common.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/Host.h"
#include "platform/audiokit/Reverb.h"
#include "platform/audiokit/ReverbEngine.h"
#include "platform/audiokit/Sound.h"
#include "platform/audiokit/System.h"
