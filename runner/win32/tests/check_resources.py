#!/usr/bin/python3
"""check_resources.py <kalvoren_plus.exe>: the program is a 64-bit GUI executable whose icon
group 101 holds seven 32-bit images of the seven sizes, whose manifest asks for asInvoker,
PerMonitorV2 and Windows 10, and whose version resource carries the program's values."""
import struct
import sys

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(pe, kind):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == kind:
            for item in entry.directory.entries:
                for lang in item.directory.entries:
                    data = lang.data.struct
                    yield item.id, pe.get_data(data.OffsetToData, data.Size)


def main(path):
    pe = pefile.PE(path)
    failures = []
    if pe.OPTIONAL_HEADER.Magic != 0x20B:
        failures.append("not PE32+")
    if pe.FILE_HEADER.Machine != 0x8664:
        failures.append("not x64")
    if pe.OPTIONAL_HEADER.Subsystem != 2:
        failures.append("not a GUI program (subsystem %d)" % pe.OPTIONAL_HEADER.Subsystem)

    groups = dict(resources(pe, RT_GROUP_ICON))
    if list(groups) != [101]:
        failures.append("icon groups %r, expected [101]" % list(groups))
    else:
        data = groups[101]
        _, _, count = struct.unpack_from("<HHH", data, 0)
        sizes, bits = [], []
        for i in range(count):
            w, h, _, _, _, bpp, _, _ = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
            sizes.append(w or 256)
            bits.append(bpp)
        if sizes != [16, 24, 32, 48, 64, 128, 256]:
            failures.append("icon sizes %r" % sizes)
        if set(bits) != {32}:
            failures.append("icon depths %r" % bits)

    manifests = [d.decode("utf-8") for _, d in resources(pe, RT_MANIFEST)]
    manifest = manifests[0] if manifests else ""
    for needle in ('level="asInvoker"', 'uiAccess="false"', ">PerMonitorV2<",
                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"):
        if needle not in manifest:
            failures.append("manifest lacks %s" % needle)

    strings = {}
    fixed = None
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            if block.Key == b"StringFileInfo":
                for table in block.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        f = pe.VS_FIXEDFILEINFO[0]
        fixed = (f.FileVersionMS >> 16, f.FileVersionMS & 0xFFFF, f.FileVersionLS >> 16,
                 f.FileVersionLS & 0xFFFF)
    if fixed != (1, 39, 8, 139):
        failures.append("file version %r" % (fixed,))
    expected = {"FileDescription": "Kalvoren Plus", "ProductName": "Kalvoren Plus",
                "InternalName": "kalvoren_plus", "OriginalFilename": "kalvoren_plus.exe",
                "FileVersion": "1.39.8+139", "ProductVersion": "1.39.8+139"}
    for key, value in expected.items():
        if strings.get(key) != value:
            failures.append("%s is %r, expected %r" % (key, strings.get(key), value))

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("PE32+ x64 GUI; icon group 101: 7 images, 32-bit; manifest and version as asked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
