#pragma once
// Tells the service manager that started the program (NOTIFY_SOCKET, the sd_notify protocol: one
// datagram "READY=1" to a Unix socket) once its window is ready for input: shown, exposed, activated by
// the window system and a text box holding the focus. A kiosk session waits for it before it hands the
// screen over; the cold-start benchmark times it. Header-only and Qt-only, so that a bare Qt program can
// say it the same way.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnel::platform::ui {

class ReadyNotice final : public QObject {
public:
    // Watches the application from now on when NOTIFY_SOCKET names a socket; does nothing otherwise.
    static void watch() {
        const char* socketPath = std::getenv("NOTIFY_SOCKET");
        if (!socketPath || !*socketPath || !QCoreApplication::instance())
            return;
        QCoreApplication::instance()->installEventFilter(new ReadyNotice(socketPath));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            if (ready()) {
                send();
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit ReadyNotice(std::string socketPath)
        : QObject(QCoreApplication::instance()), socketPath_(std::move(socketPath)) {}

    static bool ready() {
        auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!box)
            return false;
        const QWidget* window = box->window();
        return window->isVisible() && window->isActiveWindow() && window->windowHandle() &&
               window->windowHandle()->isExposed();
    }

    void send() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath_.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());
        // An abstract socket ("@name") starts with a zero byte.
        if (address.sun_path[0] == '@')
            address.sun_path[0] = '\0';
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        static constexpr char kReady[] = "READY=1";
        ::sendto(fd, kReady, sizeof kReady - 1, 0, reinterpret_cast<const sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath_.size()));
        ::close(fd);
    }

    std::string socketPath_;
};

} // namespace varnel::platform::ui
