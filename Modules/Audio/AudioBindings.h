#pragma once
// Registers the audio module's internal calls with the engine's registrar list (idempotent
// through the module's own guard). Main thread, at start-up.
void RegisterAudioBindings();
