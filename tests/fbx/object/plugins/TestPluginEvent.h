#pragma once

#include "fbx/object/FbxEmitter.h"

// The event the listening test plug-in waits for.
class TestPluginEvent : public FbxEvent<TestPluginEvent>
{
public:
    static const char* EventName() { return "TestPluginEvent"; }
};
