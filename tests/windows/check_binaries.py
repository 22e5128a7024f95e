#!/usr/bin/python3
"""Checks the Windows deliverables as files: machine type, kind, entry points, imports and
version resource. Usage: check_binaries.py MODULE_DLL PROGRAM_EXE SYSTEM32_DIR

Prints one line per check and "N passed, N failed" at the end; exits non-zero on a failure."""

import os
import sys

import pefile

VERSION = (0, 1, 12, 0)
STRINGS = {
    "CompanyName": "Quenby Production",
    "ProductName": "Varnotte",
    "FileDescription": "Varnotte",
    "FileVersion": "0.1.12",
}
MODULE_EXPORTS = {"GetPluginFactory", "InitDll", "ExitDll"}
SUBSYSTEM_WINDOWS_GUI = 2

passed = 0
failed = 0


def check(condition, what, detail=""):
    global passed, failed
    if condition:
        passed += 1
        print(f"ok    {what}")
    else:
        failed += 1
        print(f"FAIL  {what}" + (f": {detail}" if detail else ""))


def load(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"],
    ])
    return pe


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if getattr(entry, "Key", b"") == b"StringFileInfo":
                for table in entry.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def check_common(name, pe, system32):
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], f"{name}: x64 code")

    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if fixed:
        info = fixed[0]
        version = (info.FileVersionMS >> 16, info.FileVersionMS & 0xffff,
                   info.FileVersionLS >> 16, info.FileVersionLS & 0xffff)
        check(version == VERSION, f"{name}: file version {'.'.join(map(str, VERSION))}", str(version))
    else:
        check(False, f"{name}: version resource present")

    strings = version_strings(pe)
    for key, wanted in STRINGS.items():
        check(strings.get(key) == wanted, f"{name}: {key} \"{wanted}\"", repr(strings.get(key)))

    # Statically linked: every imported DLL is part of Windows, none is a MinGW runtime.
    imports = sorted(entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    foreign = [dll for dll in imports
               if dll.lower().startswith("lib") or not os.path.exists(os.path.join(system32, dll.lower()))]
    check(imports and not foreign, f"{name}: imports system DLLs only", f"foreign {foreign} of {imports}")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    module_path, program_path, system32 = sys.argv[1:]

    module = load(module_path)
    check(module.is_dll(), "module: is a DLL")
    export_directory = getattr(module, "DIRECTORY_ENTRY_EXPORT", None)
    exports = {symbol.name.decode() for symbol in export_directory.symbols if symbol.name} if export_directory else set()
    check(exports == MODULE_EXPORTS, "module: exports GetPluginFactory, InitDll and ExitDll", str(sorted(exports)))
    check_common("module", module, system32)

    program = load(program_path)
    check(program.is_exe() and not program.is_dll(), "program: is an executable")
    check(program.OPTIONAL_HEADER.Subsystem == SUBSYSTEM_WINDOWS_GUI, "program: desktop program without a console",
          f"subsystem {program.OPTIONAL_HEADER.Subsystem}")
    check_common("program", program, system32)

    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
