#pragma once

// Pi and the degree factors of the FBX side's angle math, one copy for all.
// The literals are the doubles nearest to the expressions beside them, so the
// results do not depend on how the compiler would fold the expressions.

constexpr double FbxPi = 3.141592653589793;
constexpr double FbxDegreesToRadians = 0.017453292519943295; // pi / 180
constexpr double FbxRadiansToDegrees = 57.29577951308232;    // 180 / pi
// Half angles, as quaternions use them.
constexpr double FbxDegreesToHalfRadians = 0.008726646259971648; // pi / 360
constexpr double FbxHalfRadiansToDegrees = 114.59155902616465;   // 360 / pi
