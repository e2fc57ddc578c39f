#pragma once

// True when the display the application runs on composites windows: on X11
// when a compositing manager owns the selection _NET_WM_CM_S<screen>; a
// Wayland desktop always composites; other platforms (offscreen) do not.
bool displayHasCompositingManager();

// The X11 answer for one display name (null: $DISPLAY) and screen number;
// false when the display cannot be opened.
bool x11HasCompositingManager(const char *displayName, int screen);
