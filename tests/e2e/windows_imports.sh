#!/usr/bin/env bash
# The Windows programs are linked statically: they may import Windows' own
# DLLs only, never the compiler's runtime (libstdc++, libgcc, winpthread).
#
# Usage: windows_imports.sh OBJDUMP EXE...
set -uo pipefail
objdump=$1
shift
failures=0
for exe in "$@"; do
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    if [[ -z $dlls ]]; then
        echo "FAIL: $exe: no imports found" >&2
        failures=$((failures + 1))
        continue
    fi
    for dll in $dlls; do
        case $dll in
        kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | user32.dll | ws2_32.dll) ;;
        *)
            echo "FAIL: $exe imports $dll" >&2
            failures=$((failures + 1))
            ;;
        esac
    done
    echo "$(basename "$exe"): $(echo $dlls)"
done
exit $((failures > 0))
