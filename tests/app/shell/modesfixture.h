#pragma once
// The window with the zoom and tool actions the menus give it, made here
// when the menus have not made them.
#include "windowfixture.h"

#include <QAction>
#include <QActionGroup>

class ModesFixture : public WindowFixture
{
protected:
    void buildWithActions()
    {
        build();
        Vellumo *w = window.get();
        if (!w->m_zoomGroup) {
            w->m_zoomGroup = new QActionGroup(w);
            for (const char *level : {"500%", "400%", "300%", "200%", "100%"}) {
                auto *action = new QAction(QString::fromLatin1(level), w);
                action->setCheckable(true);
                w->m_zoomGroup->addAction(action);
                QObject::connect(action, &QAction::triggered, w, &Vellumo::zoomTo);
            }
            levelAction(QStringLiteral("100%"))->setChecked(true);
        }
        if (!w->m_zoomInAction) {
            w->m_zoomInAction = new QAction(QStringLiteral("Zoom In"), w);
            QObject::connect(w->m_zoomInAction, &QAction::triggered, w, &Vellumo::zoomIn);
        }
        if (!w->m_zoomOutAction) {
            w->m_zoomOutAction = new QAction(QStringLiteral("Zoom Out"), w);
            w->m_zoomOutAction->setEnabled(false);
            QObject::connect(w->m_zoomOutAction, &QAction::triggered, w, &Vellumo::zoomOut);
        }
        if (!w->m_pointerAction) {
            w->m_pointerAction = new QAction(QStringLiteral("Pointer"), w);
            w->m_pointerAction->setCheckable(true);
        }
        if (!w->m_addTextAction) {
            w->m_addTextAction = new QAction(QStringLiteral("Text..."), w);
            w->m_addTextAction->setCheckable(true);
        }
    }

    QAction *levelAction(const QString &text) const
    {
        const auto actions = window->m_zoomGroup->actions();
        for (QAction *action : actions)
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // The texts of the checked level actions.
    QStringList checkedLevels() const
    {
        QStringList checked;
        const auto actions = window->m_zoomGroup->actions();
        for (QAction *action : actions)
            if (action->isChecked())
                checked << action->text();
        return checked;
    }
    // The main view's scale against its un-zoomed fit.
    double viewScale() const { return window->m_view->transform().m11() / m_fitScale; }
    void rememberFit() { m_fitScale = window->m_view->transform().m11(); }

private:
    double m_fitScale = 1.0;
};
