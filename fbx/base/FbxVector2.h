/*
 * Declares the two-component double vector with component access, per-component arithmetic against
 * a scalar or another vector, and length, distance and normalisation helpers.
 */
#pragma once

// Two-component double vector (texture coordinates).
class FbxVector2
{
public:
    // Default construction gives (0, 0).
    FbxVector2() : mData{0.0, 0.0} {}
    FbxVector2(double x, double y) : mData{x, y} {}
    FbxVector2(const FbxVector2&) = default;
    FbxVector2& operator=(const FbxVector2&) = default;

    void Set(double x, double y) { mData[0] = x; mData[1] = y; }
    // No bounds check: i must be 0 or 1.
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    // The two doubles are contiguous, x then y.
    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }

    FbxVector2& operator+=(double s);
    FbxVector2& operator-=(double s);
    FbxVector2& operator*=(double s);
    FbxVector2& operator/=(double s);
    FbxVector2& operator+=(const FbxVector2& u);
    FbxVector2& operator-=(const FbxVector2& u);
    FbxVector2& operator*=(const FbxVector2& u);
    FbxVector2& operator/=(const FbxVector2& u);

    FbxVector2 operator+(double s) const;
    FbxVector2 operator-(double s) const;
    FbxVector2 operator*(double s) const;
    FbxVector2 operator/(double s) const;
    FbxVector2 operator+(const FbxVector2& u) const;
    FbxVector2 operator-(const FbxVector2& u) const;
    FbxVector2 operator*(const FbxVector2& u) const;
    FbxVector2 operator/(const FbxVector2& u) const;
    FbxVector2 operator-() const;

    // Exact comparison of both components.
    bool operator==(const FbxVector2& u) const;
    bool operator!=(const FbxVector2& u) const;

    double DotProduct(const FbxVector2& u) const;
    double SquareLength() const;
    double Length() const;
    double Distance(const FbxVector2& u) const;
    void Normalize();
    // n is the number of leading components checked, clamped to 0..2.
    bool IsZero(int n = 2) const;
    // Replaces any non-finite component with 0.
    void FixIncorrectValue();

private:
    // x at index 0, y at index 1.
    double mData[2];
};
