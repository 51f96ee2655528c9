# bash completion for trovex-cli: the commands, their options, and the class names of the
# account's database (read with sqlite3 when it is installed; nothing is sent anywhere).

_trovex_cli_folder() {
    local i home=""
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        [[ ${COMP_WORDS[i]} == --home ]] && home=${COMP_WORDS[i + 1]}
    done
    home=${home/#\~/$HOME}
    [[ -n $home ]] || home=${TROVEX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Trovex/Trovex}
    printf '%s' "$home"
}

_trovex_cli_user() {
    local i user="" folder=$1
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        [[ ${COMP_WORDS[i]} == --user ]] && user=${COMP_WORDS[i + 1]}
    done
    if [[ -z $user && -r $folder/system.ini ]]; then
        # [user] id, the account of the last login.
        user=$(awk -F= 'tolower($0) ~ /^\[/ { s = tolower($0) }
                        s == "[user]" && tolower($1) ~ /^ *id *$/ { sub(/^[^=]*=/, ""); print; exit }' \
               "$folder/system.ini" | tr -d '\r')
    fi
    printf '%s' "$user"
}

# The class names of peers ("shop") or customers ("customer"), one a line.
_trovex_cli_classes() {
    local folder user db
    command -v sqlite3 >/dev/null 2>&1 || return
    folder=$(_trovex_cli_folder)
    user=$(_trovex_cli_user "$folder")
    [[ -n $user && $user != */* ]] || return
    db=$folder/account/$user/data.db
    [[ -r $db ]] || return
    sqlite3 -readonly -batch -noheader "file:$db?mode=ro" \
        "select className from $1_class where className <> '' order by className" 2>/dev/null
}

_trovex_cli() {
    local cur prev command="" kind="" i w
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="register change-password lookup-shop find-customers find-peers list-peers
        list-customers classes export categories setting harvest backup restore contacts"

    for ((i = 1; i < COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        case $w in
        --home | --user) ((i++)) ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=$w
            elif [[ -z $kind ]]; then
                kind=$w
            fi
            ;;
        esac
    done

    case $prev in
    --home)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --out | restore)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --user | --keyword | --category | --area | --grades | --buyer | --text | --days) return ;;
    --scope)
        mapfile -t COMPREPLY < <(compgen -W "shop owner ware shop,owner shop,ware owner,ware" -- "$cur")
        return
        ;;
    --format)
        mapfile -t COMPREPLY < <(compgen -W "xls xlsx csv txt htm rtf" -- "$cur")
        return
        ;;
    --class | --save | --peers | --into)
        local table=customer
        case $command:$prev:$kind in
        find-peers:* | list-peers:* | harvest:--peers:* | export:--class:peers) table=shop ;;
        esac
        local names=()
        mapfile -t names < <(_trovex_cli_classes "$table")
        [[ $prev == --class ]] && names+=(all unclassified)
        local IFS=$'\n'
        mapfile -t COMPREPLY < <(compgen -W "${names[*]}" -- "$cur")
        compopt -o filenames 2>/dev/null # keeps spaces in a name quoted
        return
        ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--home --user --help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        fi
        return
    fi

    local options="--help"
    case $command in
    find-customers) options+=" --out --save" ;;
    find-peers) options+=" --keyword --category --scope --advanced --area --online --mall --grades --out --save" ;;
    list-peers) options+=" --class" ;;
    list-customers) options+=" --class --not-contacted --days --exclude-flagged" ;;
    contacts) options+=" --buyer --text" ;;
    export) options+=" --class --format --out" ;;
    harvest) options+=" --peers --all --into --full --resume --wait --scheduled" ;;
    backup) options+=" --list" ;;
    esac
    if [[ ($command == export || $command == classes) && -z $kind && $cur != -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "peers customers" -- "$cur")
        return
    fi
    if [[ $command == contacts && -z $kind && $cur != -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "mark list flag unflag note" -- "$cur")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}

complete -F _trovex_cli trovex-cli
