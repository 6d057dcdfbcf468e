/*
 * Counts only a release on the watched widget among those listed, with the left button, whose
 * point lies inside that widget's own rectangle.
 */
#include "gui/main/GuiClicks.h"

#include <QMouseEvent>
#include <QWidget>

bool IsClickOn(QObject *watched, QEvent *event, std::initializer_list<QWidget *> widgets)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    for (QWidget *widget : widgets) {
        if (watched != widget)
            continue;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
    }
    return false;
}
