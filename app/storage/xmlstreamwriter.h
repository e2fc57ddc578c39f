#pragma once
// The page items write into it, so it lives with them.
#include "items/xmlstreamwriter.h"
