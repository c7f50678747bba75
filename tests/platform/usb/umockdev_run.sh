#!/bin/sh
# Runs a test program under umockdev's preload library. The preload library
# then comes before a sanitizer runtime, which AddressSanitizer accepts once
# told so; leaks inside GLib's and umockdev's own objects are not ours.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
