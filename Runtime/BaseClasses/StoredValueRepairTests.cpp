/*
 * Damages one stored value at a time and checks that CheckConsistency repairs it with the expected
 * warning. The table kCases drives a single test: for each row the fixture builds a fresh object,
 * writes it to bytes, finds the named field through the type tree, overwrites its 4 bytes, reads
 * the object back and runs the check twice. A log callback collects the warnings in a shared list,
 * which has to be emptied before each check that is judged by it.
 */
#include "Runtime/BaseClasses/StoredValueRepair.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Serialize/StoredFieldLocator.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

void RegisterClass_QualitySettings();

namespace
{
    std::vector<std::string>& Warnings()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }
    // Other log types are dropped, so an error or info line does not upset the count of exactly
    // one warning.
    void CaptureWarnings(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning)
            Warnings().push_back(entry.message);
    }

    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();

    // One stored value of a fresh object of `className` ("Probe"'s component, or a manager)
    // set as a damaged file would hold it, then the object's consistency repair.
    struct StoredCase
    {
        const char* name;
        const char* className;
        const char* field; // stored path (StoredFieldLocator.h)
        // Holds both kinds of stored number; the test narrows it to a 4-byte float or int32_t by
        // the field's stored type, so a row for an enumeration needs a whole number.
        double value;
        // Matched as a substring, so a row may give just the part that matters, such as the field
        // name without the replacement.
        const char* warning; // the one warning, nullptr for none
        std::function<bool(Object&)> repaired;
    };

    Camera& AsCamera(Object& o)
    {
        return static_cast<Camera&>(o);
    }
    const SharedLightData& LightData(Object& o)
    {
        return static_cast<Light&>(o).GetLightData();
    }
    Transform& AsTransform(Object& o)
    {
        return static_cast<Transform&>(o);
    }

    // The first row is the control: 90 is legal and must come through with no warning. An
    // out-of-range enumeration does not always go to the nearest legal value: 99 gives 1 for
    // m_ClearFlags (1 to 4) but 4 for m_Type (0 to 4). In the far plane row the near plane keeps
    // its reset value, printed as 0.3, so a far plane of 0.1 ends at 0.31. A row that breaks one
    // component, such as the viewport width, is still reported under the whole field.
    const StoredCase kCases[] = {
        {"a usable field of view", "Camera", "field of view", 90, nullptr,
         [](Object& o) { return AsCamera(o).GetFieldOfView() == 90.0f; }},
        {"field of view not a number", "Camera", "field of view", kNaN,
         "Camera 'Probe': the stored field of view is not a finite number; 60 is used instead",
         [](Object& o) { return AsCamera(o).GetFieldOfView() == 60.0f; }},
        {"viewport width not a number", "Camera", "m_NormalizedViewPortRect.width", kNaN,
         "the stored m_NormalizedViewPortRect is not a finite number; (0, 0, 1, 1) is used instead",
         [](Object& o) { return AsCamera(o).GetNormalizedViewportRect().width == 1.0f; }},
        {"infinite orthographic size", "Camera", "orthographic size", kInf, "the stored orthographic size",
         [](Object& o) { return AsCamera(o).GetOrthographicSize() == 5.0f; }},
        {"depth not a number", "Camera", "m_Depth", kNaN, "the stored m_Depth",
         [](Object& o) { return AsCamera(o).GetDepth() == 0.0f; }},
        {"far plane before the near plane", "Camera", "far clip plane", 0.1,
         "the stored far clip plane 0.1 is not beyond the near clip plane 0.3; 0.31 is used instead",
         [](Object& o) { return std::fabs(AsCamera(o).GetFar() - 0.31f) < 1e-6f; }},
        {"clear flags outside their values", "Camera", "m_ClearFlags", 99,
         "the stored m_ClearFlags 99 is not one of its values (1 to 4); 1 is used instead",
         [](Object& o) { return AsCamera(o).GetClearFlags() == 1u; }},
        {"light range not a number", "Light", "m_Range", kNaN,
         "Light 'Probe': the stored m_Range is not a finite number; 10 is used instead",
         [](Object& o) { return LightData(o).m_Range == 10.0f; }},
        {"infinite light intensity", "Light", "m_Intensity", kInf, "the stored m_Intensity",
         [](Object& o) { return LightData(o).m_Intensity == 1.0f; }},
        {"light colour not a number", "Light", "m_Color.g", kNaN,
         "the stored m_Color is not a finite number; (1, 1, 1, 1) is used instead",
         [](Object& o) { return LightData(o).m_Color.g == 1.0f; }},
        {"shadow strength not a number", "Light", "m_Shadows.m_Strength", kNaN, "the stored m_Shadows.m_Strength",
         [](Object& o) { return LightData(o).m_Shadows.m_Strength == 1.0f; }},
        {"light type outside its values", "Light", "m_Type", 99,
         "the stored m_Type 99 is not one of its values (0 to 4); 4 is used instead",
         [](Object& o) { return LightData(o).m_Type == kLightDisc; }},
        {"render mode outside its values", "Light", "m_RenderMode", -3, "the stored m_RenderMode -3",
         [](Object& o) { return LightData(o).m_RenderMode == kLightRenderModeAuto; }},
        {"position not a number", "Transform", "m_LocalPosition.y", kNaN,
         "Transform 'Probe': the stored m_LocalPosition is not a finite number; (0, 0, 0) is used instead",
         [](Object& o) { return AsTransform(o).GetSerializedLocalPosition().y == 0.0f; }},
        {"rotation not a number", "Transform", "m_LocalRotation.w", kNaN, "the stored m_LocalRotation",
         [](Object& o) { return AsTransform(o).GetSerializedLocalRotation() == Quaternionf::identity(); }},
        {"anchor not a number", "RectTransform", "m_AnchorMin.x", kNaN,
         "RectTransform 'Probe': the stored m_AnchorMin is not a finite number; (0.5, 0.5) is used instead",
         [](Object& o) { return static_cast<UI::RectTransform&>(o).GetAnchorMin().x == 0.5f; }},
        {"infinite pivot", "RectTransform", "m_Pivot.y", -kInf, "the stored m_Pivot",
         [](Object& o) { return static_cast<UI::RectTransform&>(o).GetPivot().y == 0.5f; }},
        {"shadow distance not a number", "QualitySettings", "m_QualitySettings[0].shadowDistance", kNaN,
         "QualitySettings: the stored m_QualitySettings[0] ('Very Low').shadowDistance is not a finite number",
         [](Object& o) { return std::isfinite(static_cast<QualitySettings&>(o).GetLevel(0).shadowDistance); }},
        {"negative shadow distance", "QualitySettings", "m_QualitySettings[2].shadowDistance", -5,
         "the stored m_QualitySettings[2] ('Medium').shadowDistance -5 is below 0; 0 is used instead",
         [](Object& o) { return static_cast<QualitySettings&>(o).GetLevel(2).shadowDistance == 0.0f; }},
    };

    class StoredValueRepairTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Runs again for every row, so the registrations have to bear repeated calls. They
            // come before Make, which looks classes up by name.
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterCameraClass();
            RegisterLightingClasses();
            RegisterClass_QualitySettings();
            Warnings().clear();
        }

        // The object of the case, reset: a component of a game object named "Probe", or a
        // manager of its own.
        Object* Make(const char* className)
        {
            // The manager has no game object, which is why its expected warnings start with the
            // bare class name.
            if (std::strcmp(className, "QualitySettings") == 0)
            {
                m_Manager = Object::Produce<QualitySettings>();
                m_Manager->Reset();
                return m_Manager;
            }
            // A transform class is the game object's own transform, so the component slot gets
            // null instead of asking for it twice: RectTransform passes RectTransform and null,
            // while Camera passes Transform and Camera.
            const char* transform = std::strcmp(className, "RectTransform") == 0 ? "RectTransform" : "Transform";
            const bool isTransform = std::strcmp(className, transform) == 0;
            m_GameObject =
                GameObjectUtility::CreateGameObject("Probe", transform, isTransform ? nullptr : className, nullptr);
            Object* component = m_GameObject->QueryComponentByType(FindTypeByName(className));
            // Leaves class defaults everywhere but in the field about to be damaged, so that field
            // alone should cause a warning.
            component->Reset();
            return component;
        }

        // Leaves the pointers set, so code that carries on afterwards, like the loop below, must
        // null them or the next call would destroy the same objects again.
        void TearDown() override
        {
            if (m_GameObject != nullptr)
                GameObjectUtility::DestroyObjectHighLevel(m_GameObject);
            if (m_Manager != nullptr)
                Object::DestroyAndFree(m_Manager);
        }

        GameObject* m_GameObject = nullptr;
        Object* m_Manager = nullptr;
    };

    TEST_F(StoredValueRepairTest, ImpossibleStoredValuesAreReplacedWithOneWarningNamingObjectAndField)
    {
        for (const StoredCase& c : kCases)
        {
            SCOPED_TRACE(c.name);
            // Each row gets a fresh fixture by hand, because gtest runs SetUp and TearDown once
            // per test. The first pass finds both pointers null and destroys nothing; the last
            // row's object is left for gtest's own TearDown.
            TearDown();
            m_GameObject = nullptr;
            m_Manager = nullptr;
            SetUp();
            Object* object = Make(c.className);
            ASSERT_NE(object, nullptr);
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*object, bytes);
            TypeTree tree;
            // The tree describes the layout just written, which lets the locator turn a path such
            // as m_LocalPosition.y into a byte offset.
            ASSERT_TRUE(BuildObjectTypeTree(object, 0, tree));
            StoredFieldRange field;
            ASSERT_TRUE(FindStoredField(tree, bytes.data(), bytes.size(), c.field, field));
            if (std::strcmp(field.type, "float") == 0)
            {
                const float value = float(c.value);
                // The size check guards the 4-byte copy. A failed ASSERT ends the whole test, so
                // later rows do not run.
                ASSERT_EQ(field.size, 4u);
                std::memcpy(&bytes[field.offset], &value, 4);
            }
            else
            {
                const int32_t value = int32_t(c.value);
                ASSERT_EQ(field.size, 4u) << field.type;
                std::memcpy(&bytes[field.offset], &value, 4);
            }
            ReadObjectFromVector(*object, bytes);
            // Installed after the read, so that only what is logged from here on is counted; it
            // stays in place for the second check.
            ScopedLogCallback capture(&CaptureWarnings);
            object->CheckConsistency();
            // The streamed Warnings()[0] is evaluated only when the expectation fails, that is,
            // when the list has an entry.
            if (c.warning == nullptr)
                EXPECT_TRUE(Warnings().empty()) << Warnings()[0];
            else
            {
                ASSERT_EQ(Warnings().size(), 1u);
                EXPECT_NE(Warnings()[0].find(c.warning), std::string::npos) << Warnings()[0];
            }
            EXPECT_TRUE(c.repaired(*object));
            // Repaired values stay: a second check finds nothing to say.
            Warnings().clear();
            object->CheckConsistency();
            EXPECT_TRUE(Warnings().empty()) << Warnings()[0];
        }
    }

} // namespace
