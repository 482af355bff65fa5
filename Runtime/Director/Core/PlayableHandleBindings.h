#pragma once
// The internal calls of the managed playable handle ("KolviEngine.Playables.PlayableHandle::
// IsValid_Injected" and "...::GetPlayableType_Injected"): the handle is checked with the
// director's handle rule; the type query raises ArgumentNullException "The Playable is
// null." for the null handle and ArgumentException "The Playable is invalid. It has either
// been Disposed or was never created." for any other invalid one. Main thread.

// Registered by the director's module registration (RegisterDirectorModule).
void RegisterPlayableHandleInternalCalls();
