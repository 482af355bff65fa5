// The managed side of materials, shaders, the drawing helpers and the value-carrying
// attributes: what each member adds on top of its internal calls (property names turned
// into IDs, vectors passed as colours, scale and offset split from one vector, integers
// stored as floats, argument checks that never reach the engine). The internal calls are
// stand-ins registered here, driven by the state below.
#include "KolviEngine/Camera.h"
#include "KolviEngine/Graphics.h"
#include "KolviEngine/InspectorAttributes.h"
#include "KolviEngine/Rendering/AsyncGPUReadback.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/SystemClock.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/iOS/Notifications.h"
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace MaterialApiTest
{
    using xk::Ref;
    using namespace KolviEngine;

    // One fake material: every instance shares it (the tests use one at a time).
    struct FakeMaterial
    {
        // Filled by FakePropertyToID in order of first use. The other maps are keyed by the IDs
        // given out here.
        std::map<std::string, int32_t> ids;
        std::map<int32_t, float> floats;
        std::map<int32_t, Color> colors;
        // One vector per texture: x and y hold the scale, z and w the offset.
        std::map<int32_t, Vector4> scaleOffsets;
        std::vector<Vector3> texCoords;
        // Counts the extractions that got past the managed argument checks. As long as it is 0, no
        // call has reached the engine.
        int extractCalls = 0;
        // Blits as they reached the engine: material blits carry their pass and target flag,
        // plain ones -1 and -1.
        std::vector<std::pair<int32_t, int32_t>> blits;
        // The formats asked about, in order. A value refused on the managed side must leave no
        // entry.
        std::vector<int32_t> renderFormatQueries;
    };
    FakeMaterial g_Fake;

    int32_t FakePropertyToID(Ref<System::String> name)
    {
        if (!name.raw())
            return -1;
        // emplace keeps an existing entry, so a name has the same ID each time. A new one gets the
        // map's size before insertion plus 100: the first name is 100, the second 101. None of
        // these can meet the -1 of a null name.
        return g_Fake.ids.emplace(xk::Utf8Of(name), int32_t(g_Fake.ids.size()) + 100).first->second;
    }
    // Does nothing, which is what lets the fixture build a material from a null shader.
    void FakeCreate(Ref<Material>, Ref<Shader>) {}
    void FakeSetFloat(Ref<Material>, int32_t id, float value)
    {
        g_Fake.floats[id] = value;
    }
    float FakeGetFloat(Ref<Material>, int32_t id)
    {
        // Tests with count first, because operator[] alone would add a zero entry for an ID that
        // was merely read.
        return g_Fake.floats.count(id) ? g_Fake.floats[id] : 0.0f;
    }
    void FakeSetColor(Ref<Material>, int32_t id, const Color* color)
    {
        // The colour comes by address. It is copied into the map, so a test can still read it
        // after the call has returned.
        g_Fake.colors[id] = *color;
    }
    // Absent colours leave the caller's buffer as it was.
    void FakeGetColor(Ref<Material>, int32_t id, Color* out)
    {
        if (g_Fake.colors.count(id))
            *out = g_Fake.colors[id];
    }
    void FakeGetScaleOffset(Ref<Material>, int32_t id, Vector4* out)
    {
        // An unknown ID leaves the buffer alone, as with colours, so the caller sees whatever it
        // put there beforehand.
        if (g_Fake.scaleOffsets.count(id))
            *out = g_Fake.scaleOffsets[id];
    }
    void FakeSetOffset(Ref<Material>, int32_t id, const Vector2* offset)
    {
        // A texture seen for the first time starts at scale (1, 1) and offset (0, 0). Setting only
        // the offset (0.5, 0.25) therefore gives (1, 1, 0.5, 0.25).
        Vector4& so = g_Fake.scaleOffsets.emplace(id, Vector4(1, 1, 0, 0)).first->second;
        so.z = offset->x;
        so.w = offset->y;
    }
    void FakeSetScale(Ref<Material>, int32_t id, const Vector2* scale)
    {
        // Starts from the same vector as FakeSetOffset, so the result does not depend on which
        // half is set first.
        Vector4& so = g_Fake.scaleOffsets.emplace(id, Vector4(1, 1, 0, 0)).first->second;
        so.x = scale->x;
        so.y = scale->y;
    }
    void FakeTexCoord3(float x, float y, float z)
    {
        g_Fake.texCoords.push_back(Vector3(x, y, z));
    }
    void FakeExtractPlanes(Ref<xk::Array<Plane>>, const Matrix4x4*)
    {
        // The planes are left unfilled: the tests look only at whether the call was made.
        ++g_Fake.extractCalls;
    }
    int32_t FakeMaxInstanceCount()
    {
        // The blit test expects to find this number in Graphics::kMaxDrawMeshInstanceCount.
        return 1023;
    }
    void FakeBlit(Ref<Texture>, Ref<RenderTexture>)
    {
        g_Fake.blits.push_back({-1, -1});
    }
    void FakeBlitMaterial(Ref<Texture>, Ref<RenderTexture>, Ref<Material>, int32_t pass, int32_t setRenderTarget)
    {
        g_Fake.blits.push_back({pass, setRenderTarget});
    }
    int32_t FakeHasRenderTexture(int32_t format)
    {
        g_Fake.renderFormatQueries.push_back(format);
        // Supports a single format, so the tests can see both answers for values that the
        // enumeration defines.
        return format == int32_t(RenderTextureFormat::RGBA32);
    }

    // A read-back whose state the test sets: done or pending, error, one layer of 16 bytes.
    struct FakeReadback
    {
        bool done = false;
        bool error = false;
        uint8_t bytes[16] = {};
    };
    FakeReadback g_Readback;
    using ReadbackRequest = Rendering::AsyncGPUReadbackRequest;
    int32_t FakeReadbackDone(const ReadbackRequest*)
    {
        return g_Readback.done;
    }
    int32_t FakeReadbackError(const ReadbackRequest*)
    {
        return g_Readback.error;
    }
    int32_t FakeReadbackLayers(const ReadbackRequest*)
    {
        return g_Readback.error ? 0 : 1;
    }
    int32_t FakeReadbackLayerSize(const ReadbackRequest*)
    {
        return g_Readback.done && !g_Readback.error ? 16 : 0;
    }
    void* FakeReadbackData(const ReadbackRequest*, int32_t layer)
    {
        return g_Readback.bytes + layer * 16;
    }

    // Starts each test with empty fake state and a new material that has no shader.
    class MaterialApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            // Registered once per process through the static's initialiser. The fakes reach their
            // state through globals, so replacing that state later needs no new registration.
            static const bool s_Registered = []
            {
                xk::AddInternalCall("KolviEngine.Shader::PropertyToID", (const void*)&FakePropertyToID);
                xk::AddInternalCall("KolviEngine.Material::CreateWithShader", (const void*)&FakeCreate);
                xk::AddInternalCall("KolviEngine.Material::SetFloatImpl", (const void*)&FakeSetFloat);
                xk::AddInternalCall("KolviEngine.Material::GetFloatImpl", (const void*)&FakeGetFloat);
                // The calls whose names end in _Injected take their structs by pointer, and the
                // fakes' parameters must do the same. The casts hide a mismatch from the compiler.
                xk::AddInternalCall("KolviEngine.Material::SetColorImpl_Injected", (const void*)&FakeSetColor);
                xk::AddInternalCall("KolviEngine.Material::GetColorImpl_Injected", (const void*)&FakeGetColor);
                xk::AddInternalCall("KolviEngine.Material::GetTextureScaleAndOffsetImpl_Injected",
                                    (const void*)&FakeGetScaleOffset);
                xk::AddInternalCall("KolviEngine.Material::SetTextureOffsetImpl_Injected", (const void*)&FakeSetOffset);
                xk::AddInternalCall("KolviEngine.Material::SetTextureScaleImpl_Injected", (const void*)&FakeSetScale);
                xk::AddInternalCall("KolviEngine.GL::TexCoord3", (const void*)&FakeTexCoord3);
                xk::AddInternalCall("KolviEngine.GeometryUtility::Internal_ExtractPlanes_Injected",
                                    (const void*)&FakeExtractPlanes);
                xk::AddInternalCall("KolviEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount",
                                    (const void*)&FakeMaxInstanceCount);
                xk::AddInternalCall("KolviEngine.Graphics::Blit2", (const void*)&FakeBlit);
                xk::AddInternalCall("KolviEngine.Graphics::Internal_BlitMaterial5", (const void*)&FakeBlitMaterial);
                xk::AddInternalCall("KolviEngine.SystemInfo::HasRenderTextureNative",
                                    (const void*)&FakeHasRenderTexture);
                const char* readback = "KolviEngine.Rendering.AsyncGPUReadbackRequest::";
                xk::AddInternalCall((std::string(readback) + "IsDone_Injected").c_str(),
                                    (const void*)&FakeReadbackDone);
                xk::AddInternalCall((std::string(readback) + "HasError_Injected").c_str(),
                                    (const void*)&FakeReadbackError);
                xk::AddInternalCall((std::string(readback) + "GetLayerCount_Injected").c_str(),
                                    (const void*)&FakeReadbackLayers);
                xk::AddInternalCall((std::string(readback) + "GetLayerDataSize_Injected").c_str(),
                                    (const void*)&FakeReadbackLayerSize);
                xk::AddInternalCall((std::string(readback) + "GetDataRaw_Injected").c_str(),
                                    (const void*)&FakeReadbackData);
                return true;
            }();
            (void)s_Registered;
            // Also forgets the names, so numbering starts at 100 again. The material is made after
            // this, so nothing its construction does can land in an earlier test's state.
            g_Fake = FakeMaterial();
            g_Readback = FakeReadback();
            m_Material = xk::New<Material>(Ref<Shader>());
        }
        void TearDown() override { m_Material = nullptr; }

        static Ref<System::String> Str(const char* text) { return xk::NewStringUtf8(text); }
        Ref<Material> m_Material;
    };

    TEST_F(MaterialApi, NameOverloadsUseTheIDOfTheName)
    {
        m_Material->SetFloat(Str("_Glow"), 1.5f);
        // 1.5 goes in by name and comes out by ID, 2.5 the other way round. Both arrive only if
        // the two overloads agree on the ID that PropertyToID gives.
        EXPECT_EQ(1.5f, m_Material->GetFloat(Shader::PropertyToID(Str("_Glow"))));
        m_Material->SetFloat(Shader::PropertyToID(Str("_Glow")), 2.5f);
        EXPECT_EQ(2.5f, m_Material->GetFloat(Str("_Glow")));
        // A null name is ID -1, passed on unchanged.
        m_Material->SetFloat(Ref<System::String>(), 7.0f);
        // Read straight from the fake's map, which shows the key that the engine side received.
        EXPECT_EQ(7.0f, g_Fake.floats[-1]);
    }

    // SetInt ends in the same call as SetFloat, so GetFloat can read its value. A float holds
    // integers exactly only up to 16777216; 16777217 would come back as 16777216.
    TEST_F(MaterialApi, IntegersAreStoredAsFloats)
    {
        m_Material->SetInt(Str("_Count"), 3);
        EXPECT_EQ(3.0f, m_Material->GetFloat(Str("_Count")));
    }

    TEST_F(MaterialApi, VectorsTravelAsColoursChannelByChannel)
    {
        // Four different numbers, so that swapped channels would show. Those above 1 also prove
        // that nothing is clamped on the way: x, y, z and w arrive as r, g, b and a unchanged.
        m_Material->SetVector(Str("_Tint"), Vector4(1, 2, 3, 4));
        const Color c = m_Material->GetColor(Str("_Tint"));
        EXPECT_EQ(1.0f, c.r);
        EXPECT_EQ(2.0f, c.g);
        EXPECT_EQ(3.0f, c.b);
        EXPECT_EQ(4.0f, c.a);
        // The colour property is the one named "_Color", which is why GetVector finds it below.
        // The fractions are sums of powers of two, so exact comparison of the floats works.
        m_Material->set_color(Color(0.5f, 0.25f, 0.125f, 1.0f));
        const Vector4 v = m_Material->GetVector(Str("_Color"));
        EXPECT_EQ(Vector4(0.5f, 0.25f, 0.125f, 1.0f), v);
    }

    TEST_F(MaterialApi, AbsentPropertiesReadAsZero)
    {
        // The engine writes nothing for an absent colour or texture: the result buffers start
        // at zero, not at the value types' defaults.
        const Color c = m_Material->GetColor(Str("_Missing"));
        EXPECT_EQ(0.0f, c.r + c.g + c.b + c.a);
        // The scale is (0, 0) and not (1, 1): the fake's starting vector exists only after one of
        // the halves has been set, and reading does not create it.
        EXPECT_EQ(Vector2(0, 0), m_Material->GetTextureScale(Str("_MissingTex")));
        EXPECT_EQ(Vector2(0, 0), m_Material->GetTextureOffset(Str("_MissingTex")));
    }

    TEST_F(MaterialApi, ScaleAndOffsetAreTheTwoHalvesOfOneVector)
    {
        // The main texture is the property named "_MainTex", so this scale and the offset set next
        // by name end up in one vector, (2, 3, 0.5, 0.25).
        m_Material->set_mainTextureScale(Vector2(2, 3));
        m_Material->SetTextureOffset(Str("_MainTex"), Vector2(0.5f, 0.25f));
        EXPECT_EQ(Vector4(2, 3, 0.5f, 0.25f), g_Fake.scaleOffsets[Shader::PropertyToID(Str("_MainTex"))]);
        // Each getter receives the whole vector and returns its own half: x and y give (2, 3), z
        // and w give (0.5, 0.25).
        EXPECT_EQ(Vector2(2, 3), m_Material->GetTextureScale(Str("_MainTex")));
        EXPECT_EQ(Vector2(0.5f, 0.25f), m_Material->get_mainTextureOffset());
    }

    TEST_F(MaterialApi, TexCoord2SendsZeroDepth)
    {
        // The call arrives through TexCoord3, with the missing third coordinate sent as 0.
        GL::TexCoord2(0.5f, 0.25f);
        // An ASSERT, since the next line indexes the first element.
        ASSERT_EQ(1u, g_Fake.texCoords.size());
        EXPECT_EQ(Vector3(0.5f, 0.25f, 0.0f), g_Fake.texCoords[0]);
    }

    // The caller's array must hold exactly six planes. Null raises ArgumentNullException, another
    // length ArgumentException, and both name the parameter "planes".
    TEST_F(MaterialApi, FrustumPlaneArraysOfTheWrongSizeNeverReachTheEngine)
    {
        struct Case
        {
            int32_t length; // -1: null
            bool nullException;
        };
        // Lengths 5 and 7 sit on either side of the one that is accepted. Six itself is tried
        // after the loop.
        const Case cases[] = {{-1, true}, {0, false}, {5, false}, {7, false}};
        for (const Case& c : cases)
        {
            Ref<xk::Array<Plane>> planes = c.length < 0 ? Ref<xk::Array<Plane>>() : xk::Array<Plane>::New(c.length);
            // A marker in the five-element array, checked further down, shows that a refused array
            // is not written to.
            if (c.length == 5)
                (*planes)[0].m_Distance = 42.0f;
            // Written as try and catch because EXPECT_THROW checks only the type, and the
            // parameter name matters here too.
            try
            {
                GeometryUtility::CalculateFrustumPlanes(Matrix4x4::get_identity(), planes);
                // Reached only when nothing was raised, which is a failure for each of these
                // lengths.
                ADD_FAILURE() << c.length;
            }
            catch (const xk::Thrown<System::ArgumentNullException>& e)
            {
                // ArgumentNullException is a kind of ArgumentException, so its handler stands
                // first. The flag in the case then confirms that the right one of the two was
                // raised.
                EXPECT_TRUE(c.nullException) << c.length;
                EXPECT_EQ("planes", xk::Utf8Of(e.get()->get_ParamName()));
            }
            catch (const xk::Thrown<System::ArgumentException>& e)
            {
                EXPECT_FALSE(c.nullException) << c.length;
                EXPECT_EQ("planes", xk::Utf8Of(e.get()->get_ParamName()));
            }
            if (c.length == 5)
            {
                EXPECT_EQ(42.0f, (*planes)[0].m_Distance) << "left untouched";
            }
        }
        // Still 0 after four refused arrays. The six-element array that follows brings it to 1.
        EXPECT_EQ(0, g_Fake.extractCalls);
        GeometryUtility::CalculateFrustumPlanes(Matrix4x4::get_identity(), xk::Array<Plane>::New(6));
        EXPECT_EQ(1, g_Fake.extractCalls);
    }

    TEST_F(MaterialApi, FrustumPlanesOfANullCameraRaiseBeforeTheEngine)
    {
        EXPECT_THROW(GeometryUtility::CalculateFrustumPlanes(Ref<Camera>()),
                     xk::Thrown<System::NullReferenceException>);
        // The array has the right length, so the null camera is the only thing that can raise.
        // Both overloads give NullReferenceException here, not an argument exception.
        EXPECT_THROW(GeometryUtility::CalculateFrustumPlanes(Ref<Camera>(), xk::Array<Plane>::New(6)),
                     xk::Thrown<System::NullReferenceException>);
        EXPECT_EQ(0, g_Fake.extractCalls);
    }

    TEST_F(MaterialApi, BlitsReadTheInstanceLimitFirstAndMaterialBlitsSetTheTarget)
    {
        Graphics::Blit(Ref<Texture>(), Ref<RenderTexture>());
        // Holds what FakeMaxInstanceCount returned: by the time the first blit is over, Graphics
        // has read the limit from the engine.
        EXPECT_EQ(1023, Graphics::kMaxDrawMeshInstanceCount);
        Graphics::Blit(Ref<Texture>(), Ref<RenderTexture>(), m_Material, 2);
        Graphics::Blit(Ref<Texture>(), Ref<RenderTexture>(), m_Material, -1);
        // The plain blit is {-1, -1} and pass 2 is {2, 1}. A material blit with pass -1 is {-1,
        // 1}, so only the second number tells it from a plain one.
        const std::vector<std::pair<int32_t, int32_t>> expected = {{-1, -1}, {2, 1}, {-1, 1}};
        EXPECT_EQ(expected, g_Fake.blits);
    }

    // The number is checked against the enumeration before the engine is asked. A defined format
    // leads to one query, an undefined one to an exception and no query.
    TEST_F(MaterialApi, FormatChecksRefuseValuesTheEnumerationsDoNotDefine)
    {
        struct Case
        {
            int32_t value;
            bool defined;
        };
        // RGBA32 first, R16 last; 29 and -1 are named by neither enumeration.
        const Case cases[] = {{0, true}, {28, true}, {29, false}, {-1, false}};
        for (const Case& c : cases)
        {
            // Emptied for each case, so the comparisons below see only that case's queries.
            g_Fake.renderFormatQueries.clear();
            if (c.defined)
            {
                // Being defined does not mean being supported: 0 is the fake's one supported
                // format and expects true, while 28 is a valid value that expects false.
                EXPECT_EQ(c.value == 0, SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat(c.value)));
                EXPECT_EQ(std::vector<int32_t>{c.value}, g_Fake.renderFormatQueries);
                continue;
            }
            try
            {
                SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat(c.value));
                ADD_FAILURE() << c.value;
            }
            catch (const xk::Thrown<System::ArgumentException>& e)
            {
                // The exception must name the parameter, so a different ArgumentException from
                // further down would not pass.
                EXPECT_EQ("format", xk::Utf8Of(e.get()->get_ParamName())) << c.value;
            }
            // Shows that the value was refused before the internal call, not after the engine had
            // answered.
            EXPECT_TRUE(g_Fake.renderFormatQueries.empty()) << c.value;
        }
        // Texture formats: 0 and 35 fall in gaps of the enumeration, 1000 past its end.
        for (const int32_t value : {0, 35, 1000})
            EXPECT_THROW(SystemInfo::SupportsTextureFormat(TextureFormat(value)), xk::Thrown<System::ArgumentException>)
                << value;
    }
} // namespace MaterialApiTest

namespace MaterialApiTest
{
    TEST(CoreAttributes, ConstructorsKeepTheirValues)
    {
        xk::test::EnsureRuntime();
        // Without an argument the height is 8 and, two lines down, the text area has 3 lines.
        // Scripts that use the bare attributes get these values.
        EXPECT_EQ(8.0f, xk::New<SpaceAttribute>()->height);
        EXPECT_EQ(2.5f, xk::New<SpaceAttribute>(2.5f)->height);
        EXPECT_EQ(3, xk::New<MultiLineTextAttribute>()->lines);
        Ref<ComponentMenuAttribute> menu =
            xk::New<ComponentMenuAttribute>(xk::NewStringUtf8("Event/Graphic Raycaster"));
        EXPECT_EQ("Event/Graphic Raycaster", xk::Utf8Of(menu->get_componentMenu()));
        // The constructor with only a path leaves the order at 0.
        EXPECT_EQ(0, menu->get_componentOrder());
        // The rule's text is the enumeration value's name.
        Ref<Bindings::ResultTypeRuleAttribute> rule = xk::New<Bindings::ResultTypeRuleAttribute>(
            Bindings::TypeInferenceRules::ArrayOfTypeReferencedByFirstArgument);
        EXPECT_EQ("ArrayOfTypeReferencedByFirstArgument", xk::Utf8Of(rule->ToString()));
    }

    // Type inference reads the result's type off these rules, so each loader must carry its own.
    TEST(CoreAttributes, ResourceLoadersCarryTheirResultTypeRules)
    {
        xk::test::EnsureRuntime();
        struct Case
        {
            const char* method;
            int32_t argCount;
            const char* rule; // null: no rule
        };
        const Case cases[] = {
            {"GetBuiltinResource", 2, "TypeReferencedByFirstArgument"},
            {"Load", 2, "TypeReferencedBySecondArgument"},
            {"FindObjectsOfTypeAll", 1, "ArrayOfTypeReferencedByFirstArgument"},
            {"Load", 1, nullptr},
        };
        for (const Case& c : cases)
        {
            // Adds the method's name to a failure inside the loop, which would otherwise not say
            // which case it came from.
            SCOPED_TRACE(c.method);
            // Overloads are told apart by the number of arguments: Load with two carries a rule,
            // Load with one carries none.
            xk::MethodInfo* method = xk_class_find_method(xk::ClassOf<Resources>(), c.method, c.argCount, 0, nullptr);
            ASSERT_NE(method, nullptr);
            xk::AttrInfo* attributes = xk_custom_attrs_from_method(method);
            // The list may be null for a method without attributes, so it is tested both here and
            // before it is freed.
            void* found = attributes
                              ? xk_custom_attrs_get_attr(attributes, xk::ClassOf<Bindings::ResultTypeRuleAttribute>())
                              : nullptr;
            // Freed before the early continue and the ASSERT below, so no way out of this
            // iteration leaks it.
            if (attributes)
                xk_custom_attrs_free(attributes);
            if (c.rule == nullptr)
            {
                EXPECT_EQ(found, nullptr);
                continue;
            }
            // An ASSERT, because the line after it calls ToString on the object.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(c.rule, xk::Utf8Of(Ref<Bindings::ResultTypeRuleAttribute>::FromRaw(found)->ToString()));
        }
    }
} // namespace MaterialApiTest

namespace MaterialApiTest
{
    TEST(SystemClockTest, EpochIsUtcAndNowIsLocalAfterIt)
    {
        xk::test::EnsureRuntime();
        // A DateTime packs two things into 64 bits: the low 62 count ticks of 100 nanoseconds
        // since year 1, the top two give the kind. The mask keeps the ticks, and a shift by 62
        // leaves the kind.
        const uint64_t kTicksMask = (1ull << 62) - 1;
        // The Unix epoch: 719162 days from the start of year 1 to 1970, times 864000000000 ticks a
        // day.
        EXPECT_EQ(621355968000000000ull, SystemClock::s_Epoch._dateData & kTicksMask);
        EXPECT_EQ(1ull, SystemClock::s_Epoch._dateData >> 62);
        const System::DateTime now = SystemClock::get_now();
        // Kind 2 is local time, while the epoch above has kind 1, UTC. Ticks of the two differ by
        // the local offset, so they must not be subtracted without conversion.
        EXPECT_EQ(2ull, now._dateData >> 62);
        // Any clock this runs under is past 2020-01-01 (637134336000000000 ticks).
        EXPECT_GT(now._dateData & kTicksMask, 637134336000000000ull);
    }

    std::vector<void*>& ReleasedRecords()
    {
        // Built on first use and shared by the recorder and the test, which have no fixture in
        // common to hold it.
        static std::vector<void*> released;
        return released;
    }
    void RecordRelease(void* record)
    {
        // Registered for local and remote records alike. Null is recorded too, so a second
        // finalizer run shows up in the list.
        ReleasedRecords().push_back(record);
    }

    // A finalizer run again (the collector re-registered the object, or a script called it)
    // hands the engine a zero record the second time: the native record is freed once.
    TEST(NotificationFinalizers, ReleaseTheirRecordOnce)
    {
        xk::test::EnsureRuntime();
        // Registered here because this test does not use the MaterialApi fixture.
        static const bool s_Registered = []
        {
            xk::AddInternalCall("KolviEngine.iOS.NotificationHelper::DestroyLocal", (const void*)&RecordRelease);
            xk::AddInternalCall("KolviEngine.iOS.NotificationHelper::DestroyRemote", (const void*)&RecordRelease);
            return true;
        }();
        (void)s_Registered;
        // Two plain integers serve as native records. Only their addresses are compared, and the
        // recorder never reads through them.
        int localRecord = 0, remoteRecord = 0;
        Ref<iOS::LocalNotification> local = xk::New<iOS::LocalNotification>();
        Ref<iOS::RemoteNotification> remote = xk::New<iOS::RemoteNotification>();
        local->m_NotificationWrapper = &localRecord;
        remote->m_NotificationWrapper = &remoteRecord;
        // Emptied just before the finalizers run, so the list holds what the calls below add.
        ReleasedRecords().clear();
        local->Finalize();
        local->Finalize();
        remote->Finalize();
        remote->Finalize();
        // Each Finalize reaches the engine, the second with null because the first cleared
        // m_NotificationWrapper. If the collector finalizes these objects later, it likewise
        // passes null and not the address of a local variable that is gone.
        const std::vector<void*> expected = {&localRecord, nullptr, &remoteRecord, nullptr};
        EXPECT_EQ(ReleasedRecords(), expected);
    }
} // namespace MaterialApiTest
