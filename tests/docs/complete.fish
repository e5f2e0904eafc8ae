# Asks fish for the completions of each line given, as a user pressing Tab at the line's end
# would get them: prints "@@ <line>", then one offered word a line (descriptions dropped).
#   fish --no-config complete.fish COMPLETION_FILE LINE...
source $argv[1]; or exit 3
for line in $argv[2..]
    echo "@@ $line"
    complete -C"$line" | string replace -r '\t.*' ''
end
true  # a line with nothing to offer leaves string's status 1, which is no failure here
