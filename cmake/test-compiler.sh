# Compiler launcher of the test code in the plain build (veldrun_test_code
# in Veldrun.cmake): compiles with the compiler given first in place of the
# build's own, leaving out the options only g++ knows.
# Usage: test-compiler.sh <compiler> <build's compiler> <arguments>...
compiler=$1
shift 2
header=0 out= prev=
for a in "$@"; do
  shift
  case $a in
    --param=ggc-*) continue ;;
    c++-header) header=1 ;;
  esac
  [ "$prev" = -o ] && out=$a
  prev=$a
  set -- "$@" "$a"
done
# clang takes the precompiled header beside the header it is asked to
# include, when making that same header too: the old one goes first.
[ $header = 1 ] && [ -n "$out" ] && rm -f "$out"
exec "$compiler" "$@"
