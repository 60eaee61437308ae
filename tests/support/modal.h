// Acting on a window while it runs its own event loop (a modal window's exec(), a wait inside
// it): the test arranges the action first, then does what opens the window. For Qt Test programs.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <functional>
#include <source_location>
#include <string>
#include <utility>

#include "support/wait.h"

namespace pdv::test {

// Runs act once ready() holds, checking every few milliseconds in whatever event loop runs. When
// it does not hold within limit (at this run's pace, escalaTempo), act is not run, the running test fails at
// the caller's line, naming what it waited for, and the modal windows then open are closed. The check stops
// when the test that asked for it has ended.
inline void whenReady(std::function<bool()> ready, std::function<void()> act, std::string what,
                      std::chrono::milliseconds limit = kEsperaPadrao,
                      std::source_location where = std::source_location::current()) {
    limit = escalaTempo(limit);
    auto* timer = new QTimer;
    timer->setInterval(5);
    const QByteArray test = QTest::currentTestFunction();
    const QDeadlineTimer deadline(limit);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, deadline, test, where, limit, ready = std::move(ready), act = std::move(act),
                      what = std::move(what)] {
                         if (QByteArray(QTest::currentTestFunction()) != test) {
                             timer->stop();
                             timer->deleteLater();
                             qWarning("%s:%u: the test ended before %s came", where.file_name(),
                                      static_cast<unsigned>(where.line()), what.c_str());
                             return;
                         }
                         const bool isReady = ready();
                         if (!isReady && !deadline.hasExpired()) return;
                         timer->stop();
                         timer->deleteLater();
                         if (!isReady) {
                             const std::string message =
                                 "waited " + std::to_string(limit.count()) + " ms in vain for " + what;
                             QTest::qFail(message.c_str(), where.file_name(), static_cast<int>(where.line()));
                             // A modal window left open would hold the test in its exec() until the
                             // time-out: the failure closes them, so the test ends with its message.
                             while (QWidget* aberta = QApplication::activeModalWidget()) {
                                 aberta->close();
                                 if (QApplication::activeModalWidget() == aberta) break;
                             }
                             return;
                         }
                         const std::function<void()> run = act;  // the timer may go while it runs
                         run();
                     });
    timer->start();
}

// Runs act on the next modal window of class W once it is the active modal window (in its own
// exec() loop); the test fails when none opens within limit.
template <class W>
void onNextModal(std::function<void(W&)> act, std::chrono::milliseconds limit = kEsperaPadrao,
                 std::source_location where = std::source_location::current()) {
    whenReady([] { return qobject_cast<W*>(QApplication::activeModalWidget()) != nullptr; },
              [act = std::move(act)] { act(*qobject_cast<W*>(QApplication::activeModalWidget())); },
              std::string("a modal ") + W::staticMetaObject.className() + " window", limit, where);
}

// Runs verify on the next modal window of class W once it is active, then closes it if verify left
// it open (a failed check returns early), so a failure never leaves the test waiting on the window.
template <class W>
void naJanela(std::function<void(W&)> verify, std::source_location where = std::source_location::current()) {
    onNextModal<W>(
        [verify = std::move(verify)](W& j) {
            j.activateWindow();
            if (QTest::qWaitForWindowActive(&j)) verify(j);
            if (j.isVisible()) j.reject();
        },
        kEsperaPadrao, where);
}

// Makes a window the active one, as a click on it would; fails the running test when it cannot.
inline void ativar(QWidget& janela) {
    janela.show();
    janela.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&janela));
}

// Types text into a field that has the focus, as the keyboard would, and presses Enter.
inline void digitar(QWidget* campo, const QString& texto) {
    campo->setFocus();
    QTest::keyClicks(campo, texto);
    QTest::keyClick(campo, Qt::Key_Return);
}

}  // namespace pdv::test
