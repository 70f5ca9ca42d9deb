#!/bin/sh
# Stands in for the firmware loader: records its working folder and its arguments, one a line,
# in started.txt beside itself (written whole, then renamed, so a reader never sees half of it).
out="$(dirname "$0")/started.txt"
{
    pwd
    for argument in "$@"; do
        printf '%s\n' "$argument"
    done
} > "$out.part"
mv "$out.part" "$out"
