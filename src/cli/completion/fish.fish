# fish completion for @NAME@
# Written by "@NAME@ completion fish"; load it with: @NAME@ completion fish | source
#
# Every completion asks the program itself. "@NAME@ @REQUEST@ WORD... CURRENT"
# prints one candidate a line, each optionally followed by a tab and a
# description, and then a line ":N". The bits of N: 1 an error occurred
# (offer nothing), 2 no space after the completion, 4 no file names, 8 the
# candidates are file extensions to complete, 16 complete directories (inside
# the one candidate, if there is one), 32 keep the candidates' order.

# Asks the program about the command line up to the cursor. Leaves the
# candidates in $__@FUNC@_results and whether to keep their order in
# $__@FUNC@_keep_order. Fails when fish should complete file names itself.
# The answer is kept for the same command line, since fish asks once for each
# of the two completion entries below.
function __@FUNC@_prepare
    set -l line (commandline -cp)
    if set -q __@FUNC@_line; and test "$__@FUNC@_line" = "$line"
        return $__@FUNC@_status
    end
    set -g __@FUNC@_line $line
    set -g __@FUNC@_results
    set -g __@FUNC@_keep_order 0
    set -g __@FUNC@_status 0

    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l lines ($tokens[1] @REQUEST@ $tokens[2..-1] "$current" 2>/dev/null)
    or return 0
    if test (count $lines) -eq 0; or not string match -qr '^:[0-9]+$' -- $lines[-1]
        return 0
    end
    set -l directive (string sub -s 2 -- $lines[-1])
    set -e lines[-1]

    if test (math "bitand($directive, 1)") -ne 0
        return 0
    end
    if test (math "bitand($directive, 32)") -ne 0
        set -g __@FUNC@_keep_order 1
    end
    if test (math "bitand($directive, 8)") -ne 0
        # Folders, and the files that end in one of the extensions.
        for f in $current*
            if test -d $f
                set -a __@FUNC@_results $f/
                continue
            end
            for ext in $lines
                if string match -q -- "*.$ext" $f
                    set -a __@FUNC@_results $f
                    break
                end
            end
        end
        return 0
    end
    if test (math "bitand($directive, 16)") -ne 0
        # Folders, inside the one given if there is one.
        set -l base ''
        if test (count $lines) -eq 1; and test -n "$lines[1]"
            set base (string replace -r -- '/*$' / $lines[1])
        end
        for d in $base$current*/
            set -a __@FUNC@_results (string sub -s (math (string length -- "$base") + 1) -- $d)
        end
        return 0
    end

    # fish matches candidates against the whole word: a value after
    # "--option=" needs the option in front.
    set -l before_value (string match -r -- '^-[^=]*=' "$current")
    for l in $lines
        test -n "$l"; and set -a __@FUNC@_results "$before_value$l"
    end
    if test (count $__@FUNC@_results) -eq 0
        if test (math "bitand($directive, 4)") -eq 0
            set -g __@FUNC@_status 1
        end
        return $__@FUNC@_status
    end
    # fish puts a space after a sole candidate; a second one that extends it
    # makes fish insert only what the two share.
    if test (math "bitand($directive, 2)") -ne 0; and test (count $__@FUNC@_results) -eq 1
        set -l only (string split -m 1 \t -- $__@FUNC@_results[1])[1]
        set -a __@FUNC@_results $only.
    end
    return 0
end

function __@FUNC@_keeps_order
    test "$__@FUNC@_keep_order" = 1
end

complete -c @NAME@ -e
complete -c @NAME@ -n '__@FUNC@_prepare; and not __@FUNC@_keeps_order' -f -a '$__@FUNC@_results'
complete -c @NAME@ -n '__@FUNC@_prepare; and __@FUNC@_keeps_order' -f -k -a '$__@FUNC@_results'
