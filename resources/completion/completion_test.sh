#!/usr/bin/env bash
# Checks the bash completion of quorvel-cli against the built program: commands, a command's
# options, the global options and the user names.
#   completion_test.sh DIR_OF_QUORVEL_CLI COMPLETION_DIR
set -euo pipefail
export PATH="$1:$PATH"
completion="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QUORVEL_DATA_DIR="$work/data" QUORVEL_PREFS_DIR="$work/prefs" \
    QUORVEL_DESKTOP_DIR="$work/desktop" QUORVEL_TRASH_DIR="$work/trash" QUORVEL_TEMP_DIR="$work"
for user in anna bruno; do
    printf 'pw\npw\n' | quorvel-cli create-user "$user" --password-stdin >/dev/null
done
# shellcheck source=/dev/null
source "$completion/quorvel-cli.bash"

status=0
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quorvel_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() {
    local got="$1" want="$2" line="$3"
    if [ "$got" != "$want" ]; then
        echo "completing \"$line\": got \"$got\", expected \"$want\"" >&2
        status=1
    fi
}
expect "$(complete_line quorvel-cli r)" "restore rm rm-category rtf-to-text " "quorvel-cli r"
expect "$(complete_line quorvel-cli show GitHub --a)" "--attribute " "quorvel-cli show GitHub --a"
expect "$(complete_line quorvel-cli clip X --t)" "--temp-dir --timeout --trash-dir " "quorvel-cli clip X --t"
expect "$(complete_line quorvel-cli --ver)" "--version " "quorvel-cli --ver"
expect "$(complete_line quorvel-cli -u "")" "anna bruno " "quorvel-cli -u"
expect "$(complete_line quorvel-cli ls --user b)" "bruno " "quorvel-cli ls --user b"
if command -v zsh >/dev/null; then
    zsh -n "$completion/_quorvel-cli" || status=1
fi
[ $status -eq 0 ] && echo "completion: passed"
exit $status
