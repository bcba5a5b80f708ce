/*
 * Puts the calling thread's language, help and logger state back to their start.
 */
#include "support/ModuleData.h"

#include "support/HelpViewer.h"
#include "support/Internationalization.h"
#include "support/Trace.h"

namespace varnel::support {

void resetModuleData() noexcept {
    resetLanguageModule();
    resetHelpModule();
    releaseLogger();
}

} // namespace varnel::support
