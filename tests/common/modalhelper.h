// Answers the next modal widget as soon as its event loop runs: the way the
// tests drive the few boxes and dialogs that must really be shown.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace pk::test {

// Calls answer with the active modal widget once there is one; the timer
// ticks inside the modal event loop, so no wait is needed.
inline void answerNextModal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

} // namespace pk::test
