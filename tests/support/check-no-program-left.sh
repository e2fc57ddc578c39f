#!/bin/sh
# The last test of a run: fails naming every program that a test left
# running, that is every process running a program of the build folder or
# started with the tests' environment (ORVIX_BIN_DIR of this build), and
# ends them so that they do not outlive the run.
build=$(cd "$1" && pwd -P) || exit 2
marker="ORVIX_BIN_DIR=$1/bin"
# This check and whatever started it are not leftovers.
ancestors=" $$ "
pid=$$
while [ "$pid" -gt 1 ] 2>/dev/null; do
  pid=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null) || break
  [ -n "$pid" ] || break
  ancestors="$ancestors$pid "
done

leftovers() {
  # One pass over /proc: the programs of the build folder, and the processes
  # with the tests' environment.
  { find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$build/*" 2>/dev/null
    grep -lzxF "$marker" /proc/[0-9]*/environ 2>/dev/null; } |
    sed -n 's#^/proc/\([0-9]*\)/.*#\1#p' | sort -un | while read -r pid; do
      case "$ancestors" in *" $pid "*) continue ;; esac
      exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
      echo "$pid $exe"
    done
}

# A program a test has just ended may take a moment to go.
tries=0
found=$(leftovers)
while [ -n "$found" ] && [ $tries -lt 50 ]; do
  sleep 0.2
  tries=$((tries + 1))
  found=$(leftovers)
done
[ -z "$found" ] && { echo "no program of $build left running"; exit 0; }
echo "programs left running by the tests (pid, program); they are ended now:"
echo "$found"
echo "$found" | while read -r pid exe; do kill -9 "$pid" 2>/dev/null; done
exit 1
