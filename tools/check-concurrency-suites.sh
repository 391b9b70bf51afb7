#!/bin/sh
# Checks that every test in tests/ that starts threads lives in a suite the ThreadSanitizer step
# (tools/test-tsan.sh) runs. A test starts threads when its body, or a helper of its file or of a
# header it includes (a function, or a class whose constructor, members or SetUp do), names
# std::thread, std::async, a juce::Thread, startThread, Thread::launch or a ThreadPool.
# Disabled tests never run. The test web server's threads are left aside: they stand for the
# remote service, not for the product.
# Prints each offender and fails when there is one.
root="$(cd "$(dirname "$0")/.." && pwd)"
suites="$(sed -n "s/^concurrent_suites='\(.*\)'\$/\1/p" "$root/tools/test-tsan.sh")"
[ -n "$suites" ] || { echo "tools/test-tsan.sh names no concurrent_suites"; exit 2; }
cd "$root" || exit 2
files="$(find tests -name '*.h' | sort) $(find tests -name '*.cpp' | sort)"
# shellcheck disable=SC2086
awk -v q="'" -v suites="^($suites)\$" -v ignore='^tests/support/TestWebServer\.' '
function starts(text) {
    return text ~ /std::j?thread[^_A-Za-z0-9:]|std::async[^_A-Za-z0-9]|juce::Thread[^_A-Za-z0-9:]|(public|protected|private)[ \t]+Thread[^_A-Za-z0-9:]|startThread[ \t]*\(|Thread::launch|ThreadPool/
}
function base(path) { sub(/.*\//, "", path); return path }
# The name a helper is called by: the function before its first "(" (up to its body or "="); a
# class when that is its constructor, SetUp or a member without one; else "name = ...".
function helperName(text, className,   head, name) {
    head = text; sub(/[{=].*/, "", head)
    if (match(head, /[A-Za-z_][A-Za-z_0-9]*[ \t\n]*\(/)) {
        name = substr(head, RSTART, RLENGTH); sub(/[ \t\n]*\($/, "", name)
        if (name ~ /^(SetUp|TearDown|SetUpTestSuite|TearDownTestSuite)$/) return className
        return name
    }
    if (className != "") return className
    head = text; sub(/=.*/, "", head)
    if (match(head, /[A-Za-z_][A-Za-z_0-9]*[ \t\n]*$/)) { name = substr(head, RSTART, RLENGTH); sub(/[ \t\n]*$/, "", name); return name }
    return ""
}
function piece(kind, name, text, line) { np++; pfile[np] = nf; pkind[np] = kind; pname[np] = name; ptext[np] = text; pline[np] = line }
# The line without comments and without the insides of strings and characters.
function clean(raw,   out, i, n, c, two) {
    out = ""; n = length(raw)
    for (i = 1; i <= n; i++) {
        c = substr(raw, i, 1); two = substr(raw, i, 2)
        if (lex == "block") { if (two == "*/") { lex = ""; i++ } continue }
        if (lex == "raw") { if (substr(raw, i, length(rawEnd)) == rawEnd) { lex = ""; i += length(rawEnd) - 1; out = out "\"" } continue }
        if (lex == "\"" || lex == q) { if (c == "\\") i++; else if (c == lex) { lex = ""; out = out c } continue }
        if (two == "//") break
        if (two == "/*") { lex = "block"; i++; continue }
        if (two == "R\"" && (i == 1 || substr(raw, i - 1, 1) !~ /[A-Za-z_0-9]/) && match(substr(raw, i + 2), /^[^ ()\\]*\(/)) {
            rawEnd = ")" substr(raw, i + 2, RLENGTH - 1) "\""; lex = "raw"; out = out "\""; i += 1 + RLENGTH; continue
        }
        if (c == "\"" || (c == q && (i == 1 || substr(raw, i - 1, 1) !~ /[0-9A-Fa-f]/))) { lex = c; out = out c; continue }
        out = out c
    }
    return out
}
function endMember() { if (mtext != "") piece("helper", helperName(mtext, className), mtext, mline); mtext = "" }
function endChunk() {
    if (kind == "test") piece("test", testName, text, startLine)
    else if (kind == "class") { endMember(); if (starts(header)) piece("helper", className, header, startLine) }
    else if (kind == "free") piece("helper", helperName(text, ""), text, startLine)
    text = ""; kind = ""; header = ""; className = ""
}
FNR == 1 { if (nf) endChunk(); nf++; fname[nf] = FILENAME; fbase[nf] = base(FILENAME); depth = 0; ns = 0; lex = ""; pendingNs = 0 }
{
    if ($0 ~ /^[ \t]*#[ \t]*include[ \t]*"/) { incName = $0; sub(/^[^"]*"/, "", incName); sub(/".*/, "", incName); includes[nf] = includes[nf] " " base(incName) }
    line = clean($0)
    if (line ~ /^[ \t]*#/ || line !~ /[^ \t]/) next
    if (depth == 0 && kind == "") {
        if (line ~ /^[ \t]*namespace[^;{]*$/) { pendingNs = 1; next }
        if (pendingNs && line ~ /^[ \t]*\{[ \t]*$/) { pendingNs = 0; ns++; next }
        if (line ~ /^[ \t]*namespace[^;]*\{[ \t]*$/) { ns++; next }
        if (ns > 0 && line ~ /^[ \t]*\}[ \t;]*$/) { ns--; next }
        pendingNs = 0; startLine = FNR; text = ""; header = ""; mtext = ""
        if (line ~ /^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\(/) {
            kind = "test"; s = line; sub(/^[^(]*\([ \t]*/, "", s); split(s, a, /[ \t]*,[ \t]*/); sub(/[^A-Za-z_0-9].*/, "", a[2])
            testName = a[1] "." a[2]
        }
        else if (line ~ /^[ \t]*(template[ \t]*<.*>[ \t]*)?(class|struct)[ \t]+[A-Za-z_]/ && line !~ /;[ \t]*$/) {
            kind = "class"; className = line; sub(/^[ \t]*(template[ \t]*<.*>[ \t]*)?(class|struct)[ \t]+/, "", className); sub(/[^A-Za-z_0-9].*/, "", className)
        }
        else kind = "free"
    }
    before = depth; opened = 0; n = length(line)
    for (i = 1; i <= n; i++) { c = substr(line, i, 1); if (c == "{") { depth++; opened = 1 } else if (c == "}") depth-- }
    text = text "\n" line
    if (kind == "class") {
        if (before == 0) header = header "\n" line
        else if (depth >= 1 && !(before == 1 && line ~ /^[ \t]*(public|protected|private)[ \t]*:[ \t]*$/)) {
            if (mtext == "") mline = FNR
            mtext = mtext "\n" line; mopened = mopened || opened
            if (depth == 1 && (mopened || line ~ /;[ \t]*$/)) { endMember(); mopened = 0 }
        }
    }
    if (depth == 0 && (opened || before > 0 || line ~ /;[ \t]*$/)) endChunk()
}
END {
    endChunk()
    for (f = 1; f <= nf; f++) { sees[f, f] = 1; byBase[fbase[f]] = byBase[fbase[f]] " " f }
    do {
        changed = 0
        for (f = 1; f <= nf; f++) {
            m = split(includes[f], inc, " ")
            for (k = 1; k <= m; k++) {
                o = split(byBase[inc[k]], targets, " ")
                for (t = 1; t <= o; t++) for (g = 1; g <= nf; g++)
                    if (sees[targets[t], g] && !sees[f, g]) { sees[f, g] = 1; changed = 1 }
            }
        }
    } while (changed)
    for (p = 1; p <= np; p++) threads[p] = fname[pfile[p]] !~ ignore && starts(ptext[p])
    do {
        changed = 0
        for (h = 1; h <= np; h++) if (threads[h] && pkind[h] == "helper" && pname[h] != "" && !done[h]) {
            done[h] = 1; word = "(^|[^A-Za-z_0-9])" pname[h] "([^A-Za-z_0-9]|$)"
            for (p = 1; p <= np; p++)
                if (!threads[p] && sees[pfile[p], pfile[h]] && fname[pfile[p]] !~ ignore && ptext[p] ~ word) { threads[p] = 1; changed = 1 }
        }
    } while (changed)
    for (p = 1; p <= np; p++) if (pkind[p] == "test" && threads[p] && pname[p] !~ /(^|\.)DISABLED_/) {
        suite = pname[p]; sub(/\..*/, "", suite)
        if (suite !~ suites) { printf "%s:%d: %s starts threads outside the sanitizer step'"'"'s suites\n", fname[pfile[p]], pline[p], pname[p]; bad = 1 }
    }
    exit bad
}' $files
