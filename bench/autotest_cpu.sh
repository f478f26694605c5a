#!/usr/bin/env bash
# The Auto Test's cost with the simulated card's window, against the tester on a driver
# library (no such window): all three ports outputs, the Auto Test running, the CPU the
# whole process uses over a span (every thread, from CLOCK_PROCESS_CPUTIME_ID) and its
# resident set at the end. The two run in turn, round after round, so a busy spell of the
# machine falls on both alike; prints each round, then min / median / max and the ratios
# of the medians. Given another build as well, its tester with the simulated card's
# window runs in the same rounds ("other-simulated"), to set a change against.
#
#   autotest_cpu.sh BUILD_DIR [seconds] [rounds] [OTHER_BUILD_DIR]
#       (default 20 s, 5 rounds; QT_QPA_PLATFORM and DISPLAY as set)
set -euo pipefail
build=$1 span=${2:-20} rounds=${3:-5} other=${4:-}
probe=$build/bench/startup_probe
library_dir=$build/bench/driver
variants="tester tester-simulated"
[ -n "$other" ] && variants="$variants other-simulated"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A card lock of its own: a tester open elsewhere on this machine would refuse the card.
export KORVIX_CARD_LOCK=$work/card.lock

measure() { # variant: prints "cpu_ns span_ns rss_kib peak_kib panel running"
    case $1 in
    tester) LD_LIBRARY_PATH=$library_dir "$probe" run "$span" tester auto-test 2>/dev/null ;;
    tester-simulated) "$probe" run "$span" tester-simulated auto-test 2>/dev/null ;;
    other-simulated) "$other/bench/startup_probe" run "$span" tester-simulated auto-test 2>/dev/null ;;
    esac
}

results=$work/results
for round in $(seq "$rounds"); do
    for variant in $variants; do
        read -r cpu wall rss _ panel running < <(measure "$variant")
        want=0
        [ "$variant" != tester ] && want=1
        if [ "$panel" != "$want" ] || [ "$running" != 1 ]; then
            echo "autotest_cpu: $variant ran with the simulated card's window shown=$panel," \
                "Auto Test running=$running" >&2
            exit 1
        fi
        echo "$variant $cpu $wall $rss" >>"$results"
        awk -v r="$round" -v v="$variant" -v c="$cpu" -v w="$wall" -v m="$rss" \
            'BEGIN { printf "  round %d %-16s %.4f%% of one core, RSS %d KiB\n", r, v, 100 * c / w, m }'
    done
done
awk -v p="${QT_QPA_PLATFORM:-default}" -v s="$span" -v n="$rounds" '
    { pct[$1] = pct[$1] " " 100 * $2 / $3; rss[$1] = rss[$1] " " $4 }
    function sorted(list, out,    k, i, j, t) {
        k = split(list, out, " ")
        for (i = 2; i <= k; i++) for (j = i; j > 1 && out[j - 1] + 0 > out[j] + 0; j--) {
            t = out[j]; out[j] = out[j - 1]; out[j - 1] = t
        }
        return k
    }
    function spread(list, format,    v, k) {
        k = sorted(list, v)
        return sprintf(format, v[1], v[int((k + 1) / 2)], v[k])
    }
    function median(list,    v, k) { k = sorted(list, v); return v[int((k + 1) / 2)] }
    END {
        printf "Auto Test on %s, %d s each, %d rounds in turn; min / median / max:\n", p, s, n
        for (v in pct)
            printf "  %-16s CPU %s of one core, RSS %s KiB\n", v,
                spread(pct[v], "%.4f / %.4f / %.4f%%"), spread(rss[v], "%d / %d / %d")
        printf "  with the simulated card window / without: CPU %.3f, RSS %.3f (+%d KiB)\n",
            median(pct["tester-simulated"]) / median(pct["tester"]),
            median(rss["tester-simulated"]) / median(rss["tester"]),
            median(rss["tester-simulated"]) - median(rss["tester"])
        if ("other-simulated" in pct)
            printf "  the other build with the window / without: CPU %.3f, RSS %.3f (+%d KiB)\n",
                median(pct["other-simulated"]) / median(pct["tester"]),
                median(rss["other-simulated"]) / median(rss["tester"]),
                median(rss["other-simulated"]) - median(rss["tester"])
    }' "$results"
