# Compiler launcher of the syntax checks (veldrun_test_alone_check in
# Veldrun.cmake): runs the compile, which writes no object under
# -fsyntax-only, and leaves an empty object file in its place.
"$@" || exit
while [ $# -gt 1 ]; do
  if [ "$1" = -o ]; then
    : > "$2"
    exit 0
  fi
  shift
done
