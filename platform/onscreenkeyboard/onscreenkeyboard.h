#pragma once
// Shows and hides the desktop's on-screen keyboard.
#include <QString>

class OnScreenKeyboard
{
public:
    virtual ~OnScreenKeyboard() = default;
    // Hides the keyboard when it is on the screen, otherwise brings it up.
    virtual void toggle() = 0;

    static OnScreenKeyboard &instance();
};

// onboard: when it answers on the session bus and is visible, it is told to
// hide; otherwise the program is started (a second start shows a running one).
class OnboardKeyboard : public OnScreenKeyboard
{
public:
    void toggle() override;

    static constexpr const char *kService = "org.onboard.Onboard";
    static constexpr const char *kPath = "/org/onboard/Onboard/Keyboard";
    static constexpr const char *kInterface = "org.onboard.Onboard.Keyboard";
    static constexpr const char *kProgram = "onboard";
    // How long a silent bus may keep the wheel waiting.
    static constexpr int kBusTimeoutMs = 1000;
};
