#!/usr/bin/env bash
# Enciphering and deciphering a 100 MB plain-text document with quorvel-cli against age (the
# same file, the same run, best of three), and the peak memory of quorvel-cli on a 1 GB
# document (/usr/bin/time -v). quorvel-cli's times include signing in (one Argon2id key
# derivation), shown on its own as "sign-in only" (an empty document).
#
# Usage: scripts/crypt_vs_age.sh [path/to/quorvel-cli] [work folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$root/build/src/quorvel-cli}"
work="${2:-$(mktemp -d "${TMPDIR:-/tmp}/quorvel-age.XXXXXX")}"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{data,desktop,trash,out}
export QUORVEL_DATA_DIR="$work/data" QUORVEL_DESKTOP_DIR="$work/desktop" \
    QUORVEL_TRASH_DIR="$work/trash" QUORVEL_PREFS_DIR="$work/prefs" QUORVEL_TEMP_DIR="$work"

printf 'pw\npw\n' | "$cli" create-user bench --password-stdin >/dev/null
age-keygen -o "$work/key.txt" 2>/dev/null
recipient="$(age-keygen -y "$work/key.txt")"

# A text of words and lines, like a long document.
make_text() { # size file
    (
        set +o pipefail # yes ends on a broken pipe
        yes 'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.' |
            head -c "$1" >"$2"
    )
}

best() { # command...: the best wall time of five runs, in seconds
    local best=""
    for _ in 1 2 3 4 5; do
        rm -rf "$work/out" && mkdir -p "$work/out"
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        best=$(echo "$start $end ${best:-999}" | awk '{t=$2-$1; print (t<$3)?t:$3}')
    done
    echo "$best"
}

# age leaves its output unflushed; quorvel-cli flushes every output before naming it (and before
# an enciphered source goes to the Trash). These make age's output as durable.
age_encrypt_flushed() { age -r "$recipient" -o "$work/out/x" "$work/doc.txt" && sync "$work/out/x"; }
age_decrypt_flushed() { age -d -i "$work/key.txt" -o "$work/out/x" "$work/doc.age" && sync "$work/out/x"; }
q_encrypt() { echo pw | "$cli" encrypt -u bench --password-stdin --keep-source -o "$work/out" "$@"; }
q_decrypt() { echo pw | "$cli" decrypt -u bench --password-stdin -o "$work/out" "$@"; }

make_text 100000000 "$work/doc.txt"
: >"$work/empty.txt"
q_encrypt "$work/doc.txt" >/dev/null && cp "$work/out/doc.txt" "$work/doc.qrv"
age -r "$recipient" -o "$work/doc.age" "$work/doc.txt"
age -a -r "$recipient" -o "$work/doc.age.txt" "$work/doc.txt"

signin=$(best q_encrypt "$work/empty.txt")
age_enc=$(best age -r "$recipient" -o "$work/out/x" "$work/doc.txt")
armor_enc=$(best age -a -r "$recipient" -o "$work/out/x" "$work/doc.txt")
q_enc=$(best q_encrypt "$work/doc.txt")
age_dec=$(best age -d -i "$work/key.txt" -o "$work/out/x" "$work/doc.age")
armor_dec=$(best age -d -i "$work/key.txt" -o "$work/out/x" "$work/doc.age.txt")
q_dec=$(best q_decrypt "$work/doc.qrv")
age_enc_sync=$(best age_encrypt_flushed)
age_dec_sync=$(best age_decrypt_flushed)
row() { printf '%-40s %8.3f\n' "$1" "$2"; }
printf '%-40s %8s\n' "100 MB plain text" "seconds"
row "age -r (binary) encrypt" "$age_enc"
row "age -a -r (Base64 armor) encrypt" "$armor_enc"
row "age -r, output flushed" "$age_enc_sync"
row "quorvel-cli encrypt" "$q_enc"
row "  less signing in" "$(echo "$q_enc $signin" | awk '{print $1-$2}')"
row "age -d (binary) decrypt" "$age_dec"
row "age -d (armor) decrypt" "$armor_dec"
row "age -d, output flushed" "$age_dec_sync"
row "quorvel-cli decrypt" "$q_dec"
row "  less signing in" "$(echo "$q_dec $signin" | awk '{print $1-$2}')"
row "quorvel-cli signing in (empty document)" "$signin"
rm -f "$work"/doc.*

make_text 1000000000 "$work/big.txt"
rm -rf "$work/out" && mkdir -p "$work/out"
peak_enc() { echo pw | /usr/bin/time -v "$cli" encrypt -u bench --password-stdin --keep-source -o "$work/out" "$work/big.txt"; }
peak_dec() { echo pw | /usr/bin/time -v "$cli" decrypt -u bench --password-stdin -o "$work/out2" "$work/out/big.txt"; }
printf '%-34s %8s\n' "1 GB plain text" "memory"
kb=$( { peak_enc >/dev/null; } 2>&1 | awk -F: '/Maximum resident set size/ {print $2}')
printf '%-34s %8d MB\n' "quorvel-cli encrypt" $((kb / 1024))
kb=$( { peak_dec >/dev/null; } 2>&1 | awk -F: '/Maximum resident set size/ {print $2}')
printf '%-34s %8d MB\n' "quorvel-cli decrypt" $((kb / 1024))
cmp -s "$work/big.txt" "$work/out2/big.txt" && echo "1 GB round trip: identical" ||
    { echo "1 GB round trip: DIFFERENT"; exit 1; }
