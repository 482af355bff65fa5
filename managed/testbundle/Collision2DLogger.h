#pragma once
// Collision2DLogger: logs each 2D collision and trigger message its game object receives,
// with the other side's name, the contact count and the first contact's normal:
//   [Collision2D] <own name> OnCollisionEnter2D other=<name> contacts=<n> normal=(<x>, <y>)
//   [Collision2D] <own name> OnCollisionExit2D other=<name> contacts=<n>
//   [Collision2D] <own name> OnTriggerEnter2D other=<name>
// Stay messages are not logged. With `setters`, Start first hands its polygon collider a
// path count of -1 and a path of null points, logging what each raises:
//   [Collision2D] <own name> pathCount -1: ArgumentException
//   [Collision2D] <own name> SetPath null: ArgumentNullException

#include "KolviEngine/Collision2D.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Physics2DComponents.h"

namespace TestBundle
{
    class Collision2DLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(Collision2DLogger, KolviEngine::MonoBehaviour)
      public:
        bool setters = false;
        void Start();
        void OnCollisionEnter2D(xk::Ref<KolviEngine::Collision2D> collision);
        void OnCollisionExit2D(xk::Ref<KolviEngine::Collision2D> collision);
        void OnTriggerEnter2D(xk::Ref<KolviEngine::Collider2D> other);

      private:
        void LogCollision(const char* message, xk::Ref<KolviEngine::Collision2D> collision, bool normal);
    };
} // namespace TestBundle
