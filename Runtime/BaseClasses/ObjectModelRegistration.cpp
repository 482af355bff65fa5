#include "Runtime/BaseClasses/ObjectModelRegistration.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeManager.h"

void RegisterClass_Object();
void RegisterClass_NamedObject();
void RegisterClass_GameObject();
namespace Kolvi
{
    void RegisterClass_Component();
}
void RegisterClass_Behaviour();
void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_LevelGameManager();
void RegisterClass_DelayedCallManager();
void RegisterClass_TagManager();
void RegisterClass_PlayerSettings();
void RegisterClass_BuildSettings();
void RegisterClass_QualitySettings();
void RegisterClass_RuntimeInitializeOnLoadManager();

namespace
{
    Kolvi::Type g_IntPseudoType;
    Kolvi::Type g_BoolPseudoType;
    Kolvi::Type g_FloatPseudoType;
} // namespace

void RegisterObjectModelClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;

    RegisterClass_Object();
    RegisterClass_NamedObject();
    RegisterClass_GameObject();
    Kolvi::RegisterClass_Component();
    RegisterClass_Behaviour();
    RegisterClass_GameManager();
    RegisterClass_GlobalGameManager();
    RegisterClass_LevelGameManager();
    RegisterClass_DelayedCallManager();
    RegisterClass_TagManager();
    RegisterClass_PlayerSettings();
    RegisterClass_BuildSettings();
    RegisterClass_QualitySettings();
    RegisterClass_RuntimeInitializeOnLoadManager();

    RegisterNonObjectType(&g_IntPseudoType, kPersistentTypeID_Int, "int");
    RegisterNonObjectType(&g_BoolPseudoType, kPersistentTypeID_Bool, "bool");
    RegisterNonObjectType(&g_FloatPseudoType, kPersistentTypeID_Float, "float");

    TypeManager::RegisterRenumberCallback(&GameObject::RefreshAllComponentTypeIndices);
    GetManagerContext().InitializeClasses();
}
