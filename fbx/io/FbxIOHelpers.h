#pragma once
// Small services of the IO base that readers and writers may use.

class FbxObject;

// Whether the object's property of that name has, in the first layer of the
// scene's current stack, a curve with at least one key on the named channel
// (an empty channel name: the first one). False when both names are empty
// or nothing is found.
bool FbxCurveHasKeys(FbxObject* object, const char* propertyName, const char* channelName);

// Seconds since 1970 from the C library's clock.
long long FbxCurrentTimeSeconds();
