#pragma once

// A manager with the scene and animation classes, for document tests.

#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocument.h"
#include "NodeTestManager.h"

#include <gtest/gtest.h>

using DocumentTest = NodeManagerTest;
