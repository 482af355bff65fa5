// The connect settings' stored form: streamed and read back, and read by the type-checked
// reader from a layout of an older file that lacks blocks.

#include "Modules/KolviConnect/KolviConnectSettings.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // What an older file holds: the manager's own fields and three of the five blocks.
    struct ConnectLayoutWithoutAdsBlock
    {
        // Most of these values differ from the manager's defaults, so a field the reader skipped
        // would show up in the checks.
        bool enabled = true;
        bool testMode = true;
        core::string eventOldUrl{"https://old.example/events"};
        core::string eventUrl{"https://localhost:9/events"};
        core::string configUrl{"https://localhost:9/config"};
        int32_t testInitMode = 2;
        CrashReportingSettings crash;
        KolviPurchasingSettings purchasing;
        KolviAnalyticsSettings analytics;

        // Names, order and alignment follow the manager's Transfer as far as the analytics block
        // and then stop. The same function describes the layout to the type tree builder and
        // writes the bytes, so the two cannot disagree.
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Transfer(testMode, "m_TestMode");
            transfer.Align();
            transfer.Transfer(eventOldUrl, "m_EventOldUrl");
            transfer.Align();
            transfer.Transfer(eventUrl, "m_EventUrl");
            transfer.Align();
            transfer.Transfer(configUrl, "m_ConfigUrl");
            transfer.Align();
            transfer.Transfer(testInitMode, "m_TestInitMode");
            transfer.Align();
            // The blocks are written by their real Transfer functions. Only the set of blocks is
            // that of an older file, not their inner layout.
            transfer.Transfer(crash, "CrashReportingSettings");
            transfer.Transfer(purchasing, "KolviPurchasingSettings");
            transfer.Transfer(analytics, "KolviAnalyticsSettings");
        }
    };

    // The callable receives the writer, so one helper serves both the real settings object and the
    // older layout.
    template <class Write> std::vector<uint8_t> WriteConnectBytes(Write&& write)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(0).InitWrite(sink);
        write(writer);
        // The writer is cached, so it has to be completed before the bytes are returned, or data
        // still in the cache could be missing from them.
        writer.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // Provides the object that is read into. It is not installed in the manager context, since
    // these tests set the flags directly and do not use the linked setters.
    class KolviConnectTransfer : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            KolviConnectModule::RegisterClasses();
            m_Settings = Object::Produce<KolviConnectSettings>();
        }
        void TearDown() override { Object::DestroyAndFree(m_Settings); }
        KolviConnectSettings* m_Settings = nullptr;
    };

    TEST_F(KolviConnectTransfer, StreamedSettingsReadBackWhole)
    {
        // A second object is the source, so whatever the fixture's object holds afterwards must
        // have come from the bytes.
        KolviConnectSettings* source = Object::Produce<KolviConnectSettings>();
        source->m_Enabled = true;
        source->m_TestMode = true;
        source->m_EventUrl = "https://localhost:4443/events";
        source->m_ConfigUrl = "https://localhost:4443/config";
        source->m_TestInitMode = 3;
        source->m_CrashReportingSettings.m_LogBufferSize = 77;
        source->m_KolviAnalyticsSettings.m_Enabled = true;
        source->m_KolviAnalyticsSettings.m_InitializeOnStartup = false;
        source->m_KolviAdsSettings.m_GameId = "game";
        source->m_PerformanceReportingSettings.m_Enabled = true;
        const std::vector<uint8_t> bytes =
            WriteConnectBytes([&](BinaryStreamWrite& w) { source->VirtualRedirectTransfer(w); });
        // The source is gone before reading starts; only the byte vector links the two halves of
        // the test.
        Object::DestroyAndFree(source);

        MemoryCacheReader input(bytes);
        BinaryStreamRead reader;
        reader.Init(0).InitRead(input, 0, bytes.size());
        m_Settings->VirtualRedirectTransfer(reader);
        // The reader has to stop exactly at the end of the data. A field or an Align handled
        // differently in writing and reading would leave bytes over or run past them.
        EXPECT_EQ(reader.GetCachedReader().End(), bytes.size());
        EXPECT_TRUE(m_Settings->m_Enabled);
        EXPECT_TRUE(m_Settings->m_TestMode);
        EXPECT_EQ(m_Settings->m_EventUrl, "https://localhost:4443/events");
        EXPECT_EQ(m_Settings->m_ConfigUrl, "https://localhost:4443/config");
        EXPECT_EQ(m_Settings->m_EventOldUrl, "");
        EXPECT_EQ(m_Settings->m_TestInitMode, 3);
        EXPECT_EQ(m_Settings->m_CrashReportingSettings.m_LogBufferSize, 77u);
        EXPECT_TRUE(m_Settings->m_KolviAnalyticsSettings.m_Enabled);
        // The default is true, so false can only have come from the stream.
        EXPECT_FALSE(m_Settings->m_KolviAnalyticsSettings.m_InitializeOnStartup);
        EXPECT_EQ(m_Settings->m_KolviAdsSettings.m_GameId, "game");
        EXPECT_TRUE(m_Settings->m_PerformanceReportingSettings.m_Enabled);
    }

    TEST_F(KolviConnectTransfer, AFileWithoutTheAdsBlockLeavesItAsItWas)
    {
        ConnectLayoutWithoutAdsBlock old;
        old.crash.m_LogBufferSize = 20;
        old.analytics.m_Enabled = true;
        old.analytics.m_TestMode = true;
        TypeTree tree;
        {
            // The builder lives in a scope of its own, so it is finished before the tree is used.
            TypeTreeBuilder builder(tree, 0);
            // The layout's Transfer describes only the fields, so the root node that encloses them
            // is opened and closed by hand.
            builder.BeginTransfer("Base", "KolviConnectSettings", nullptr, kNoTransferFlags);
            old.Transfer(builder);
            builder.EndTransfer();
        }
        const std::vector<uint8_t> bytes = WriteConnectBytes([&](BinaryStreamWrite& w) { old.Transfer(w); });

        // The default game id is empty, so a value is put in beforehand: this way an untouched
        // block can be told from one that was reset during the read.
        m_Settings->m_KolviAdsSettings.m_GameId = "kept";
        MemoryCacheReader input(bytes);
        SafeBinaryRead reader;
        // This reader gets the older file's type tree along with the bytes, so it can match fields
        // by name where the plain stream reader relies on their position.
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(input, 0, bytes.size());
        // Opens the same root the builder described, so that the fields looked up by the settings'
        // Transfer are found beneath it. It must be closed again after the read.
        reader.BeginTransfer(CommonString(Base), "KolviConnectSettings", nullptr, false);
        m_Settings->VirtualRedirectTransfer(reader);
        reader.EndTransfer();

        EXPECT_TRUE(m_Settings->m_Enabled);
        EXPECT_TRUE(m_Settings->m_TestMode);
        EXPECT_EQ(m_Settings->m_EventOldUrl, "https://old.example/events");
        EXPECT_EQ(m_Settings->m_ConfigUrl, "https://localhost:9/config");
        EXPECT_EQ(m_Settings->m_TestInitMode, 2);
        // 20 was set in the older layout, while the default is 10, so the crash block was really
        // read.
        EXPECT_EQ(m_Settings->m_CrashReportingSettings.m_LogBufferSize, 20u);
        EXPECT_TRUE(m_Settings->m_KolviAnalyticsSettings.m_TestMode);
        EXPECT_TRUE(m_Settings->m_KolviAnalyticsSettings.m_InitializeOnStartup);
        EXPECT_TRUE(m_Settings->m_KolviAdsSettings.m_InitializeOnStartup);
        EXPECT_FALSE(m_Settings->m_KolviAdsSettings.m_TestMode);
        // The ads block is not in the file, so the value set before the read is still there.
        EXPECT_EQ(m_Settings->m_KolviAdsSettings.m_GameId, "kept");
        // The performance block is missing from the file as well and keeps its initial value.
        EXPECT_FALSE(m_Settings->m_PerformanceReportingSettings.m_Enabled);

        // Reset after the load: defaults back, the service URLs kept.
        m_Settings->Reset();
        EXPECT_FALSE(m_Settings->m_Enabled);
        EXPECT_EQ(m_Settings->m_TestInitMode, 0);
        // This URL came from the older file, so Reset keeps loaded URLs and not just those set in
        // code.
        EXPECT_EQ(m_Settings->m_EventUrl, "https://localhost:9/events");
        EXPECT_FALSE(m_Settings->m_KolviAnalyticsSettings.m_Enabled);
    }

} // namespace
