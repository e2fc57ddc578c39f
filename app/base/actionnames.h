#pragma once
#include <QString>

// The fixed codes and names of the user actions. The names are the element
// names of recorded action files, so each is kept exactly, case included.
// Codes run from 1 to actionCodeCount; 0 stands for no code.
namespace ActionNames {

constexpr int actionCodeCount = 56;

// The name of a code; "" for a code outside 1 to actionCodeCount.
QString name(int code);
// The code of a name (exact comparison); 0 when no code has that name.
int code(const QString &name);

} // namespace ActionNames
