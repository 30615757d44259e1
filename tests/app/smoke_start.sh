#!/usr/bin/env bash
# Starts the program under a virtual X server and waits for its main window to appear.
set -u
program="$1"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$0" &
    pid=$!
    for _ in $(seq 1 100); do
        if xwininfo -root -tree 2>/dev/null | grep -q "岚栖映记-单文件版"; then
            echo "main window shown"
            kill "$pid"; wait "$pid" 2>/dev/null
            exit 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "program exited before showing its window" >&2
            exit 1
        fi
        sleep 0.2
    done
    echo "main window did not appear within 20 s" >&2
    kill "$pid"
    exit 1
' "$program"
