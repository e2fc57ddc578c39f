#pragma once
// The round a fuzz run is in, for the failures that end the process (a
// sanitizer report, a crash) and so never reach the test's own message:
// the report names the run and the round, so that its input can be made
// again from the seed.
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace fuzzround {

struct Where
{
    const char *run = "";
    int round = -1;
};

inline Where &where()
{
    static Where w;
    return w;
}

inline void report()
{
    std::fprintf(stderr, "fuzz run \"%s\" ended in round %d\n", where().run, where().round);
}

// Called as each round starts.
inline void enter(const char *run, int round)
{
    where().run = run;
    where().round = round;
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = (__sanitizer_set_death_callback(report), true);
    (void)installed;
#endif
}

} // namespace fuzzround
