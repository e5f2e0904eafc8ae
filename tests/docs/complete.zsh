# Asks zsh's completion system for the completions of each line given, as a user pressing Tab
# at the line's end would get them: prints "@@ <line>", then one offered word a line.
#   zsh -f complete.zsh COMPLETION_DIR LINE...
# Completion needs the line editor, and so a terminal: each line is typed into an interactive
# zsh on a pseudo-terminal (zpty), whose compadd is wrapped to print every match it is given
# that fits the word, and whose completion ends by printing @@end.
zmodload zsh/zpty || exit 3
folder=$1
shift
setup=$(mktemp) || exit 3
cat >$setup <<SETUP
PS1='' RPROMPT=''
fpath=(${(q)folder} \$fpath)
autoload -Uz compinit && compinit -u -d ${(q)setup}.dump
bindkey '^I' complete-word
# No listing of the matches: on a small terminal it would stop to ask before showing them.
unsetopt auto_list list_ambiguous auto_menu
compadd() {
    # Calls that only ask for matches back (-O, -A, -D) are the system's own bookkeeping.
    if (( \${@[1,\${@[(i)--]}][(I)-[OAD]]} )); then
        builtin compadd "\$@"
        return
    fi
    local -a matched
    builtin compadd -O matched "\$@"
    local match
    for match in \$matched; do
        print -r -- "@@match \$match"
    done
    builtin compadd "\$@"
}
capture_end() { print -r -- '@@end' }
comppostfuncs=(capture_end)
print -r -- '@@ready'
SETUP
for line in "$@"; do
    print -r -- "@@ $line"
    zpty capture zsh -f -i
    zpty -w capture "source ${(q)setup}"
    while zpty -r capture out; do
        [[ $out == *'@@ready'* ]] && break
    done
    zpty -w -n capture "$line"$'\t'
    while zpty -r capture out; do
        out=${out//$'\r'}
        out=${out%$'\n'}
        [[ $out == *'@@end'* ]] && break
        [[ $out == *'@@match '* ]] && print -r -- "${out#*@@match }"
    done
    zpty -d capture
done
rm -f $setup $setup.dump
