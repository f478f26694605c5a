#!/usr/bin/env bash
# The menu entry, read with Python's INI reader: the tester, and an action for each tool
# beside it (the Card Check and the Input Monitor), each starting the program with an
# option the program's help names and accepts. AppStream names both tools.
#
#   menu_entry_test.sh PROGRAM DESKTOP_FILE METAINFO_FILE
set -uo pipefail
program=$1 desktop=$2 metainfo=$3
fail=0
entries=$(python3 - "$desktop" <<'PY'
import configparser, sys
entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(sys.argv[1], encoding="utf-8")
print("main", entry["Desktop Entry"]["Exec"])
for action in filter(None, entry["Desktop Entry"]["Actions"].split(";")):
    section = entry["Desktop Action " + action]
    print(section["Name"].replace(" ", "_"), section["Exec"])
PY
) || { echo "FAILED: the menu entry cannot be read"; exit 1; }
echo "$entries"
for wanted in "main korvix-card-tester" "Card_Check korvix-card-tester --check" \
              "Input_Monitor korvix-card-tester --monitor"; do
    if grep -qxF "$wanted" <<<"$entries"; then
        echo "ok: the menu entry has: $wanted"
    else
        echo "FAILED: the menu entry lacks: $wanted"; fail=1
    fi
done
help=$(env -u DISPLAY "$program" --help)
while read -r _ _ option; do
    [ -z "$option" ] && continue
    if grep -qE "^  $option " <<<"$help"; then
        echo "ok: $option is in the program's help"
    else
        echo "FAILED: $option is not in the program's help"; fail=1
    fi
done <<<"$entries"
for tool in "Card Check" "Input Monitor" "Ctrl+Shift+K" "Ctrl+Shift+M"; do
    if python3 -c 'import sys, xml.etree.ElementTree as t
d = t.parse(sys.argv[1]).getroot().find("description")
text = " ".join(" ".join("".join(p.itertext()).split()) for p in d)
sys.exit(0 if sys.argv[2] in text else 1)' \
        "$metainfo" "$tool"; then
        echo "ok: the AppStream description names $tool"
    else
        echo "FAILED: the AppStream description does not name $tool"; fail=1
    fi
done
exit $fail
