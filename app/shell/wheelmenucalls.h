#pragma once

// What the main window asks of the wheel-menu link when its activation
// changes: which first-level menu the wheel shows, and the palettes.
class WheelMenuCalls
{
public:
    virtual ~WheelMenuCalls() = default;
    // True while the wheel itself is the active window.
    virtual bool IsActive() = 0;
    virtual void Set1stLevelMenuId(const wchar_t *id) = 0;
    virtual void synchPalettes() = 0;
};
