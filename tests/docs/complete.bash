# Asks bash-completion for the completions of each line given, as a user pressing Tab at the
# line's end would get them: prints "@@ <line>", then one offered word a line.
#   bash complete.bash COMPLETION_FILE LINE...
# Words are split at blanks; a line that ends in a blank completes an empty word.
source /usr/share/bash-completion/bash_completion || exit 3
source "$1" || exit 3
shift
registration=$(complete -p ostrel_wireframe) || exit 3
function=${registration#*-F }
function=${function%% *}
for line; do
    echo "@@ $line"
    read -ra COMP_WORDS <<<"$line"
    if [[ -z $line || $line == *' ' ]]; then
        COMP_WORDS+=('')
    fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function" ostrel_wireframe "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if ((${#COMPREPLY[@]})); then
        printf '%s\n' "${COMPREPLY[@]}"
    fi
done
