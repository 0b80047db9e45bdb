#!/usr/bin/env bash
# Benchmark of the analyser on the largest export, beside the cost of just
# moving its bytes.
#
#   bench/run.sh [-r RUNS] [-k] [-m] [-t] [-c] [WORK-DIR]
#
#   -r RUNS   timed runs of each measurement (default 5); medians are printed
#   -k        keep the work directory (exports and outputs) afterwards
#   -m        also build and run the micro-benchmarks (needs Google Benchmark)
#   -t        only the timeline's measurements (step 5)
#   -c        only the comparison's measurement (step 6)
#   WORK-DIR  where the exports are generated (default: a fresh directory
#             under $TMPDIR or /tmp); it must lie outside the source tree
#
# What it does:
#   1. builds the analyser and the export generator in release mode, in their
#      own build directory ($KV_BENCH_BUILD, default build-bench);
#   2. generates the `max` export (340 nodes, a million records in each of the
#      event, system and radio logs, time stamps rising in small steps), a
#      second one whose logs are ten times smaller, everything else equal,
#      and the `spread` export: the max installation with 200 000 records in
#      each of the alarm, error, tour and GSM status logs and the time stamps
#      of every log drawn at random from 30 years;
#   3. on each export, alternately, runs the analyser and the floor: reading
#      every input file once plus writing the same output bytes (a copy of
#      the output directory the analyser made, every byte read and written
#      through user space by bench/floorcopy.cpp, the files shared out among
#      as many processes as the analyser may use threads); max and
#      spread in two time zones, UTC and Europe/Berlin, and once more bound
#      to one processor;
#   4. prints the median times, their ratio, the analyser's peak resident
#      memory, and how the time grows from the small logs to the large ones;
#   5. on max and spread (UTC), the analyser with --timeline beside its floor
#      (reading the export, writing the whole output, timeline included,
#      once more) and beside what a user would do without it: the seven log
#      reports, each line prefixed with its date turned into ISO 8601 by awk,
#      ordered by GNU sort;
#   6. (only with -c) on max and the same installation 90 days later
#      (kelvora-mkexport --later-by 90, twice the log records), alternately,
#      the plain run of the later export and the run comparing it with max
#      (--compare): the comparison may cost at most half of the plain run
#      more.
#
# The page cache is not dropped (that needs root): both the analyser and the
# floor run with the export files in the cache, and `sync` before every timed
# run keeps one run's write-back out of the next one's time.
set -euo pipefail

src="$(cd "$(dirname "$0")/.." && pwd)"
runs=5
keep=0
micro=0
only_timeline=0
only_compare=0
while getopts "r:kmtch" opt; do
    case $opt in
    r) runs=$OPTARG ;;
    k) keep=1 ;;
    m) micro=1 ;;
    t) only_timeline=1 ;;
    c) only_compare=1 ;;
    *)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 2
        ;;
    esac
done
shift $((OPTIND - 1))
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "run.sh: -r needs a positive number" >&2
    exit 2
fi
if [ -z "${EPOCHREALTIME:-}" ]; then
    echo "run.sh: needs bash 5 or later (EPOCHREALTIME)" >&2
    exit 2
fi

build="${KV_BENCH_BUILD:-$src/build-bench}"
jobs=$(nproc 2>/dev/null || echo 2)
# The analyser formats on up to four threads, as many as there are processors.
floor_procs=$((jobs < 4 ? jobs : 4))

# ---- build -----------------------------------------------------------------
echo "== Building (release) in $build"
# Release at -O2, the optimisation level of the project's default build; GCC 12
# at -O3 also warns falsely (-Wrestrict) inside std::string in the generator.
cmake_opts=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DKV_BUILD_TESTS=OFF)
targets=(analyzekelvora kelvora-mkexport)
if [ $micro -eq 1 ]; then
    cmake_opts+=(-DKV_BUILD_BENCH=ON)
    targets+=(kv_microbench)
fi
cmake -S "$src" -B "$build" "${cmake_opts[@]}" >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >/dev/null
tool="$build/src/analyzekelvora"
gen="$build/tools/mkexport/kelvora-mkexport"
# The floor's copy passes every byte through read and write, as the analyser
# must; `cp` may copy inside the kernel (copy_file_range) and would not
# measure writing at all.
floorcopy="$build/floorcopy"
"${CXX:-c++}" -O2 -std=c++20 -o "$floorcopy" "$src/bench/floorcopy.cpp"
avail_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || echo 0)
touch_mb=$((avail_mb / 2 < 6144 ? avail_mb / 2 : 6144))

# ---- work directory ----------------------------------------------------------
if [ $# -ge 1 ]; then
    work="$1"
    mkdir -p "$work"
    work="$(cd "$work" && pwd)"
    case "$work/" in
    "$src"/*)
        echo "run.sh: the work directory must lie outside the source tree" >&2
        exit 2
        ;;
    esac
else
    work="$(mktemp -d "${TMPDIR:-/tmp}/kv-bench.XXXXXX")"
fi
cleanup() {
    if [ $keep -eq 0 ]; then
        rm -rf "$work/max" "$work/tenth" "$work/spread" "$work/floor" "$work/later" "$work/cmp" \
            "$work"/*.txt
        rmdir "$work" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# The max export is about 57 MB and its output about 390 MB, the spread
# export 109 MB with 500 MB of output; the floor copy doubles the output of
# the export being measured. Ask for 2.5 GB to be safe.
avail_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "${avail_kb:-0}" -lt 2500000 ]; then
    echo "run.sh: less than 2.5 GB free in $work" >&2
    exit 1
fi

# ---- exports -----------------------------------------------------------------
logs=(eventlogrec systemlogrec radiologrec alarmlogrec errorlogrec tourlogrec gsmstatlogrec)
echo "== Generating the exports in $work"
"$gen" -p max "$work/max" >/dev/null
# The same installation with every log ten times smaller (the max preset's
# record counts divided by ten); checked against the file sizes below.
[ $only_compare -eq 1 ] || "$gen" -p max --event-records 100000 --system-records 100000 --radio-records 100000 \
    --alarm-records 5000 --error-records 1000 --tour-records 1000 --gsm-records 876 \
    "$work/tenth" >/dev/null
# Every log at the sizes of a long-lived base, time stamps over 30 years in
# no order: most stamps fall on a day no stamp before them had.
[ $only_compare -eq 1 ] || "$gen" -p max --alarm-records 200000 --error-records 200000 --tour-records 200000 \
    --gsm-records 200000 --time-order random --time-span 10950 "$work/spread" >/dev/null
for l in "${logs[@]}"; do
    [ $only_compare -eq 1 ] && break
    big=$(stat -c %s "$work/max/$l.bin")
    small=$(stat -c %s "$work/tenth/$l.bin")
    if [ "$big" -ne $((10 * small)) ]; then
        echo "run.sh: warning: $l.bin is $big bytes in max, $small in tenth (not 10:1)" >&2
    fi
done

# ---- measuring -----------------------------------------------------------------
have_time=0
if /usr/bin/time -v true >/dev/null 2>&1; then
    have_time=1
fi

elapsed() { # start end -> seconds
    awk -v a="${1/,/.}" -v b="${2/,/.}" 'BEGIN { printf "%.4f", b - a }'
}
median() { # values... -> median
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { # a b -> a / b
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}
mib() { # kilobytes -> MiB
    awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'
}

# One analyser run in export directory $1 with a fresh output directory,
# in the time zone $zone, started through the commands in the array
# tool_prefix (empty: directly). Sets t_run (wall seconds), cpu_run (user +
# system seconds) and rss_run (KiB).
tool_prefix=()
zone=UTC
# Before every timed command: whatever the last one wrote on its way to the
# disk, and memory the virtual machine's host has backed (floorcopy --touch,
# half of the memory available, at most 6 GiB: a little more than the
# largest run writes into the page cache).
settle() {
    sync
    "$floorcopy" --touch "$touch_mb"
}

run_tool() {
    local dir=$1 t0 t1
    rm -rf "$dir"/Base_*
    settle
    t0=$EPOCHREALTIME
    if [ $have_time -eq 1 ]; then
        (cd "$dir" && TZ=$zone /usr/bin/time -v -o "$work/time.txt" "${tool_prefix[@]}" "$tool" >"$work/console.txt")
    else
        (cd "$dir" && TZ=$zone "${tool_prefix[@]}" "$tool" >"$work/console.txt")
    fi
    t1=$EPOCHREALTIME
    t_run=$(elapsed "$t0" "$t1")
    cpu_run=n/a
    rss_run=n/a
    if [ $have_time -eq 1 ]; then
        cpu_run=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.3f", s }' \
            "$work/time.txt")
        rss_run=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    fi
}

# The floor for export directory $1: read every input once, write the
# output directory the analyser made once more, the files shared out among
# as many processes as the analyser may use threads. Sets t_run.
run_floor() {
    local dir=$1 out t0 t1
    out=$(find "$dir" -maxdepth 1 -type d -name 'Base_*' | head -n 1)
    rm -rf "$work/floor"
    settle
    t0=$EPOCHREALTIME
    "$floorcopy" -j "$floor_procs" "$out" "$work/floor" "$dir"/*.bin
    t1=$EPOCHREALTIME
    t_run=$(elapsed "$t0" "$t1")
}

# Measures export $1: one untimed round to warm the cache, then $runs rounds
# of floor and analyser in turn. Sets med_tool, med_floor, med_cpu, max_rss
# and prints the single runs.
measure() {
    local dir=$1 i
    local -a tt=() tf=() tc=()
    max_rss=0
    run_tool "$dir"
    run_floor "$dir"
    for ((i = 1; i <= runs; i++)); do
        run_floor "$dir"
        tf+=("$t_run")
        run_tool "$dir"
        tt+=("$t_run")
        tc+=("$cpu_run")
        if [ "$rss_run" != n/a ] && [ "$rss_run" -gt "$max_rss" ]; then
            max_rss=$rss_run
        fi
        printf '   run %d: analyser %ss (cpu %ss), floor %ss\n' "$i" "${tt[-1]}" "$cpu_run" "${tf[-1]}"
    done
    med_tool=$(median "${tt[@]}")
    worst_tool=$(printf '%s\n' "${tt[@]}" | sort -g | tail -n 1)
    med_floor=$(median "${tf[@]}")
    # On a shared virtual machine the floor now and then runs at half speed
    # for a while (the kernel writing back, the host busy); the fastest run
    # gives the stricter ratio.
    best_floor=$(printf '%s\n' "${tf[@]}" | sort -g | head -n 1)
    med_cpu=n/a
    [ $have_time -eq 1 ] && med_cpu=$(median "${tc[@]}")
    # The copy is of the previous run's output: equal files mean the
    # analyser wrote the same bytes every time.
    local out
    out=$(find "$dir" -maxdepth 1 -type d -name 'Base_*' | head -n 1)
    if diff -rq "$out" "$work/floor" >/dev/null; then
        same=yes
    else
        same=NO
    fi
}

size_mb() { # paths... -> MB
    du -scb "$@" | awk 'END { printf "%.1f", $1 / 1e6 }'
}

echo "== Machine"
echo "   cores: $(nproc 2>/dev/null || echo '?'), CPU: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null)"
dev=$(df -P "$work" | awk 'NR == 2 { print $1 }')
fstype=$(df -PT "$work" | awk 'NR == 2 { print $2 }')
blk=$(basename "$dev")
rot=$(cat "/sys/block/$blk/queue/rotational" 2>/dev/null || echo '?')
echo "   disk: $dev ($fstype, rotational=$rot), load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "   page cache warm for analyser and floor alike (not dropped: needs root)"
echo "   before every timed command: sync, and ${touch_mb} MiB of memory touched and freed (backed by the host)"
echo "   floor: input read and output copied by $floor_procs process(es), as many as the analyser's threads"
[ $have_time -eq 0 ] && echo "   /usr/bin/time not found: no peak memory or CPU times"

# The analyser formats long logs on every processor it may use; the same
# runs bound to a single processor show what one core does.
one_cpu=""
if command -v taskset >/dev/null && [ "$(nproc 2>/dev/null || echo 1)" -gt 1 ]; then
    one_cpu=$(taskset -cp $$ 2>/dev/null | awk -F': ' '{ split($2, a, /[,-]/); print a[1] }')
fi

# Measures export $1 (label $2) in time zone $zone, then bound to one
# processor when there are several. Stores the figures under the key $3.
declare -A R
measure_shape() {
    local dir=$1 label=$2 key=$3 i
    echo "== $label, TZ=$zone: $(size_mb "$dir"/*.bin) MB in, $runs runs"
    measure "$dir"
    R[$key.tool]=$med_tool
    R[$key.worst]=$worst_tool
    R[$key.floor]=$med_floor
    R[$key.floorbest]=$best_floor
    R[$key.cpu]=$med_cpu
    R[$key.rss]=$max_rss
    R[$key.same]=$same
    R[$key.out]=$(size_mb "$(find "$dir" -maxdepth 1 -type d -name 'Base_*' | head -n 1)")
    R[$key.one]=""
    if [ -n "$one_cpu" ]; then
        echo "== $label, TZ=$zone, analyser bound to processor $one_cpu (taskset), $runs runs"
        tool_prefix=(taskset -c "$one_cpu")
        local -a t1=()
        for ((i = 1; i <= runs; i++)); do
            run_tool "$dir"
            t1+=("$t_run")
            printf '   run %d: analyser %ss (cpu %ss)\n' "$i" "$t_run" "$cpu_run"
        done
        tool_prefix=()
        R[$key.one]=$(median "${t1[@]}")
    fi
}

# ---- the timeline -------------------------------------------------------------
# The user's way without --timeline: every log report, each line prefixed
# with its date as ISO 8601 ("Mon Mar 14 12:41:10 2011" in the column named
# by the log) and its log, sorted by that prefix. Lines without a date sort
# first. Writes $2/sorted.csv from the report directory $1.
sort_alternative() {
    local out=$1 dest=$2 base
    base=$(basename "$out")
    {
        for spec in eventlogrec:4 systemlogrec:4 alarmlogrec:7 errorlogrec:2 tourlogrec:6 \
            gsmstatlogrec:2 radiologrec:3; do
            LC_ALL=C awk -F';' -v f="${spec#*:}" -v lg="${spec%%:*}" '
                BEGIN { split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", m, " ")
                        for (i = 1; i <= 12; i++) mon[m[i]] = sprintf("%02d", i) }
                NR > 1 { split($f, d, " ")
                         printf "%s-%s-%02d %s;%s;%s\n", d[5], mon[d[2]], d[3], d[4], lg, $0 }' \
                "$out/${base}_${spec%%:*}.csv"
        done
    } | LC_ALL=C sort -s -t';' -k1,1 > "$dest/sorted.csv"
}

# Measures --timeline on export $1 (label $2): analyser, floor and the sort.
measure_timeline() {
    local dir=$1 label=$2 i out t0 t1
    local -a tt=() tf=() ts=() tc=()
    local rss=0
    echo "== $label, TZ=UTC, --timeline: $runs runs"
    for ((i = 0; i <= runs; i++)); do
        rm -rf "$dir"/Base_*
        settle
        t0=$EPOCHREALTIME
        if [ $have_time -eq 1 ]; then
            (cd "$dir" && TZ=UTC /usr/bin/time -v -o "$work/time.txt" "$tool" --timeline >"$work/console.txt")
            cpu_run=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.3f", s }' "$work/time.txt")
            rss_run=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
            [ "$rss_run" -gt "$rss" ] && rss=$rss_run
        else
            (cd "$dir" && TZ=UTC "$tool" --timeline >"$work/console.txt")
            cpu_run=n/a
        fi
        t1=$EPOCHREALTIME
        local t_tool
        t_tool=$(elapsed "$t0" "$t1")
        run_floor "$dir"
        local t_floor=$t_run
        out=$(find "$dir" -maxdepth 1 -type d -name 'Base_*' | head -n 1)
        rm -rf "$work/sorted"
        mkdir -p "$work/sorted"
        settle
        t0=$EPOCHREALTIME
        sort_alternative "$out" "$work/sorted"
        t1=$EPOCHREALTIME
        local t_sort
        t_sort=$(elapsed "$t0" "$t1")
        [ $i -eq 0 ] && continue # warming the cache
        tt+=("$t_tool")
        tf+=("$t_floor")
        ts+=("$t_sort")
        tc+=("$cpu_run")
        printf '   run %d: analyser --timeline %ss (cpu %ss), floor %ss, reports + GNU sort %ss\n' \
            "$i" "$t_tool" "$cpu_run" "$t_floor" "$t_sort"
    done
    local mt mf ms
    mt=$(median "${tt[@]}")
    mf=$(median "${tf[@]}")
    ms=$(median "${ts[@]}")
    printf '   %s: analyser --timeline %ss (cpu %ss), floor %ss, ratio %s (target <= 2.00);' \
        "$label" "$mt" "$(median "${tc[@]}")" "$mf" "$(ratio "$mt" "$mf")"
    printf ' reports + sort %ss (on top of the plain run), analyser %sx faster (target >= 5)\n' \
        "$ms" "$(ratio "$ms" "$mt")"
    printf '   timeline %s MB of JSON Lines and CSV; peak resident memory %s MiB (target <= 128 MiB)\n' \
        "$(size_mb "$out"/*_timeline.*)" "$(mib "$rss")"
    rm -rf "$dir"/Base_* "$work/sorted" "$work/floor"
}

# ---- the comparison -----------------------------------------------------------
# The later export analysed alone and compared with max, in turn; both write
# into fresh directories beside the exports. Sets nothing; prints the medians.
measure_compare() {
    local i t0 t1 tp tc
    local -a tps=() tcs=() cps=() ccs=()
    "$gen" -p max --later-by 90 "$work/later" >/dev/null
    echo "== max export and the same 90 days later, TZ=UTC: $(size_mb "$work"/later/*.bin) MB in, $runs runs"
    for ((i = 0; i <= runs; i++)); do
        rm -rf "$work/cmp"
        mkdir -p "$work/cmp"
        settle
        t0=$EPOCHREALTIME
        if [ $have_time -eq 1 ]; then
            TZ=UTC /usr/bin/time -v -o "$work/time.txt" "$tool" -o "$work/cmp" "$work/later" >"$work/console.txt"
            cpu_run=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.3f", s }' "$work/time.txt")
        else
            TZ=UTC "$tool" -o "$work/cmp" "$work/later" >"$work/console.txt"
            cpu_run=n/a
        fi
        t1=$EPOCHREALTIME
        tp=$(elapsed "$t0" "$t1")
        local cpu_plain=$cpu_run
        rm -rf "$work/cmp"
        mkdir -p "$work/cmp"
        settle
        t0=$EPOCHREALTIME
        if [ $have_time -eq 1 ]; then
            TZ=UTC /usr/bin/time -v -o "$work/time.txt" "$tool" -o "$work/cmp" --compare "$work/max" \
                "$work/later" >"$work/console.txt"
            cpu_run=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.3f", s }' "$work/time.txt")
        else
            TZ=UTC "$tool" -o "$work/cmp" --compare "$work/max" "$work/later" >"$work/console.txt"
        fi
        t1=$EPOCHREALTIME
        tc=$(elapsed "$t0" "$t1")
        [ $i -eq 0 ] && continue # warming the cache
        tps+=("$tp")
        tcs+=("$tc")
        cps+=("$cpu_plain")
        ccs+=("$cpu_run")
        printf '   run %d: plain %ss (cpu %ss), --compare %ss (cpu %ss)\n' "$i" "$tp" "$cpu_plain" "$tc" "$cpu_run"
    done
    local mp mc
    mp=$(median "${tps[@]}")
    mc=$(median "${tcs[@]}")
    printf '   plain run of the later export %ss (cpu %ss), with --compare %ss (cpu %ss): ratio %s (target <= 1.50), cpu ratio %s\n' \
        "$mp" "$(median "${cps[@]}")" "$mc" "$(median "${ccs[@]}")" "$(ratio "$mc" "$mp")" \
        "$(ratio "$(median "${ccs[@]}")" "$(median "${cps[@]}")")"
    rm -rf "$work/cmp" "$work/later"
}

if [ $only_compare -eq 1 ]; then
    measure_compare
    exit 0
fi

if [ $only_timeline -eq 1 ]; then
    measure_timeline "$work/max" "max export"
    measure_timeline "$work/spread" "spread export"
    exit 0
fi

for zone in UTC Europe/Berlin; do
    measure_shape "$work/max" "max export (rising stamps)" "max.$zone"
done
rm -rf "$work"/max/Base_*
for zone in UTC Europe/Berlin; do
    measure_shape "$work/spread" "spread export (random stamps over 30 years)" "spread.$zone"
done
rm -rf "$work"/spread/Base_*

zone=UTC
echo "== logs ten times smaller, TZ=$zone: $(size_mb "$work"/tenth/*.bin) MB in, $runs runs"
measure "$work/tenth"
t_tenth=$med_tool
f_tenth=$med_floor
c_tenth=$med_cpu
rss_tenth=$max_rss
same_tenth=$same

echo
echo "== Results (medians of $runs runs, wall clock)"
for key in max.UTC max.Europe/Berlin spread.UTC spread.Europe/Berlin; do
    case $key in
    max.*) target='target <= 2.00' ;;
    spread.*) target='target <= 1.50, worst <= 2.00' ;;
    esac
    printf '   %-22s analyser %ss (worst %ss, cpu %ss), floor %ss, ratio %s (worst %s; %s); %s MB written\n' \
        "$key:" "${R[$key.tool]}" "${R[$key.worst]}" "${R[$key.cpu]}" "${R[$key.floor]}" \
        "$(ratio "${R[$key.tool]}" "${R[$key.floor]}")" \
        "$(ratio "${R[$key.worst]}" "${R[$key.floor]}")" "$target" "${R[$key.out]}"
    printf '   %-22s fastest floor run %ss: analyser median / fastest floor %s\n' \
        "" "${R[$key.floorbest]}" "$(ratio "${R[$key.tool]}" "${R[$key.floorbest]}")"
    if [ -n "${R[$key.one]}" ]; then
        printf '   %-22s bound to one processor %ss, ratio %s; all processors / one: %s (target <= 1.00)\n' \
            "" "${R[$key.one]}" "$(ratio "${R[$key.one]}" "${R[$key.floor]}")" \
            "$(ratio "${R[$key.tool]}" "${R[$key.one]}")"
    fi
done
printf '   small logs (UTC):      analyser %ss, floor %ss, ratio %s\n' \
    "$t_tenth" "$f_tenth" "$(ratio "$t_tenth" "$f_tenth")"
t_max=${R[max.UTC.tool]}
g=$(ratio "$t_max" "$t_tenth")
printf '   growth with 10x the logs: analyser x%s (target <= 11.00, 1.1 x proportional)' "$g"
printf ', floor x%s\n' "$(ratio "${R[max.UTC.floor]}" "$f_tenth")"
if [ $have_time -eq 1 ]; then
    printf '   peak resident memory: max %s MiB, spread %s MiB, small logs %s MiB (target < 64 MiB)\n' \
        "$(mib "${R[max.Europe/Berlin.rss]}")" "$(mib "${R[spread.Europe/Berlin.rss]}")" "$(mib "$rss_tenth")"
fi
echo "   same output in every run: max ${R[max.UTC.same]}/${R[max.Europe/Berlin.same]}," \
    "spread ${R[spread.UTC.same]}/${R[spread.Europe/Berlin.same]}, small logs $same_tenth"
echo "   load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"


echo
measure_timeline "$work/max" "max export"
measure_timeline "$work/spread" "spread export"

if [ $micro -eq 1 ]; then
    echo
    echo "== Micro-benchmarks"
    # Medians of three repetitions; CPU time is the steadier column on a
    # shared machine.
    "$build/bench/kv_microbench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true |
        grep -E '^(Benchmark|Run on|Load Average|-+$)|_median'
fi
