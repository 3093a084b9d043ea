#!/usr/bin/env python3
"""Writes error description files from a table of codes.

usage: gen_error_files.py TABLE.tsv OUT_DIR

TABLE holds one code per line: code<TAB>name<TAB>English<TAB>French<TAB>German<TAB>Japanese
(UTF-8; '#' starts a comment line; "\\n" in a text is a line break). For each
language the file OUT_DIR/<Language>/<table name>.err is written in the
language's code page. An empty cell leaves the code out of that language, so
the English text is used.
"""
import os
import sys

LANGUAGES = [
    ("English", "cp1252"),
    ("French", "cp1252"),
    ("German", "cp1252"),
    ("Japanese", "cp932"),
]
XML_ENCODING = {"cp1252": "windows-1252", "cp932": "shift_jis"}


def main():
    table, out_dir = sys.argv[1:3]
    base = os.path.splitext(os.path.basename(table))[0]
    rows = []
    seen = set()
    with open(table, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.split("\t")
            if len(cells) != 2 + len(LANGUAGES) or not cells[2]:
                sys.exit(
                    "%s:%d: expected code, name and %d texts (English required)"
                    % (table, number, len(LANGUAGES))
                )
            code = int(cells[0], 0)
            if code in seen:
                sys.exit("%s:%d: duplicate code %s" % (table, number, cells[0]))
            seen.add(code)
            rows.append((cells[0], cells[1], cells[2:]))
    for index, (language, codec) in enumerate(LANGUAGES):
        directory = os.path.join(out_dir, language)
        os.makedirs(directory, exist_ok=True)
        out = [
            '<?xml version="1.0" encoding="%s"?>' % XML_ENCODING[codec],
            "<zudocument>",
            "<zucomment>",
            "Generated from %s by gen_error_files.py." % os.path.basename(table),
            "</zucomment>",
        ]
        for code, name, texts in rows:
            text = texts[index]
            if not text:
                continue
            out.append("<zucomment>\n%s\n</zucomment>" % name)
            out.append('<zuerror code="%s">' % code)
            out.extend(text.replace("\\n", "\n").split("\n"))
            out.append("</zuerror>")
        out.append("</zudocument>")
        data = ("\n".join(out) + "\n").encode(codec)
        with open(os.path.join(directory, base + ".err"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
