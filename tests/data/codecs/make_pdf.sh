#!/usr/bin/env bash
# Remakes the encrypted PDF fixtures in pdf/ with Ghostscript: a red page of
# 20 by 10 points that needs a password to open (locked.pdf), and the same
# page with only an owner password, which restricts printing but lets any
# reader open it (owner.pdf).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%%!PS\n<< /PageSize [20 10] >> setpagedevice 1 0 0 setrgbcolor 0 0 20 10 rectfill showpage\n' >"$work/red.ps"
gs=(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOwnerPassword=owner)
mkdir -p "$here/pdf"
"${gs[@]}" -sUserPassword=reader -sOutputFile="$here/pdf/locked.pdf" "$work/red.ps"
"${gs[@]}" -dPermissions=-4 -sOutputFile="$here/pdf/owner.pdf" "$work/red.ps"
