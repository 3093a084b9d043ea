"""The bash completion and the manual page know every command and option that
tovar's own help lists, so that neither drifts from the tool.

Walks `tovar --help`, `tovar <command> --help` and the help of the commands they
name; then asks the completion (run by bash) for the words after each command
and looks each command and option up in the manual page.

usage: check_help_docs.py TOVAR TOOLS_CLI_DIR
"""
import os
import re
import shutil
import subprocess
import sys

tovar, folder = sys.argv[1:3]
completion = os.path.abspath(os.path.join(folder, "tovar.bash-completion"))
manual = os.path.join(folder, "tovar.1")
failures = []


def help_text(words):
    result = subprocess.run([tovar, *words, "--help"], capture_output=True, timeout=60)
    if result.returncode != 0:
        sys.exit(f"tovar {' '.join(words)} --help: rc={result.returncode} {result.stderr!r}")
    return result.stdout.decode("utf-8")


def named_commands(text, words):
    """Commands a help text names: the lines under "Commands:" and the literal
    words that follow `tovar <words>` in its usage lines."""
    found = []
    section = False
    for line in text.splitlines():
        if line.strip() == "Commands:":
            section = True
            continue
        if section:
            match = re.match(r"^  ([a-z][a-z-]*)\s", line)
            if not match:
                section = bool(line.strip()) and line.startswith("   ")
                continue
            found.append(match.group(1))
    prefix = " ".join(["tovar", *words])
    for line in text.splitlines():
        usage = re.match(r"^(?:Usage:)?\s+" + re.escape(prefix) + r" ([a-z][a-z-]*)\b", line)
        if usage and (line.startswith("Usage:") or line.startswith("       ")):
            found.append(usage.group(1))
    return list(dict.fromkeys(found))


# (words before the options, options listed, commands listed) for every help text.
helps = []
pending = [[]]
while pending:
    words = pending.pop(0)
    text = help_text(words)
    options = sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text)))
    commands = named_commands(text, words)
    helps.append((words, options, commands))
    # "tovar help <command>" is the command's own --help.
    pending += [words + [c] for c in commands if c != "help"]
if len(helps) < 8:
    sys.exit(f"only {len(helps)} help texts found: {helps}")


def complete(words, current=""):
    """The completion's answers for `current` after `tovar <words>`."""
    line = " ".join(["tovar", *words, current])
    script = (
        f"source {completion!r} && declare -F _tovar >/dev/null || exit 3\n"
        f"COMP_WORDS=(tovar {' '.join(words)} {current!r})\n"
        f"COMP_CWORD={len(words) + 1}\n"
        f"COMP_LINE={line!r}; COMP_POINT=${{#COMP_LINE}}\n"
        "_tovar\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n"
    )
    result = subprocess.run(
        ["bash", "--norc", "--noprofile", "-c", script], capture_output=True, timeout=60, cwd=folder
    )
    if result.returncode != 0:
        failures.append(f"completion after 'tovar {' '.join(words)}': {result.stderr!r}")
    return set(result.stdout.decode("utf-8").split())


with open(manual, encoding="utf-8") as f:
    # Plain text of the page: roff escapes for '-' and fonts removed.
    page = re.sub(r"\\f[BIRP]", "", f.read()).replace("\\-", "-")

for words, options, commands in helps:
    where = "tovar " + " ".join(words) if words else "tovar"
    offered = complete(words) | complete(words, "--")
    for word in options + commands:
        if word not in offered:
            failures.append(f"completion after '{where}' does not offer {word}")
        if not re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", page):
            failures.append(f"the manual page does not mention {word} (listed by '{where} --help')")
    if (
        words
        and not re.search(r"^\.S[HS] .*\b" + re.escape(" ".join(["tovar", *words])), page, re.M)
        and commands == []
    ):
        failures.append(f"the manual page has no section for '{where}'")

# The page formats without warnings where groff is installed.
if shutil.which("groff"):
    result = subprocess.run(["groff", "-man", "-ww", "-z", manual], capture_output=True, timeout=60)
    if result.returncode != 0 or result.stderr:
        failures.append(f"groff warns about {manual}: {result.stderr.decode(errors='replace')}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"completion and manual page cover {len(helps)} help texts")
