#pragma once

#include <initializer_list>

class QEvent;
class QObject;
class QWidget;

// Pictures and labels that act as buttons: true for a left-button release
// inside one of the widgets (the watched object of an event filter).
bool IsClickOn(QObject *watched, QEvent *event, std::initializer_list<QWidget *> widgets);
