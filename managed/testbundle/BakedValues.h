#pragma once
// BakedValues: serialized fields set by the scene description and baked into the
// bundle; on Start it logs what it was read with, in one line:
//   [Baked] count=<n> speed=<x.xx> flag=<True|False> label=<text> offset=(<x>, <y>, <z>)
//   steps=<a>,<b>,... tags=<t>,<u>,... item=<id>:<name> items=<n> partner=<set|none> kept=<n>

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"

namespace TestBundle
{
    using xk::Ref;

    // [Serializable]
    class BakedItem : public System::Object
    {
        XK_CLASS(BakedItem, System::Object)
      public:
        int32_t id = 0;
        Ref<System::String> name;
    };

    class BakedValues : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BakedValues, KolviEngine::MonoBehaviour)
      public:
        int32_t count = 0;
        float speed = 0;
        bool flag = false;
        Ref<System::String> label;
        KolviEngine::Vector3 offset;
        Ref<xk::Array<int32_t>> steps;
        Ref<xk::List<Ref<System::String>>> tags;
        Ref<BakedItem> item;
        Ref<xk::Array<Ref<BakedItem>>> items;
        Ref<KolviEngine::GameObject> partner;
        int32_t kept = 0; // private, [SerializeField]
        void Start();
    };
} // namespace TestBundle
