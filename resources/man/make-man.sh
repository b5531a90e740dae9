#!/usr/bin/env bash
# Writes the manual pages quorvel-cli(1) and quorvel(1) from the programs' own --help texts, so
# that the pages say what the programs say:
#   make-man.sh VERSION OUTDIR QUORVEL_CLI [QUORVEL]
# The sections that no --help text holds (environment, files) are the same for both pages.
set -euo pipefail
version="$1" outdir="$2" cli="$3" gui="${4:-}"
mkdir -p "$outdir"

# Text as roff shows it verbatim: backslashes and minus signs escaped, no line taken for a
# request.
verbatim() {
    sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

common_tail() {
    cat <<'ROFF'
.SH ENVIRONMENT
.TP
.B QUORVEL_DATA_DIR
the data folder (the user list, the installation code, every user's entries); default
\fI$XDG_DATA_HOME/Quorvel\fR (\fI~/.local/share/Quorvel\fR); \fB\-\-data\-dir\fR wins over it
.TP
.B QUORVEL_PREFS_DIR
the preferences folder; default \fI$XDG_CONFIG_HOME/Quorvel\fR; \fB\-\-prefs\-dir\fR wins
.TP
.B QUORVEL_DESKTOP_DIR
where enciphered and deciphered documents go; default the XDG desktop folder
.TP
.B QUORVEL_TRASH_DIR
the trash; default \fI$XDG_DATA_HOME/Trash\fR
.TP
.B QUORVEL_TEMP_DIR
temporary files; default \fI$TMPDIR\fR or \fI/tmp\fR
.TP
.B QUORVEL_UPDATE_SERVER\fR, \fBQUORVEL_WEB_SITE
the hosts of the update check
.SH FILES
.TP
.I ~/.local/share/Quorvel/
the data files, owner\-only; every value in them is enciphered
.TP
.I ~/.config/Quorvel/Prefs
the preferences
.TP
.I /usr/share/quorvel/help/index.html
the help book (Help > Quorvel Help in the window)
ROFF
}

{
    echo ".TH QUORVEL\\-CLI 1 \"\" \"Quorvel Pro $version\" \"User Commands\""
    echo ".SH NAME"
    echo "quorvel\\-cli \\- command\\-line tools of the Quorvel Pro password manager"
    echo ".SH SYNOPSIS"
    echo ".B quorvel\\-cli"
    echo "[\\fIGLOBAL OPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]"
    echo ".br"
    echo ".B quorvel\\-cli \\-\\-help"
    echo "[\\fICOMMAND\\fR]"
    echo ".br"
    echo ".B quorvel\\-cli \\-\\-version"
    echo ".SH DESCRIPTION"
    echo "The commands work on the same data folder as the window, one user signed in at a time."
    echo "Passwords are read from the terminal without echo, or with \\fB\\-\\-password\\-stdin\\fR"
    echo "from standard input; never from an argument or the environment."
    echo ".SH OPTIONS"
    echo ".nf"
    "$cli" --help | sed -n '/^Global options/,/^Exit status/p' | sed '$d' | verbatim
    echo ".fi"
    echo ".SH COMMANDS"
    for command in $("$cli" --help | sed -n '/^Commands:/,$p' | sed '1d' | awk '{print $1}'); do
        echo ".SS $(printf '%s' "$command" | verbatim)"
        echo ".nf"
        "$cli" --help "$command" | verbatim
        echo ".fi"
    done
    echo ".SH EXIT STATUS"
    "$cli" --help | grep '^Exit status' | verbatim
    common_tail
    echo ".SH SEE ALSO"
    echo ".BR quorvel (1)"
} >"$outdir/quorvel-cli.1.new"
mv "$outdir/quorvel-cli.1.new" "$outdir/quorvel-cli.1"

if [ -n "$gui" ]; then
    {
        echo ".TH QUORVEL 1 \"\" \"Quorvel Pro $version\" \"User Commands\""
        echo ".SH NAME"
        echo "quorvel \\- keep the passwords and secrets of a small group of people"
        echo ".SH SYNOPSIS"
        echo ".B quorvel"
        echo "[\\fIOPTIONS\\fR] [\\fIFILE\\fR...]"
        echo ".SH DESCRIPTION"
        echo ".nf"
        QT_QPA_PLATFORM=offscreen "$gui" --help | verbatim
        echo ".fi"
        common_tail
        echo ".SH SEE ALSO"
        echo ".BR quorvel\\-cli (1)"
    } >"$outdir/quorvel.1.new"
    mv "$outdir/quorvel.1.new" "$outdir/quorvel.1"
fi
