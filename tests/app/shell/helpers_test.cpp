#include "shell/helpers.h"
#include <gtest/gtest.h>
