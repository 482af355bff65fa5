#pragma once
#include "Modules/Physics2DSolver/b2Math.h"

#include <cstdint>

struct b2TimeStep
{
    float dt;
    float inv_dt;
    // dt times the previous step's inverse dt: scales warm-start impulses.
    float dtRatio;
    int32_t velocityIterations;
    int32_t positionIterations;
    bool warmStarting;
};

struct b2Position
{
    b2Vec2 c;
    float a;
};

struct b2Velocity
{
    b2Vec2 v;
    float w;
};

struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
};
