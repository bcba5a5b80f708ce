#pragma once
// Qt's own texts (the buttons of message boxes, the file dialog's labels) in the product's language:
// Qt's translations for it, as the system installs them, loaded into the application.

#include <cstdint>

namespace varnel::platform::ui {

// Installs Qt's translations for the language (7 German, 12 French) into the running application, in
// place of those installed before; English (9) and languages without Qt's translations leave Qt's own
// texts. Nothing without a QApplication. False when the language's translations could not be loaded.
bool useQtTranslations(std::int32_t languageId);

} // namespace varnel::platform::ui
