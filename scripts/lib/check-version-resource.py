#!/usr/bin/python3
"""Checks that Windows programs carry the version resource of the given version and an icon.

    check-version-resource.py 1.11 TrellanUpgrader.exe trellan-upgrade.exe

Reads each program with Debian's python3-pefile; prints what it found and exits 1 when anything
differs: the numeric file and product versions, and the FileVersion, ProductVersion and
OriginalFilename strings.
"""
import os
import sys

import pefile

RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]


def numeric(version):
    numbers = [int(number) for number in version.split(".")]
    return tuple(numbers + [0] * (4 - len(numbers)))


def fixed_versions(pe):
    info = pe.VS_FIXEDFILEINFO[0]
    split = lambda high, low: (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
    return (split(info.FileVersionMS, info.FileVersionLS),
            split(info.ProductVersionMS, info.ProductVersionLS))


def strings(pe):
    found = {}
    for file_info in pe.FileInfo[0]:
        for table in getattr(file_info, "StringTable", []):
            found.update({key.decode(): value.decode() for key, value in table.entries.items()})
    return found


def has_icon(pe):
    return any(entry.id == RT_GROUP_ICON for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries)


def problems(path, version):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return ["no version resource"]
    file_version, product_version = fixed_versions(pe)
    texts = strings(pe)
    print(f"{os.path.basename(path)}: file {'.'.join(map(str, file_version))}, "
          f"FileVersion {texts.get('FileVersion')!r}, ProductVersion {texts.get('ProductVersion')!r}")
    wanted = {
        "numeric file version": (file_version, numeric(version)),
        "numeric product version": (product_version, numeric(version)),
        "FileVersion": (texts.get("FileVersion"), version),
        "ProductVersion": (texts.get("ProductVersion"), version),
        "OriginalFilename": (texts.get("OriginalFilename"), os.path.basename(path)),
    }
    found = [f"{name} is {got!r}, not {want!r}" for name, (got, want) in wanted.items() if got != want]
    if not has_icon(pe):
        found.append("no icon")
    return found


def main():
    version, paths = sys.argv[1], sys.argv[2:]
    failed = False
    for path in paths:
        for problem in problems(path, version):
            print(f"{path}: {problem}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
