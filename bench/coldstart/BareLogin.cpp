// What a user waits for at least when a Qt program shows a login form: the process, Qt's libraries, the
// application, a dialog of the login form's controls in the form's typefaces, and its first frame ready
// for input. The cold-start benchmark holds login-host against it; both say when they are ready the same
// way (NOTIFY_SOCKET). In a server environment (VARNEL_BARE_SERVER: the data source and the login as the
// start of an ODBC connection string; VARNEL_BARE_DATABASE: the product's database) it does what the
// form's start-up does there first: the connect of the product's database and the list of the server's
// databases, shown in the list in place of the path.

#include "platform/ui/ReadyNotice.h"

#include <sql.h>
#include <sqlext.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The ODBC handles of one connection, freed at the end of the scope.
struct Connection {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    explicit Connection(const std::string& text) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
        SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection);
        std::vector<SQLCHAR> in(text.begin(), text.end());
        if (!SQL_SUCCEEDED(SQLDriverConnect(connection, nullptr, in.data(),
                                            static_cast<SQLSMALLINT>(in.size()), nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT)))
            std::exit(3);
    }
    ~Connection() {
        SQLDisconnect(connection);
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
        SQLFreeHandle(SQL_HANDLE_ENV, environment);
    }
};

// The connect of the product's database, then the form's list query over a connection to "master".
std::vector<std::string> serverDatabases(const std::string& server, const std::string& database) {
    { const Connection product(server + "Database=" + database + ";"); }
    const Connection master(server + "Database=master;");
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, master.connection, &statement);
    std::string query = "SELECT name FROM master.dbo.sysdatabases where name not in ('master','model','msdb',"
                        "'pubs','tempdb','Northwind','Resource','Distribution','ReportServer',"
                        "'ReportServerTempDB')order by name";
    std::vector<SQLCHAR> text(query.begin(), query.end());
    std::vector<std::string> names;
    if (SQL_SUCCEEDED(SQLExecDirect(statement, text.data(), static_cast<SQLINTEGER>(text.size())))) {
        SQLCHAR name[256];
        SQLLEN length = 0;
        while (SQL_SUCCEEDED(SQLFetch(statement)) &&
               SQL_SUCCEEDED(SQLGetData(statement, 1, SQL_C_CHAR, name, sizeof name, &length)))
            names.emplace_back(reinterpret_cast<const char*>(name));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return names;
}

} // namespace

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
    const char* server = std::getenv("VARNEL_BARE_SERVER");
    const char* database = std::getenv("VARNEL_BARE_DATABASE");
    if (server && database) {
        auto* list = new QComboBox(&dialog);
        list->setGeometry(144, 124, 250, 21);
        for (const std::string& name : serverDatabases(server, database))
            list->addItem(QString::fromStdString(name));
        list->setCurrentText(QString::fromUtf8(database));
    } else {
        label("c:\\varnel\\database\\Download.mdb", 136, 124, 250, 17);
    }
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
