#include "app/ModuleEntry.h"

#include <memory>

#include "app/LudoApplication.h"
#include "stage/base/log.h"

namespace {
std::unique_ptr<LudoApplication>& owner() {
    static std::unique_ptr<LudoApplication> application;
    return application;
}
}  // namespace

void ludoModuleEntry() {
    stage::logTagged("main", "ludoModuleEntry: creating the application");
    // Only one application may exist at a time: the old one goes before the new one is made.
    owner().reset();
    owner() = std::make_unique<LudoApplication>();
}

LudoApplication* ludoModuleApplication() { return owner().get(); }

void ludoModuleExit() { owner().reset(); }
