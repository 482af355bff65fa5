/*
 * Drives the XR subsystem registry from plug-in manifests on disk to running subsystem instances
 * and checks what it reports on the way. The fixture gives each test a temporary folder and a
 * fresh manager. A test writes manifests, calls Discover and then creates subsystems, which loads
 * a statically registered plug-in that registers counting callbacks. Results are read back from
 * file-level globals that the callbacks and log hooks fill, so SetUp resets the shared ones before
 * each test. The order matters: g_PluginRegisters has to name the ids before CreateSubsystem loads
 * the plug-in, and descriptors exist only after discovery.
 */
#include "Modules/XR/XRModule.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Modules/XR/XRDisplayPluginInterface.h"
#include "Modules/XR/XRSensingPluginInterface.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    // Console text gathered since the last clear. The hook is a plain function pointer with no
    // user argument, so the text lives in a global and not in the fixture.
    std::string g_XRConsole;
    int CaptureXRConsole(int, const char* format, va_list args)
    {
        // vsnprintf cuts a formatted message at 2047 characters plus the terminating zero; a test
        // that looks for text beyond that point would not find it.
        char line[2048];
        vsnprintf(line, sizeof(line), format, args);
        g_XRConsole += line;
        return 0;
    }

    // Flattens each event to one string, "name key=value key=value", with the fields in the order
    // they were sent. Comparing against a literal therefore checks the field order as well as the
    // values.
    class RecordingAnalytics final : public XRAnalyticsSink
    {
      public:
        void Send(const char* eventName, const std::vector<std::pair<core::string, core::string>>& fields) override
        {
            std::string text = eventName;
            for (const auto& f : fields)
                text += std::string(" ") + f.first.c_str() + "=" + f.second.c_str();
            events.push_back(text);
        }
        std::vector<std::string> events;
    };

    // Counts of the test plug-in's lifecycle calls, and what its Start answers.
    struct ProviderCalls
    {
        int initialize = 0, start = 0, stop = 0, shutdown = 0;
        // CountStart hands this back to the manager; 0 is the success value that the tests expect
        // from Start.
        KolviSubsystemErrorCode startResult = 0;
        void* lastArgument = nullptr;
        // Held as std::string so that the tests can compare them after the Initialize call that
        // supplied the text has returned.
        std::string lastManagedId, lastManagedPath;
    };
    // Callbacks add to this from inside the manager. Assigning a new ProviderCalls sets all counts
    // back to zero, which LifecycleOfEachKind does once per kind so that it can expect exact
    // numbers.
    ProviderCalls g_Calls;

    KolviSubsystemErrorCode CountInitialize(KolviSubsystemHandle, void* argument)
    {
        ++g_Calls.initialize;
        g_Calls.lastArgument = argument;
        return 0;
    }
    KolviSubsystemErrorCode CountStart(KolviSubsystemHandle, void*)
    {
        ++g_Calls.start;
        return g_Calls.startResult;
    }
    KolviSubsystemErrorCode CountStop(KolviSubsystemHandle, void*)
    {
        ++g_Calls.stop;
        return 0;
    }
    KolviSubsystemErrorCode CountShutdown(KolviSubsystemHandle, void*)
    {
        ++g_Calls.shutdown;
        return 0;
    }
    // Stands in for CountInitialize when a managed provider is created. The cast is unchecked, so
    // register this only where Initialize is given an XRManagedProviderInfo; for another argument
    // the field reads would be meaningless.
    KolviSubsystemErrorCode KeepManagedInfo(KolviSubsystemHandle, void* argument)
    {
        const auto* info = static_cast<const XRManagedProviderInfo*>(argument);
        g_Calls.lastManagedId = info->id;
        g_Calls.lastManagedPath = info->manifestPath;
        return 0;
    }
    // All four callbacks are filled in because registration turns down a provider that lacks one,
    // as the "missing stop" case of RegisterLifecycleProviderChecks shows.
    const KolviLifecycleProvider kCountingProvider = {nullptr, &CountInitialize, &CountStart, &CountStop,
                                                      &CountShutdown};

    // The statically linked test plug-in: registers the counting provider for every id it is
    // told to, through the table of the kind, as a plug-in would.
    std::vector<std::pair<KolviInterfaceGUID, std::string>> g_PluginRegisters;
    // Has to equal the "name" in the manifest, not its "libraryName": a provider is matched to its
    // descriptor by plug-in name and id together.
    std::string g_PluginName = "Test";
    // May point at a provider local to a test, so SetUp puts it back to the static one before the
    // next test runs.
    const KolviLifecycleProvider* g_PluginProvider = &kCountingProvider;
    // Called when a subsystem's library is loaded, so it sees the registration list as it stands
    // at that moment and not as it was when the plug-in was made known in SetUp.
    void LoadTestPlugin(IKolviInterfaces* interfaces)
    {
        for (const auto& r : g_PluginRegisters)
        {
            // This cast fits tables that keep RegisterLifecycleProvider where the common interface
            // has it. The meshing table has it last, so its GUID must not be put in
            // g_PluginRegisters.
            auto* table = static_cast<IKolviXRSubsystemInterface*>(interfaces->GetInterface(r.first));
            // A failed assertion returns from this function alone; the test itself carries on and
            // then sees that the subsystem could not be created.
            ASSERT_NE(table, nullptr);
            table->RegisterLifecycleProvider(g_PluginName.c_str(), r.second.c_str(), g_PluginProvider);
        }
    }

    // Gives each test its own manifest folder, a manager holding only the descriptor prototypes,
    // and hooks for the console and analytics. Tests add plug-in folders with Plugin, then call
    // Discover.
    class XRManagerTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The process id keeps parallel test runs apart and the counter separates tests within
            // one run: process 4242 uses kolvi-xr-4242-0, then kolvi-xr-4242-1.
            static std::atomic<int> counter{0};
            m_Root =
                fs::temp_directory_path() / ("kolvi-xr-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
            fs::create_directories(m_Root);
            // Start without descriptors or instances from earlier code. The next Manager() call
            // makes a new manager, and its prototypes have to be registered before PublishTables,
            // which loops over them.
            XRSubsystemManager::DestroyInstance();
            XRModule::RegisterDescriptorPrototypes(Manager());
            PublishTables();
            // A missing input table after publishing means the plug-in registry is not up yet. In
            // that case the fixture brings it up and publishes again, since the first attempt left
            // nothing to look up.
            if (GetPluginInterfaceRegistry()->GetInterface(kKolviXRInputInterfaceGUID) == nullptr)
            {
                InitializePluginInterfaceRegistry();
                m_OwnsRegistry = true;
                PublishTables();
            }
            SetXRAnalyticsSink(&m_Analytics);
            SetConsoleLogHook(&CaptureXRConsole);
            // These globals outlive a test. Without the resets, text, counts or registrations from
            // one test could satisfy or break the checks of the next.
            g_XRConsole.clear();
            g_Calls = ProviderCalls();
            g_PluginRegisters.clear();
            g_PluginName = "Test";
            g_PluginProvider = &kCountingProvider;
            // Manifests with "libraryName": "TestPlugin" reach LoadTestPlugin by this name, so no
            // shared library has to exist on disk.
            RegisterStaticXRPlugin("TestPlugin", &LoadTestPlugin);
        }
        void TearDown() override
        {
            UnregisterStaticXRPlugin("TestPlugin");
            XRSubsystemManager::DestroyInstance();
            SetConsoleLogHook(nullptr);
            // The sink is a member of this fixture, so it has to be detached before the fixture
            // object is destroyed.
            SetXRAnalyticsSink(nullptr);
            // Clean up the registry only if SetUp created it; otherwise other code in the same
            // process still relies on it.
            if (m_OwnsRegistry)
                CleanupPluginInterfaceRegistry();
            // With an error_code, remove_all reports a failure there and does not throw out of
            // TearDown.
            std::error_code ec;
            fs::remove_all(m_Root, ec);
        }
        static XRSubsystemManager& Manager() { return XRSubsystemManager::Get(); }
        // Each prototype publishes the interface table of its own kind, which is how a plug-in
        // finds it by GUID.
        static void PublishTables()
        {
            for (XRSubsystemDescriptor* prototype : Manager().GetDescriptorPrototypes())
                prototype->RegisterProviderInterface();
        }
        // Writes one plug-in's manifest in a folder directly below the root and returns its full
        // path, for comparison with log lines and provider records. Calling it again with the same
        // folder replaces the manifest.
        std::string Plugin(const std::string& folder, const std::string& manifest)
        {
            fs::create_directories(m_Root / folder);
            const fs::path path = m_Root / folder / "KolviSubsystemsManifest.json";
            // The stream is a temporary, closed at the end of this statement, so the manifest is
            // complete on disk before Discover reads it.
            std::ofstream(path) << manifest;
            return path.string();
        }
        // Each call replaces what the previous one found: descriptors are counted afresh and
        // existing instances are dropped.
        void Discover() { Manager().DiscoverSubsystems(core::string(m_Root.string().c_str())); }
        bool Logged(const std::string& text) const { return g_XRConsole.find(text) != std::string::npos; }

        fs::path m_Root;
        // Set only when SetUp had to initialize the plug-in registry, and tells TearDown whether
        // to clean it up.
        bool m_OwnsRegistry = false;
        RecordingAnalytics m_Analytics;
    };

    // Each case overwrites the manifest in folder "one" and discovers again, so the expected
    // counts stand for that manifest alone and do not add up over the table.
    TEST_F(XRManagerTest, ManifestTable)
    {
        const struct Case
        {
            const char* name;
            const char* manifest;
            // Plug-ins and descriptors are counted apart because a manifest can be accepted while
            // its entries are not. A display "d" with neither library nor managedInfo gives 1
            // plug-in and 0 descriptors.
            size_t plugins;
            // Counts array elements that became descriptors, even those that are not objects: [7,
            // {"id": "c"}] gives 2.
            size_t descriptors;
            bool display;
            // Pieces of text that must each occur somewhere in the console output; other output is
            // allowed.
            std::vector<std::string> logged;
        } cases[] = {
            {"no name",
             R"({"libraryName": "x", "inputs": [{"id": "a"}]})",
             0,
             0,
             false,
             {"(did you forget to include name field?)"}},
            {"syntax error", R"({"name": "p", )", 0, 0, false, {"(did you forget to include name field?)"}},
            {"top level not an object", R"(["name"])", 0, 0, false, {"(did you forget to include name field?)"}},
            {"no library, display without managed info",
             R"({"name": "p", "displays": [{"id": "d"}]})",
             1,
             0,
             false,
             {"No library name supplied for plugin 'p'", "1 'displays' descriptors matched in",
              "Subsystem descriptor for 'd' in plugin 'p' doesn't have valid \"managedInfo\""}},
            {"no library, managed info",
             R"({"name": "p", "inputs": [{"id": "i", "managedInfo": {"supportName": "s",
          "supportVersion": "1"}}]})",
             1,
             1,
             false,
             {"1 'inputs' descriptors matched in"}},
            {"absent kind",
             R"({"name": "p", "libraryName": "x"})",
             1,
             0,
             false,
             {"No descriptors matched for  cameras in "}},
            {"non-object element accepted",
             R"({"name": "p", "libraryName": "x", "cameras": [7, {"id": "c"}]})",
             1,
             2,
             false,
             {"2 'cameras' descriptors matched in"}},
            {"object instead of array",
             R"({"name": "p", "libraryName": "x", "planes": {"id": "q"}})",
             1,
             0,
             false,
             {"No descriptors matched for  planes in "}},
            {"first of a repeated array",
             R"({"name": "p", "libraryName": "x", "planes": [{"id": "a"}],
          "planes": [{"id": "b"}, {"id": "c"}]})",
             1,
             1,
             false,
             {"1 'planes' descriptors matched in"}},
            {"display", R"({"name": "p", "libraryName": "x", "displays": [{"id": "d"}]})", 1, 1, true, {}},
            {"empty", R"({})", 0, 0, false, {"(did you forget to include name field?)"}},
        };
        for (const Case& c : cases)
        {
            // Several cases expect the same message, so text left from an earlier case could hide
            // that this one logged nothing.
            g_XRConsole.clear();
            Plugin("one", c.manifest);
            Discover();
            EXPECT_EQ(Manager().GetPlugins().size(), c.plugins) << c.name;
            EXPECT_EQ(Manager().GetDescriptors().size(), c.descriptors) << c.name;
            EXPECT_EQ(Manager().HasDisplayDescriptor(), c.display) << c.name;
            EXPECT_TRUE(Logged("[XR] Discovering subsystems at path " + m_Root.string() + "\n")) << c.name;
            for (const std::string& line : c.logged)
                EXPECT_TRUE(Logged(line)) << c.name << ": " << line << "\n" << g_XRConsole;
        }
    }

    // Holds whole error messages, so a test can compare the complete list and notice a duplicate,
    // which a search in the console text cannot do.
    std::vector<std::string> g_XRManifestErrors;
    void KeepXRManifestError(const LogEntry& entry, LogType type, bool)
    {
        // Discovery logs ordinary progress as well; letting that through would break the
        // comparison with an exact list of errors.
        if (type == kLogTypeError)
            g_XRManifestErrors.push_back(entry.message);
    }

    // The manager, its manifest records and the kinds' descriptor arrays are VR memory; the lists
    // of descriptors other lists own are dynamic-array memory.
    TEST_F(XRManagerTest, TheRegistryIsCountedUnderItsLabels)
    {
        // SetUp has already built a manager. It has to go before the baselines are taken, or its
        // memory would be part of them and the first difference would come out too small.
        XRSubsystemManager::DestroyInstance();
        const int64_t vrBefore = MemoryManager::GetAllocatedBytes(kMemVR);
        const int64_t listsBefore = MemoryManager::GetAllocatedBytes(kMemDynamicArray);
        XRModule::RegisterDescriptorPrototypes(Manager());
        const int64_t vrWithPrototypes = MemoryManager::GetAllocatedBytes(kMemVR);
        // A lower bound, because the prototypes are allocated along with the manager. The checks
        // after discovery use lower bounds for the same kind of reason: strings and containers may
        // add to the total.
        EXPECT_GE(vrWithPrototypes - vrBefore, static_cast<int64_t>(sizeof(XRSubsystemManager)));
        Plugin("s", R"({"name": "Support", "libraryName": "TestPlugin", "supportsManagedProviders": true,
        "displays": [{"id": "managed"}], "inputs": [{"id": "in"}]})");
        Discover();
        // One display and one input from a plug-in that supports managed providers make two
        // support descriptors, which the sizes below count on.
        ASSERT_EQ(Manager().GetManagedSupportDescriptors().size(), 2u);
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - vrWithPrototypes,
                  static_cast<int64_t>(sizeof(XRPluginManifest) + 2 * sizeof(XRJsonObject)));
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemDynamicArray) - listsBefore,
                  static_cast<int64_t>(2 * sizeof(XRSubsystemDescriptor*)));
        // Going back to the exact baselines shows that the manager returns everything it took
        // under both labels. TearDown destroys the instance once more, so DestroyInstance has to
        // accept that there is none.
        XRSubsystemManager::DestroyInstance();
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), vrBefore);
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemDynamicArray), listsBefore);
    }

    TEST_F(XRManagerTest, AKindsArrayGivenAsAnObjectIsReportedOnce)
    {
        g_XRManifestErrors.clear();
        // Must be in place before Discover and detaches itself when the test's scope ends.
        ScopedLogCallback log{&KeepXRManifestError};
        Plugin("one", R"({"name": "p", "libraryName": "x", "planes": {"id": "q"}, "inputs": [{"id": "i"}]})");
        Discover();
        // The comparison covers the whole list, so a second report of the same node would fail it.
        // The wrong "planes" value costs only that kind: the input "i" in the same manifest is
        // still read.
        EXPECT_EQ(g_XRManifestErrors, (std::vector<std::string>{"Unexpected node type."}));
        ASSERT_EQ(Manager().GetDescriptors().size(), 1u);
        EXPECT_EQ(Manager().GetDescriptors()[0]->id, "i");
    }

    TEST_F(XRManagerTest, DescriptorsReadTheirKeysAndPropertiesTheirKinds)
    {
        // Two keys are repeated on purpose, with opposite outcomes. The property "a" keeps its
        // last value, 2, while the input's "id" keeps its first, so the descriptor is called "i"
        // and not "ignored".
        Plugin("p", R"({"name": "P", "version": "2.1", "libraryName": "TestPlugin",
        "properties": {"a": 1, "b": 1.5, "c": true, "d": "x", "e": null, "f": 4000000000, "a": 2},
        "cameras": [7, {"id": "c", "providesTimestamp": true, "overrideLegacyVR": "true"}],
        "gestures": [{"id": "g", "linkedInputSubsystemId": "in"}],
        "inputs": [{"id": "i", "disablesLegacyInput": 1, "managedInfo": "x", "id": "ignored"}]})");
        Discover();
        ASSERT_EQ(Manager().GetPlugins().size(), 1u);
        const XRPluginManifest& plugin = *Manager().GetPlugins()[0];
        EXPECT_EQ(plugin.version, "2.1");
        const auto& p = plugin.properties;
        // Seven properties are written, but "a" occurs twice and takes one slot, which leaves six.
        ASSERT_EQ(p.size(), 6u);
        EXPECT_EQ(p.at("a").type, XRManifestProperty::kInteger);
        EXPECT_EQ(p.at("a").integer, 2) << "a repeated name keeps its last value";
        EXPECT_EQ(p.at("b").type, XRManifestProperty::kNumber);
        EXPECT_EQ(p.at("b").number, 1.5);
        EXPECT_EQ(p.at("c").type, XRManifestProperty::kBoolean);
        EXPECT_TRUE(p.at("c").boolean);
        EXPECT_EQ(p.at("d").text, "x");
        // Neither value has a representation among the other types: "e" is null and 4000000000
        // exceeds the largest signed 32-bit integer, 2147483647. Both stay in the map as empty
        // strings, so the names can still be found.
        for (const char* empty : {"e", "f"})
        {
            EXPECT_EQ(p.at(empty).type, XRManifestProperty::kString) << empty;
            EXPECT_EQ(p.at(empty).text, "") << empty;
        }
        // Kinds in registration order: input before camera, gesture last.
        const auto& d = Manager().GetDescriptors();
        // One input, two cameras and one gesture. The static_casts below depend on this order,
        // since nothing checks the real type of a descriptor.
        ASSERT_EQ(d.size(), 4u);
        EXPECT_EQ(d[0]->id, "i");
        // Booleans are read leniently: the number 1 counts as true here, and so does the string
        // "true" for overrideLegacyVR on camera "c".
        EXPECT_TRUE(static_cast<XRInputSubsystemDescriptor*>(d[0])->disablesLegacyInput);
        // managedInfo was given as a string and not as an object, so there is no support name to
        // read and the field stays empty.
        EXPECT_EQ(d[0]->supportName, "");
        // Comes from the array element 7, which is kept as a descriptor with an empty id and
        // default values.
        EXPECT_EQ(d[1]->id, "");
        EXPECT_FALSE(static_cast<XRCameraSubsystemDescriptor*>(d[1])->providesTimestamp);
        EXPECT_EQ(d[2]->id, "c");
        EXPECT_TRUE(static_cast<XRCameraSubsystemDescriptor*>(d[2])->providesTimestamp);
        EXPECT_TRUE(d[2]->overrideLegacyVR);
        EXPECT_EQ(static_cast<XRGestureSubsystemDescriptor*>(d[3])->linkedInputSubsystemId, "in");
        for (XRSubsystemDescriptor* each : d)
            EXPECT_EQ(each->plugin, &plugin);
        // Discovery sends one event per descriptor in descriptor order, so index 2 belongs to
        // camera "c".
        ASSERT_EQ(m_Analytics.events.size(), 4u);
        EXPECT_EQ(m_Analytics.events[2], "xrSubsystemInfo id=c plugin_name=P version=2.1 library_name=TestPlugin");
    }

    TEST_F(XRManagerTest, FoldersAreReadInSortedOrderAndFilesSkipped)
    {
        // Written as b before a, so that creation order cannot pass for sorted order.
        Plugin("b", R"({"name": "B", "libraryName": "x"})");
        Plugin("a", R"({"name": "A", "libraryName": "x"})");
        std::ofstream(m_Root / "plain-file") << "{}";
        // A FIFO in a manifest's place is no manifest: discovery goes on at once (its open used
        // to wait for a writer for ever).
        fs::create_directories(m_Root / "fifo");
        // The mkfifo result is asserted because without the FIFO the test would pass without
        // having tried the case.
        ASSERT_EQ(mkfifo((m_Root / "fifo" / "KolviSubsystemsManifest.json").c_str(), 0600), 0);
        Discover();
        ASSERT_EQ(Manager().GetPlugins().size(), 2u);
        EXPECT_EQ(Manager().GetPlugins()[0]->name, "A");
        EXPECT_EQ(Manager().GetPlugins()[1]->name, "B");
    }

    TEST_F(XRManagerTest, OversizedAndTraversingManifestsAreRefused)
    {
        // The padding alone is as long as the limit, so the JSON around it pushes the file over.
        // The path is kept for the expected log line.
        const std::string path =
            Plugin("big", "{\"name\": \"big\", \"pad\": \"" + std::string(kMaxXRManifestBytes, 'x') + "\"}");
        // Three ways for a library name to point outside the plug-in's folder or into another one:
        // a parent reference, an absolute path and a backslash, which JSON writes doubled.
        Plugin("escape", R"({"name": "E", "libraryName": "../../escape", "inputs": [{"id": "i"}]})");
        Plugin("absolute", R"({"name": "F", "libraryName": "/tmp/evil", "inputs": [{"id": "j"}]})");
        Plugin("backslash", R"({"name": "G", "libraryName": "sub\\evil", "inputs": [{"id": "k"}]})");
        Discover();
        EXPECT_TRUE(Logged("[XR] Failed reading JSON file " + path + "\n"));
        // The three manifests with such names are still read and give a descriptor each; the
        // refusal comes when a subsystem is created. The oversized one adds nothing.
        ASSERT_EQ(Manager().GetDescriptors().size(), 3u);
        for (const char* id : {"j", "k", "i"})
        {
            XRSubsystemDescriptor* d = Manager().FindDescriptor(id);
            // Has to stop the test on null, because d->plugin is read below.
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(Manager().CreateSubsystem(d), nullptr) << id;
            EXPECT_TRUE(Logged(std::string("[XR] Unable to load plugin ") + d->plugin->libraryName.c_str() +
                               " for subsystem " + id + "\n"))
                << g_XRConsole;
        }
        EXPECT_TRUE(Manager().GetInstances().empty());
    }

    TEST_F(XRManagerTest, LifecycleOfEachKind)
    {
        // Builds one manifest with an entry for each kind, taking the array names from the
        // prototypes. The kind "inputs" adds "inputs": [{"id": "inputs-1"}], so a new kind is
        // covered without editing this text.
        std::string manifest = R"({"name": "Test", "libraryName": "TestPlugin")";
        for (XRSubsystemDescriptor* prototype : Manager().GetDescriptorPrototypes())
        {
            const std::string key = prototype->GetManifestArrayKey();
            manifest += ", \"" + key + "\": [{\"id\": \"" + key + "-1\"}]";
        }
        manifest += "}";
        Plugin("t", manifest);
        Discover();
        ASSERT_EQ(Manager().GetDescriptors().size(), 12u);
        for (XRSubsystemDescriptor* prototype : Manager().GetDescriptorPrototypes())
        {
            const std::string key = prototype->GetManifestArrayKey();
            // The input table serves every kind here, since all tables lead to the same
            // registration function and the descriptor is found by plug-in name and id. It also
            // avoids the different layout of the meshing table.
            g_PluginRegisters = {{kKolviXRInputInterfaceGUID, key + "-1"}};
            g_Calls = ProviderCalls();
            // Drops the discovery events on the first round and the previous kind's start and stop
            // events on later ones.
            m_Analytics.events.clear();
            XRSubsystem* instance = Manager().CreateSubsystem(Manager().FindDescriptor((key + "-1").c_str()));
            ASSERT_NE(instance, nullptr) << key << "\n" << g_XRConsole;
            EXPECT_EQ(g_Calls.initialize, 1) << key;
            EXPECT_NE(instance->GetManagedClassSlot(), XRManagedClassSlot::kNone);
            EXPECT_EQ(instance->Start(), 0);
            // The second call reports success without reaching the provider, so the start count
            // stays at 1.
            EXPECT_EQ(instance->Start(), 0) << "a running instance is not started again";
            EXPECT_EQ(g_Calls.start, 1) << key;
            instance->Stop();
            // Stopping a stopped instance does nothing either: the provider is called once for the
            // two calls.
            instance->Stop();
            EXPECT_EQ(g_Calls.stop, 1) << key;
            EXPECT_EQ(instance->Start(), 0);
            // The instance is running again at this point, so destroying it raises the stop count
            // from 1 to 2 before the single shutdown. The pointer is dead afterwards.
            Manager().DestroySubsystem(instance);
            EXPECT_EQ(g_Calls.stop, 2) << "shutting down a running instance stops it first";
            EXPECT_EQ(g_Calls.shutdown, 1);
            const std::string subsystem = " subsystem=" + key + "-1";
            // Four events for two real runs. The repeated Start and Stop calls add none, while the
            // stop forced by the destruction is reported like any other.
            EXPECT_EQ(m_Analytics.events,
                      (std::vector<std::string>{"xrSubsystemStart" + subsystem, "xrSubsystemStop" + subsystem,
                                                "xrSubsystemStart" + subsystem, "xrSubsystemStop" + subsystem}))
                << key;
        }
        EXPECT_TRUE(Manager().GetInstances().empty());
    }

    TEST_F(XRManagerTest, CreationPaths)
    {
        Plugin("t", R"({"name": "Test", "libraryName": "TestPlugin", "inputs": [{"id": "in"}, {"id": "silent"}],
        "displays": [{"id": "d1", "overrideLegacyVR": true}, {"id": "d2", "overrideLegacyVR": true}]})");
        Discover();
        // "silent" is left out on purpose, so it has a descriptor but no provider.
        g_PluginRegisters = {{kKolviXRInputInterfaceGUID, "in"},
                             {kKolviXRDisplayInterfaceGUID, "d1"},
                             {kKolviXRDisplayInterfaceGUID, "d2"}};
        XRSubsystemDescriptor* in = Manager().FindDescriptor("in");
        XRSubsystem* first = Manager().CreateSubsystem(in);
        ASSERT_NE(first, nullptr);
        // A descriptor has at most one instance; asking again returns the existing pointer and not
        // a new object.
        EXPECT_EQ(Manager().CreateSubsystem(in), first);
        EXPECT_TRUE(Logged("[XR] Subsystem in already instantiated, returning reference\n"));
        // No provider for this one: Initialize fails with 1 and the instance is gone again.
        EXPECT_EQ(Manager().CreateSubsystem(Manager().FindDescriptor("silent")), nullptr);
        EXPECT_TRUE(Logged("[XR] Failed to initialize subsystem silent [error: 1]\n"));
        EXPECT_EQ(Manager().GetInstances().size(), 1u);
        // Two matching displays: only the first is made for the VR device.
        EXPECT_EQ(Manager().CreateSubsystemsForVRDevice("", kXRLegacyKindDisplay), uint32_t(kXRLegacyKindDisplay));
        // The input from above plus d1. Both displays carry overrideLegacyVR, so the result of 2
        // and not 3 shows that d2 was passed over.
        EXPECT_EQ(Manager().GetInstances().size(), 2u);
        EXPECT_EQ(Manager().GetInstances()[1]->descriptor->id, "d1");
        EXPECT_TRUE(Manager().StartVRDeviceSubsystems());
        // Afterwards StartVRDeviceSubsystems has nothing to start, and that counts as success and
        // not as a failure.
        Manager().DestroyVRDeviceSubsystems();
        EXPECT_TRUE(Manager().StartVRDeviceSubsystems()) << "no instances";
        // A reload drops every instance.
        Discover();
        // "first" pointed at one of those instances and must not be used after the reload.
        EXPECT_TRUE(Manager().GetInstances().empty());
    }

    // Puts descriptor and instance callbacks into one list, so the tests can check how the two
    // kinds of call interleave and not just how often each occurs.
    class RecordingMirror final : public XRManagedMirror
    {
      public:
        void ReloadStarted() override { calls.push_back("reload started"); }
        void ReloadCompleted() override { calls.push_back("reload completed"); }
        void ClearDescriptors() override { calls.push_back("clear descriptors"); }
        void InitializeDescriptor(XRSubsystemDescriptor& d) override
        {
            calls.push_back(std::string("descriptor ") + d.id.c_str());
        }
        void ClearInstances() override { calls.push_back("clear instances"); }
        void InitializeInstance(XRSubsystem& i) override
        {
            calls.push_back(std::string("instance ") + i.descriptor->id.c_str());
        }
        // Reads the id through the instance, so it depends on the manager calling it while the
        // instance and its descriptor still exist.
        void RemoveInstance(XRSubsystem& i) override
        {
            calls.push_back(std::string("remove ") + i.descriptor->id.c_str());
        }
        std::vector<std::string> calls;
    };

    TEST_F(XRManagerTest, TheManagedMirrorFollowsTheRegistry)
    {
        RecordingMirror mirror;
        SetXRManagedMirror(&mirror);
        Plugin("t", R"({"name": "Test", "libraryName": "TestPlugin", "inputs": [{"id": "in"}],
        "displays": [{"id": "d1"}]})");
        // Before any discovery the managed side builds nothing.
        Manager().ConstructManagedDescriptors();
        // The clearing is sent even though there is nothing to build.
        EXPECT_EQ(mirror.calls, (std::vector<std::string>{"clear descriptors"}));
        mirror.calls.clear();
        Discover();
        Manager().ConstructManagedDescriptors();
        g_PluginRegisters = {{kKolviXRInputInterfaceGUID, "in"}};
        XRSubsystem* in = Manager().CreateSubsystem(Manager().FindDescriptor("in"));
        ASSERT_NE(in, nullptr);
        Manager().DestroySubsystem(in);
        Manager().DestroyAllInstances();
        // The first four calls come from Discover, the next three from
        // ConstructManagedDescriptors, then one each from creating and destroying "in". The last
        // "clear instances" comes from DestroyAllInstances, which reports it although no instance
        // is left.
        EXPECT_EQ(mirror.calls,
                  (std::vector<std::string>{"reload started", "clear instances", "clear descriptors",
                                            "reload completed", "clear descriptors", "descriptor in", "descriptor d1",
                                            "instance in", "remove in", "clear instances"}));
        SetXRManagedMirror(nullptr);
    }

    // A reloaded domain loses the old one's instances and gets descriptor objects of its own.
    TEST_F(XRManagerTest, AReloadedDomainGetsTheDescriptorsAgainAndNoInstances)
    {
        RecordingMirror mirror;
        SetXRManagedMirror(&mirror);
        Plugin("t", R"({"name": "Test", "libraryName": "TestPlugin", "inputs": [{"id": "in"}],
        "displays": [{"id": "d1"}]})");
        Discover();
        g_PluginRegisters = {{kKolviXRInputInterfaceGUID, "in"}};
        // Without a live instance, the check for an empty instance list at the end would prove
        // nothing.
        ASSERT_NE(Manager().CreateSubsystem(Manager().FindDescriptor("in")), nullptr);
        mirror.calls.clear();
        XRModule::RebuildManagedMirrors();
        // Instances go before the descriptors they refer to, and the descriptors are then sent
        // again. No "reload" calls appear, which sets this apart from a new discovery.
        EXPECT_EQ(mirror.calls,
                  (std::vector<std::string>{"clear instances", "clear descriptors", "descriptor in", "descriptor d1"}));
        // The rebuild removes the native instances too, not just their managed counterparts.
        EXPECT_TRUE(Manager().GetInstances().empty());
        SetXRManagedMirror(nullptr);
    }

    TEST_F(XRManagerTest, ASingleReportGoesOutForAnIdNoDescriptorHas)
    {
        Plugin("t", R"({"name": "Test", "libraryName": "TestPlugin", "inputs": [{"id": "in"}]})");
        Discover();
        // Discovery has already sent an event for "in"; it would otherwise stand in front of the
        // one tested here.
        m_Analytics.events.clear();
        Manager().ReportSingleSubsystemAnalytics("nobody");
        // Without a descriptor there is no plug-in to describe, so the event carries the id and
        // none of the plug-in name, version or library fields.
        EXPECT_EQ(m_Analytics.events, (std::vector<std::string>{"xrSubsystemInfo id=nobody"}));
    }

    std::vector<std::string> g_XRWarnings;
    // Keeps messages of every type, unlike KeepXRManifestError, so the callback should be active
    // only around the calls under test.
    void KeepXRWarning(const LogEntry& entry, LogType, bool)
    {
        g_XRWarnings.push_back(entry.message);
    }

    TEST_F(XRManagerTest, WhileTheRegistryHoldsADisplayItAnswersVRDeviceInitialization)
    {
        // A manager that holds only prototypes does not answer yet; the hook appears once
        // discovery has found a display.
        ASSERT_EQ(GetVRDeviceInitialization(), nullptr);
        Plugin("d", R"({"name": "D", "libraryName": "TestPlugin",
        "inputs": [{"id": "shared"}, {"id": "in"}], "displays": [{"id": "shared"}, {"id": "screen"}]})");
        Plugin("s",
               R"({"name": "Support", "version": "3", "libraryName": "TestPlugin", "supportsManagedProviders": true,
        "displays": [{"id": "managed"}]})");
        Discover();
        IVRDeviceInitialization* initialization = GetVRDeviceInitialization();
        ASSERT_NE(initialization, nullptr);

        // The registry's descriptors of every kind, each id once, in registry order; the list is
        // cleared first.
        std::vector<core::string> devices = {"stale"};
        // "shared" is the id of both an input and a display but is listed once. "managed" is
        // missing because it comes from a support plug-in, whose descriptors are kept in a list of
        // their own. "stale" must be gone.
        initialization->GetSupportedDevices(devices);
        std::vector<std::string> names;
        for (const core::string& d : devices)
            names.push_back(d.c_str());
        EXPECT_EQ(names, (std::vector<std::string>{"shared", "in", "screen"}));

        // Loading and enabling go through the subsystem manager now: both only warn.
        g_XRWarnings.clear();
        {
            ScopedLogCallback log(&KeepXRWarning);
            initialization->LoadDevice({"cardboard"});
            initialization->SetEnabled(true);
        }
        EXPECT_EQ(
            g_XRWarnings,
            (std::vector<std::string>{
                "Use SubsystemManager to load XR devices.",
                "XRSettings.enabled is deprecated: Use XRDisplaySubsystem.Start() and XRDisplaySubsystem.Stop()."}));
        // LoadDevice only warned, so no device has been registered by it.
        EXPECT_EQ(GetRegisteredVRDevice(), nullptr);

        // Every display leaves with the registry, the managed providers' too: no hook is left
        // pointing at a freed descriptor.
        XRSubsystemManager::DestroyInstance();
        EXPECT_EQ(GetVRDeviceInitialization(), nullptr);
    }

    // Checks the three results of the table's handle query: 1 without a registered device, 2
    // without a place for the answer, and 0 on success.
    TEST_F(XRManagerTest, ADisplayPluginGetsTheDevicesHandleOrItsOverride)
    {
        const auto* table = static_cast<const XRDisplayProviderInterface*>(
            GetPluginInterfaceRegistry()->GetInterface(kKolviXRDisplayInterfaceGUID));
        ASSERT_NE(table, nullptr);
        // Both handles start as null, and a null override means that the plain handle is used.
        struct HandleDevice final : IVRDevice
        {
            void* handle = nullptr;
            void* override = nullptr;
            void* GetNativeHandle() const override { return handle; }
            void* GetNativeHandleOverride() const override { return override; }
        } device;
        // Only the addresses matter: they serve as two handles that are certain to differ.
        int native = 0, replaced = 0;
        device.handle = &native;
        // The registered device is global and "device" is a local, so the earlier one is put back
        // before the test ends.
        IVRDevice* previous = GetRegisteredVRDevice();
        // Starts out as the wrong answer, so finding &native later proves that the call wrote it.
        void* out = &replaced;
        SetRegisteredVRDevice(nullptr);
        EXPECT_EQ(table->GetDeviceNativeHandle(nullptr, &out), 1);
        SetRegisteredVRDevice(&device);
        EXPECT_EQ(table->GetDeviceNativeHandle(nullptr, nullptr), 2);
        EXPECT_EQ(table->GetDeviceNativeHandle(nullptr, &out), 0);
        EXPECT_EQ(out, &native);
        // The plain handle is still set, so getting &replaced shows that the override takes
        // precedence.
        device.override = &replaced;
        EXPECT_EQ(table->GetDeviceNativeHandle(nullptr, &out), 0);
        EXPECT_EQ(out, &replaced);
        SetRegisteredVRDevice(previous);
    }

    TEST_F(XRManagerTest, RegisterLifecycleProviderChecks)
    {
        // The two sides of the length limit: 127 characters and the terminating zero fill 128
        // bytes and are accepted, one character more is refused.
        const std::string name127(127, 'n'), name128(128, 'n');
        Plugin("t", "{\"name\": \"" + name127 + "\", \"libraryName\": \"x\", \"inputs\": [{\"id\": \"i\"}]}");
        Plugin("u",
               R"({"name": "Support", "version": "3", "libraryName": "TestPlugin", "supportsManagedProviders": true,
        "inputs": [{"id": "s"}]})");
        // m1 and m2 ask for the same support plug-in but for versions 3 and 4. Only version 3 is
        // installed, so m1 finds its support and m2 does not.
        Plugin("v", R"({"name": "Managed", "libraryName": "x", "inputs": [{"id": "m1",
        "managedInfo": {"supportName": "Support", "supportVersion": "3"}}, {"id": "m2",
        "managedInfo": {"supportName": "Support", "supportVersion": "4"}}]})");
        Discover();
        XRSubsystemManager& m = Manager();
        const KolviLifecycleProvider missingStop = {nullptr, &CountInitialize, &CountStart, nullptr, &CountShutdown};
        const struct Case
        {
            const char* name;
            std::string plugin;
            const char* id;
            const KolviLifecycleProvider* provider;
            KolviRegisterResult result;
            const char* logged;
        } cases[] = {
            {"127 bytes", name127, "i", &kCountingProvider, kKolviRegisterResultOk,
             "successfully registered Provider for i"},
            {"128 bytes", name128, "i", &kCountingProvider, kKolviRegisterResultInvalidArguments,
             "[XR] pluginName or id longer than kKolviXRStringSize.\n"},
            {"null provider", name127, "i", nullptr, kKolviRegisterResultInvalidArguments,
             "[XR] Invalid KolviLifecycleProvider.\n"},
            {"missing stop", name127, "i", &missingStop, kKolviRegisterResultInvalidArguments,
             "[XR] Invalid KolviLifecycleProvider.\n"},
            {"unknown id", name127, "nope", &kCountingProvider, kKolviRegisterResultNoMatchingDescriptor,
             "(json name or id doesn't match?)"},
            {"support plug-in", "Support", "s", &kCountingProvider, kKolviRegisterResultOk,
             "[XR] 'Support' successfully registered lifecycle provider for '1' matching managed providers\n"},
        };
        for (const Case& c : cases)
        {
            g_XRConsole.clear();
            EXPECT_EQ(m.RegisterLifecycleProvider(c.plugin.c_str(), c.id, c.provider), c.result) << c.name;
            EXPECT_TRUE(Logged(c.logged)) << c.name << "\n" << g_XRConsole;
        }
        // The last table case registered a provider for the support descriptor "s", and it was
        // handed on to the managed descriptor whose name and version match. m2 asks for version 4
        // and still has none.
        EXPECT_EQ(m.FindDescriptor("m1")->lifecycle.provider.Start, &CountStart);
        EXPECT_EQ(m.FindDescriptor("m2")->lifecycle.provider.Start, nullptr);

        // A managed provider gets the provider record with the manifest path and id; it is made
        // through the support plug-in's library.
        g_PluginName = "Support";
        g_PluginRegisters = {{kKolviXRInputInterfaceGUID, "s"}};
        // Replaces Initialize alone, so that the argument given to a managed provider can be
        // examined. LoadTestPlugin registers it for "s" when creating m1 loads the support
        // library.
        const KolviLifecycleProvider keeping = {nullptr, &KeepManagedInfo, &CountStart, &CountStop, &CountShutdown};
        g_PluginProvider = &keeping;
        XRSubsystem* instance = m.CreateSubsystem(m.FindDescriptor("m1"));
        ASSERT_NE(instance, nullptr) << g_XRConsole;
        EXPECT_TRUE(Logged("[XR] Loading managed-provider support plugin 'TestPlugin' for subsystem 'm1'...\n"));
        EXPECT_EQ(g_Calls.lastManagedId, "m1");
        // The path is that of the manifest of "Managed" in folder v, not of the support plug-in in
        // folder u whose library was loaded.
        EXPECT_EQ(g_Calls.lastManagedPath, (m_Root / "v" / "KolviSubsystemsManifest.json").string());
        EXPECT_EQ(m.CreateSubsystem(m.FindDescriptor("m2")), nullptr);
        EXPECT_TRUE(
            Logged("[XR] Failed to find managed-provider support library 'Support' for subsystem provider 'm2'"));
    }

    // Compares exactly, without a tolerance, so it suits a matrix set to identity but not one
    // computed to be close to it. A NaN element also gives false.
    bool IsIdentityMatrix(const Matrix4x4f& m)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (m.Get(r, c) != (r == c ? 1.0f : 0.0f))
                    return false;
        return true;
    }

    // A plain TEST without the fixture, as the conversion needs neither manager nor manifests.
    TEST(XRProjection, ToMatrix)
    {
        XRProjection p;
        // These half angles span a width of 1e-5 and no height at all. Dividing by such an extent
        // would give no usable projection, so identity is returned.
        const float tiny[4] = {1e-5f, 0, 0, 0};
        std::copy(tiny, tiny + 4, p.halfAngles);
        EXPECT_TRUE(IsIdentityMatrix(ProjectionToMatrix(p, 0.1f, 100.0f)));
        p.type = 7;
        EXPECT_TRUE(IsIdentityMatrix(ProjectionToMatrix(p, 0.1f, 100.0f)));
        // The type has to be set back, because with 7 the conversion gives identity whatever the
        // angles are.
        p.type = XRProjection::kHalfAngles;
        // In the order left, right, top, bottom, with bounds at distance 1: a width and a height
        // of 2 each.
        const float symmetric[4] = {-1, 1, 1, -1};
        std::copy(symmetric, symmetric + 4, p.halfAngles);
        // With near 1 and far 3, the depth row is -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1)
        // = -3. The scales are 2 * 1 / 2 = 1, and the horizontal offset is 0 because left and
        // right cancel out.
        const Matrix4x4f m = ProjectionToMatrix(p, 1.0f, 3.0f);
        EXPECT_FLOAT_EQ(m.Get(0, 0), 1.0f);
        EXPECT_FLOAT_EQ(m.Get(1, 1), 1.0f);
        EXPECT_FLOAT_EQ(m.Get(0, 2), 0.0f);
        EXPECT_FLOAT_EQ(m.Get(2, 2), -2.0f);
        EXPECT_FLOAT_EQ(m.Get(2, 3), -3.0f);
        EXPECT_FLOAT_EQ(m.Get(3, 2), -1.0f);
        EXPECT_FLOAT_EQ(m.Get(3, 3), 0.0f);
        // a and b differ by about 0.05 in the last element, which lies within 0.1 but not within
        // 0.01. A NaN is not close to anything, however wide the tolerance.
        const float a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4.05f}, n[4] = {1, 2, 3, NAN};
        EXPECT_TRUE(ApproximatelyEqual4(a, b, 0.1f));
        EXPECT_FALSE(ApproximatelyEqual4(a, b, 0.01f));
        EXPECT_FALSE(ApproximatelyEqual4(a, n, 1.0f));
    }

    TEST_F(XRManagerTest, TwelveKindsInOrderEachWithItsTable)
    {
        std::vector<std::string> keys;
        for (XRSubsystemDescriptor* prototype : Manager().GetDescriptorPrototypes())
            keys.push_back(prototype->GetManifestArrayKey());
        // The order is part of the contract: discovery goes through the kinds in this order, and
        // other tests index the descriptor list by it.
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"examples", "inputs", "cameras", "displays", "depths", "meshings", "planes",
                                            "raycasts", "referencePoints", "sessions", "experience", "gestures"}));
        for (const KolviInterfaceGUID& guid :
             {kKolviXRExampleInterfaceGUID, kKolviXRInputInterfaceGUID, kKolviXRCameraInterfaceGUID,
              kKolviXRDisplayInterfaceGUID, kKolviXRDepthInterfaceGUID, kKolviXRMeshingInterfaceGUID,
              kKolviXRPlaneInterfaceGUID, kKolviXRRaycastInterfaceGUID, kKolviXRReferencePointInterfaceGUID,
              kKolviXRSessionInterfaceGUID, kKolviXRExperienceInterfaceGUID, kKolviXRGestureInterfaceGUID})
        {
            void* table = GetPluginInterfaceRegistry()->GetInterface(guid);
            ASSERT_NE(table, nullptr);
            // The meshing table alone has RegisterLifecycleProvider last.
            const bool meshing =
                guid.high == kKolviXRMeshingInterfaceGUID.high && guid.low == kKolviXRMeshingInterfaceGUID.low;
            // Reading the meshing table through the common interface would pick up a different
            // member, hence the two casts. Both must lead to the one shared entry function.
            EXPECT_EQ(meshing ? static_cast<IKolviXRMeshing*>(table)->RegisterLifecycleProvider
                              : static_cast<IKolviXRSubsystemInterface*>(table)->RegisterLifecycleProvider,
                      &RegisterXRLifecycleProviderEntry);
        }
        // The meshing table can also be looked up under a second GUID, and plug-ins asking for
        // that one must get a table too.
        EXPECT_NE(GetPluginInterfaceRegistry()->GetInterface(kKolviXRMeshingInterfaceV1GUID), nullptr);
    }

} // namespace
