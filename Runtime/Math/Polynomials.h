#pragma once

// Real roots of a t^3 + b t^2 + c t + d = 0 into roots (room for 3); returns
// how many (0 to 3). |a| >= 0.0001 is solved as a cubic (one root in closed
// form, then the deflated quadratic), else as a quadratic, or for
// |b| < 0.00001 as the linear equation (no root when c is 0 too).
int SolveCubicRoots(float a, float b, float c, float d, float roots[3]);
// Real roots of a t^2 + b t + c = 0; a double root is reported once.
int SolveQuadraticRoots(float a, float b, float c, float roots[2]);
