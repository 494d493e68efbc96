"""Booting from the data pack alone: the launcher takes core/FS.lua out of
tarvo.pak with its own small ZIP reader. Packs are written by Info-ZIP's zip
and by Python's zipfile, then damaged in the ways the reader must notice."""
import io
import os
import re
import struct
import subprocess
import unittest
import warnings
import zipfile

from harness import FS_LUA, TarvoCase, write_files

MARKER = "BOOTED"
PAK = "./tarvo.pak"  # the path the launcher names: "." is the data directory


def fs_copy(tag):
    """The game's core/FS.lua, announcing itself with FS=<tag> when loaded."""
    with open(FS_LUA) as f:
        return 'io.out("FS=%s\\n")\n' % tag + f.read()


def game(tag="pack", fs_name="core/FS.lua"):
    """The files of a game whose start.lua prints the marker, as (name, text)."""
    return [(fs_name, fs_copy(tag)), ("userrc.lua", "-- nothing to set\n"),
            ("start.lua", 'io.out("%s\\n")\n' % MARKER)]


class _Unseekable:
    """A write-only stream: zipfile then writes data descriptors and leaves
    the sizes in the local headers zero."""

    def __init__(self):
        self.data = io.BytesIO()

    def write(self, b):
        return self.data.write(b)

    def flush(self):
        pass


def py_zip(files, method=zipfile.ZIP_DEFLATED, comment=b"", seekable=True):
    out = io.BytesIO() if seekable else _Unseekable()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, text in files:
            z.writestr(zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6)), text, compress_type=method)
        z.comment = comment
    return (out if seekable else out.data).getvalue()


def info_zip(root, files, *opts):
    """An archive written by Info-ZIP's zip -r from files laid out in root."""
    write_files(root, dict(files))
    subprocess.run(["zip", "-q", "-r", *opts, root + ".zip", "core", "userrc.lua", "start.lua"],
                   cwd=root, check=True)
    with open(root + ".zip", "rb") as f:
        return f.read()


# --- The archive's structures, read independently of the launcher. ---

def eocd(data):
    """(entry count, directory size, directory offset) of a comment-free archive."""
    _, _, _, _, n, size, off, _ = struct.unpack("<IHHHHIIH", data[-22:])
    return n, size, off


def directory(data):
    """The central directory records, in order, as (name, offset in file, record bytes)."""
    n, _, pos = eocd(data)
    out = []
    for _ in range(n):
        nlen, elen, clen = struct.unpack("<HHH", data[pos + 28:pos + 34])
        out.append((data[pos + 46:pos + 46 + nlen].decode(), pos, data[pos:pos + 46 + nlen + elen + clen]))
        pos += 46 + nlen + elen + clen
    return out


def entry(data, name):
    """What the directory and the local header say of the entry `name`."""
    rec = next(r for n, _, r in directory(data) if n == name)
    flags, method = struct.unpack("<HH", rec[8:12])
    csize, usize, nlen, elen, _ = struct.unpack("<IIHHH", rec[20:34])
    local = struct.unpack("<I", rec[42:46])[0]
    lcsize, lusize, lnlen, lelen = struct.unpack("<IIHH", data[local + 18:local + 30])
    return dict(flags=flags, method=method, csize=csize, usize=usize, cd_extra=elen, local=local,
                local_sizes=(lcsize, lusize), local_extra=lelen, data=local + 30 + lnlen + lelen)


def with_directory(data, records):
    """data with its central directory replaced by records (same total size)."""
    n, size, off = eocd(data)
    cd = b"".join(records)
    assert len(cd) == size
    return data[:off] + cd + data[off + size:]


class PakBoot(TarvoCase):
    maxDiff = None

    def boot(self, pak, loose=None, args=()):
        """Run tarvo in a directory holding the pack (and any loose files)."""
        where = os.path.join(self.dir, "game")
        os.makedirs(where, exist_ok=True)
        if pak is not None:
            write_files(where, {"tarvo.pak": pak})
        write_files(where, loose or {})
        return self.run_tarvo(*args, argv0="tarvo", cwd=where)

    def assertBooted(self, p, tag="pack"):
        lines = p.stderr.splitlines()
        # The launcher's own reader has done its part once FS.lua announces itself.
        self.assertEqual([l for l in lines if l.startswith("FS=")], ["FS=" + tag], p.stderr)
        self.assertEqual((p.returncode, lines[-1:]), (0, [MARKER]), p.stderr)

    def assertRefused(self, p, message):
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertRegex(p.stderr.splitlines()[-1], r"\Atarvo: launcher:\d+: %s\Z" % re.escape(message))
        self.assertNotIn(MARKER, p.stderr)

    def test_info_zip_packs(self):
        # zip writes a longer extra field into the local header than into the
        # central directory: the data starts after the local header's own fields.
        for opts, method in [((), 8), (("-0",), 0)]:
            with self.subTest(opts=opts):
                pak = info_zip(os.path.join(self.dir, "src%d" % method), game(), *opts)
                e = entry(pak, "core/FS.lua")
                self.assertEqual(e["method"], method)
                self.assertGreater(e["local_extra"], e["cd_extra"])
                self.assertBooted(self.boot(pak))

    def test_python_zipfile_packs(self):
        rows = [
            ("deflated", game(), {}),
            ("stored", game(), dict(method=zipfile.ZIP_STORED)),
            ("backslash in the name", game(fs_name="core\\FS.lua"), {}),
            ("data descriptor, deflated", game(), dict(seekable=False)),
            ("data descriptor, stored", game(), dict(method=zipfile.ZIP_STORED, seekable=False)),
        ]
        for what, files, kw in rows:
            with self.subTest(what):
                pak = py_zip(files, **kw)
                e = entry(pak, files[0][0])
                self.assertEqual(e["method"], kw.get("method", zipfile.ZIP_DEFLATED))
                if not kw.get("seekable", True):
                    self.assertTrue(e["flags"] & 8)
                    self.assertEqual(e["local_sizes"], (0, 0))
                    self.assertGreater(e["csize"], 0)
                self.assertBooted(self.boot(pak))

    def test_first_entry_of_the_directory_wins(self):
        # Two entries named core/FS.lua; the directory lists them in the
        # opposite order to the file, so neither "first in the file" nor
        # "last in the directory" picks the right one.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # zipfile frowns on duplicate names
            pak = py_zip([("core/FS.lua", fs_copy("second")), ("core/FS.lua", fs_copy("first"))]
                         + game()[1:])
        recs = [r for _, _, r in directory(pak)]
        pak = with_directory(pak, [recs[1], recs[0]] + recs[2:])
        self.assertEqual([n for n, _, _ in directory(pak)][:2], ["core/FS.lua"] * 2)
        self.assertBooted(self.boot(pak), tag="first")

    def test_loose_fs_is_preferred_to_the_packs(self):
        p = self.boot(py_zip(game("pack")), loose={"core/FS.lua": fs_copy("loose")})
        self.assertBooted(p, tag="loose")

    def test_refused_packs(self):
        good = py_zip(game())
        recs = directory(good)
        fs = entry(good, "core/FS.lua")

        def patched(at, new):
            return good[:at] + new + good[at + len(new):]

        # core/FS.lua listed last, the directory cut in the middle of its
        # second record and the end record kept: the walk runs off the end.
        last = py_zip(game()[1:] + game()[:1])
        truncated = last[:eocd(last)[2] + len(directory(last)[0][2]) + 10] + last[-22:]
        rows = [
            ("archive comment", py_zip(game(), comment=b"a comment"), "unsupported PAK file " + PAK),
            ("not a ZIP archive", b"-- this is a text file, not an archive\n" * 8,
             "unsupported PAK file " + PAK),
            ("empty file", b"", "unsupported PAK file " + PAK),
            ("no core/FS.lua", py_zip(game()[1:]), "core/FS.lua not found in " + PAK),
            ("name differs in case", py_zip(game(fs_name="Core/FS.lua")),
             "core/FS.lua not found in " + PAK),
            ("no entries", py_zip([]), "core/FS.lua not found in " + PAK),
            ("truncated directory", truncated,
             "bad argument #1 to 'unpack' (not enough space in RWops)"),
            # An invalid deflate block type in the first byte of the data.
            ("damaged deflate data", patched(fs["data"], b"\xff"), "malformed data"),
            # The directory's uncompressed size one byte short of the text.
            ("uncompressed size too small", patched(recs[0][1] + 24, struct.pack("<I", fs["usize"] - 1)),
             "too small output buffer"),
        ]
        self.assertEqual(recs[0][0], "core/FS.lua")
        self.assertEqual(fs["method"], 8)
        for what, pak, message in rows:
            with self.subTest(what):
                self.assertRefused(self.boot(pak), message)

    def test_unopenable_pack(self):
        # --datadir names a directory without the pack: SDL's message names the path.
        p = self.boot(None, args=["--datadir=./nowhere"])
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertRegex(p.stderr.splitlines()[-1], r"\Atarvo: launcher:\d+: .*\./nowhere/tarvo\.pak")
        self.assertNotIn(MARKER, p.stderr)


if __name__ == "__main__":
    unittest.main()
