// Window slots that the menus and the tool bar trigger. Most are least forms
// until their own commands arrive; the menus are wired to them by name.
#include "vellumo.h"

#include "base/helpers.h"
#include "menus/vlmenu.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"

#include <QAction>
#include <QActionGroup>
#include <QUndoGroup>

#include <utility>

void Vellumo::openFile() {}
void Vellumo::saveFile() {}
void Vellumo::saveAs() {}
void Vellumo::playbackAction() {}
void Vellumo::about() {}
void Vellumo::showGallery() {}
void Vellumo::pageBackgroundSet() {}
void Vellumo::pageAddText() {}
void Vellumo::pageAddImage() {}
void Vellumo::pageAddFlashFile() {}
void Vellumo::ToggleWheelVisibility(bool) {}
void Vellumo::showCoversheet() {}
void Vellumo::showSpotlight() {}
void Vellumo::showConnect() {}
void Vellumo::updateLoginInfo() {}

void Vellumo::shapeUpdate()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    static const std::pair<const char *, ShapeMode::Mode> tools[] = {
        {"Pen", ShapeMode::Pen},
        {"Highlighter", ShapeMode::Highlighter},
        {"Line", ShapeMode::Line},
        {"Text", ShapeMode::Text},
        {"Square", ShapeMode::Rectangle},
        {"Filled Square", ShapeMode::FilledRectangle},
        {"Shaded Square", ShapeMode::ShadedRectangle},
        {"Ellipse", ShapeMode::Ellipse},
        {"Filled Ellipse", ShapeMode::FilledEllipse},
        {"ArrowTo", ShapeMode::ArrowTo},
        {"ArrowBoth", ShapeMode::ArrowBoth},
        {"Pointer", ShapeMode::Pointer},
        {"Eraser", ShapeMode::Eraser},
    };
    for (const auto &tool : tools) {
        if (action->text() == QLatin1String(tool.first)) {
            setMode(tool.second);
            return;
        }
    }
}

void Vellumo::zoomTo()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString text = action->text();
    const int percent = text.indexOf(tr("%"));
    bool ok = false;
    const double level = percent > 0 ? text.left(percent).toDouble(&ok) : 0.0;
    // A level without a positive number would collapse the view for good.
    if (!ok || level <= 0)
        return;
    zoomUpdate(level / 100.0);
    updateZoomActions();
}

void Vellumo::zoomIn()
{
    zoomUpdate(std::min(5.0, m_zoomFactor * 2));
    updateZoomActions();
}

void Vellumo::zoomOut()
{
    zoomUpdate(std::max(0.25, m_zoomFactor / 2));
    updateZoomActions();
}

void Vellumo::updateZoomActions()
{
    if (m_zoomGroup) {
        QAction *match = nullptr;
        for (QAction *action : m_zoomGroup->actions()) {
            const QString text = action->text();
            const int percent = text.indexOf(tr("%"));
            if (percent > 0 && qFuzzyCompare(text.left(percent).toDouble() / 100.0, m_zoomFactor))
                match = action;
        }
        if (match) {
            match->setChecked(true);
        } else if (QAction *checked = m_zoomGroup->checkedAction()) {
            m_zoomGroup->setExclusive(false);
            checked->setChecked(false);
            m_zoomGroup->setExclusive(true);
        }
    }
    if (m_zoomInAction)
        m_zoomInAction->setEnabled(m_zoomFactor < 5.0);
    if (m_zoomOutAction)
        m_zoomOutAction->setEnabled(m_zoomFactor > 1.0);
}

void Vellumo::undoActionCB()
{
    if (m_menus)
        m_menus->undoActionCB();
}

void Vellumo::redoActionCB()
{
    if (m_menus)
        m_menus->redoActionCB();
}
