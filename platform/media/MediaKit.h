#pragma once
// platform/media: the video recorder package's roles, over libavformat and libavcodec.
//
// Implemented:
//   [x] MP4 recorder: width x height, frame rate, audio sample rate and channel count (0, 0:
//       no audio track), bit rate, key-frame interval; H.264 (libx264, yuv420p) and AAC;
//       frames committed as RGBA, converted once (libswscale) and encoded on the
//       recorder's thread as one or more video frames; one or more sample commits
//       (interleaved float at the recorder's rate, libswresample to planar); finish
//       writing answers the file's path (or the error) once, asynchronously, idempotent
//   [x] Camera input: pulls one picture per engine frame from a frame source (the engine
//       renders and reads back the camera) and commits it at the clock's time
//   [x] Clocks: the real-time (stopwatch) clock and a manual clock for offline export
//   [x] Movie reader: MP4/MOV (whatever libavformat demuxes) through a byte source, the
//       first video track decoded to 4:2:0 planes, the first audio track to interleaved
//       floats, seeking to the key picture before a time
//   [ ] Other recorder containers, codecs, pixel formats; screen or microphone inputs
//
// Threads: each recorder encodes and writes on its own thread "KolviMediaEncoder",
// started through the host's launcher (SetThreadLauncher); committing blocks while a few
// converted frames wait, so memory stays flat however fast frames come.
#include "platform/media/CameraInput.h"
#include "platform/media/Clock.h"
#include "platform/media/MovieReader.h"
#include "platform/media/Mp4Recorder.h"
