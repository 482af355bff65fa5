#pragma once
// The hit records of the physics ray queries, as the raycasters read them: the collider
// hit (a component, with its game object), the point, the surface normal and the distance
// along the ray. Both records belong to the physics modules' own images.

#include "KolviEngine/Collider.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Physics2DComponents.h"
#include "KolviEngine/RaycastHit.h"
#include "KolviEngine/RaycastHit2D.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
