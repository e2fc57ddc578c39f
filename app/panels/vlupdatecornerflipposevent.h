#pragma once
#include <QEvent>

// Posted to the main window after the page sidebar has been resized, so the
// corner flips are placed again once the resize has been carried through.
class VLUpdateCornerFlipPosEvent : public QEvent
{
public:
    static constexpr QEvent::Type eventType = QEvent::Type(2006);
    VLUpdateCornerFlipPosEvent() : QEvent(eventType) {}
    ~VLUpdateCornerFlipPosEvent() override;
};

inline VLUpdateCornerFlipPosEvent::~VLUpdateCornerFlipPosEvent() = default;
