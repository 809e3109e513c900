#!/usr/bin/env python3
"""Reads kestrune-cli's own --help (and that of every command it lists) and writes the
parts of its manual page and its bash completion that list the commands and options,
so that neither can fall behind the program.

  cli_help.py man PROGRAM OUTPUT    a help2man include file: a COMMANDS section with one
                                    subsection per command, its options and notes
  cli_help.py bash PROGRAM OUTPUT   the bash completion script

The help is the one CLI11 prints: a description, "Usage: ...", then sections
("Positionals:", "Options:", "Subcommands:") of entries, a name column and a text
column, then a footer. Anything this script cannot read ends the build with an error
rather than giving a page or a completion with a command missing.
"""

from __future__ import annotations

import re
import subprocess
import sys
from collections import Counter
from dataclasses import dataclass, field
from pathlib import Path

# What the help does not say about a value: which options name a folder (complete
# folders only) and which take a pattern (nothing to complete). Every other value that
# is not a list of choices or a number completes file names.
VALUE_HINTS = {
    "--dest": "dirs",
    "--album-format": "none",
    "--name-format": "none",
    "--various-artists": "none",
    "--companion-names": "none",
}

# Words in an entry's name column after the option names that are not its value type.
NOTE_WORDS = ("Excludes:", "Needs:", "REQUIRED", "...", "(Env:")


@dataclass
class Entry:
    names: list[str]  # "-h", "--help"; a positional's name
    value: str  # the value's type ("TEXT", "artist|album|genre|year"); empty for a flag
    notes: str  # "Excludes: --keep-names", "REQUIRED", "..."
    text: str
    positional: bool

    def value_kind(self) -> tuple[str, list[str]]:
        """How a value is completed: ("words", choices), ("dirs"|"files"|"none", [])."""
        for name in self.names:
            if name in VALUE_HINTS:
                return VALUE_HINTS[name], []
        if re.fullmatch(r"[\w.-]+(\|[\w.-]+)+", self.value):
            return "words", self.value.split("|")
        member = re.search(r"\{([^}]*)\}", self.value)
        if member:
            return "words", [w.strip() for w in member.group(1).split(",") if w.strip()]
        if re.search(r"\bDIR\b", self.value):
            return "dirs", []
        if re.match(r"(U?INT|FLOAT|NUMBER|BOOLEAN)\b", self.value):
            return "none", []
        return "files", []


@dataclass
class Help:
    usage: str = ""
    description: list[str] = field(default_factory=list)
    sections: list[tuple[str, list[Entry]]] = field(default_factory=list)
    footer: list[str] = field(default_factory=list)

    def entries(self, heading: str) -> list[Entry]:
        return [e for h, es in self.sections if h == heading for e in es]

    def options(self) -> list[Entry]:
        return [e for _, es in self.sections for e in es if not e.positional and
                e.names[0].startswith("-")]

    def positionals(self) -> list[Entry]:
        return [e for _, es in self.sections for e in es if e.positional]

    def commands(self) -> list[str]:
        return [e.names[0] for e in self.entries("Subcommands")]


def text_column(lines: list[str]) -> int:
    """The column where the entries' texts begin (CLI11's column width, 30 by default)."""
    starts = Counter()
    for line in lines:
        if not line.startswith("  "):
            continue
        indent = len(line) - len(line.lstrip(" "))
        if indent > 2:
            starts[indent] += 1  # a text continued on its own line
            continue
        gap = re.search(r"\S {2,}(?=\S)", line)
        if gap:
            starts[gap.end()] += 1
    if not starts:
        raise ValueError("no entry with a text")
    return starts.most_common(1)[0][0]


def parse_entry(term: str, text: str, positional: bool) -> Entry:
    words = term.split(" ")
    names = words[0].split(",") if not positional else [words[0]]
    rest = words[1:]
    cut = next((i for i, w in enumerate(rest) if w in NOTE_WORDS or w.startswith("[")), len(rest))
    return Entry(names, " ".join(rest[:cut]), " ".join(rest[cut:]), text, positional)


def parse_help(output: str) -> Help:
    lines = output.rstrip("\n").split("\n")
    result = Help()
    try:
        usage_at = next(i for i, line in enumerate(lines) if line.startswith("Usage: "))
    except StopIteration:
        raise ValueError('no "Usage:" line') from None
    result.description = [line for line in lines[:usage_at] if line.strip()]
    result.usage = lines[usage_at][len("Usage: "):].strip()
    body = lines[usage_at + 1:]
    column = text_column(body) if any(line.startswith("  ") for line in body) else 0
    heading = None
    entries: list[Entry] = []
    for line in body:
        if not line.strip():
            heading = None
            continue
        if re.fullmatch(r"[A-Z][\w ]*:", line):
            heading = line[:-1]
            entries = []
            result.sections.append((heading, entries))
            continue
        if heading is None:
            result.footer.append(line)
            continue
        indent = len(line) - len(line.lstrip(" "))
        if indent > 2:
            if not entries:
                raise ValueError(f"a text without an entry: {line!r}")
            entries[-1].text = (entries[-1].text + " " + line.strip()).strip()
            continue
        if len(line) > column and line[column - 1] == " " and line[column] != " ":
            term, text = line[:column].strip(), line[column:].strip()
        else:
            term, text = line.strip(), ""
        entries.append(parse_entry(term, text, heading == "Positionals"))
    return result


def read_help(program: str, path: list[str]) -> Help:
    run = subprocess.run([program, *path, "--help"], capture_output=True, text=True)
    where = " ".join(["kestrune-cli", *path, "--help"])
    if run.returncode != 0:
        raise ValueError(f"{where} exited with {run.returncode}: {run.stderr.strip()}")
    try:
        return parse_help(run.stdout)
    except ValueError as e:
        raise ValueError(f"{where}: {e}") from None


def read_commands(program: str) -> dict[tuple[str, ...], Help]:
    """Every command's help, the program's own first, by the words that name the command."""
    found: dict[tuple[str, ...], Help] = {}
    pending: list[tuple[str, ...]] = [()]
    while pending:
        path = pending.pop(0)
        found[path] = read_help(program, list(path))
        pending += [(*path, name) for name in found[path].commands()]
    if len(found) < 2:
        raise ValueError("kestrune-cli --help lists no command")
    return found


# --- the manual page --------------------------------------------------------------


def roff(text: str) -> str:
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text)


def roff_entry(e: Entry) -> list[str]:
    term = ", ".join(f"\\fB{roff(n)}\\fR" for n in e.names)
    if e.value and not e.positional:
        term += f" \\fI{roff(e.value)}\\fR"
    notes = e.notes.split()
    if "..." in notes:
        term += " ..."
    # "Excludes: --a --b" and "Needs: --c" in words; REQUIRED as "required".
    said, label = [], None
    for word in notes:
        if word in ("Excludes:", "Needs:"):
            label = "not with" if word == "Excludes:" else "needs"
            said.append([label])
        elif word == "REQUIRED":
            said.append(["required"])
            label = None
        elif label and word.startswith("-"):
            said[-1].append(word)
    text = e.text + "".join(f" ({p[0]}{' ' + ', '.join(p[1:]) if p[1:] else ''})" for p in said)
    return [".TP", term, roff(text.strip())]


def write_man(commands: dict[tuple[str, ...], Help]) -> str:
    out = ["[COMMANDS]"]
    for path, h in commands.items():
        if not path:
            continue
        out.append(f'.SS "{roff(h.usage)}"')
        out += [roff(line) for line in h.description]
        for heading, entries in h.sections:
            if heading not in ("Positionals", "Options"):
                out += [".PP", f"\\fI{roff(heading)}:\\fR"]
            for e in entries:
                out += roff_entry(e)
        if h.footer:
            out += [".PP"] + [roff(line) for line in h.footer]
    return "\n".join(out) + "\n"


# --- the bash completion ------------------------------------------------------------


def shell_words(words: list[str]) -> str:
    for w in words:
        if not re.fullmatch(r"[\w.,:+@%/=-]+", w):
            raise ValueError(f"a word the completion cannot hold: {w!r}")
    return " ".join(words)


def write_bash(commands: dict[tuple[str, ...], Help]) -> str:
    names = {path: " ".join(path) for path in commands}
    subcommands, options, values, positionals = [], [], [], []
    for path, h in commands.items():
        key = names[path]
        if h.commands():
            subcommands.append(f'    "{key}") echo "{shell_words(h.commands())}" ;;')
        opts = [n for e in h.options() for n in e.names]
        options.append(f'    "{key}") echo "{shell_words(opts)}" ;;')
        for e in h.options():
            if not e.value:
                continue
            kind, words = e.value_kind()
            pattern = "|".join(f'"{key} {n}"' for n in e.names)
            values.append(f"    {pattern}) echo \"{shell_words([kind, *words])}\" ;;")
        if h.positionals():
            kind = "files"
            kinds = {p.value_kind()[0] for p in h.positionals()}
            if kinds == {"dirs"}:
                kind = "dirs"
            positionals.append(f'    "{key}") echo {kind} ;;')
    return BASH_TEMPLATE.format(
        subcommands="\n".join(subcommands),
        options="\n".join(options),
        values="\n".join(values),
        positionals="\n".join(positionals),
    )


BASH_TEMPLATE = r"""# bash completion for kestrune-cli
# Made at build time from kestrune-cli's own --help (packaging/cli_help.py): a new
# command or option of the program appears here by itself.

# The commands below a command ("" is the program itself).
_kestrune_cli_subcommands() {{
  case $1 in
{subcommands}
  esac
}}

# The options of a command.
_kestrune_cli_options() {{
  case $1 in
{options}
  esac
}}

# How the value of an option is completed: "words CHOICE...", "files", "dirs" or "none".
# Nothing for an option that takes no value.
_kestrune_cli_value() {{
  case "$1 $2" in
{values}
  esac
}}

# How the other arguments of a command are completed: "files", "dirs" or nothing.
_kestrune_cli_arguments() {{
  case $1 in
{positionals}
  esac
}}

_kestrune_cli_complete_as() {{
  local kind=$1 cur=$2
  shift 2
  case $kind in
    words)
      COMPREPLY=($(compgen -W "$*" -- "$cur"))
      ;;
    files | dirs)
      if declare -F _filedir >/dev/null; then
        # bash-completion's helper: quoting, ~ and CDPATH as elsewhere.
        if [[ $kind == dirs ]]; then _filedir -d; else _filedir; fi
      else
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        if [[ $kind == dirs ]]; then
          COMPREPLY=($(compgen -d -- "$cur"))
        else
          COMPREPLY=($(compgen -f -- "$cur"))
        fi
      fi
      ;;
  esac
}}

_kestrune_cli() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD - 1]}}
  local command="" word i expect_value=""
  COMPREPLY=()
  # Which command the words so far name; options and their values are passed over.
  # Readline splits "--opt=value" into "--opt" "=" "value".
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${{COMP_WORDS[i]}}
    if [[ $word == = ]]; then
      expect_value=1
    elif [[ -n $expect_value ]]; then
      expect_value=""
    elif [[ $word == -* ]]; then
      [[ $word != *=* && -n $(_kestrune_cli_value "$command" "$word") ]] && expect_value=1
    elif [[ " $(_kestrune_cli_subcommands "$command") " == *" $word "* ]]; then
      command=${{command:+$command }}$word
    fi
  done

  local option="" prefix=""
  if [[ $cur == = ]]; then
    option=$prev
    cur=""
  elif [[ $prev == = ]]; then
    option=${{COMP_WORDS[COMP_CWORD - 2]}}
  elif [[ $cur == --*=* ]]; then
    option=${{cur%%=*}}
    cur=${{cur#*=}}
    prefix="$option="  # "=" is no word break here: the whole word is replaced
  elif [[ -n $expect_value ]]; then
    option=$prev
  fi
  if [[ -n $option ]]; then
    local -a value
    read -ra value <<<"$(_kestrune_cli_value "$command" "$option")"
    [[ ${{#value[@]}} -gt 0 ]] && _kestrune_cli_complete_as "${{value[0]}}" "$cur" "${{value[@]:1}}"
    [[ -n $prefix ]] && COMPREPLY=("${{COMPREPLY[@]/#/$prefix}}")
    return 0
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_kestrune_cli_options "$command")" -- "$cur"))
    return 0
  fi
  local commands
  commands=$(_kestrune_cli_subcommands "$command")
  if [[ -n $commands ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    return 0
  fi
  local arguments
  arguments=$(_kestrune_cli_arguments "$command")
  [[ -n $arguments ]] && _kestrune_cli_complete_as "$arguments" "$cur"
  return 0
}}
complete -F _kestrune_cli kestrune-cli
"""


def main(argv: list[str]) -> int:
    if len(argv) != 4 or argv[1] not in ("man", "bash"):
        print(__doc__, file=sys.stderr)
        return 2
    _, what, program, output = argv
    try:
        commands = read_commands(program)
        text = write_man(commands) if what == "man" else write_bash(commands)
    except ValueError as e:
        print(f"cli_help.py: {e}", file=sys.stderr)
        return 1
    Path(output).write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
