// Times the login dialog from Show to ready for input (shown, exposed, active, the focus in the name
// box) against a bare Qt dialog of the same controls, fonts, style and pictures, in one run and with
// the two interleaved. The product's dialog runs its whole start-up in a product environment: language
// pass, help ids and F1 trap, registry and INI objects, provider, trace; with "server", over a database
// on a PostgreSQL server, where start-up also connects and lists the server's databases in the list it
// shows in place of the database path, and the bare side makes the same connect, runs the same list
// query and shows its names the same way.
//
// Usage: dialog-bench [ROUNDS] [server]   (QT_QPA_PLATFORM picks the display; offscreen without one)
// The server comes from VARNEL_TEST_PG_HOST, _PORT, _USER, _PASSWORD and its database from
// VARNEL_BENCH_DATABASE (bench/dialog/run.sh makes them).

#include "components/Registration.h"
#include "components/server/ProductEnvironment.h"
#include "components/server/ServerProvisioning.h"
#include "control/DialogSteps.h"
#include "dialog/DialogLook.h"
#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"
#include "fixtures/TestUserInterface.h"
#include "outside/Session.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/interaction/MessageBox.h"
#include "platform/odbc/Odbc.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace varnel;

namespace {

bool readyForInput(QWidget* window, QWidget* first) {
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed() &&
           window->isActiveWindow() && QApplication::focusWidget() == first;
}

void waitUntilReady(QWidget* window, QWidget* first) {
    QElapsedTimer guard;
    guard.start();
    while (!readyForInput(window, first)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (guard.elapsed() > 5000) {
            std::fprintf(stderr, "the window did not become ready for input\n");
            std::exit(2);
        }
    }
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QFont sansSerif(bool bold = true) {
    return dialog::sansSerifFont(8.25, bold, qApp->devicePixelRatio());
}

// The same controls as the login form, in its colours, put up with plain Qt and nothing else. Given a
// server's databases, the list shows them in place of the database path, as the form does in a server
// environment.
double bareDialog(const std::vector<std::string>* databases = nullptr) {
    QElapsedTimer timer;
    timer.start();
    auto dialogWindow = std::make_unique<QDialog>();
    QDialog* d = dialogWindow.get();
    d->setWindowTitle(QStringLiteral("Varnel 2.0 Zirovaz Ozarozurod"));
    d->setFixedSize(424, 174);
    d->setFont(dialog::sansSerifFont(9.75, true, qApp->devicePixelRatio()));
    // The form's colours: its face and captions in the colours of the application's text fields, and the
    // three captions of their own colour.
    QPalette colours = d->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Base));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Text));
    d->setPalette(colours);
    const auto coloured = [](QWidget* w, const QColor& colour) {
        QPalette own = w->palette();
        own.setColor(QPalette::WindowText, colour);
        w->setPalette(own);
        return w;
    };
    auto* container = new dialog::PictureBox(d);
    container->setPicture(dialog::loginPanelPicture);
    container->setGeometry(0, -24, 425, 209);
    auto styled = [](QWidget* w, int x, int y, int width, int height, bool bold = true) {
        w->setStyle(dialog::formControlStyle());
        w->setFont(sansSerif(bold));
        w->setGeometry(x, y, width, height);
        return w;
    };
    auto label = [&](const char* text, int x, int y, int width, int height, bool bold = true) {
        return styled(new QLabel(QString::fromLatin1(text), container), x, y, width, height, bold);
    };
    coloured(label("System Login ", 272, 24, 99, 17), QColor(128, 0, 0));
    auto* emblem = new dialog::PictureBox(container);
    emblem->setPicture(dialog::emblemPicture);
    emblem->setGeometry(8, 32, 129, 113);
    label("Operator:", 184, 40, 65, 17);
    auto* name = static_cast<QLineEdit*>(styled(new QLineEdit(container), 267, 40, 121, 21));
    name->setMaxLength(25);
    label("Password:", 176, 68, 73, 17);
    auto* password = static_cast<QLineEdit*>(styled(new QLineEdit(container), 267, 68, 121, 21));
    password->setMaxLength(10);
    password->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), container);
    styled(ok, 264, 95, 57, 26);
    auto* exitButton = new QPushButton(QStringLiteral("E&xit"), container);
    styled(exitButton, 336, 95, 57, 26);
    coloured(label("", 200, 121, 209, 15), QColor(192, 0, 0))->hide();
    styled(new QCheckBox(QStringLiteral("Provider: SQL Server"), container), 8, 120, 169, 17)->hide();
    label("Select Database", 144, 136, 145, 17);
    auto* database = new QPushButton(QStringLiteral("Select &Database"), container);
    styled(database, 8, 152, 113, 21);
    auto* list = static_cast<QComboBox*>(styled(new QComboBox(container), 144, 152, 273, 21));
    QWidget* path = label("c:\\varnel\\database\\Download.mdb", 128, 152, 289, 17);
    if (databases) {
        for (const std::string& name : *databases)
            list->addItem(QString::fromStdString(name));
        path->hide();
    } else {
        list->hide();
    }
    label("", 8, 176, 177, 17, false);
    auto* notice = new QLabel(QStringLiteral("Copyright (c) Ostrane. All rights reserved."), container);
    notice->setStyle(dialog::formControlStyle());
    QFont noticeFont(QStringLiteral("Book Antiqua"));
    noticeFont.setPointSizeF(8.25);
    noticeFont.setBold(false);
    notice->setFont(noticeFont);
    notice->setAlignment(Qt::AlignCenter);
    coloured(notice, QColor(64, 0, 64));
    notice->setGeometry(143, 176, 281, 15);
    styled(new QCheckBox(container), 8, 176, 17, 13)->hide();
    label("Hybrid", 24, 176, 41, 13)->hide();
    label("Enable Hybrid Option", 0, 0, 153, 13)->hide();
    label("Enable Hybrid Option", 0, 0, 153, 13)->hide();
    QWidget::setTabOrder(name, password);
    QWidget::setTabOrder(password, ok);
    QWidget::setTabOrder(ok, exitButton);
    QWidget::setTabOrder(exitButton, database);
    d->show();
    d->raise();
    d->activateWindow();
    name->setFocus();
    waitUntilReady(d, name);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    dialogWindow.reset();
    settle();
    return ms;
}

double loginDialog(const std::shared_ptr<outside::ILoginRequest>& request) {
    QElapsedTimer timer;
    timer.start();
    DialogSteps steps;
    FrmPassword dialogObject(steps);
    steps.Component(request.get());
    dialogObject.SetUnloadEvent(-1);
    dialogObject.ShowModeless();
    FrmPasswordWindow* window = dialogObject.window();
    waitUntilReady(window, window->TxtUserName);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    dialogObject.Unload();
    settle();
    return ms;
}

// What start-up does with the server, done bare: the connect of the product's data source, and the
// list query over a connection to the server's "master".
double bareServerWork(const components::ServerDatabase& server, std::vector<std::string>& names) {
    QElapsedTimer timer;
    timer.start();
    const std::string login = "UID=" + server.user + ";PWD=" + server.password + ";";
    {
        platform::OdbcConnection db;
        db.connect("DSN=SqlVarnel;" + login + "Database=" + server.database + ";");
    }
    platform::OdbcConnection master;
    master.connect("DSN=SqlVarnel;" + login + "Database=master;");
    platform::OdbcStatement list(master);
    list.execute(
        "SELECT name FROM master.dbo.sysdatabases where name not in ('master','model','msdb','pubs',"
        "'tempdb','Northwind','Resource','Distribution','ReportServer','ReportServerTempDB')order by name");
    names.clear();
    while (list.fetch())
        names.push_back(list.text(1).value_or(""));
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::string getenvOr(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const bool serverMode = argc > 2 && std::string(argv[2]) == "server";
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    char pattern[] = "/tmp/varnel-dialog-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 2;
    const std::filesystem::path environment(pattern);
    components::ServerDatabase server;
    if (serverMode) {
        server.host = getenvOr("VARNEL_TEST_PG_HOST");
        server.port = getenvOr("VARNEL_TEST_PG_PORT");
        server.user = getenvOr("VARNEL_TEST_PG_USER");
        server.password = getenvOr("VARNEL_TEST_PG_PASSWORD");
        server.caFile = getenvOr("VARNEL_TEST_PG_CA");
        server.database = getenvOr("VARNEL_BENCH_DATABASE");
        if (server.host.empty() || server.database.empty()) {
            std::fprintf(stderr,
                         "dialog-bench server: the PostgreSQL server or VARNEL_BENCH_DATABASE is not set\n");
            return 2;
        }
        components::initServerEnvironment(environment, server);
    } else {
        components::initProductEnvironment(environment);
    }
    components::registerAll();
    // Whatever a run would show is recorded, not shown.
    test::InstalledTestUserInterface quiet;
    quiet->boxes = std::make_shared<platform::ScriptedMessageBox>();
    const auto request = platform::newObject<outside::IConnector>(outside::CLSID_Connector)
                             ->get_SessionManager()
                             ->get_LoginRequest();

    // Warm-up: fonts, style, pictures and the first window of each kind are made once a process.
    const auto bareSide = [&] {
        if (!serverMode)
            return bareDialog();
        std::vector<std::string> names;
        const double work = bareServerWork(server, names);
        return work + bareDialog(&names);
    };
    for (int i = 0; i < 3; ++i) {
        loginDialog(request);
        bareSide();
    }
    std::vector<double> login;
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i) {
        login.push_back(loginDialog(request));
        bare.push_back(bareSide());
    }
    std::filesystem::remove_all(environment);

    std::printf("platform: %s, rounds: %d, product database: %s\n",
                qPrintable(QGuiApplication::platformName()), rounds,
                serverMode ? "PostgreSQL server (connect and list included)" : "local files");
    std::printf("login dialog, Show to ready for input: median %.2f ms, mean %.2f ms\n", median(login),
                mean(login));
    std::printf("%s median %.2f ms, mean %.2f ms\n",
                serverMode ? "bare connect, list query and Qt dialog:"
                           : "bare Qt dialog of the same controls:  ",
                median(bare), mean(bare));
    std::printf("ratio of medians: %.3f (goal: at most 1.10)\n", median(login) / median(bare));
    // Each round times both sides back to back: the median of the rounds' own ratios is not moved by a
    // machine that slows down or speeds up during the run.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < login.size(); ++i)
        ratios.push_back(login[i] / bare[i]);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("median of the rounds' ratios: %.3f (lowest %.3f, highest %.3f)\n", median(ratios), *low,
                *high);
    return 0;
}
