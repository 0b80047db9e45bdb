#!/usr/bin/env bash
# The overview's numbers add up: for every lane of its timeline, the records
# drawn + those left out by the filters + those without a time that can be
# shown = the records in the file, and the file's records are its size over
# the record size.
#
# Usage: lane_counts.sh PAGE EXPORT-DIR   (exit 1 with one line per fault)
set -uo pipefail
page=$1 export_dir=$2
declare -A rec_size=([event]=16 [system]=16 [alarm]=216 [error]=80 [tour]=20 [gsm]=28 [radio]=12
                     ["open alerts"]=56)
declare -A file=([event]=eventlogrec [system]=systemlogrec [alarm]=alarmlogrec [error]=errorlogrec
                 [tour]=tourlogrec [gsm]=gsmstatlogrec [radio]=radiologrec ["open alerts"]=currentalerts)
rows=$(grep -oE '<tr class="lane"><td>[^<]*</td>(<td class="num">[0-9,]*</td>){4}</tr>' "$page" \
    | sed -E 's/<tr class="lane"><td>([^<]*)<\/td>/\1|/; s/<td class="num">//g; s/<\/td>/|/g; s/<\/tr>//; s/,//g')
if [[ $(wc -l <<< "$rows") != 8 ]]; then
    echo "the page does not give the numbers of eight lanes"
    exit 1
fi
faults=0
while IFS='|' read -r lane infile drawn filtered undated _; do
    f="$export_dir/${file[$lane]}.bin"
    want=0
    [[ -f $f ]] && want=$(( $(stat -c %s "$f") / ${rec_size[$lane]} ))
    if (( infile != want )); then
        echo "$lane: $infile in the file, the file holds $want"
        faults=$((faults + 1))
    fi
    if (( drawn + filtered + undated != infile )); then
        echo "$lane: $drawn drawn + $filtered left out + $undated without a time != $infile"
        faults=$((faults + 1))
    fi
done <<< "$rows"
(( faults == 0 ))
