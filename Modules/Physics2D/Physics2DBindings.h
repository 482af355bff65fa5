#pragma once
// The 2D physics module's internal calls on its components (the setters scripts reach).
// Registered once by the module's registration. Main thread.
void RegisterPhysics2DBindings();
