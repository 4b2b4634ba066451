#!/usr/bin/env python3
"""check_version_resource.py VERSION PRODUCT FILE...: each Windows DLL or program
carries a version resource whose fixed part (VS_FIXEDFILEINFO) and strings
(UTF-16 in VS_VERSION_INFO) give VERSION as file and product version, PRODUCT as
product name, a description, and the file's own name."""
import os
import struct
import sys

version, product, files = sys.argv[1], sys.argv[2], sys.argv[3:]
numbers = [int(n) for n in version.split(".")] + [0]


def string_value(data, key):
    """The value after the UTF-16 key of a String entry, or None."""
    at = data.find((key + "\0").encode("utf-16-le"))
    if at < 0:
        return None
    at += 2 * (len(key) + 1)
    while data[at:at + 2] == b"\0\0":  # padding to a 32-bit boundary
        at += 2
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


status = 0
for path in files:
    data = open(path, "rb").read()
    problems = []
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        problems.append("no VS_FIXEDFILEINFO")
    else:
        _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<5I", data, fixed + 4)
        for name, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
            got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
            if got != numbers:
                problems.append("fixed %s version %s, expected %s" % (name, got, numbers))
    strings = {key: string_value(data, key) for key in
               ("FileVersion", "ProductVersion", "ProductName", "FileDescription", "OriginalFilename")}
    expected = {"FileVersion": version, "ProductVersion": version, "ProductName": product,
                "OriginalFilename": os.path.basename(path)}
    for key, value in expected.items():
        if strings[key] != value:
            problems.append("%s %r, expected %r" % (key, strings[key], value))
    if not strings["FileDescription"]:
        problems.append("no FileDescription")
    if problems:
        status = 1
        print("%s: %s" % (os.path.basename(path), "; ".join(problems)))
    else:
        print("%s: %s" % (os.path.basename(path), ", ".join("%s %s" % kv for kv in strings.items())))
sys.exit(status)
