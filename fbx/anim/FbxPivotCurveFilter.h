#pragma once

// The curve filter of the pivot conversion: the node's pivot reset runs it.

#include "fbx/scene/FbxPivotConversion.h"

class FbxNode;
class FbxObject;

// Re-expresses the node's translation, rotation and scaling curves in every
// layer of the stack (every stack of the node's scene when null) under the
// setup's destination pivots, and shifts its translation curves by the
// rotation offset difference. The span between the first and the last key is
// sampled at every key time and at every step of the setup's frame grid;
// each sample is converted exactly and the keys are cubic, with slopes that
// follow the converted motion, or held where every source it reads is held.
void FbxConvertPivotCurves(FbxNode* node, FbxObject* stack, const FbxPivotConversionSetup& setup);
