/*
 * Fires the two global domain callbacks by hand and watches the shared suspended count go from 0
 * to 1 at the unload and back to 0 at the reload, between a start and a clean-up of the module.
 */
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <gtest/gtest.h>

namespace
{
    TEST(IMGUIModuleTest, OnGUIIsSuspendedFromTheDomainUnloadUntilItsReload)
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        // Counted before Initialize, since other listeners may be registered already; the later
        // checks are relative to these numbers.
        const uint32_t unloadCount = callbacks.beforeDomainUnload.GetCount();
        const uint32_t reloadCount = callbacks.domainReloaded.GetCount();

        IMGUIModule::Initialize();
        ASSERT_TRUE(GUIStatesExist());
        EXPECT_EQ(callbacks.beforeDomainUnload.GetCount(), unloadCount + 1);
        EXPECT_EQ(GetSharedGUIState().suspended, 0);
        callbacks.beforeDomainUnload.Invoke();
        EXPECT_EQ(GetSharedGUIState().suspended, 1);
        callbacks.domainReloaded.Invoke();
        EXPECT_EQ(GetSharedGUIState().suspended, 0);
        IMGUIModule::Cleanup();

        // A module shut down no longer listens: a later start registers afresh, not twice.
        EXPECT_EQ(callbacks.beforeDomainUnload.GetCount(), unloadCount);
        EXPECT_EQ(callbacks.domainReloaded.GetCount(), reloadCount);
    }
} // namespace
