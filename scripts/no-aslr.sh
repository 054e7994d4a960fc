# Sourced by scripts/wine-env.sh, and by scripts/test.sh before anything is installed.
#
# kesto_without_aslr COMMAND...: unless this process already runs without address space
# randomisation, replaces it with COMMAND run so (call it with the script and its arguments; the
# setting passes to every process it starts). Debian's Wine loader has no preloader to keep Wine's
# fixed addresses free: with randomisation the loader's heap can land on the page where Wine maps
# its shared user data, and about one start in a few thousand then ends at once with exit code 1
# and nothing printed ("failed to map the shared user data", seen only with WINEDEBUG=err+virtual).
kesto_without_aslr() {
  local flags
  flags=$(cat /proc/self/personality 2>/dev/null) || return 0
  (( 0x$flags & 0x0040000 )) && return 0
  exec setarch "$(uname -m)" -R "$@"
}
