#pragma once
// padlink2 is built with hidden visibility; what callers may use is marked.
#define PADLINK2_EXPORT __attribute__((visibility("default")))
