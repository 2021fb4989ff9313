#pragma once

// A member of a scroll-lock group: told when another member zoomed, rotated or scrolled.
// Message thread only.
class ScrollLockClient
{
public:
    virtual ~ScrollLockClient() = default;
    virtual void lockedRotationChanged(int quarterTurns) = 0;
    virtual void lockedZoomChanged(double nominalPercent) = 0;
    virtual void lockedPositionChanged(double fractionX, double fractionY) = 0;
};
