#pragma once

// The orientation convention of a scene: the up, front and third axes,
// each with a direction sign. Axes are 0 = X, 1 = Y, 2 = Z.
class FbxAxisSystem
{
public:
    // 1 = X, 2 = Y, 3 = Z; negative for the axis pointing the other way.
    enum EUpVector { eXAxis = 1, eYAxis = 2, eZAxis = 3 };
    // Which of the two axes left after the up axis is the front one.
    enum EFrontVector { eParityEven = 1, eParityOdd = 2 };
    enum ECoordSystem { eRightHanded = 0, eLeftHanded = 1 };

    // The default: Y up, front +Z, right-handed (preset 3).
    FbxAxisSystem();
    // One of the seven presets; any other number gives the default.
    explicit FbxAxisSystem(int preset);
    FbxAxisSystem(int up, int front, int coordSystem);
    FbxAxisSystem(const FbxAxisSystem&) = default;
    virtual ~FbxAxisSystem() {}
    FbxAxisSystem& operator=(const FbxAxisSystem&) = default;

    bool operator==(const FbxAxisSystem& other) const;
    bool operator!=(const FbxAxisSystem& other) const { return !(*this == other); }

    int GetUpVector(int& sign) const;
    int GetFrontVector(int& sign) const;

    // |value| - 1, with the most negative int taken as INT_MAX.
    static int AxisIndexOf(int value);

    int UpAxis, UpSign;
    int FrontAxis, FrontSign;
    int CoordAxis, CoordSign;
};
