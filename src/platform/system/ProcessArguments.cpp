#include "platform/system/ProcessArguments.h"

#include "platform/vb/Text.h"

namespace varnel::platform {

namespace {

int gArgumentCount = 0;
char** gArguments = nullptr;

// NOTE: glibc calls the start-up functions of the program and of every library with the program's
// arguments; the vector lives as long as the process.
void keepArguments(int argc, char** argv, char** /*environment*/) {
    gArgumentCount = argc;
    gArguments = argv;
}

[[gnu::section(".init_array"), gnu::used]] void (*const kKeepArguments)(int, char**, char**) = keepArguments;

} // namespace

void maskPasswordArguments() noexcept {
    for (int i = 1; gArguments && i < gArgumentCount && gArguments[i]; ++i)
        maskPasswordOptions(gArguments[i]);
}

} // namespace varnel::platform
