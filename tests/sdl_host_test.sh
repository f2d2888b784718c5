#!/bin/sh
# Runs sdl_host: it checks what it can see itself; with SDL's own log
# output, its SDL_Log line must reach standard error too.
# Usage: sdl_host_test.sh SDL_HOST default|own
set -u
err=$(setsid -w "$1" "$2" 2>&1 </dev/null)
status=$?
[ "$status" -eq 0 ] || { echo "$err" >&2; echo "FAIL: sdl_host $2 ended $status" >&2; exit 1; }
if [ "$2" = default ]; then
  case $err in
    *"after the beep"*) ;;
    *) echo "FAIL: no SDL_Log line on standard error after beep(); got: '$err'" >&2
       exit 1 ;;
  esac
fi
exit 0
