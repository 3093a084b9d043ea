#!/usr/bin/env python3
"""Builds the wheel of the `tovar` package with the standard library only, so that it
installs with `pip install <wheel>` into any environment, offline.

Usage: build_wheel.py --package DIR --pyproject FILE --readme FILE --out-dir DIR
DIR is the complete package folder (hand-written and generated modules). Nothing is
written into the source tree. Prints the path of the wheel.
"""
import argparse
import base64
import hashlib
import os
import sys
import tomllib
import zipfile

# Fixed timestamp: the same inputs give the same wheel, byte for byte.
STAMP = (2020, 1, 1, 0, 0, 0)


def digest(data):
    raw = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(raw).rstrip(b"=").decode()


def metadata(project, readme):
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
        f"Requires-Python: {project['requires-python']}",
    ]
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {r}; extra == "{extra}"' for r in requirements]
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + readme


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--package", required=True)
    parser.add_argument("--pyproject", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()

    with open(args.pyproject, "rb") as f:
        project = tomllib.load(f)["project"]
    with open(args.readme, encoding="utf-8") as f:
        readme = f.read()
    name, version = project["name"], project["version"]
    info = f"{name}-{version}.dist-info"

    files = []
    for entry in sorted(os.listdir(args.package)):
        if entry.endswith(".py"):
            with open(os.path.join(args.package, entry), "rb") as f:
                files.append((f"{name}/{entry}", f.read()))
    if not any(path.endswith("/_api.py") for path, _ in files):
        sys.exit(f"build_wheel.py: {args.package} lacks the generated _api.py")
    files += [
        (f"{info}/METADATA", metadata(project, readme).encode()),
        (
            f"{info}/WHEEL",
            b"Wheel-Version: 1.0\nGenerator: tovar build_wheel.py\n"
            b"Root-Is-Purelib: true\nTag: py3-none-any\n",
        ),
        (f"{info}/top_level.txt", f"{name}\n".encode()),
    ]
    record = "".join(f"{path},{digest(data)},{len(data)}\n" for path, data in files)
    record += f"{info}/RECORD,,\n"
    files.append((f"{info}/RECORD", record.encode()))

    os.makedirs(args.out_dir, exist_ok=True)
    wheel = os.path.join(args.out_dir, f"{name}-{version}-py3-none-any.whl")
    temp = wheel + ".part"
    with zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in files:
            item = zipfile.ZipInfo(path, STAMP)
            item.external_attr = 0o644 << 16
            item.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(item, data)
    os.replace(temp, wheel)
    print(wheel)


if __name__ == "__main__":
    main()
