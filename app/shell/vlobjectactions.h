#pragma once
// The item commands live with the menus; this name is kept for code that
// includes them from here.
#include "menus/vlobjectactions.h"
