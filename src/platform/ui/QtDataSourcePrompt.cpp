/*
 * Shows a modal dialog that asks for an ODBC data source, user id and password, and returns them,
 * or nothing when cancelled. The list of sources comes from odbcDataSourceNames; when there are
 * none, OK stays disabled. The password field shows mask characters only.
 */
#include "platform/ui/QtUserInterface.h"

#include "platform/vb/Error.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace varnel::platform::ui {

std::optional<DataSourceChoice> QtDataSourcePrompt::choose(WindowHandle parent) {
    // Widgets may be built only on the application's thread, so any other caller gets an error
    // instead of a dialog.
    if (!onApplicationThread())
        throw Error(errnum::CannotCreateObject, "The data-source prompt needs a running Qt application");

    // Every child widget is parented to this stack dialog, so all of them are destroyed with it on
    // return.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DataSourcePrompt"));
    dialog.setWindowTitle(QStringLiteral("Select Data Source"));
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
    buttons->button(QDialogButtonBox::Ok)->setEnabled(dataSource->count() > 0);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("&Data source:"), dataSource);
    layout->addRow(QStringLiteral("&User ID:"), userId);
    layout->addRow(QStringLiteral("&Password:"), password);
    layout->addRow(buttons);

    // Rejection returns nothing; the index check also returns nothing when the dialog is accepted
    // while no entry is selected.
    if (dialog.exec() != QDialog::Accepted || dataSource->currentIndex() < 0)
        return std::nullopt;
    return DataSourceChoice{dataSource->currentText().toStdString(), userId->text().toStdString(),
                            password->text().toStdString()};
}

} // namespace varnel::platform::ui
