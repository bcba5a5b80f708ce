// What a user waits for at least when a Qt program shows a login form: the process, Qt's libraries, the
// application, a dialog of the login form's controls in the form's typefaces, and its first frame ready
// for input. The cold-start benchmark holds login-host against it; both say when they are ready the same
// way (NOTIFY_SOCKET).

#include "platform/ui/ReadyNotice.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    varnel::platform::ui::ReadyNotice::watch();

    // The form's typefaces, as a program that shows it must load them: the bitmap sans face (fonts-wine,
    // outside fontconfig's folders), a sans face with a real bold for the entry boxes, and a Palatino
    // design for the copyright line.
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitutions(QStringLiteral("Book Antiqua"),
                               {QStringLiteral("TeX Gyre Pagella"), QStringLiteral("P052")});
    QFont form(QStringLiteral("MS Sans Serif"));
    form.setPointSizeF(8.25);
    form.setBold(true);
    QFont box(QStringLiteral("Liberation Sans"));
    box.setPointSizeF(8.25);
    box.setBold(true);
    QFont notice(QStringLiteral("Book Antiqua"));
    notice.setPointSizeF(8.25);

    QDialog dialog;
    dialog.setFont(form);
    dialog.setWindowTitle(QStringLiteral("Varnel 2.0 Zirovaz Ozarozurod"));
    dialog.setFixedSize(424, 174);
    const auto label = [&](const char* text, int x, int y, int w, int h) {
        auto* widget = new QLabel(QString::fromUtf8(text), &dialog);
        widget->setGeometry(x, y, w, h);
        return widget;
    };
    label("System Login", 272, 0, 99, 17);
    label("Operator:", 184, 16, 65, 17);
    label("Password:", 176, 44, 73, 17);
    label("Select Database", 136, 108, 120, 17);
    label("c:\\varnel\\database\\Download.mdb", 136, 124, 250, 17);
    label("Copyright (c) Ostrane. All rights reserved.", 200, 150, 220, 17)->setFont(notice);
    auto* name = new QLineEdit(&dialog);
    name->setGeometry(267, 16, 121, 21);
    name->setFont(box);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    password->setGeometry(267, 44, 121, 21);
    password->setFont(box);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), &dialog);
    ok->setGeometry(264, 71, 57, 26);
    ok->setDefault(true);
    (new QPushButton(QStringLiteral("E&xit"), &dialog))->setGeometry(336, 71, 57, 26);
    (new QPushButton(QStringLiteral("Select &Database"), &dialog))->setGeometry(8, 124, 120, 22);
    (new QCheckBox(&dialog))->setVisible(false);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    dialog.activateWindow();
    name->setFocus();
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
