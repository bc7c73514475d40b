# PowerShell completion for @NAME@
# Written by "@NAME@ completion powershell"; load it with:
#     @NAME@ completion powershell | Out-String | Invoke-Expression
#
# Every completion asks the program itself. "@NAME@ @REQUEST@ WORD... CURRENT"
# prints one candidate a line, each optionally followed by a tab and a
# description, and then a line ":N". The bits of N: 1 an error occurred
# (offer nothing), 2 no space after the completion, 4 no file names, 8 the
# candidates are file extensions to complete, 16 complete directories (inside
# the one candidate, if there is one), 32 keep the candidates' order.

Register-ArgumentCompleter -Native -CommandName '@NAME@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor, as PowerShell split them; the first is
    # the program as it was typed.
    $Words = @()
    foreach ($Element in $CommandAst.CommandElements) {
        if ($Element.Extent.StartOffset -ge $CursorPosition) { break }
        $Text = $Element.Extent.Text
        if ($Element.Extent.EndOffset -gt $CursorPosition) {
            $Text = $Text.Substring(0, $CursorPosition - $Element.Extent.StartOffset)
        }
        $Words += $Text
    }
    $Program = $Words[0]
    $Arguments = @($Words | Select-Object -Skip 1)
    # When the cursor stands after a space, the word being completed is new
    # and still empty.
    if ($WordToComplete -eq '') {
        $Arguments += ''
    }
    # Before PowerShell 7.3 an empty argument is dropped on its way to a
    # program unless it is written as a pair of double quotes.
    if ($PSVersionTable.PSVersion -lt [version]'7.3') {
        $Arguments = @($Arguments | ForEach-Object { if ($_ -eq '') { '""' } else { $_ } })
    }

    $Lines = @(& $Program @REQUEST@ @Arguments 2>$null)
    if ($Lines.Count -eq 0) { return }
    $Last = $Lines[-1]
    if ($Last -notmatch '^:(\d+)$') { return }
    $Directive = [int]$Matches[1]
    $Lines = @($Lines | Select-Object -SkipLast 1)

    if ($Directive -band 1) { return }
    $NoSpace = ($Directive -band 2) -ne 0
    $NoFiles = ($Directive -band 4) -ne 0
    $KeepOrder = ($Directive -band 32) -ne 0

    # A value after "--option=": only the part after "=" is being replaced.
    $Prefix = ''
    $Current = $WordToComplete
    if ($Current -like '-*=*') {
        $Prefix = $Current.Substring(0, $Current.IndexOf('=') + 1)
        $Current = $Current.Substring($Prefix.Length)
    }

    if ($Directive -band 8) {
        foreach ($Ext in $Lines) {
            Get-ChildItem -Path "$Current*" -Filter "*.$Ext" -File -ErrorAction SilentlyContinue |
                ForEach-Object { [System.Management.Automation.CompletionResult]::new($_.Name, $_.Name, 'ProviderItem', $_.Name) }
        }
        return
    }
    if ($Directive -band 16) {
        $Base = '.'
        if ($Lines.Count -eq 1 -and $Lines[0] -ne '') { $Base = $Lines[0] }
        Get-ChildItem -Path (Join-Path $Base "$Current*") -Directory -ErrorAction SilentlyContinue |
            ForEach-Object { [System.Management.Automation.CompletionResult]::new($_.Name, $_.Name, 'ProviderContainer', $_.Name) }
        return
    }

    $Candidates = @()
    foreach ($Line in $Lines) {
        if ($Line -eq '') { continue }
        $Name, $Description = $Line -split "`t", 2
        if (-not $Name.StartsWith($Current)) { continue }
        if (-not $Description) { $Description = $Name }
        $Candidates += [pscustomobject]@{ Name = $Name; Description = $Description }
    }
    if (-not $KeepOrder) { $Candidates = @($Candidates | Sort-Object -Property Name) }

    if ($Candidates.Count -eq 0) {
        # Returning nothing lets PowerShell complete file names itself; a
        # result that repeats the word keeps it from doing so (a result's
        # text may not be empty, so an empty word is given back as a space).
        if ($NoFiles) {
            $Same = if ($WordToComplete) { $WordToComplete } else { ' ' }
            [System.Management.Automation.CompletionResult]::new($Same, $Same, 'ParameterValue', ' ')
        }
        return
    }
    foreach ($Candidate in $Candidates) {
        $Text = $Prefix + $Candidate.Name
        # A sole candidate is completed with a space after it, as in the
        # other shells, unless the program asked for none.
        if ($Candidates.Count -eq 1 -and -not $NoSpace) { $Text += ' ' }
        [System.Management.Automation.CompletionResult]::new($Text, $Candidate.Name, 'ParameterValue', $Candidate.Description)
    }
}
