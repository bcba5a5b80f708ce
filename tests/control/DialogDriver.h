/*
 * A QTimer firing every 5 ms scans the top-level widgets for a visible, still loaded
 * FrmPasswordWindow that it has not handled yet. It records the showing and its retry hint, then
 * hands the window the oldest queued Action. Actions are queued in order with then() before the
 * dialog runs, and the factory methods build the usual ones. Each window object is driven at most
 * once, and only one window per tick.
 */
#pragma once
// Plays the operator: each time the login dialog appears, runs the next scripted action on it.

#include "dialog/FrmPasswordWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <deque>
#include <functional>
#include <vector>

namespace varnel::test {

class DialogDriver {
public:
    using Action = std::function<void(FrmPasswordWindow&)>;

    // Polling starts at construction and needs a running Qt event loop, so the driver must exist
    // before the dialog is shown modally.
    DialogDriver() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    DialogDriver& then(Action action) {
        actions_.push_back(std::move(action));
        return *this;
    }

    int showings() const { return showings_; }
    // What the dialog's retry hint said at each showing (empty when hidden).
    const std::vector<QString>& retryHints() const { return retryHints_; }

    // Each field is cleared before typing, so text left from an earlier showing is replaced; the
    // click on OK comes last.
    static Action signOn(const QString& name, const QString& password) {
        return [=](FrmPasswordWindow& w) {
            w.TxtUserName->clear();
            QTest::keyClicks(w.TxtUserName, name);
            w.TxtUserPassword->clear();
            QTest::keyClicks(w.TxtUserPassword, password);
            QTest::mouseClick(w.BtnOK, Qt::LeftButton);
        };
    }
    static Action pressExit() {
        return [](FrmPasswordWindow& w) { QTest::mouseClick(w.BtnExit, Qt::LeftButton); };
    }
    static Action closeBox() {
        return [](FrmPasswordWindow& w) { w.close(); };
    }

private:
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<FrmPasswordWindow*>(widget);
            if (!window || !window->isVisible() || window->unloaded() || handled(window))
                continue;
            seen_.push_back(window);
            ++showings_;
            // lblMessage2 counts as the retry hint only while it is visible; otherwise an empty
            // QString is stored, so retryHints holds exactly one entry per showing.
            retryHints_.push_back(window->lblMessage2->isVisible() ? window->lblMessage2->text() : QString());
            // With no action left, the showing is still counted and marked as seen, and the dialog
            // is left as it is.
            if (actions_.empty())
                return;
            Action action = std::move(actions_.front());
            actions_.pop_front();
            action(*window);
            return;
        }
    }

    bool handled(FrmPasswordWindow* window) const {
        for (const auto& p : seen_)
            if (p == window)
                return true;
        return false;
    }

    QTimer timer_;
    std::deque<Action> actions_;
    // QPointer turns null once its window is destroyed, so a later window at the same address is
    // not taken for one already handled.
    std::vector<QPointer<FrmPasswordWindow>> seen_;
    std::vector<QString> retryHints_;
    int showings_ = 0;
};

} // namespace varnel::test
