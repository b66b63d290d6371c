#!/bin/sh
# Run after GEcho has tossed, e.g. at the end of the tosser's batch file or
# from a mailer event (see mailer-event.txt): scans the bad-echo board and
# says what the exit code means. Set the drives and the directory of
# SETUP.NV for your system.
export NORVASK_DRIVES='C=/home/fido/dosemu/drive_c'
cd /home/fido/dosemu/drive_c/NORVASK || exit 200  # not 1: that means new areas
norvask SCAN
code=$?
case $code in
  0) ;;                                   # nothing new
  1) echo "new areas created" ;;          # e.g. toss the bad-echo board again
  *) echo "norvask failed ($code), see the log" >&2 ;;
esac
exit $code
