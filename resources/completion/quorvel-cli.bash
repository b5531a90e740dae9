# bash completion for quorvel-cli: commands, options and user names. The commands and options
# are read from the program's own --help texts, the user names from "quorvel-cli users" (which
# needs no password); entry titles would need one, so they are not completed.

_quorvel_cli_data_dir() {
    local i
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        case "${COMP_WORDS[i]}" in
        --data-dir) printf '%s' "${COMP_WORDS[i + 1]}" ;;
        --data-dir=*) printf '%s' "${COMP_WORDS[i]#--data-dir=}" ;;
        esac
    done
}

_quorvel_cli() {
    local cur prev command="" i
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD - 1]}"
    local commands
    commands=$(quorvel-cli --help 2>/dev/null | sed -n '/^Commands:/,$p' | awk 'NR > 1 {print $1}')
    for ((i = 1; i < COMP_CWORD; i++)); do
        case "${COMP_WORDS[i]}" in
        --data-dir | --prefs-dir | --desktop-dir | --trash-dir | --temp-dir | -u | --user)
            ((i++)) ;;
        -*) ;;
        *)
            command="${COMP_WORDS[i]}"
            break
            ;;
        esac
    done

    case "$prev" in
    -u | --user)
        local dir data=()
        dir=$(_quorvel_cli_data_dir)
        [ -n "$dir" ] && data=(--data-dir "$dir")
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$(quorvel-cli "${data[@]}" users 2>/dev/null)" -- "$cur"))
        return
        ;;
    --data-dir | --prefs-dir | --desktop-dir | --trash-dir | --temp-dir | --to | --output-dir | -o)
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    --csv | --pdf)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    esac

    local help
    if [ -z "$command" ]; then
        if [[ "$cur" == -* ]]; then
            help=$(quorvel-cli --help 2>/dev/null | sed -n '/^Global options/,/^Exit status/p')
            COMPREPLY=($(compgen -W "$(grep -o -- '--\?-[a-zA-Z][a-zA-Z-]*' <<<"$help" | sort -u)" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi
    if [[ "$cur" == -* ]]; then
        help=$(quorvel-cli --help "$command" 2>/dev/null; quorvel-cli --help 2>/dev/null |
            sed -n '/^Global options/,/^Exit status/p')
        COMPREPLY=($(compgen -W "$(grep -o -- ' --\?-[a-zA-Z][a-zA-Z0-9-]*' <<<"$help" | sort -u)" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -o filenames -F _quorvel_cli quorvel-cli
