// What a host calls once it has loaded the module.
#pragma once

class LudoApplication;

/// Creates the module's single LudoApplication (an earlier one is destroyed first) and logs it under "main".
/// The host then calls launch() on it (stage::Application::getInstance()).
void ludoModuleEntry();
/// The application made by ludoModuleEntry(), or null; the module keeps it until ludoModuleExit() or the end.
LudoApplication* ludoModuleApplication();
/// Destroys the application (hosts before they shut the engine down, tests between runs).
void ludoModuleExit();
