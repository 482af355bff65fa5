#pragma once
// Internal calls of KolviEngine.DynamicGI (the realtime GI runtime's script face).
void RegisterDynamicGIBindings();
