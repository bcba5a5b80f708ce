/*
 * Lets the user pick an ODBC data source and turns the pick into a connection string.
 * promptForDataSource asks the calling thread's prompt: a Qt dialog by default, or one installed
 * with setDataSourcePrompt, such as the scripted prompt that replays queued answers. The dialog
 * lists the names from odbcDataSourceNames, sorted and merged without regard to case. WaitCursor
 * shows a wait cursor for its lifetime, and only on the GUI thread.
 */
#include "platform/DataSourcePrompt.h"
#include "platform/Text.h"

#include "platform/Error.h"
#include "platform/Odbc.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <cctype>

namespace varnel::platform {

namespace {

// True only when a QApplication (not a bare core application) exists and the caller is on its
// thread, the only place where widgets may be built.
bool onApplicationThread() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    return application && QThread::currentThread() == application->thread();
}

class QtDataSourcePrompt final : public DataSourcePrompt {
public:
    std::optional<DataSourceChoice> choose(WindowHandle parent) override {
        // Throwing instead of returning nullopt keeps a missing GUI from being taken for a cancel.
        if (!onApplicationThread())
            throw Error(errnum::CannotCreateObject, "The data-source prompt needs a running Qt application");

        QDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("DataSourcePrompt"));
        dialog.setWindowTitle(QStringLiteral("Select Data Source"));
        // Widgets are parented to the stack-held dialog, so they are destroyed with it when choose
        // returns. Their object names let code find them by name.
        auto* dataSource = new QComboBox(&dialog);
        dataSource->setObjectName(QStringLiteral("dataSource"));
        for (const std::string& name : odbcDataSourceNames())
            dataSource->addItem(QString::fromStdString(name));
        auto* userId = new QLineEdit(&dialog);
        userId->setObjectName(QStringLiteral("userId"));
        auto* password = new QLineEdit(&dialog);
        password->setObjectName(QStringLiteral("password"));
        password->setEchoMode(QLineEdit::Password);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        // With no data source listed, OK stays disabled, so an empty list can never be accepted.
        buttons->button(QDialogButtonBox::Ok)->setEnabled(dataSource->count() > 0);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

        auto* layout = new QFormLayout(&dialog);
        layout->addRow(QStringLiteral("&Data source:"), dataSource);
        layout->addRow(QStringLiteral("&User ID:"), userId);
        layout->addRow(QStringLiteral("&Password:"), password);
        layout->addRow(buttons);

        // A cancel, or an accept with nothing selected, yields nullopt.
        if (dialog.exec() != QDialog::Accepted || dataSource->currentIndex() < 0)
            return std::nullopt;
        return DataSourceChoice{dataSource->currentText().toStdString(), userId->text().toStdString(),
                                password->text().toStdString()};
    }
};

// Each thread has its own prompt, made lazily on first use, so a prompt installed on one thread
// does not change another's.
thread_local std::shared_ptr<DataSourcePrompt> currentPrompt;

std::shared_ptr<DataSourcePrompt> promptInUse() {
    if (!currentPrompt)
        currentPrompt = makeDefaultDataSourcePrompt();
    return currentPrompt;
}

} // namespace

std::string connectionStringOf(const DataSourceChoice& choice) {
    std::string text = "DSN=" + odbcQuoteValue(choice.dataSource) + ";";
    // UID and PWD are written together when either one is non-empty, so a password with a blank
    // user still carries an empty UID.
    if (!choice.userId.empty() || !choice.password.empty())
        text += "UID=" + odbcQuoteValue(choice.userId) + ";PWD=" + odbcQuoteValue(choice.password) + ";";
    return text;
}

std::vector<std::string> odbcDataSourceNames() {
    OdbcEnvironment environment;
    std::vector<std::string> names;
    // SQL_FETCH_FIRST starts the listing over user and system data sources alike. The loop stops
    // at the first unsuccessful call, which is SQL_NO_DATA after the last name or an error, and
    // keeps the names read so far.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
        SQLCHAR description[256] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        const SQLRETURN rc = SQLDataSources(environment.handle(), direction, name, sizeof name, &nameLength,
                                            description, sizeof description, &descriptionLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        names.emplace_back(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    // Sorting without regard to case puts names like "Download" and "download" side by side, which
    // std::unique needs in order to merge them. Because std::sort is not stable, which spelling
    // survives is not fixed.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return asciiLower(a) < asciiLower(b); });
    // A name defined both as a user and as a system data source is one choice.
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) {
                                return asciiLower(a) == asciiLower(b);
                            }),
                names.end());
    return names;
}

std::shared_ptr<DataSourcePrompt> makeDefaultDataSourcePrompt() {
    return std::make_shared<QtDataSourcePrompt>();
}

std::optional<DataSourceChoice> ScriptedDataSourcePrompt::choose(WindowHandle /*parent*/) {
    // Every call is counted, including those after the answers run out. Each answer is used once,
    // in queue order.
    ++asked_;
    if (answers_.empty())
        return std::nullopt;
    std::optional<DataSourceChoice> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

void setDataSourcePrompt(std::shared_ptr<DataSourcePrompt> prompt) {
    // Replaces only the calling thread's prompt. A null prompt makes the next use create the
    // default one again.
    currentPrompt = std::move(prompt);
}

std::optional<std::string> promptForDataSource(WindowHandle parent) {
    // Held for the call: the dialog's event loop may run code that replaces the prompt.
    const std::shared_ptr<DataSourcePrompt> prompt = promptInUse();
    const std::optional<DataSourceChoice> choice = prompt->choose(parent);
    if (!choice)
        return std::nullopt;
    return connectionStringOf(*choice);
}

WaitCursor::WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Recorded so that the destructor restores the cursor only when this object set it,
        // keeping Qt's override-cursor stack balanced.
        shown_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (shown_)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace varnel::platform
