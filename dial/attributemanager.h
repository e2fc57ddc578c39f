#pragma once
// The wheel program's settings store: group and key values in the user's
// INI file of organisation "Kelvra", application "orvixdial".
#include "shared/attributemanager.h"

namespace orvixdial {

class AttributeManager : public orvix::AttributeManager
{
public:
    AttributeManager() : orvix::AttributeManager(QStringLiteral("orvixdial")) {}
};

} // namespace orvixdial
