#pragma once
#include <QString>

namespace testenv {

// Each test runs with its own temporary HOME, XDG folders, TMPDIR and working
// folder, and with QSettings' user and system paths inside them. These return
// the folders of the test that runs now.
QString root();
QString home();
QString workFolder();
QString configFolder();
QString runtimeFolder();
// Where system-scope settings go (QSettings::SystemScope).
QString systemConfigFolder();

// Installs the per-test isolation into GoogleTest. Called by the test main.
void install();

} // namespace testenv
