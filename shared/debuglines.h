#pragma once
// The programs' debug lines are for developers. A developer's build (the one
// with the tests) shows them; a user's build keeps a teacher's terminal quiet
// unless logging rules are asked for, for example
// QT_LOGGING_RULES="default.debug=true" (or a rules file in QT_LOGGING_CONF).
// Warnings show in every build.

namespace debuglines {

// Applies this build's default; call first thing in main().
void applyBuildDefault();

// Applies the default of a developer's build (shown) or of a user's build
// (hidden unless the environment names logging rules).
void applyDefault(bool developerBuild);

} // namespace debuglines
