#!/usr/bin/env bash
# Checks the bash completion of trovex-cli: commands, each command's options as its --help
# names them, and the class names of the account's database.
# Usage: check-completion.sh COMPLETION TROVEX_CLI
set -uo pipefail
completion=$1 cli=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
mkdir -p "$home/account/ann"
printf '[user]\nid=ann\n' >"$home/system.ini"
sqlite3 "$home/account/ann/data.db" <<'SQL'
create table shop_class (classId integer primary key, className text not null default '');
create table customer_class (classId integer primary key, className text not null default '');
insert into shop_class (className) values ('对手'), ('alpha shops');
insert into customer_class (className) values ('新客户'), ('vip');
SQL
# shellcheck source=/dev/null
. "$completion"
fail=0
complete_line() { # words...: the completions of the last word
    COMP_WORDS=(trovex-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _trovex_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() { # "wanted lines" words...
    local wanted=$1
    shift
    local got
    got=$(complete_line "$@")
    if [ "$got" != "$(printf '%b' "$wanted" | sort)" ]; then
        echo "trovex-cli $* -> [$got], wanted [$wanted]"
        fail=1
    fi
}
expect 'change-password\nclasses\ncategories\ncontacts' c
expect 'export' ex
expect '--help\n--home' --h
expect 'peers\ncustomers' export ''
expect 'xls\nxlsx' export peers --format xl
expect 'alpha shops\nall' --home "$home" list-peers --class a
expect '对手' --home "$home" export peers --class 对
expect '新客户' --home "$home" find-customers KEY --save 新
expect 'vip' --home "$home" harvest --all --into v
expect '对手' --home "$home" --user ann harvest --peers 对
# Without a database or sqlite3 nothing breaks.
expect 'all' --home "$tmp/none" list-customers --class al
expect 'flag' contacts fl
# Every option a command's help names is offered.
for command in register change-password lookup-shop find-customers find-peers list-peers \
    list-customers classes export categories setting harvest backup restore contacts; do
    offered=$(complete_line "$command" --)
    for option in $("$cli" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        case $option in --home | --user | --help | --version) continue ;; esac
        grep -qx -- "$option" <<<"$offered" || { echo "$command: $option not offered"; fail=1; }
    done
done
exit $fail
