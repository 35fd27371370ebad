#pragma once

#include "fbx/scene/FbxNode.h"

// Node evaluation for tests: a node's global transform is the translation by
// its "Lcl Translation" alone.
inline const FbxAffineMatrix& TranslationOnlyGlobalTransform(FbxNode* node, const FbxTime&, int, bool, bool)
{
    static FbxAffineMatrix matrix;
    matrix.SetIdentity();
    matrix.SetTranslationPart(FbxVector4(node->LclTranslation.Get()));
    return matrix;
}

inline const FbxNodeEvaluatorHooks kTranslationOnlyHooks = {nullptr, &TranslationOnlyGlobalTransform,
                                                            nullptr, nullptr,
                                                            nullptr, nullptr,
                                                            nullptr};
