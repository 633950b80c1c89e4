#!/usr/bin/env python3
"""Black-box tests of the vantiro-cli executable: exact output, exit status and files.

Usage: blackbox_test.py --cli PATH [--launcher "wine"] [--oracle PATH] [--preload PATH]
       [unittest options]

--launcher prefixes every run (a Windows build under wine); file modes are then not
checked. --oracle is an independent Ed25519 program (verify / pubkey). --preload is a
shared library that makes getrandom, fsync, fclose or calloc fail on demand (ELF only).
Tests needing an absent option are skipped.
"""
import argparse
import base64
import hashlib
import itertools
import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

OPTS = None

SPLIT, TO, TO1, KEY, GPG, TR = ("[--split <split-record>] ", "[--to <pubfile>]... ",
                                "[--to <pubfile>] ", "[--key <keyfile>]... ", "[--gpg] ",
                                "[--transcript <file>] ")
TRUST = "[--pin <key>] [--chain <statement>]... [--revoked <statement>]... "
FORMAT, NS = "[--format <format>] ", "[--namespace <ns>] "
TAKES = {"mint": "<n> <t> <fqdn> <outdir>",
         "recover": "<outkey> <share1> <share2> ...",
         "sign": "<anchor> <message> <sigout> <share1> <share2> ...",
         "verify": "<anchor> [<message> <signature>]", "pubkey": "<anchor>",
         "reshare": "<n> <t> <anchor> <outdir> <share1> <share2> ...",
         "reissue": "<x> <anchor> <outdir> <share1> <share2> ...",
         "check": "<anchor> <split-record> [<share>...]",
         "transcript": "<file> <anchor>",
         "successor": "<old-anchor> <new-anchor> <out> <share1> <share2> ...",
         "revoke": "<anchor> <out> <share1> <share2> ...",
         "keygen": "<keyout> <pubout>", "help": "[<command>]", "version": "no operands"}
USAGE = ("Ardessa Vantiro CLI\n  vantiro-cli selftest\n"
         f"  vantiro-cli mint {TO}{TR}{TAKES['mint']}\n"
         f"  vantiro-cli recover {SPLIT}{KEY}{GPG}{TR}{TAKES['recover']}\n"
         f"  vantiro-cli sign {SPLIT}{KEY}{GPG}{TR}{TRUST}{FORMAT}{NS}{TAKES['sign']}\n"
         f"  vantiro-cli verify {TRUST}{NS}{TAKES['verify']}\n"
         f"  vantiro-cli pubkey {TRUST}{FORMAT}{TAKES['pubkey']}\n"
         f"  vantiro-cli reshare {SPLIT}{TO}{KEY}{GPG}{TR}{TAKES['reshare']}\n"
         f"  vantiro-cli reissue {SPLIT}{TO1}{KEY}{GPG}{TR}{TAKES['reissue']}\n"
         f"  vantiro-cli check {KEY}{GPG}{TRUST}{TAKES['check']}\n"
         f"  vantiro-cli successor {SPLIT}{KEY}{GPG}{TR}{TAKES['successor']}\n"
         f"  vantiro-cli revoke {SPLIT}{KEY}{GPG}{TR}[--reason <text>] {TAKES['revoke']}\n"
         f"  vantiro-cli transcript [--files] {TAKES['transcript']}\n"
         "  vantiro-cli keygen <keyout> <pubout>\n"
         "  vantiro-cli help [<command>]\n  vantiro-cli version [--hash]\n")


def wrong_count(command):
    """What a wrong number of operands prints: the usage, then what the command takes."""
    return USAGE + f"ERROR: {command} takes {TAKES[command]}\n"
NEED_RANGE = "ERROR: need 2<=t<=n<=16\n"
BAD_FQDN = ("ERROR: fqdn must be a DNS name (letters, digits, '-', '_', dots; "
            "at most 248 characters)\n")
NOT_A_ROOT = ("ERROR: recover failed: the shares do not rebuild a root (too few shares, "
              "or shares of different roots)\n")
NOT_REBUILT = ("ERROR: the shares do not rebuild a root (too few shares, a damaged share, or "
               "shares of different roots)\n")
EXACTLY_T = ("  With exactly {} shares and no split record, a share altered together with "
             "another cannot be ruled out; give one share more, or the split record, to prove "
             "it.\n")
NOT_AN_ANCHOR = ("is not an anchor (a _key.txt zone line, its quoted k= s= record, or a 32-byte "
                 "operator.pub)\n")
SELFTEST_BANNER = "== vantiro selftest (mint 3-of-5, recover, verify anchor) ==\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def posix_modes():
    return not OPTS.launcher and os.name == "posix"


class CliCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vt-bb-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def run_cli(self, *args, env=None, preload=False, cwd=None, stdout=None, stdin=b""):
        cmd = shlex.split(OPTS.launcher) + [OPTS.cli] + list(args)
        full_env = dict(os.environ)
        if OPTS.launcher:
            full_env.setdefault("WINEDEBUG", "-all")  # keep wine's own notes off stderr
        if preload:
            full_env["LD_PRELOAD"] = OPTS.preload
        full_env.update(env or {})
        # stdout: a file to write the report to instead of a pipe (such as /dev/full).
        for _ in range(3):
            p = subprocess.run(cmd, stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE,
                               input=stdin, env=full_env, cwd=cwd or self.tmp, timeout=120)
            out, err = (p.stdout or b"").decode("latin-1"), p.stderr.decode("latin-1")
            if not OPTS.launcher:
                break
            # A Windows build writes its text streams with CR LF.
            out, err = out.replace("\r\n", "\n"), err.replace("\r\n", "\n")
            # Wine's own notes about its helper threads (seen rarely on a loaded machine)
            # are not the program's output; the exit status, standard output and files are
            # still checked as they are.
            err = "".join(line for line in err.splitlines(keepends=True)
                          if not line.startswith(("wine: ", "wine client error")))
            # Every failure of the program prints a line: one that printed nothing at all
            # is the emulator's, and the run is repeated.
            if p.returncode == 0 or out or err:
                break
        return p.returncode, out, err

    def need_preload(self):
        if not OPTS.preload or OPTS.launcher:
            self.skipTest("no fault-injection preload library (sanitizer or non-ELF build)")

    def need_oracle(self):
        if not OPTS.oracle:
            self.skipTest("no independent Ed25519 oracle given")

    def assertMode(self, path, mode):
        if posix_modes():
            self.assertEqual(mode, stat.S_IMODE(os.stat(path).st_mode), path)

    def files(self, d):
        return sorted(os.listdir(d))

    def snapshot(self, d):
        """Every entry of d with its kind and content, to show that nothing changed."""
        out = {}
        for name in sorted(os.listdir(d)):
            p = os.path.join(d, name)
            st = os.lstat(p)
            if stat.S_ISLNK(st.st_mode):
                out[name] = ("link", os.readlink(p))
            elif stat.S_ISREG(st.st_mode):
                out[name] = ("file", read(p), stat.S_IMODE(st.st_mode))
            else:
                out[name] = (stat.S_IFMT(st.st_mode),)
        return out

    def check_revocation(self, path, pub, reason):
        """A revocation statement read and its signature checked here, by RFC 8032's
        Ed25519ctx formulas: owner-only, strictly laid out, signed by the root of pub."""
        self.assertMode(path, 0o600)
        text = read(path)
        m = re.fullmatch(rb"vantiro revocation v1\nkey: ([0-9a-f]{64})\n"
                         rb"time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\nreason: (.*)\n"
                         rb"signature: ([0-9a-f]{128})\n", text)
        self.assertIsNotNone(m, text)
        self.assertEqual((pub.hex(), reason), (m.group(1).decode(), m.group(2).decode()))
        body = text[:text.index(b"signature: ")]
        sig = bytes.fromhex(m.group(3).decode())
        self.assertTrue(ed25519ctx_verify(pub, b"vantiro revocation v1", body, sig))
        self.assertFalse(ed25519ctx_verify(pub, b"vantiro successor v1", body, sig))

    def need_posix(self):
        if OPTS.launcher or os.name != "posix":
            self.skipTest("needs POSIX symbolic links, FIFOs and /dev/full")

    def mint(self, n, t, fqdn="example.com", outdir=None, **kw):
        outdir = outdir or self.path("out")
        os.makedirs(outdir, exist_ok=True)
        return (outdir,) + self.run_cli("mint", str(n), str(t), fqdn, outdir, **kw)

    def recover_ok(self, key, shares, pub):
        rc, out, err = self.run_cli("recover", key, *shares)
        self.assertEqual((0, ""), (rc, err), shares)
        self.assertEqual(f"== recovered root ==\n  pubkey: {pub.hex()}\n"
                         f"  wrote 64B root -> {key} (secure this; re-split or wipe when done)\n",
                         out)
        root = read(key)
        self.assertEqual(64, len(root))
        self.assertEqual(pub, root[32:])
        self.assertMode(key, 0o600)
        return root

    def oracle_verify(self, pk, msg, sig):
        r = subprocess.run([OPTS.oracle, "verify", pk.hex(), msg.hex(), sig.hex()])
        return r.returncode == 0

    def oracle_pubkey(self, seed):
        r = subprocess.run([OPTS.oracle, "pubkey", seed.hex()], capture_output=True, check=True)
        return bytes.fromhex(r.stdout.decode().strip())


def expected_mint_report(t, n, fqdn, outdir, pub, anchor, share_paths):
    """The full standard output of a mint, rebuilt from the files it wrote."""
    out = [f"== Ardessa Vantiro: root minted ({t}-of-{n}) ==\n",
           f"  operator pubkey: {pub.hex()}\n",
           f"  _key.{fqdn} TXT -> {anchor}\n",
           f"  wrote {outdir}/operator.pub  {outdir}/_key.txt\n",
           "  shares (DISTRIBUTE EACH TO A SEPARATE PLACE):\n"]
    for x, (path, content) in enumerate(share_paths, start=1):
        fp = hashlib.sha256(content).hexdigest()[:12]
        out.append(f"    x={x:3d} -> {path}  sha256={fp}...\n")
    split_id = read(os.path.join(outdir, "shares.txt")).decode().split("\n")[2][len("split: "):]
    out.append(f"  split record: {outdir}/shares.txt (split {split_id})\n")
    out.append(f"  revocation: {outdir}/revoke.txt (owner-only): KEEP IT OFFLINE, apart from the "
               "shares; publish it only if the root is lost or compromised\n")
    out.append(f"  The whole root is wiped. Any {t} shares reconstruct it. "
               "No network was touched.\n")
    out.append(f"  NOW: publish _key.{fqdn} + operator.pub; scatter the shares; then reconnect.\n")
    return "".join(out)


class Dispatcher(CliCase):
    def test_usage_cases(self):
        for args in ([], ["Recover", "o", "a", "b"], ["frob"], ["frob", "a", "b", "c", "d"],
                     ["SELFTEST"], ["Verify", "a"], ["help", "frob"]):
            rc, out, err = self.run_cli(*args)
            self.assertEqual((1, "", USAGE), (rc, out, err), args)
        # A known command with a wrong count of operands also says what it takes; options
        # count as no operands wherever they stand, and after "--" everything is one.
        for args in (["mint", "5", "3", "x.org"], ["mint", "5", "3", "x.org", "d", "e"],
                     ["mint", "--to", "a.pub", "5", "3", "x.org"], ["recover"],
                     ["recover", "out"], ["mint"], ["verify"], ["verify", "a", "m"],
                     ["verify", "a", "m", "s", "x"], ["sign", "a", "m", "o", "s1"],
                     ["sign", "a", "m", "o"], ["reshare", "3", "2", "a", "d", "s1"],
                     ["reissue", "4", "a", "d", "s1"], ["recover", "--", "--help"],
                     ["check", "a", "--key", "k"], ["version", "x"], ["keygen", "k"],
                     ["successor", "a", "b", "o", "s1"], ["revoke", "a", "o", "s1"],
                     ["help", "a", "b"]):
            rc, out, err = self.run_cli(*args)
            self.assertEqual((1, "", wrong_count(args[0])), (rc, out, err), args)
        self.assertTrue(USAGE.startswith(
            "Ardessa Vantiro CLI\n  vantiro-cli selftest\n  vantiro-cli mint [--to <pubfile>]... "
            "[--transcript <file>] <n> <t> <fqdn> <outdir>\n"))
        self.assertEqual([], self.files(self.tmp))

    def test_help_version_and_options(self):
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                               "CMakeLists.txt")) as f:
            version = re.search(r"project\(vantiro_cli VERSION (\S+)", f.read()).group(1)
        with open(OPTS.cli, "rb") as f:  # the hash a witness compares with SHA256SUMS
            own = hashlib.sha256(f.read()).hexdigest()
        for args, want in ((["--help"], USAGE), (["-h"], USAGE), (["help"], USAGE),
                           (["--version"], f"vantiro-cli {version}\n"),
                           (["version"], f"vantiro-cli {version}\n"),
                           (["version", "--hash"], f"vantiro-cli {version}\nsha256: {own}\n")):
            self.assertEqual((0, want, ""), self.run_cli(*args), args)
        # A command's help: its usage line first, the same through "help <command>"; the
        # command itself does not run (mint would refuse its missing operands).
        for line in USAGE.splitlines()[1:]:
            name = line.split()[1]
            rc, out, err = self.run_cli(name, "--help")
            self.assertEqual((0, ""), (rc, err), name)
            self.assertTrue(out.startswith(f"usage:\n{line}\n\n") and len(out) > len(line) + 20,
                            out)
            self.assertEqual((0, out, ""), self.run_cli("help", name), name)
        self.assertEqual((0, ""), self.run_cli("mint", "--help", "5", "3", "x.org", "d")[::2])
        self.assertEqual((0, ""), self.run_cli("mint", "5", "3", "x.org", "d", "--help")[::2])
        self.assertIn("--to <pubfile>  seal the share to this custodian's key: a .pub file "
                      "from keygen, or\n    an age recipient (age1..., or a file holding one), "
                      "or an OpenPGP certificate;\n    given once.",
                      self.run_cli("reissue", "--help")[1])
        for args, err in ((["--frob"], "ERROR: unknown option --frob\n"),
                          (["-v"], "ERROR: unknown option -v\n"),
                          (["mint", "--frob", "5", "3", "x.org", "d"],
                           "ERROR: unknown option --frob\n"),
                          (["mint", "5", "3", "x.org", "d", "--frob"],
                           "ERROR: unknown option --frob\n"),
                          (["mint", "5", "3", "x.org", "d", "--to"], "ERROR: --to needs a value\n"),
                          (["recover", "o", "s1", "s2", "--to", "a"],
                           "ERROR: recover does not take --to\n"),
                          (["sign", "--split", "r1", "a", "m", "o", "s1", "s2", "--split", "r2"],
                           "ERROR: --split is given twice\n"),
                          (["reissue", "--to", "a", "4", "a", "d", "s1", "s2", "--to", "b"],
                           "ERROR: --to is given twice\n"),
                          (["verify", "--pin", "a", "--pin", "b", "x"],
                           "ERROR: --pin is given twice\n"),
                          (["revoke", "--pin", "p", "a", "o", "s1", "s2"],
                           "ERROR: revoke does not take --pin\n"),
                          (["selftest", "--frob"], "ERROR: unknown option --frob\n")):
            self.assertEqual((1, "", err), self.run_cli(*args), args)
        self.assertEqual([], self.files(self.tmp))

    def test_selftest_ignores_extra_arguments(self):
        rc, out, err = self.run_cli("selftest", "extra", "args", "x")
        self.assertEqual((0, ""), (rc, err))
        self.assertTrue(out.startswith(SELFTEST_BANNER) and out.endswith("PASS\n"), out)


class Selftest(CliCase):
    def test_pass_report(self):
        rc, out, err = self.run_cli("selftest")
        self.assertEqual((0, ""), (rc, err))
        m = re.fullmatch(re.escape(SELFTEST_BANNER) +
                         r"  pubkey: ([0-9a-f]{64})\n"
                         r"  anchor: (k=([0-9a-f]{64}) s=([0-9a-f]{128}))\n"
                         r"  recovered pubkey matches: YES\n"
                         r"  anchor signature valid:   YES\n"
                         r"PASS\n", out)
        self.assertIsNotNone(m, out)
        self.assertEqual(m.group(1), m.group(3))
        self.assertEqual(197, len(m.group(2)))
        self.assertEqual([], self.files(self.tmp))
        rc2, out2, _ = self.run_cli("selftest")
        self.assertEqual(0, rc2)
        self.assertNotEqual(out, out2)
        if OPTS.oracle:
            pub = bytes.fromhex(m.group(1))
            self.assertTrue(self.oracle_verify(pub, pub + b"operator", bytes.fromhex(m.group(4))))

    def test_random_failure(self):
        self.need_preload()
        # Draw 1 is the key's seed; draws 2..65 are the split's coefficients.
        for n in (1, 2, 33, 65):
            rc, out, err = self.run_cli("selftest", preload=True,
                                        env={"VT_GETRANDOM_FAIL_FROM": str(n)})
            self.assertEqual((1, SELFTEST_BANNER + "FAIL: vantiro_mint rc=-2\n", ""),
                             (rc, out, err), n)
        rc, out, _ = self.run_cli("selftest", preload=True, env={"VT_GETRANDOM_FAIL_FROM": "66"})
        self.assertEqual(0, rc, out)
        self.assertEqual([], self.files(self.tmp))


class Mint(CliCase):
    def check_minted(self, outdir, n, t, fqdn, out):
        """Checks every file of a sound mint against its report; returns (pub, anchor)."""
        pub = read(os.path.join(outdir, "operator.pub"))
        self.assertEqual(32, len(pub))
        key_txt = read(os.path.join(outdir, "_key.txt")).decode()
        m = re.fullmatch(r"_key\.(.*) TXT \"(k=[0-9a-f]{64} s=[0-9a-f]{128})\"\n", key_txt,
                         re.S)
        self.assertIsNotNone(m, key_txt)
        # The owner is absolute: a name given without its final dot gets one.
        self.assertEqual(fqdn.rstrip(".") + ".", m.group(1))
        anchor = m.group(2)
        self.assertEqual(210 + len(fqdn.rstrip(".")) + 1, len(key_txt))
        self.assertEqual("k=" + pub.hex(), anchor[:66])
        shares = []
        for x in range(1, n + 1):
            p = f"{outdir}/share-{x:02d}.share"
            content = read(p)
            self.assertEqual(65, len(content))
            self.assertEqual(x, content[0])
            self.assertMode(p, 0o600)
            shares.append((p, content))
        self.assertEqual(expected_mint_report(t, n, fqdn, outdir, pub, anchor, shares), out)
        self.check_revocation(os.path.join(outdir, "revoke.txt"), pub,
                              "made at mint: the root is lost or compromised")
        return pub, anchor

    def test_three_of_five(self):
        outdir, rc, out, err = self.mint(5, 3)
        self.assertEqual((0, ""), (rc, err))
        self.assertEqual(["_key.txt", "operator.pub", "revoke.txt"]
                         + [f"share-0{i}.share" for i in range(1, 6)] + ["shares.txt"],
                         self.files(outdir))
        pub, anchor = self.check_minted(outdir, 5, 3, "example.com", out)
        if posix_modes():
            umask_default = 0o666 & ~self.current_umask()
            self.assertMode(os.path.join(outdir, "operator.pub"), umask_default)
            self.assertMode(os.path.join(outdir, "_key.txt"), umask_default)
        if OPTS.oracle:
            sig = bytes.fromhex(anchor[69:])
            self.assertTrue(self.oracle_verify(pub, pub + b"operator", sig))
            self.assertFalse(self.oracle_verify(pub, pub + b"operatoR", sig))

    @staticmethod
    def current_umask():
        mask = os.umask(0)
        os.umask(mask)
        return mask

    def test_sixteen_of_sixteen_and_two_of_two(self):
        for n, t in ((16, 16), (2, 2), (16, 2)):
            outdir, rc, out, err = self.mint(n, t, outdir=self.path(f"o{n}{t}"))
            self.assertEqual((0, ""), (rc, err))
            self.check_minted(outdir, n, t, "example.com", out)
            self.assertEqual(n + 4, len(self.files(outdir)))

    def test_range_and_operand_refusals(self):
        cases = [("17", "2"), ("3", "1"), ("2", "3"), ("x", "2"), ("0", "0"), ("3x", "2"),
                 ("", "2"), (" 3", "2"), ("3 ", "2"), ("5", "+3"), ("5", "-3"),
                 ("2147483648", "2"), ("99999999999999999999", "3"), ("5", "3.0"),
                 ("5", "0x3"), ("4294967301", "3")]
        outdir = self.path("out")
        os.makedirs(outdir)
        for n, t in cases:
            rc, out, err = self.run_cli("mint", n, t, "example.com", outdir)
            self.assertEqual((1, "", NEED_RANGE), (rc, out, err), (n, t))
        self.assertEqual([], self.files(outdir))
        # Leading zeros are plain decimal digits.
        rc, _, err = self.run_cli("mint", "05", "003", "example.com", outdir)
        self.assertEqual((0, ""), (rc, err))
        self.assertEqual(9, len(self.files(outdir)))

    def test_fqdn_must_be_a_dns_name(self):
        outdir = self.path("out")
        os.makedirs(outdir)
        l63 = "a" * 63
        bad = ["", 'ex"ample.com', "ex ample.com", "example.com\n_evil TXT x", "a..b", ".a", "a.b..",
               "..", ".", "a" * 64 + ".com", "ex;ample", "ex\\ample", "ex\tample", "é.com",
               "a/b", ".".join([l63, l63, l63, "a" * 57]),  # 249 characters
               ".".join([l63, l63, l63, "a" * 57]) + "."]
        for fqdn in bad:
            rc, out, err = self.run_cli("mint", "5", "3", fqdn, outdir)
            self.assertEqual((1, "", BAD_FQDN), (rc, out, err), repr(fqdn))
        # The record's own name would be minted at _key._key.<zone>.
        for fqdn in ("_key.example.org", "_KEY.example.org."):
            self.assertEqual((1, "", "ERROR: give the zone name (example.org), not the record's "
                                     "name\n"), self.run_cli("mint", "5", "3", fqdn, outdir))
        self.assertEqual([], self.files(outdir))
        longest = ".".join([l63, l63, l63, "a" * 56])  # 248 characters
        good = [longest, longest + ".", "example.com.", "_dmarc.x-y.Z9", l63, "a"]
        for i, fqdn in enumerate(good):
            d = self.path(f"good{i}")
            os.makedirs(d)
            rc, out, err = self.run_cli("mint", "2", "2", fqdn, d)
            self.assertEqual((0, ""), (rc, err), repr(fqdn))
            self.check_minted(d, 2, 2, fqdn, out)

    def test_outdir_too_long(self):
        # <outdir>/share-16.share must fit in 511 characters: outdir at most 496.
        base = self.path("")
        parts, length = [], len(base.rstrip("/"))
        while length < 496 - 101:
            parts.append("d" * 100)
            length += 101
        parts.append("e" * (496 - length - 1))
        outdir = base.rstrip("/") + "/" + "/".join(parts)
        self.assertEqual(496, len(outdir))
        too_long = outdir + "f"
        os.makedirs(outdir)
        os.makedirs(too_long)
        rc, out, err = self.run_cli("mint", "16", "2", "example.com", too_long)
        self.assertEqual((1, "", "ERROR: outdir too long\n"), (rc, out, err))
        self.assertEqual([], self.files(too_long))
        # Trailing slashes are not part of the name: the paths are printed once-slashed.
        rc, out, err = self.run_cli("mint", "16", "2", "example.com", outdir + "//")
        self.assertEqual((0, ""), (rc, err))
        self.check_minted(outdir, 16, 2, "example.com", out)

    def test_outdir_missing(self):
        d = self.path("nope")
        plain = self.path("plain")
        with open(plain, "wb"):
            pass
        for where in (d, plain):
            rc, out, err = self.run_cli("mint", "5", "3", "example.com", where)
            self.assertEqual((1, "", f"ERROR: {where} is not an existing directory\n"),
                             (rc, out, err))
        self.assertEqual(["plain"], self.files(self.tmp))

    def test_key_txt_unwritable_is_reported_at_the_end(self):
        self.need_preload()
        outdir, rc, out, err = self.mint(5, 3, preload=True, env={"VT_CREATE_FAIL": "_key.txt"})
        self.assertEqual(1, rc)
        self.assertEqual(f"ERROR: cannot write {outdir}/_key.txt\n"
                         "ERROR: 1 file(s) not written; this ceremony is incomplete\n", err)
        self.assertIn("  shares (DISTRIBUTE EACH TO A SEPARATE PLACE):\n", out)
        # An incomplete ceremony is not to be published.
        self.assertTrue(out.endswith("No network was touched.\n"), out)
        for x in range(1, 6):
            self.assertEqual(65, os.path.getsize(f"{outdir}/share-0{x}.share"))

    def test_share_files_unwritable_are_counted(self):
        self.need_preload()
        outdir, rc, out, err = self.mint(
            5, 3, preload=True, env={"VT_CREATE_FAIL": "_key.txt,share-02,share-04"})
        self.assertEqual(1, rc)
        self.assertEqual(f"ERROR: cannot write {outdir}/_key.txt\n"
                         f"ERROR: cannot write {outdir}/share-02.share\n"
                         f"ERROR: cannot write {outdir}/share-04.share\n"
                         "ERROR: 3 file(s) not written; this ceremony is incomplete\n", err)
        # The report lists the shares on disk alone.
        self.assertEqual(["1", "3", "5"], re.findall(r"^    x=  (\d) -> ", out, re.M))
        for x in (1, 3, 5):
            self.assertEqual(65, os.path.getsize(f"{outdir}/share-0{x}.share"))
        self.assertNotIn("NOW: publish", out)
        # Fewer than t on disk: the root is lost, and the operator is told not to publish.
        outdir, rc, out, err = self.mint(3, 2, outdir=self.path("few"), preload=True,
                                         env={"VT_CREATE_FAIL": "share-01,share-03"})
        self.assertEqual((1, f"ERROR: cannot write {outdir}/share-01.share\n"
                             f"ERROR: cannot write {outdir}/share-03.share\n"
                             "ERROR: 2 file(s) not written; this ceremony is incomplete\n"
                             "ERROR: only 1 of 3 shares were written, fewer than 2: this root "
                             "cannot be rebuilt; do not publish it\n"), (rc, err))

    def test_full_file_system_leaves_no_partial_file(self):
        # A 12 KiB tmpfs holds three files (a page each): the rest fail to write.
        self.need_posix()
        mnt = self.path("small")
        os.makedirs(mnt)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", mnt],
                          capture_output=True).returncode != 0:
            self.skipTest("cannot mount a small tmpfs here (needs root or a mount namespace)")
        self.addCleanup(subprocess.run, ["umount", mnt])
        _, rc, out, err = self.mint(5, 3, outdir=mnt)
        self.assertEqual(1, rc)
        on_disk = self.files(mnt)
        for name in on_disk:
            self.assertNotEqual(0, os.path.getsize(os.path.join(mnt, name)), name)
        shares = [n for n in on_disk if n.startswith("share-")]
        self.assertEqual(len(shares), len(re.findall(r"^    x=", out, re.M)))
        self.assertNotIn("NOW: publish", out)
        self.assertIn(f"ERROR: {5 + 4 - len(on_disk)} file(s) not written; this ceremony is "
                      "incomplete\n", err)
        self.assertIn(f"ERROR: only {len(shares)} of 5 shares were written, fewer than 3: this "
                      "root cannot be rebuilt; do not publish it\n", err)
        # recover and sign into the full file system: refused, and nothing left behind.
        shares_dir = self.path("good")
        _, rc, _, _ = self.mint(3, 2, outdir=shares_dir)
        self.assertEqual(0, rc)
        good = [f"{shares_dir}/share-0{x}.share" for x in (1, 2)]
        msg = self.path("m.txt")
        with open(msg, "wb") as f:
            f.write(b"m")
        for args, path in ((["recover", f"{mnt}/root.key"] + good, f"{mnt}/root.key"),
                           (["sign", f"{shares_dir}/_key.txt", msg, f"{mnt}/m.sig"] + good,
                            f"{mnt}/m.sig")):
            rc, _, err = self.run_cli(*args)
            self.assertEqual(1, rc, args)
            self.assertIn(path, err)
            self.assertFalse(os.path.exists(path), path)

    def test_existing_output_paths_are_refused_before_any_key(self):
        self.need_posix()
        # Whatever sits at any of the n + 2 paths - a dangling symbolic link, a FIFO (which
        # would hand the share to its reader), a directory - nothing is created or drawn.
        def plant_link(p):
            os.symlink(self.path("elsewhere", "stolen"), p)
        for i, (name, plant) in enumerate([("share-03.share", plant_link),
                                           ("share-05.share", os.mkfifo),
                                           ("_key.txt", os.makedirs),
                                           ("operator.pub", plant_link)]):
            outdir = self.path(f"o{i}")
            os.makedirs(outdir)
            plant(os.path.join(outdir, name))
            before = self.snapshot(outdir)
            _, rc, out, err = self.mint(5, 3, outdir=outdir, preload=bool(OPTS.preload),
                                        env={"VT_GETRANDOM_FAIL_FROM": "1"})
            self.assertEqual((1, "", f"ERROR: {outdir}/{name} exists; nothing was written\n"),
                             (rc, out, err), name)
            self.assertEqual(before, self.snapshot(outdir), name)
        self.assertFalse(os.path.exists(self.path("elsewhere")))

    def test_empty_outdir_refused_after_the_operand_checks(self):
        for args, err in ((["5", "3", "example.com", ""], "ERROR: outdir must not be empty\n"),
                          (["5", "6", "example.com", ""], NEED_RANGE),
                          (["5", "3", "a..b", ""], BAD_FQDN)):
            rc, out, e = self.run_cli("mint", *args)
            self.assertEqual((1, "", err), (rc, out, e), args)
        self.assertEqual([], self.files(self.tmp))

    def test_report_that_cannot_be_written_fails(self):
        self.need_posix()
        with open("/dev/full", "wb") as full:
            outdir, rc, out, err = self.mint(2, 2, stdout=full)
        self.assertEqual((1, "ERROR: cannot write the report\n"), (rc, err))
        # The files stay: the shares are the only copy of the root.
        self.assertEqual(6, len(self.files(outdir)))

    def test_directory_sync_failure(self):
        self.need_preload()
        outdir, rc, out, err = self.mint(3, 2, preload=True, env={"VT_FSYNC_DIR_FAIL": "1"})
        self.assertEqual((1, f"ERROR: cannot sync {outdir}\n"), (rc, err))
        self.assertTrue(out.endswith("then reconnect.\n"))
        self.assertEqual(7, len(self.files(outdir)))

    def test_sync_and_close_failures_are_short_writes(self):
        self.need_preload()
        for var in ("VT_FSYNC_FAIL", "VT_FCLOSE_FAIL"):
            outdir = self.path(var)
            _, rc, out, err = self.mint(5, 3, outdir=outdir, preload=True, env={var: "1"})
            self.assertEqual((1, "", f"ERROR: short write {outdir}/operator.pub\n"),
                             (rc, out, err), var)

    def whole_files(self, outdir, n, t):
        """What each final name of a ceremony in outdir (or a keygen's c.key, c.pub) must
        hold to be whole: a test of its content by name."""
        def record(d):
            body, _, sig = d.partition(b"signature: ")
            return (len(body.splitlines()) == 4 + n and re.fullmatch(rb"[0-9a-f]{128}\n", sig)
                    and ed25519ctx_verify(read(f"{outdir}/operator.pub"), b"vantiro split v1",
                                          body, bytes.fromhex(sig.decode())))
        tests = {"operator.pub": lambda d: len(d) == 32,
                 "_key.txt": lambda d: re.fullmatch(
                     rb'_key\.example\.org\. TXT "k=[0-9a-f]{64} s=[0-9a-f]{128}"\n', d),
                 "shares.txt": record,
                 "revoke.txt": lambda d: re.fullmatch(
                     rb"vantiro revocation v1\nkey: [0-9a-f]{64}\ntime: [0-9T:Z-]{20}\n"
                     rb"reason: made at mint: the root is lost or compromised\n"
                     rb"signature: [0-9a-f]{128}\n", d),
                 "c.key": lambda d: re.fullmatch(
                     rb"# created: [0-9T:Z-]{20}\n# public key: age1[0-9a-z]{58}\n"
                     rb"AGE-SECRET-KEY-1[0-9A-Z]{58}\n", d),
                 "c.pub": lambda d: re.fullmatch(rb"[0-9a-f]{64}\n", d),
                 "t.log": lambda d: re.fullmatch(
                     rb"vantiro transcript v1\nentry: 1\n.*\nsignature: [0-9a-f]{128}\n", d,
                     re.S)}
        for x in range(1, n + 1):
            tests[f"share-{x:02d}.share"] = lambda d, x=x: len(d) == 65 and d[0] == x
            tests[f"share-{x:02d}.sealed"] = lambda d, x=x: re.fullmatch(
                rb"vantiro sealed share v1\nkey: [0-9a-f]{64}\nsplit: [0-9a-f]{32}\n"
                rb"threshold: %d\nshare: %d\nfingerprint: [0-9a-f]{64}\n"
                rb"recipient: [0-9a-f]{64}\nsealed: [0-9a-f]{226}\nsignature: [0-9a-f]{128}\n"
                % (t, x), d)
        return tests

    def test_crash_at_any_step_leaves_whole_files_or_named_temporaries(self):
        # The preload kills the program at its N-th step of writing a file, for every N
        # until it finishes: after each crash, a file under its name is whole, and anything
        # else is an owner-only temporary whose name says which file it was to become.
        self.need_preload()
        pubs = []
        for i in range(3):
            self.assertEqual(0, self.run_cli("keygen", self.path(f"k{i}"), self.path(f"p{i}"))[0])
            pubs += ["--to", self.path(f"p{i}")]
        for label, args, n, t, files, env in (
                ("mint", ["mint", "5", "3", "example.org", "{o}"], 5, 3, 9, {}),
                # No hard links, as on FAT: the file is renamed without replacing.
                ("nolink", ["mint", "5", "3", "example.org", "{o}"], 5, 3, 9,
                 {"VT_LINK_FAIL": "1"}),
                ("sealed", ["mint"] + pubs + ["3", "2", "example.org", "{o}"], 3, 2, 7, {}),
                ("keygen", ["keygen", "{o}/c.key", "{o}/c.pub"], 0, 0, 2, {}),
                # A new transcript is a file like the others, never left empty or cut.
                ("transcript", ["mint", "--transcript", "{o}/t.log", "3", "2", "example.org",
                                "{o}"], 3, 2, 8, {})):
            for step in range(1, 100):
                outdir = self.path(f"{label}{step}")
                os.makedirs(outdir)
                whole = self.whole_files(outdir, n, t)
                rc, _, err = self.run_cli(*[a.replace("{o}", outdir) for a in args],
                                          preload=True, env=dict(env, VT_KILL_AT_WRITE=str(step)))
                left = self.files(outdir)
                for name in left:
                    p = os.path.join(outdir, name)
                    temp = re.fullmatch(r"\.(.+)\.tmp-[0-9]+-[0-9]+", name)
                    if temp is not None and temp.group(1) in whole:
                        # Owner-only, until a public file is whole and gets its default
                        # mode before it is synced.
                        public = temp.group(1) in ("operator.pub", "_key.txt", "shares.txt",
                                                   "c.pub", "t.log")
                        if os.stat(p).st_mode & 0o077:
                            self.assertTrue(public and whole[temp.group(1)](read(p)),
                                            (label, step, name))
                    else:
                        self.assertIn(name, whole, (label, step))
                        self.assertTrue(whole[name](read(p)), (label, step, name, read(p)))
                if rc != -signal.SIGKILL:
                    break
            # The run that was not stopped wrote every file and left no temporary; each
            # file took more than one step, so every file was stopped in the middle.
            self.assertEqual((0, "", files), (rc, err, len(left)), label)
            self.assertGreater(step, 2 * files, label)

    def test_random_failure_creates_nothing(self):
        self.need_preload()
        # Draw 66 is the split record's split id.
        for n in (1, 2, 40, 65, 66):
            outdir, rc, out, err = self.mint(5, 3, outdir=self.path(f"r{n}"), preload=True,
                                             env={"VT_GETRANDOM_FAIL_FROM": str(n)})
            self.assertEqual((1, "", "ERROR: vantiro_mint rc=-2\n"), (rc, out, err), n)
            self.assertEqual([], self.files(outdir))
        outdir, rc, out, err = self.mint(5, 3, outdir=self.path("r67"), preload=True,
                                         env={"VT_GETRANDOM_FAIL_FROM": "67"})
        self.assertEqual((0, ""), (rc, err))

    def test_out_of_memory(self):
        self.need_preload()
        outdir, rc, out, err = self.mint(5, 3, preload=True, env={"VT_CALLOC_FAIL": "1"})
        self.assertEqual((1, "", "oom\n"), (rc, out, err))
        self.assertEqual([], self.files(outdir))

    def test_second_run_leaves_an_earlier_ceremony_intact(self):
        outdir, rc, _, _ = self.mint(5, 3)
        self.assertEqual(0, rc)
        first = self.snapshot(outdir)
        _, rc, out, err = self.mint(3, 2, fqdn="b.example", outdir=outdir)
        self.assertEqual((1, "", f"ERROR: {outdir}/operator.pub exists; nothing was written\n"),
                         (rc, out, err))
        os.remove(os.path.join(outdir, "operator.pub"))
        os.remove(os.path.join(outdir, "_key.txt"))
        del first["operator.pub"], first["_key.txt"]
        _, rc, out, err = self.mint(3, 2, fqdn="b.example", outdir=outdir)
        self.assertEqual((1, "", f"ERROR: {outdir}/share-01.share exists; nothing was written\n"),
                         (rc, out, err))
        self.assertEqual(first, self.snapshot(outdir))


class Recover(CliCase):
    def minted(self, n=5, t=3, name="out"):
        outdir, rc, _, err = self.mint(n, t, outdir=self.path(name))
        self.assertEqual((0, ""), (rc, err))
        pub = read(os.path.join(outdir, "operator.pub"))
        return outdir, pub, [f"{outdir}/share-{x:02d}.share" for x in range(1, n + 1)]

    def test_every_threshold_subset_and_refused_pairs(self):
        outdir, pub, shares = self.minted()
        roots = set()
        for k in (3, 4, 5):
            for combo in itertools.combinations(shares, k):
                key = self.path("root.key")
                roots.add(self.recover_ok(key, combo, pub))
                os.remove(key)
        self.assertEqual(1, len(roots))
        # Order does not matter.
        self.recover_ok(self.path("rev.key"), list(reversed(shares)), pub)
        for combo in itertools.combinations(shares, 2):
            rc, out, err = self.run_cli("recover", self.path("bad.key"), *combo)
            self.assertEqual((1, "", NOT_A_ROOT), (rc, out, err), combo)
            self.assertFalse(os.path.exists(self.path("bad.key")))
        if OPTS.oracle:
            root = roots.pop()
            self.assertEqual(pub, self.oracle_pubkey(root[:32]))

    def test_foreign_share_and_records_that_are_not_shares(self):
        _, _, shares = self.minted(name="a")
        _, other_pub, other = self.minted(name="b")
        for combo in ([shares[0], shares[1], other[2]], [other[0], shares[1], shares[2]]):
            rc, out, err = self.run_cli("recover", self.path("k"), *combo)
            self.assertEqual((1, "", NOT_A_ROOT), (rc, out, err), combo)
        # x = 0 carrying a real root of someone else's would otherwise be handed out whole.
        foreign = self.recover_ok(self.path("foreign.key"), other[:3], other_pub)
        zero = self.path("zero.share")
        same_x = self.path("same-x.share")
        with open(zero, "wb") as f:
            f.write(b"\0" + foreign)
        with open(same_x, "wb") as f:
            f.write(bytes([2]) + read(shares[4])[1:])
        copy = self.path("copy.share")
        shutil.copyfile(shares[1], copy)
        for combo, msg in (([shares[0], shares[1], zero], f"{zero} is not a share (x = 0)"),
                           ([zero, shares[0], shares[1]], f"{zero} is not a share (x = 0)"),
                           ([shares[0], shares[1], copy, shares[2]],
                            f"{shares[1]} and {copy} are the same share"),
                           ([shares[0], shares[1], same_x], f"{shares[1]} and {same_x} both claim x = 2")):
            rc, out, err = self.run_cli("recover", self.path("k"), *combo)
            self.assertEqual((1, "", f"ERROR: {msg}\n"), (rc, out, err), combo)
        self.assertFalse(os.path.exists(self.path("k")))

    def test_shares_that_do_not_fit_are_named(self):
        _, pub, shares = self.minted(name="a")
        _, _, other = self.minted(name="b")
        damaged = self.path("damaged.share")
        with open(damaged, "wb") as f:
            rec = bytearray(read(shares[4]))
            rec[30] ^= 0x10
            f.write(rec)
        misfit = "ERROR: {} does not fit the other shares (damaged, or of another root)\n"
        for combo, named in (([shares[0], shares[1], shares[2], shares[3], damaged], [damaged]),
                             ([other[3], shares[0], shares[1], shares[2], other[4]],
                              [other[3], other[4]]),
                             ([shares[0], damaged], [])):
            rc, out, err = self.run_cli("recover", self.path("k"), *combo)
            self.assertEqual((1, "", NOT_A_ROOT + "".join(misfit.format(p) for p in named)),
                             (rc, out, err), combo)
        self.assertFalse(os.path.exists(self.path("k")))
        self.recover_ok(self.path("k"), shares[:4], pub)

    def test_share_that_is_not_a_regular_file(self):
        self.need_posix()
        _, _, shares = self.minted()
        fifo = self.path("fifo.share")
        os.mkfifo(fifo)
        d = self.path("dir.share")
        os.makedirs(d)
        for bad in (fifo, d):
            rc, out, err = self.run_cli("recover", self.path("k"), shares[0], bad, shares[1])
            self.assertEqual((1, "", f"ERROR: {bad} is not a 65-byte share\n"), (rc, out, err))
        self.assertFalse(os.path.exists(self.path("k")))

    def test_two_of_two_and_sixteen(self):
        _, pub, shares = self.minted(2, 2, "two")
        self.recover_ok(self.path("k2"), shares, pub)
        _, pub, shares = self.minted(16, 16, "sixteen")
        self.recover_ok(self.path("k16"), shares, pub)
        rc, out, err = self.run_cli("recover", self.path("k15"), *shares[:15])
        self.assertEqual((1, "", NOT_A_ROOT), (rc, out, err))

    def test_share_file_errors(self):
        _, _, shares = self.minted()
        missing, missing2 = self.path("missing.share"), self.path("missing2.share")
        rc, out, err = self.run_cli("recover", self.path("k"), shares[0], missing, missing2)
        self.assertEqual((1, "", f"ERROR: cannot read {missing}\n"
                                 f"ERROR: {missing} is not a 65-byte share\n"), (rc, out, err))
        short, short2 = self.path("short.share"), self.path("short2.share")
        for p in (short, short2):
            with open(p, "wb") as f:
                f.write(read(shares[1])[:64])
        rc, out, err = self.run_cli("recover", self.path("k"), short, shares[0], short2)
        self.assertEqual((1, "", f"ERROR: {short} is not a 65-byte share\n"), (rc, out, err))
        empty = self.path("empty.share")
        open(empty, "wb").close()
        rc, out, err = self.run_cli("recover", self.path("k"), shares[0], shares[1], empty)
        self.assertEqual((1, "", f"ERROR: {empty} is not a 65-byte share\n"), (rc, out, err))
        self.assertFalse(os.path.exists(self.path("k")))

    def test_one_share_and_seventeen(self):
        _, _, shares = self.minted()
        rc, out, err = self.run_cli("recover", self.path("k"), shares[0])
        self.assertEqual((1, "", "ERROR: need >= t shares\n"), (rc, out, err))
        _, _, sixteen = self.minted(16, 2, "sixteen")
        rc, out, err = self.run_cli("recover", self.path("k"), *(sixteen + [sixteen[0]]))
        self.assertEqual((1, "", "ERROR: recover failed\n"), (rc, out, err))
        self.assertFalse(os.path.exists(self.path("k")))

    def test_longer_share_file_is_refused(self):
        _, pub, shares = self.minted()
        long_share = self.path("long.share")
        with open(long_share, "wb") as f:
            f.write(read(shares[2]) + b"trailing bytes")
        self.assertEqual((1, "", f"ERROR: {long_share} is not a 65-byte share\n"),
                         self.run_cli("recover", self.path("k"), shares[0], shares[1], long_share))
        self.assertFalse(os.path.exists(self.path("k")))

    def test_output_never_replaces_anything(self):
        outdir, pub, shares = self.minted()
        targets = [shares[0]]
        if not OPTS.launcher and os.name == "posix":
            link = self.path("dangling.key")
            os.symlink(self.path("nowhere", "root.key"), link)
            targets.append(link)
        before = self.snapshot(outdir)
        for target in targets:
            # Refused before any share is read: the missing share is never reported.
            rc, out, err = self.run_cli("recover", target, *shares[:2], self.path("missing"))
            self.assertEqual((1, "", f"ERROR: {target} exists; nothing was written\n"),
                             (rc, out, err))
        self.assertEqual(before, self.snapshot(outdir))
        self.assertFalse(os.path.exists(self.path("nowhere")))

    def test_output_write_failures(self):
        _, pub, shares = self.minted()
        report = f"== recovered root ==\n  pubkey: {pub.hex()}\n"
        bad = self.path("nodir", "root.key")
        rc, out, err = self.run_cli("recover", bad, *shares[:3])
        self.assertEqual((1, report, f"ERROR: cannot write {bad}\n"), (rc, out, err))
        if OPTS.preload and not OPTS.launcher:
            for var in ("VT_FSYNC_FAIL", "VT_FCLOSE_FAIL"):
                key = self.path(var + ".key")
                rc, out, err = self.run_cli("recover", key, *shares[:3], preload=True,
                                            env={var: "1"})
                self.assertEqual((1, report, f"ERROR: short write {key}\n"), (rc, out, err), var)

    def test_out_of_memory(self):
        self.need_preload()
        _, _, shares = self.minted()
        rc, out, err = self.run_cli("recover", self.path("k"), *shares[:3], preload=True,
                                    env={"VT_CALLOC_FAIL": "1"})
        self.assertEqual((1, "", "oom\n"), (rc, out, err))
        self.assertFalse(os.path.exists(self.path("k")))


# ---- Independent checks of split records: RFC 8032's Ed25519ctx verification and the
# field of the shares, written out here from the RFC and the AES polynomial.
ED_P = 2 ** 255 - 19
ED_L = 2 ** 252 + 27742317777372353535851937790883648493
ED_D = -121665 * pow(121666, ED_P - 2, ED_P) % ED_P


def _ed_add(a, b):
    (x1, y1, z1, t1), (x2, y2, z2, t2) = a, b
    aa, bb = (y1 - x1) * (y2 - x2) % ED_P, (y1 + x1) * (y2 + x2) % ED_P
    cc, dd = t1 * 2 * ED_D * t2 % ED_P, z1 * 2 * z2 % ED_P
    e, f, g, h = bb - aa, dd - cc, dd + cc, bb + aa
    return (e * f % ED_P, g * h % ED_P, f * g % ED_P, e * h % ED_P)


def _ed_mul(s, pt):
    q = (0, 1, 1, 0)
    while s > 0:
        if s & 1:
            q = _ed_add(q, pt)
        pt, s = _ed_add(pt, pt), s >> 1
    return q


def _ed_point(y, sign):
    if y >= ED_P:
        return None
    x2 = (y * y - 1) * pow(ED_D * y * y + 1, ED_P - 2, ED_P) % ED_P
    x = pow(x2, (ED_P + 3) // 8, ED_P)
    if (x * x - x2) % ED_P:
        x = x * pow(2, (ED_P - 1) // 4, ED_P) % ED_P
    if (x * x - x2) % ED_P or (x == 0 and sign):
        return None
    if x & 1 != sign:
        x = ED_P - x
    return (x, y, 1, x * y % ED_P)


def _ed_decode(b):
    v = int.from_bytes(b, "little")
    return _ed_point(v & ((1 << 255) - 1), v >> 255)


ED_B = _ed_point(4 * pow(5, ED_P - 2, ED_P) % ED_P, 0)


def ed25519ctx_verify(pk, context, msg, sig):
    a, r, s = _ed_decode(pk), _ed_decode(sig[:32]), int.from_bytes(sig[32:], "little")
    if a is None or r is None or s >= ED_L:
        return False
    dom = b"SigEd25519 no Ed25519 collisions" + bytes([0, len(context)]) + context
    h = int.from_bytes(hashlib.sha512(dom + sig[:32] + pk + msg).digest(), "little") % ED_L
    left, right = _ed_mul(s, ED_B), _ed_add(r, _ed_mul(h, a))
    return (left[0] * right[2] - right[0] * left[2]) % ED_P == 0 and \
        (left[1] * right[2] - right[1] * left[2]) % ED_P == 0


def ed25519ctx_sign(seed, context, msg):
    """RFC 8032 Ed25519ctx: the test's own signer, for records the tool must refuse."""
    def encode(pt):
        zi = pow(pt[2], ED_P - 2, ED_P)
        x, y = pt[0] * zi % ED_P, pt[1] * zi % ED_P
        return (y | (x & 1) << 255).to_bytes(32, "little")
    h = hashlib.sha512(seed).digest()
    a = int.from_bytes(h[:32], "little") & ~7 & ((1 << 254) - 1) | (1 << 254)
    pk = encode(_ed_mul(a, ED_B))
    dom = b"SigEd25519 no Ed25519 collisions" + bytes([0, len(context)]) + context
    r = int.from_bytes(hashlib.sha512(dom + h[32:] + msg).digest(), "little") % ED_L
    big_r = encode(_ed_mul(r, ED_B))
    k = int.from_bytes(hashlib.sha512(dom + big_r + pk + msg).digest(), "little") % ED_L
    return big_r + ((r + k * a) % ED_L).to_bytes(32, "little")


def gf_mul(a, b):
    p = 0
    for _ in range(8):
        if b & 1:
            p ^= a
        a = ((a << 1) ^ (0x1b if a & 0x80 else 0)) & 0xff
        b >>= 1
    return p


def gf_inv(a):
    return next(b for b in range(1, 256) if gf_mul(a, b) == 1)


def lagrange_at_zero(xs, i):
    num = den = 1
    for j, xj in enumerate(xs):
        if j != i:
            num, den = gf_mul(num, xj), gf_mul(den, xj ^ xs[i])
    return gf_mul(num, gf_inv(den))


def cancelling_pair(share_a, share_b, xs):
    """Adds errors to two share records that cancel where the shares of xs rebuild the root:
    e_a * l_a(0) = e_b * l_b(0), byte by byte."""
    la, lb = lagrange_at_zero(xs, xs.index(share_a[0])), lagrange_at_zero(xs, xs.index(share_b[0]))
    ea = [(7 * i + 1) % 255 + 1 for i in range(64)]
    eb = [gf_mul(gf_mul(e, la), gf_inv(lb)) for e in ea]
    return (bytes([share_a[0]]) + bytes(v ^ e for v, e in zip(share_a[1:], ea)),
            bytes([share_b[0]]) + bytes(v ^ e for v, e in zip(share_b[1:], eb)))


class CeremonyCase(CliCase):
    def ceremony(self, n=5, t=3, name="out"):
        outdir, rc, _, err = self.mint(n, t, outdir=self.path(name))
        self.assertEqual((0, ""), (rc, err))
        shares = [f"{outdir}/share-{x:02d}.share" for x in range(1, n + 1)]
        return outdir, read(os.path.join(outdir, "operator.pub")), shares

    def message(self, content=b"zone keys 2027\n", name="msg.txt"):
        p = self.path(name)
        with open(p, "wb") as f:
            f.write(content)
        return p


class SignVerify(CeremonyCase):
    def sign_ok(self, outdir, pub, msg, shares, sigout=None):
        sigout = sigout or self.path("msg.sig")
        rc, out, err = self.run_cli("sign", f"{outdir}/_key.txt", msg, sigout, *shares)
        self.assertEqual((0, ""), (rc, err))
        content = read(msg)
        sig = read(sigout)
        self.assertEqual(64, len(sig))
        self.assertEqual("== signed with the root ==\n"
                         f"  key: {pub.hex()}\n  owner: _key.example.com.\n"
                         f"  message: {msg} ({len(content)} bytes)\n"
                         f"  sha256: {hashlib.sha256(content).hexdigest()}\n"
                         f"  signature: {sig.hex()}\n"
                         f"  wrote 64B signature -> {sigout}\n", out)
        return sig

    def test_sign_then_verify_in_every_anchor_form(self):
        outdir, pub, shares = self.ceremony()
        msg = self.message()
        sig = self.sign_ok(outdir, pub, msg, [shares[4], shares[0], shares[2]])
        if OPTS.oracle:
            self.assertTrue(self.oracle_verify(pub, read(msg), sig))
        if posix_modes():
            self.assertMode(self.path("msg.sig"), 0o666 & ~Mint.current_umask())
        key_txt = read(f"{outdir}/_key.txt").decode()
        record = key_txt.split('"')[1]
        quoted = self.message(f'"{record}"\n'.encode(), "dig.txt")
        hex_sig = self.message(sig.hex().encode() + b"\n", "msg.sig.hex")
        owner = "  owner: _key.example.com. (not covered by the signature)\n"
        for anchor, owner_line, self_sig in ((f"{outdir}/_key.txt", owner, "valid"),
                                             (quoted, "", "valid"),
                                             (f"{outdir}/operator.pub", "", "none (a raw key)")):
            for sig_file in (self.path("msg.sig"), hex_sig):
                rc, out, err = self.run_cli("verify", anchor, msg, sig_file)
                self.assertEqual((0, "== signature verified ==\n"
                                     f"  key: {pub.hex()}\n{owner_line}"
                                     f"  self-signature: {self_sig}\n"
                                     f"  message: {msg} ({len(read(msg))} bytes)\n"
                                     f"  signature: raw, keynum {hashlib.sha256(pub).hexdigest()[:16]}\n",
                                     ""), (rc, out, err), (anchor, sig_file))
            rc, out, err = self.run_cli("verify", anchor)
            if self_sig == "valid":
                self.assertEqual((0, f"== anchor verified ==\n  key: {pub.hex()}\n{owner_line}"
                                     "  self-signature: valid\n", ""), (rc, out, err))
            else:
                self.assertEqual((1, "", f"ERROR: {anchor} is a raw key: it carries no "
                                         "self-signature to verify\n"), (rc, out, err))

    def test_tampered_anchor_message_or_signature_refused(self):
        outdir, pub, shares = self.ceremony()
        msg = self.message()
        sig = self.sign_ok(outdir, pub, msg, shares[:3])
        key_txt = read(f"{outdir}/_key.txt")
        i = key_txt.index(b" s=") + 10
        bad_anchor = self.message(key_txt[:i] + (b"0" if key_txt[i:i + 1] != b"0" else b"1")
                                  + key_txt[i + 1:], "bad_key.txt")
        other_msg = self.message(read(msg) + b"!", "other.txt")
        bad_sig = self.message(bytes([sig[0] ^ 1]) + sig[1:], "bad.sig")
        not_anchor = self.message(b"k=" + pub.hex().encode() + b"\n", "short.txt")
        sig_path = self.path("msg.sig")
        for args, err in (
                ([bad_anchor, msg, sig_path],
                 f"ERROR: the anchor in {bad_anchor} does not verify (its self-signature is not valid)\n"),
                ([f"{outdir}/_key.txt", other_msg, sig_path],
                 f"ERROR: {sig_path} does not verify: not a signature of {other_msg} under key {pub.hex()}\n"),
                ([f"{outdir}/_key.txt", msg, bad_sig],
                 f"ERROR: {bad_sig} does not verify: not a signature of {msg} under key {pub.hex()}\n"),
                ([not_anchor, msg, sig_path],
                 f"ERROR: {not_anchor} is not an anchor (a _key.txt zone line, its quoted k= s= "
                 "record, or a 32-byte operator.pub)\n"),
                ([f"{outdir}/_key.txt", msg, msg],
                 f"ERROR: {msg} is not a signature (64 bytes, 128 hex digits, or a signify, "
                 "minisign or SSH signature file)\n")):
            rc, out, e = self.run_cli("verify", *args)
            self.assertEqual((1, "", err), (rc, out, e), args)

    def test_anchor_as_dns_tools_give_it_and_refusals(self):
        outdir, pub, _ = self.ceremony()
        record = read(f"{outdir}/_key.txt").decode().split('"')[1]
        key, sig = record[2:66], record[69:]
        _, other_pub, _ = self.ceremony(name="other")
        other_record = read(f"{self.path('other')}/_key.txt").decode().split('"')[1]
        p = 2 ** 255 - 19
        small = {"identity": (1).to_bytes(32, "little"),
                 "order 2, y = p - 1": (p - 1).to_bytes(32, "little"),
                 "identity as y = p + 1": (p + 1).to_bytes(32, "little")}
        verified = "== anchor verified ==\n  key: " + pub.hex() + "\n{}  self-signature: valid\n"
        owner = "  owner: {} (not covered by the signature)\n"
        rows = [
            # dig, full output (the form of BIND 9.18's dig)
            ("\n; <<>> DiG 9.18 <<>> TXT _key.example.com\n;; QUESTION SECTION:\n"
             ";_key.example.com.\t\tIN\tTXT\n\n;; ANSWER SECTION:\n"
             f'_key.example.com.\t3600\tIN\tTXT\t"{record}"\n\n;; Query time: 0 msec\n',
             0, verified.format(owner.format("_key.example.com."))),
            # host, with the record split into two strings
            (f'_key.example.com descriptive text "k={key} " "s={sig}"\n', 0,
             verified.format(owner.format("_key.example.com"))),
            # a zone file with other records, CRLF line ends and a byte-order mark
            (f'\ufeff$ORIGIN example.com.\r\n@ 3600 IN TXT "v=spf1 -all"\r\n'
             f'_key 3600 in txt "{record}" ; the anchor\r\n@ IN MX 10 mail\r\n', 0,
             verified.format(owner.format("_key.example.com."))),
            # a line with no owner is the record of the owner above it, here www
            (f'www IN TXT "hello"\n   IN TXT "{record}"\n', 1, "ERROR: {} " + NOT_AN_ANCHOR),
            (f'"{record}"\n"{other_record}"\n', 1, "ERROR: {} holds 2 anchor records; give the "
                                                     "one to use\n"),
            (f'"{record}"\n{record}\n', 0, verified.format("")),
            ("x" * (64 * 1024 + 1), 1, "ERROR: {} is too large for an anchor\n"),
            ("dig: couldn't get address for 'ns1': not found\n", 1, "ERROR: {} " + NOT_AN_ANCHOR),
        ]
        for name, enc in small.items():
            # Signature R = identity, S = 0: valid for every message under the identity key.
            fake = "k=" + enc.hex() + " s=" + (1).to_bytes(32, "little").hex() + "00" * 32
            rows.append((fake, 1, "ERROR: {} carries a key of small order, which proves nothing\n"))
            rows.append((enc, 1, "ERROR: {} carries a key of small order, which proves nothing\n"))
        for i, (text, rc, want) in enumerate(rows):
            data = text if isinstance(text, bytes) else text.encode()
            path = self.message(data, f"anchor{i}.txt")
            for args, stdin, shown in ((["verify", path], b"", path),
                                       (["verify", "-"], data, "standard input")):
                got = self.run_cli(*args, stdin=stdin)
                self.assertEqual((rc, want if rc == 0 else "", "" if rc == 0 else want.format(shown)),
                                 got, (text[:80], args))

    def test_standard_input_and_the_name_dash(self):
        outdir, pub, shares = self.ceremony()
        msg = self.message()
        sig = self.sign_ok(outdir, pub, msg, shares[:3])
        sig_path = self.path("msg.sig")
        anchor = f"{outdir}/_key.txt"
        content = read(msg)
        head = (f"== signature verified ==\n  key: {pub.hex()}\n"
                "  owner: _key.example.com. (not covered by the signature)\n"
                "  self-signature: valid\n")
        raw = f"  signature: raw, keynum {hashlib.sha256(pub).hexdigest()[:16]}\n"
        for args, stdin, shown in ((["verify", "-", msg, sig_path], read(anchor), msg),
                                   (["verify", anchor, "-", sig_path], content, "standard input"),
                                   (["verify", anchor, msg, "-"], sig.hex().encode() + b"\n", msg)):
            self.assertEqual((0, head + f"  message: {shown} ({len(content)} bytes)\n" + raw, ""),
                             self.run_cli(*args, stdin=stdin), args)
        if not OPTS.launcher:
            # Standard input that is a regular file is read as far as its size at the start.
            with open(msg, "rb") as f:
                f.read(3)
                p = subprocess.run([OPTS.cli, "verify", anchor, "-", sig_path], stdin=f,
                                   capture_output=True, timeout=120)
            self.assertEqual((1, b"", f"ERROR: {sig_path} does not verify: not a signature of "
                                      f"standard input under key {pub.hex()}\n".encode()),
                             (p.returncode, p.stdout, p.stderr))
            with open(msg, "rb") as f:
                p = subprocess.run([OPTS.cli, "verify", anchor, "-", sig_path], stdin=f,
                                   capture_output=True, timeout=120)
            self.assertEqual((0, head + f"  message: standard input ({len(content)} bytes)\n" + raw),
                             (p.returncode, p.stdout.decode()))
        rc, out, err = self.run_cli("verify", anchor, "-", sig_path, stdin=content + b"!")
        self.assertEqual((1, "", f"ERROR: {sig_path} does not verify: not a signature of standard "
                                 f"input under key {pub.hex()}\n"), (rc, out, err))
        not_a_file = "ERROR: - is not a file name\n"
        for args, err in ((["verify", "-", "-", sig_path],
                           "ERROR: only one operand can be - (standard input)\n"),
                          (["sign", anchor, "-", self.path("s.sig")] + shares[:3],
                           "ERROR: sign reads the message twice; give a file, not standard "
                           "input\n"),
                          (["sign", anchor, msg, "-"] + shares[:3], not_a_file),
                          (["recover", "-"] + shares[:3], not_a_file),
                          (["mint", "3", "2", "example.com", "-"], not_a_file),
                          (["reshare", "3", "2", anchor, "-"] + shares[:3], not_a_file),
                          (["reissue", "7", anchor, "-"] + shares[:3], not_a_file)):
            self.assertEqual((1, "", err), self.run_cli(*args, stdin=content), args)
        self.assertFalse(os.path.exists(self.path("-")))
        self.assertFalse(os.path.exists(self.path("s.sig")))

    def test_sign_refusals_write_nothing(self):
        outdir, pub, shares = self.ceremony()
        _, other_pub, other = self.ceremony(name="other")
        msg = self.message()
        sigout = self.path("msg.sig")
        anchor = f"{outdir}/_key.txt"
        rc, out, err = self.run_cli("sign", anchor, msg, sigout, *other[:3])
        self.assertEqual((1, "", f"ERROR: the shares rebuild key {other_pub.hex()}, "
                                 "not the anchor's key\n"), (rc, out, err))
        rc, out, err = self.run_cli("sign", anchor, msg, sigout, *shares[:2])
        self.assertEqual((1, "", NOT_REBUILT), (rc, out, err))
        rc, out, err = self.run_cli("sign", anchor, self.path("none.txt"), sigout, *shares[:3])
        self.assertEqual((1, "", f"ERROR: cannot read {self.path('none.txt')}\n"), (rc, out, err))
        self.assertFalse(os.path.exists(sigout))
        with open(sigout, "wb") as f:
            f.write(b"earlier")
        rc, out, err = self.run_cli("sign", anchor, msg, sigout, *shares[:3])
        self.assertEqual((1, "", f"ERROR: {sigout} exists; nothing was written\n"), (rc, out, err))
        self.assertEqual(b"earlier", read(sigout))

    def test_message_that_changes_while_read_is_refused(self):
        outdir, pub, shares = self.ceremony()
        anchor = f"{outdir}/_key.txt"
        content = os.urandom(1 << 16) * 3  # three reads a pass
        msg = self.message(content, "m.bin")
        good = self.sign_ok(outdir, pub, msg, shares[:3], sigout=self.path("good.sig"))
        signing = "ERROR: {} changed while it was being signed; no signature was written\n"
        reading = "ERROR: {} changed while it was being read\n"
        rows = []
        if OPTS.preload and not OPTS.launcher:
            # The preload changes the file at a set point of the run: no race with it.
            rows += [("sign", msg, {"VT_FLIP_ON_REWIND": f"2:{msg}"}, signing),  # between passes
                     ("sign", msg, {"VT_GROW_ON_FSTAT": msg}, signing),  # after its size was taken
                     ("verify", msg, {"VT_GROW_ON_FSTAT": msg}, reading)]
        if not OPTS.launcher and os.path.exists("/proc/self/pagemap"):
            # Regular files of size 0 that yield bytes, the second endlessly.
            rows += [("sign", "/proc/self/status", None, signing),
                     ("verify", "/proc/self/status", None, reading),
                     ("verify", "/proc/self/pagemap", None, reading)]
        if not rows:
            self.skipTest("no way to change a file at a set point here")
        for cmd, path, env, err in rows:
            self.message(content, "m.bin")
            sigout = self.path("new.sig")
            args = ["sign", anchor, path, sigout, *shares[:3]] if cmd == "sign" else \
                ["verify", anchor, path, self.path("good.sig")]
            got = self.run_cli(*args, preload=env is not None, env=env)
            self.assertEqual((1, "", err.format(path)), got, (cmd, path, env))
            self.assertFalse(os.path.exists(sigout))
        self.assertEqual(good, read(self.path("good.sig")))

    def test_gigabyte_message_under_the_default_memory_lock_limit(self):
        self.need_posix()
        import resource
        outdir, pub, shares = self.ceremony()
        msg = self.path("huge.bin")
        with open(msg, "wb") as f:
            f.truncate(1 << 30)
            f.seek((1 << 30) - 5)
            f.write(b"tail!")
        # An unprivileged process: the 8 MiB lock limit holds (root loses CAP_IPC_LOCK).
        prefix = ["setpriv", "--bounding-set=-ipc_lock", "--inh-caps=-ipc_lock"] \
            if os.geteuid() == 0 and shutil.which("setpriv") else []
        def limit():
            resource.setrlimit(resource.RLIMIT_MEMLOCK, (8 << 20, 8 << 20))
        # GNU time reports the program's own peak: a child forked from this test starts with
        # the test's own memory counted in its peak.
        timer = ["/usr/bin/time", "-f", "maxrss=%M"] if os.path.exists("/usr/bin/time") else []
        sig = self.path("huge.sig")
        for args in (["sign", f"{outdir}/_key.txt", msg, sig] + shares[:3],
                     ["verify", f"{outdir}/operator.pub", msg, sig]):
            p = subprocess.run(prefix + timer + [OPTS.cli] + args, capture_output=True,
                               timeout=600, preexec_fn=limit)
            err = p.stderr.decode()
            peak = re.search(r"maxrss=(\d+)\n$", err)
            self.assertEqual((0, ""), (p.returncode, err[:peak.start()] if peak else err), args[0])
            # Memory does not grow with the message: the program stayed far below it.
            if peak:
                self.assertLess(int(peak.group(1)), 32 << 10, args[0])
        self.assertIn(f"({1 << 30} bytes)", p.stdout.decode())


class Custodians(CeremonyCase):
    def test_reshare_gives_new_shares_of_the_same_root(self):
        outdir, pub, old = self.ceremony()
        new_dir = self.path("new")
        os.makedirs(new_dir)
        rc, out, err = self.run_cli("reshare", "3", "2", f"{outdir}/_key.txt", new_dir,
                                    old[4], old[1], old[2])
        self.assertEqual((0, ""), (rc, err))
        new = [f"{new_dir}/share-{x:02d}.share" for x in (1, 2, 3)]
        lines = "".join(f"    x={x:3d} -> {p}  sha256={hashlib.sha256(read(p)).hexdigest()[:12]}...\n"
                        for x, p in enumerate(new, start=1))
        self.assertEqual("== Ardessa Vantiro: root reshared (2-of-3) ==\n"
                         f"  operator pubkey: {pub.hex()}\n"
                         "  shares (DISTRIBUTE EACH TO A SEPARATE PLACE):\n" + lines +
                         f"  split record: {new_dir}/shares.txt (split "
                         f"{read(new_dir + '/shares.txt').decode().split()[6]})\n" +
                         "  The whole root is wiped. Any 2 of these shares reconstruct it; the "
                         "anchor is unchanged.\n  WARNING: the old shares still rebuild this root "
                         "until every one of them is destroyed.\n", out)
        for p in new:
            self.assertMode(p, 0o600)
        for pair in itertools.combinations(new, 2):
            key = self.path("k.key")
            self.recover_ok(key, pair, pub)
            os.remove(key)
        # Fresh coefficients: the new shares do not mix with the old ones.
        rc, out, err = self.run_cli("recover", self.path("mix.key"), old[0], old[1], new[2])
        self.assertEqual((1, "", NOT_A_ROOT), (rc, out, err))
        # Into the same directory again: nothing is replaced.
        rc, out, err = self.run_cli("reshare", "3", "2", f"{outdir}/_key.txt", new_dir, *old[:3])
        self.assertEqual((1, "", f"ERROR: {new_dir}/share-01.share exists; nothing was written\n"),
                         (rc, out, err))
        # A directory that is not there is named before anything is read.
        for args in (["reshare", "3", "2"], ["reissue", "4"]):
            rc, out, err = self.run_cli(*args, f"{outdir}/_key.txt", self.path("x"), *old[:3])
            self.assertEqual((1, "", f"ERROR: {self.path('x')} is not an existing directory\n"),
                             (rc, out, err))
        # Shares of another root are refused against the anchor.
        _, other_pub, other = self.ceremony(name="other")
        os.makedirs(self.path("x"))
        rc, out, err = self.run_cli("reshare", "3", "2", f"{outdir}/_key.txt", self.path("x"),
                                    *other[:3])
        self.assertEqual((1, "", f"ERROR: the shares rebuild key {other_pub.hex()}, not the "
                                 "anchor's key\n"), (rc, out, err))
        rc, out, err = self.run_cli("reshare", "17", "2", f"{outdir}/_key.txt", new_dir, *old[:3])
        self.assertEqual((1, "", NEED_RANGE), (rc, out, err))
        rc, out, err = self.run_cli("reshare", "3", "2", f"{outdir}/_key.txt", "", *old[:3])
        self.assertEqual((1, "", "ERROR: outdir must not be empty\n"), (rc, out, err))

    def test_reissue_a_lost_share_and_a_new_one(self):
        outdir, pub, shares = self.ceremony()
        lost = read(shares[3])
        os.remove(shares[3])
        given = [shares[0], shares[4], shares[1], shares[2]]  # t + 1: their split is proved
        out_dir = self.path("reissued")
        os.makedirs(out_dir)
        rc, out, err = self.run_cli("reissue", "4", f"{outdir}/_key.txt", out_dir, *given)
        self.assertEqual((0, ""), (rc, err))
        again = f"{out_dir}/share-04.share"
        self.assertEqual(lost, read(again))
        self.assertMode(again, 0o600)
        self.assertEqual("== Ardessa Vantiro: share reissued ==\n"
                         f"  operator pubkey: {pub.hex()}\n"
                         f"    x=  4 -> {again}  sha256={hashlib.sha256(lost).hexdigest()[:12]}...\n"
                         "  It belongs to the same split: with the other shares it rebuilds the "
                         "same root.\n", out)
        # A new custodian at x = 200: with t - 1 old shares it rebuilds the root.
        rc, out, err = self.run_cli("reissue", "200", f"{outdir}/_key.txt", out_dir, *given)
        self.assertEqual((0, ""), (rc, err))
        # Exactly t shares and no record: the share is written, but no claim is made.
        rc, out, err = self.run_cli("reissue", "9", f"{outdir}/_key.txt", out_dir, *given[:3])
        self.assertEqual((0, ""), (rc, err))
        self.assertTrue(out.endswith(EXACTLY_T.format(3)), out)
        self.recover_ok(self.path("k.key"), [shares[2], f"{out_dir}/share-200.share",
                                                      shares[4]], pub)
        for x, extra, msg in (("2", [], f"ERROR: {shares[1]} already holds x = 2\n"),
                              ("0", [], "ERROR: need 1<=x<=255\n"),
                              ("256", [], "ERROR: need 1<=x<=255\n"),
                              ("4", [], f"ERROR: {again} exists; nothing was written\n")):
            rc, out, err = self.run_cli("reissue", x, f"{outdir}/_key.txt", out_dir, *given, *extra)
            self.assertEqual((1, "", msg), (rc, out, err), x)
        # <dir>/share-100.share is one character longer than any path of x below 100.
        long_dir = self.path("")[:-1]
        while len(long_dir) < 496:
            long_dir += "/" + "d" * min(100, 496 - len(long_dir) - 1)
        os.makedirs(long_dir)
        self.assertEqual(496, len(long_dir))
        rc, out, err = self.run_cli("reissue", "100", f"{outdir}/_key.txt", long_dir, *given)
        self.assertEqual((1, "", "ERROR: outdir too long\n"), (rc, out, err))
        self.assertEqual([], self.files(long_dir))
        rc, out, err = self.run_cli("reissue", "99", f"{outdir}/_key.txt", long_dir, *given)
        self.assertEqual((0, ""), (rc, err))
        rc, out, err = self.run_cli("reissue", "7", f"{outdir}/_key.txt", out_dir, *given[:2])
        self.assertEqual((1, "", NOT_REBUILT), (rc, out, err))
        self.assertFalse(os.path.exists(f"{out_dir}/share-07.share"))

    def test_unwritten_shares_say_what_still_holds(self):
        self.need_preload()
        outdir, pub, old = self.ceremony()
        anchor = f"{outdir}/_key.txt"
        new_dir, re_dir = self.path("new"), self.path("re")
        os.makedirs(new_dir)
        os.makedirs(re_dir)
        rc, out, err = self.run_cli("reshare", "3", "2", anchor, new_dir, *old[:3], preload=True,
                                    env={"VT_CREATE_FAIL": "share-02,share-03"})
        self.assertEqual((1, f"ERROR: cannot write {new_dir}/share-02.share\n"
                             f"ERROR: cannot write {new_dir}/share-03.share\n"
                             "ERROR: 2 file(s) not written; this ceremony is incomplete\n"
                             "ERROR: only 1 of 3 new shares were written, fewer than 2: this new "
                             "split cannot be used; the old shares still hold\n"), (rc, err))
        rc, out, err = self.run_cli("reissue", "4", anchor, re_dir, *old[:3], preload=True,
                                    env={"VT_CREATE_FAIL": "share-04"})
        self.assertEqual((1, f"ERROR: cannot write {re_dir}/share-04.share\n"
                             "ERROR: 1 file(s) not written; this ceremony is incomplete\n"
                             f"ERROR: {re_dir}/share-04.share was not written; the existing "
                             "shares are unchanged\n"), (rc, err))
        # Fewer shares than the split record names: said as such.
        rc, out, err = self.run_cli("recover", "--split", f"{outdir}/shares.txt",
                                    self.path("k"), *old[:2])
        self.assertEqual((1, "", "ERROR: 2 shares given; this split needs 3\n"), (rc, out, err))


class Succession(CeremonyCase):
    """Roots that follow each other: successor statements by the old root's shares, the
    mint's revocation and one made later, and relying parties that pin a key and follow
    the chain from it."""

    def made(self, command, *args):
        rc, out, err = self.run_cli(command, *args)
        self.assertEqual((0, ""), (rc, err), args)
        return out

    def check_successor(self, path, old, new_anchor):
        text = read(path)
        m = re.fullmatch(rb"vantiro successor v1\nkey: ([0-9a-f]{64})\nsuccessor: ([0-9a-f]{64})\n"
                         rb"anchor: (k=[0-9a-f]{64} s=[0-9a-f]{128})\ntime: [0-9T:Z-]{20}\n"
                         rb"signature: ([0-9a-f]{128})\n", text)
        self.assertIsNotNone(m, text)
        self.assertEqual((old.hex(), new_anchor[2:66], new_anchor),
                         tuple(g.decode() for g in m.groups()[:3]))
        body = text[:text.index(b"signature: ")]
        self.assertTrue(ed25519ctx_verify(old, b"vantiro successor v1", body,
                                          bytes.fromhex(m.group(4).decode())))

    def test_rollover_and_revocation_table(self):
        r = {n: self.ceremony(3, 2, n) for n in "ABC"}
        anchor = {n: read(f"{r[n][0]}/_key.txt").decode().split('"')[1] for n in r}
        key = {n: r[n][1].hex() for n in r}
        ab, bc, ac, cb = (self.path(f"{x}.txt") for x in ("ab", "bc", "ac", "cb"))
        out = self.made("successor", f"{r['A'][0]}/_key.txt", f"{r['B'][0]}/_key.txt", ab,
                        *r["A"][2][1:])
        self.assertRegex(out, "== successor statement signed by the old root ==\n"
                         f"  key: {key['A']}\n  successor: {key['B']}\n  time: [0-9T:Z-]{{20}}\n"
                         f"  wrote statement -> {ab}\n  NOW: publish {ab} beside the new anchor; "
                         "keep the old anchor record published until relying parties have moved.\n")
        self.assertMode(ab, 0o666 & ~Mint.current_umask())
        self.check_successor(ab, r["A"][1], anchor["B"])
        for old, new, path in (("B", "C", bc), ("A", "C", ac), ("C", "B", cb)):
            self.made("successor", f"{r[old][0]}/_key.txt", f"{r[new][0]}/_key.txt", path,
                      *r[old][2][:2])
        revoked_b = self.path("b-revoked.txt")
        self.made("revoke", "--reason", "shares stolen", f"{r['B'][0]}/_key.txt", revoked_b,
                  r["B"][2][2], r["B"][2][0])
        self.check_revocation(revoked_b, r["B"][1], "shares stolen")
        # Both records stand at the _key name during the rollover, as dig shows them.
        dig = "".join(f'_key.example.com.\t3600\tIN\tTXT\t"{anchor[n]}"\n' for n in "AB")
        dig = (";; ANSWER SECTION:\n" + dig).encode()
        zone3 = self.message(dig + f'_key.example.com. TXT "{anchor["C"]}"\n'.encode(), "z3.txt")
        b_only = f"{r['B'][0]}/_key.txt"
        bundle = self.message(read(ab) + read(f"{r['A'][0]}/revoke.txt"), "bundle.txt")
        forged = self.message(read(ab)[:-129] + ed25519ctx_sign(
            b"\x07" * 32, b"vantiro successor v1", read(ab)[:-140]).hex().encode() + b"\n",
            "forged.txt")
        damaged = self.message(read(ab).replace(b"time: 2", b"time: 3"), "damaged.txt")
        pin_a = f"{r['A'][0]}/operator.pub"
        owner = "  owner: _key.example.com. (not covered by the signature)\n"

        def used(n, links, *others):
            return (0, f"== anchor verified ==\n  key: {key[n]}\n{owner}  self-signature: valid\n"
                       f"  pinned: {key['A']}, reached through {links} successor statement(s)\n"
                    + "".join(f"  not used: {key[o]} (another anchor record in the input)\n"
                              for o in others), "")

        def refused(err):
            return (1, "", err)
        revoked = ("ERROR: key {:.16}... was revoked ({}): trust must be re-established out of "
                   "band\n")
        for args, stdin, want in (
                (["--pin", pin_a, "--chain", ab, "-"], dig, used("B", 1, "A")),
                (["--pin", key["A"], "-"], dig, used("A", 0, "B")),
                (["--pin", pin_a, "--chain", ab, "--chain", bc, zone3], b"", used("C", 2, "A", "B")),
                (["--pin", pin_a, "--chain", ab, "--revoked", f"{r['C'][0]}/revoke.txt", b_only],
                 b"", used("B", 1)),
                (["--pin", pin_a, b_only], b"",
                 refused(f"ERROR: {b_only} holds no anchor of the pinned key {key['A'][:16]}..., "
                         "and no --chain statement leads to one\n")),
                (["-"], dig, refused("ERROR: standard input holds 2 anchor records; give the one "
                                     "to use\n")),
                (["--chain", ab, b_only], b"",
                 refused("ERROR: --chain needs --pin: the key the chain starts from\n")),
                (["--pin", pin_a, "--chain", cb, b_only], b"",
                 refused(f"ERROR: {cb} is not signed by {key['A'][:16]}...\n")),
                (["--pin", pin_a, "--chain", forged, b_only], b"",
                 refused(f"ERROR: {forged} is not signed by {key['A'][:16]}...\n")),
                (["--pin", pin_a, "--chain", ac, b_only], b"",
                 refused(f"ERROR: {ac} names anchor {key['C'][:16]}..., not the one given\n")),
                (["--pin", pin_a, "--chain", damaged, b_only], b"",
                 refused(f"ERROR: {damaged} is not signed by {key['A'][:16]}...\n")),
                (["--pin", pin_a, "--chain", self.message(read(ab)[:200], "cut.txt"), b_only], b"",
                 refused(f"ERROR: {self.path('cut.txt')} is not a successor or revocation "
                         "statement (damaged, or another file)\n")),
                (["--revoked", f"{r['A'][0]}/revoke.txt", f"{r['A'][0]}/_key.txt"], b"",
                 refused(revoked.format(key["A"], "made at mint: the root is lost or compromised"))),
                (["--pin", pin_a, "--chain", ab, "--revoked", f"{r['A'][0]}/revoke.txt", "-"], dig,
                 refused(revoked.format(key["A"], "made at mint: the root is lost or compromised"))),
                (["--pin", pin_a, "--chain", bundle, b_only], b"",
                 refused(revoked.format(key["A"], "made at mint: the root is lost or compromised"))),
                (["--pin", pin_a, "--chain", ab, "--chain", bc, "--revoked", revoked_b, zone3], b"",
                 refused(revoked.format(key["B"], "shares stolen"))),
                (["--pin", pin_a, "--revoked", ab, b_only], b"",
                 refused(f"ERROR: {ab} is not a revocation statement\n"))):
            self.assertEqual(want, self.run_cli("verify", *args, stdin=stdin), args)
        # pubkey follows the pin the same way: the key it prints is the one the chain leads to.
        self.assertEqual((0, key["B"] + "\n", ""),
                         self.run_cli("pubkey", "--pin", pin_a, "--chain", ab, "-", stdin=dig))
        self.assertEqual(refused(revoked.format(key["A"], "made at mint: the root is lost or "
                                                "compromised")),
                         self.run_cli("pubkey", "--pin", pin_a, "--chain", bundle, b_only))
        # A signature by B's shares, made and checked through the chain from A; without the
        # chain the pin keeps to A, under whose key it does not verify.
        msg, sig = self.message(), self.path("b.sig")
        rc, out, err = self.run_cli("sign", "--pin", pin_a, "--chain", ab, "-", msg, sig,
                                    *r["B"][2][:2], stdin=dig)
        self.assertEqual((0, ""), (rc, err))
        self.assertIn(f"  key: {key['B']}\n  owner: _key.example.com.\n  pinned: {key['A']}, "
                      "reached through 1 successor statement(s)\n", out)
        self.assertEqual(0, self.run_cli("verify", "--pin", pin_a, "--chain", ab, "-", msg, sig,
                                         stdin=dig)[0])
        self.assertEqual(refused(f"ERROR: {sig} does not verify: not a signature of {msg} under "
                                 f"key {key['A']}\n"),
                         self.run_cli("verify", "--pin", pin_a, "-", msg, sig, stdin=dig))
        # Refusals of the makers write nothing.
        for args, err in (
                (["successor", b_only, b_only, self.path("x"), *r["B"][2][:2]],
                 "ERROR: the new anchor's key is the old one's: a root cannot succeed itself\n"),
                (["successor", b_only, f"{r['C'][0]}/operator.pub", self.path("x"),
                  *r["B"][2][:2]],
                 f"ERROR: {r['C'][0]}/operator.pub is a raw key: give the new anchor record, "
                 "whose self-signature shows its holders made it\n"),
                (["successor", b_only, f"{r['C'][0]}/_key.txt", self.path("x"), *r["C"][2][:2]],
                 f"ERROR: the shares rebuild key {key['C']}, not the anchor's key\n"),
                (["successor", b_only, f"{r['C'][0]}/_key.txt", ab, *r["B"][2][:2]],
                 f"ERROR: {ab} exists; nothing was written\n"),
                (["revoke", "--reason", "x" * 201, b_only, self.path("x"), *r["B"][2][:2]],
                 "ERROR: --reason must be one line of printable ASCII, at most 200 bytes\n"),
                (["revoke", "--reason", "a\nb", b_only, self.path("x"), *r["B"][2][:2]],
                 "ERROR: --reason must be one line of printable ASCII, at most 200 bytes\n"),
                (["revoke", b_only, self.path("x"), r["B"][2][0]], wrong_count("revoke"))):
            rc, out, e = self.run_cli(*args)
            self.assertEqual((1, ""), (rc, out), args)
            self.assertTrue(e.endswith(err), (args, e))
            self.assertFalse(os.path.exists(self.path("x")))
        self.made("revoke", b_only, self.path("default.txt"), *r["B"][2][1:])
        self.check_revocation(self.path("default.txt"), r["B"][1], "revoked by its custodians")


class SplitRecords(CeremonyCase):
    def record_lines(self, path):
        text = read(path)
        body, sig = text[:text.index(b"signature: ")], bytes.fromhex(text.split(b"signature: ")[1].decode())
        return text.decode().splitlines(), body, sig

    def check_record(self, path, key, t, shares):
        """The record's layout, its lines against the share files and its signature under
        the key, with the reference verifier; returns the split id."""
        lines, body, sig = self.record_lines(path)
        self.assertEqual(["vantiro split v1", f"key: {key.hex()}"], lines[:2])
        self.assertRegex(lines[2], r"^split: [0-9a-f]{32}$")
        self.assertEqual(f"threshold: {t}", lines[3])
        self.assertEqual([f"share {read(p)[0]}: {hashlib.sha256(read(p)).hexdigest()}"
                          for p in shares], lines[4:-1])
        self.assertTrue(ed25519ctx_verify(key, b"vantiro split v1", body, sig))
        self.assertFalse(ed25519ctx_verify(key, b"vantiro split v2", body, sig))
        if OPTS.oracle:  # nor is it a plain Ed25519 signature that sign could have made
            self.assertFalse(self.oracle_verify(key, body, sig))
        return lines[2][len("split: "):]

    def test_record_of_mint_reshare_and_reissue(self):
        # The reference verifier itself against RFC 8032's first Ed25519ctx vector.
        self.assertTrue(ed25519ctx_verify(
            bytes.fromhex("dfc9425e4f968f7f0c29f0259cf5f9aed6851c2bb4ad8bfb860cfee0ab248292"),
            b"foo", bytes.fromhex("f726936d19c800494e3fdaff20b276a8"), bytes.fromhex(
                "55a4cc2f70a54e04288c5f4cd1e45a7bb520b36292911876cada7323198dd87a"
                "8b36950b95130022907a7fb7c4e9b2d5f6cca685a587b4b21f4b888e4e7edb0d")))
        outdir, pub, shares = self.ceremony()
        record, anchor = f"{outdir}/shares.txt", f"{outdir}/_key.txt"
        split = self.check_record(record, pub, 3, shares)
        rc, out, err = self.run_cli("check", anchor, record, shares[1], shares[3])
        self.assertEqual((0, ""), (rc, err))
        self.assertEqual(f"== split checked ==\n  key: {pub.hex()}\n"
                         f"  split: {split}, any 3 of these 5 shares rebuild the root\n" +
                         "".join(f"    x={x:3d}  sha256={hashlib.sha256(read(p)).hexdigest()[:12]}...\n"
                                 for x, p in enumerate(shares, start=1)) +
                         f"  {shares[1]}: share 2 of this split, intact\n"
                         f"  {shares[3]}: share 4 of this split, intact\n", out)
        self.assertEqual((0, ""), self.run_cli("check", anchor,
                                                self.message(read(record).replace(b"\n", b"\r\n"),
                                                             "crlf.txt"))[::2])
        # reshare: a new split with a record of its own, from shares checked by the old one.
        new_dir = self.path("new")
        os.makedirs(new_dir)
        rc, _, err = self.run_cli("reshare", "--split", record, "3", "2", anchor, new_dir,
                                  *shares[:3])
        self.assertEqual((0, ""), (rc, err))
        new = [f"{new_dir}/share-0{x}.share" for x in (1, 2, 3)]
        self.assertNotEqual(split, self.check_record(f"{new_dir}/shares.txt", pub, 2, new))
        # reissue: a lost share gives back its own line; a new x adds its line.
        old_lines, _, _ = self.record_lines(record)
        os.remove(shares[3])
        for x in (4, 200):
            d = self.path(f"r{x}")
            os.makedirs(d)
            rc, out, err = self.run_cli("reissue", "--split", record, str(x), anchor, d,
                                        shares[0], shares[2], shares[4])
            self.assertEqual((0, ""), (rc, err), x)
            self.assertIn(f"  split record: {d}/shares.txt (split {split})\n", out)
            self.assertTrue(out.endswith("  It belongs to the same split: with the other shares "
                                         "it rebuilds the same root.\n"), out)
            lines, body, sig = self.record_lines(f"{d}/shares.txt")
            added = [f"share 200: {hashlib.sha256(read(f'{d}/share-200.share')).hexdigest()}"] \
                if x == 200 else []
            self.assertEqual(old_lines[:-1] + added, lines[:-1])
            self.assertTrue(ed25519ctx_verify(pub, b"vantiro split v1", body, sig))

    def test_changed_records_and_another_key_refused(self):
        outdir, pub, shares = self.ceremony()
        _, other_pub, _ = self.ceremony(name="other")
        record, anchor = read(f"{outdir}/shares.txt"), f"{outdir}/_key.txt"
        not_record = "ERROR: {} is not a split record\n"
        not_signed = "ERROR: {} is not signed by the key it names\n"
        for at in range(0, len(record), 5):
            b = record[at]
            changed = record[:at] + bytes([b ^ 1 if chr(b) not in "0123456789abcdef" else
                                           ord("0") if b != ord("0") else ord("1")]) + record[at + 1:]
            path = self.message(changed, f"changed{at}.txt")
            rc, out, err = self.run_cli("check", anchor, path)
            self.assertEqual(1, rc, at)
            self.assertIn(err, (not_record.format(path), not_signed.format(path)), at)
        for bad in (record + b"\n", record[:-1], b"", record.replace(b"share 5", b"share 05"),
                    record.replace(b"threshold: 3", b"threshold: 6")):
            path = self.message(bad, "bad.txt")
            self.assertEqual((1, "", not_record.format(path)), self.run_cli("check", anchor, path))
        rc, out, err = self.run_cli("check", f"{self.path('other')}/_key.txt", f"{outdir}/shares.txt")
        self.assertEqual((1, "", f"ERROR: {outdir}/shares.txt is the split record of key "
                                 f"{pub.hex()}, not the anchor's key\n"), (rc, out, err))

    def test_shares_altered_so_that_their_errors_cancel(self):
        outdir, pub, shares = self.ceremony()
        record, anchor = f"{outdir}/shares.txt", f"{outdir}/_key.txt"
        a, b = cancelling_pair(read(shares[0]), read(shares[1]), [1, 2, 3])
        alt1, alt2 = self.message(a, "alt-1.share"), self.message(b, "alt-2.share")
        given = [alt1, alt2, shares[2]]
        # Without the record, exactly t of them rebuild the root: nothing can tell.
        self.recover_ok(self.path("attack.key"), given, pub)
        named = (f"ERROR: {alt1} is not share 1 of this split (its fingerprint differs)\n"
                 f"ERROR: {alt2} is not share 2 of this split (its fingerprint differs)\n")
        msg = self.message()
        os.makedirs(self.path("re"))
        for args in (["recover", "--split", record, self.path("r.key")] + given,
                     ["sign", "--split", record, anchor, msg, self.path("m.sig")] + given,
                     ["reissue", "--split", record, "4", anchor, self.path("re")] + given):
            self.assertEqual((1, "", named), self.run_cli(*args), args[0])
        self.assertEqual([], self.files(self.path("re")))
        self.assertFalse(os.path.exists(self.path("r.key")) or os.path.exists(self.path("m.sig")))
        rc, out, err = self.run_cli("check", anchor, record, alt1, shares[2], alt2)
        self.assertEqual((1, named), (rc, err))
        self.assertTrue(out.endswith(f"  {shares[2]}: share 3 of this split, intact\n"), out)
        # Without the record: exactly t make no claim; t + 1 are refused.
        rc, out, err = self.run_cli("reissue", "4", anchor, self.path("re"), *given)
        self.assertEqual((0, ""), (rc, err))
        self.assertTrue(out.endswith(EXACTLY_T.format(3)), out)
        os.remove(f"{self.path('re')}/share-04.share")
        rc, out, err = self.run_cli("reissue", "4", anchor, self.path("re"), *given, shares[4])
        self.assertEqual((1, ""), (rc, out))
        self.assertTrue(err.startswith(NOT_REBUILT), err)
        self.assertEqual([], self.files(self.path("re")))


BECH32 = "qpzry9x8gf2tvdw0s3jn54khce6mua7l"


def _bech32_polymod(values):
    chk = 1
    for v in values:
        top = chk >> 25
        chk = (chk & 0x1ffffff) << 5 ^ v
        for i, g in enumerate((0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3)):
            chk ^= g if (top >> i) & 1 else 0
    return chk


def _bech32_hrp(hrp):
    return [ord(c) >> 5 for c in hrp] + [0] + [ord(c) & 31 for c in hrp]


def bech32_encode(hrp, data):
    """Bech32 (BIP 173) written here independently of the product, without its length limit."""
    bits = "".join(f"{b:08b}" for b in data)
    bits += "0" * (-len(bits) % 5)
    groups = [int(bits[i:i + 5], 2) for i in range(0, len(bits), 5)]
    poly = _bech32_polymod(_bech32_hrp(hrp) + groups + [0] * 6) ^ 1
    groups += [(poly >> 5 * (5 - i)) & 31 for i in range(6)]
    return hrp + "1" + "".join(BECH32[g] for g in groups)


def identity_key(text):
    """The 32-byte X25519 secret key of an age identity file (the last identity line)."""
    line = [l for l in text.decode().splitlines() if l.startswith("AGE-SECRET-KEY-1")][-1].lower()
    groups = [BECH32.index(c) for c in line[len("age-secret-key-1"):-6]]
    bits = "".join(f"{g:05b}" for g in groups)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, 256, 8))


def x25519_public(sk):
    """The X25519 public key of sk through Python's cryptography; None without it."""
    try:
        from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
    except ImportError:
        return None
    return X25519PrivateKey.from_private_bytes(sk).public_key().public_bytes_raw()


def hpke_open(sealed_text, key):
    """Opens a sealed share with Python's cryptography HPKE as an independent oracle: the
    header through the recipient line is the info. None when the library has no HPKE."""
    try:
        from cryptography.hazmat.primitives import hpke
        from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
    except ImportError:
        return None
    suite = hpke.Suite(hpke.KEM.X25519, hpke.KDF.HKDF_SHA256, hpke.AEAD.AES_256_GCM)
    info = sealed_text[:sealed_text.index(b"sealed: ")]
    sealed = bytes.fromhex(sealed_text.split(b"sealed: ")[1].split(b"\n")[0].decode())
    return suite.decrypt(sealed, X25519PrivateKey.from_private_bytes(key), info=info)


class SealedShares(CeremonyCase):
    def keygen(self, name):
        key, pub = self.path(f"{name}.key"), self.path(f"{name}.pub")
        rc, out, err = self.run_cli("keygen", key, pub)
        self.assertEqual((0, ""), (rc, err))
        text = read(pub).decode()
        self.assertRegex(text, r"^[0-9a-f]{64}\n$")
        pk = x25519_public(identity_key(read(key)))
        recipient = bech32_encode("age", pk) if pk else None
        lines = out.split("\n")
        self.assertEqual([f"== custodian key made ==", f"  public key: {text[:64]}"], lines[:2])
        self.assertRegex(lines[2], r"^  age recipient: age1[0-9a-z]{58}$")
        if recipient:  # the recipient is the age form of the public key
            self.assertEqual(f"  age recipient: {recipient}", lines[2])
        self.assertEqual([f"  wrote secret key (an age identity) -> {key} (keep it apart from "
                          "your sealed share)",
                          f"  wrote public key -> {pub} (only this file goes to the ceremony)",
                          ""], lines[3:])
        self.assertRegex(read(key).decode(), r"^# created: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n"
                         r"# public key: age1[0-9a-z]{58}\nAGE-SECRET-KEY-1[0-9A-Z]{58}\n$")
        self.assertMode(key, 0o600)
        return key, pub

    def sealed_ceremony(self, custodians, name="out"):
        outdir = self.path(name)
        os.makedirs(outdir)
        tos = [w for _, pub in custodians for w in ("--to", pub)]
        rc, out, err = self.run_cli("mint", *tos, str(len(custodians)), "3", "example.com", outdir)
        self.assertEqual((0, ""), (rc, err))
        sealed = [f"{outdir}/share-{x:02d}.sealed" for x in range(1, len(custodians) + 1)]
        return outdir, read(f"{outdir}/operator.pub"), sealed, out

    def check_sealed(self, path, pub, split, t, x, recipient_pub, key):
        """The layout, the root's signature and, through the oracle, the record inside;
        returns the record (None without the oracle)."""
        text = read(path)
        lines = text.decode().splitlines()
        self.assertEqual(["vantiro sealed share v1", f"key: {pub.hex()}", f"split: {split}",
                          f"threshold: {t}", f"share: {x}"], lines[:5])
        self.assertEqual(f"recipient: {read(recipient_pub).decode().strip()}", lines[6])
        self.assertRegex(lines[7], r"^sealed: [0-9a-f]{226}$")
        body = text[:text.index(b"signature: ")]
        sig = bytes.fromhex(lines[8][len("signature: "):])
        self.assertTrue(ed25519ctx_verify(pub, b"vantiro sealed share v1", body, sig))
        self.assertMode(path, 0o600)
        record = hpke_open(text, identity_key(read(key)))
        if record is not None:
            self.assertEqual((x, f"fingerprint: {hashlib.sha256(record).hexdigest()}"),
                             (record[0], lines[5]))
        return record

    def test_sealed_ceremony_end_to_end(self):
        custodians = [self.keygen(f"c{i}") for i in range(1, 6)]
        outdir, pub, sealed, out = self.sealed_ceremony(custodians)
        anchor, record = f"{outdir}/_key.txt", f"{outdir}/shares.txt"
        self.assertEqual(["_key.txt", "operator.pub", "revoke.txt"] +
                         [os.path.basename(p) for p in sealed] + ["shares.txt"],
                         self.files(outdir))  # nothing in the clear
        split = read(record).decode().split()[6]
        self.assertIn("  sealed shares (EACH OPENS ONLY WITH ITS CUSTODIAN'S KEY):\n", out)
        records = [self.check_sealed(p, pub, split, 3, x, custodians[x - 1][1], custodians[x - 1][0])
                   for x, p in enumerate(sealed, start=1)]
        if records[0] is not None:  # the records inside rebuild the root
            plain = [self.message(r, f"plain-{i}.share") for i, r in enumerate(records[:3])]
            self.recover_ok(self.path("oracle.key"), plain, pub)
        # Each custodian checks their own share with their key; without it, it is not opened.
        for (key, _), p, x in zip(custodians, sealed, range(1, 6)):
            rc, out, err = self.run_cli("check", "--key", key, anchor, record, p)
            self.assertEqual((0, ""), (rc, err))
            self.assertTrue(out.endswith(f"  {p}: sealed share {x} of this split, opened, intact\n"))
        rc, out, err = self.run_cli("check", anchor, record, sealed[1])
        self.assertTrue(out.endswith(f"  {sealed[1]}: sealed share 2 of this split, signed by the "
                                     "root; not opened (no --key for it)\n"), out)
        keys = lambda *xs: [w for x in xs for w in ("--key", custodians[x - 1][0])]
        msg = self.message()
        # Options may follow the operands.
        rc, out, err = self.run_cli("sign", anchor, msg, self.path("m.sig"), sealed[0],
                                    sealed[2], sealed[4], *keys(1, 3, 5))
        self.assertEqual((0, ""), (rc, err))
        self.assertEqual(0, self.run_cli("verify", anchor, msg, self.path("m.sig"))[0])
        rc, out, err = self.run_cli("recover", *keys(2, 4, 5), self.path("r.key"), sealed[1],
                                    sealed[3], sealed[4])
        self.assertEqual((0, ""), (rc, err))
        self.assertEqual(pub, read(self.path("r.key"))[32:])
        # New custodians: a reshare sealed to three, and a share 4 reissued to a sixth.
        fresh = [self.keygen(f"n{i}") for i in range(1, 5)]
        new_dir = self.path("new")
        os.makedirs(new_dir)
        tos = [w for _, p in fresh[:3] for w in ("--to", p)]
        rc, out, err = self.run_cli("reshare", *keys(1, 2, 3), *tos, "3", "2", anchor, new_dir,
                                    *sealed[:3])
        self.assertEqual((0, ""), (rc, err))
        self.assertNotIn(".share", " ".join(self.files(new_dir)))
        rc, out, err = self.run_cli("recover", "--key", fresh[0][0], "--key", fresh[2][0],
                                    self.path("r2.key"), f"{new_dir}/share-01.sealed",
                                    f"{new_dir}/share-03.sealed")
        self.assertEqual((0, ""), (rc, err))
        # Shares of the old and the new split are named by their headers, not combined.
        new_split = read(f"{new_dir}/shares.txt").decode().split()[6]
        rc, out, err = self.run_cli("recover", *keys(1, 2), "--key", fresh[0][0],
                                    self.path("r3.key"), sealed[0], sealed[1],
                                    f"{new_dir}/share-01.sealed")
        self.assertEqual((1, "", f"ERROR: {sealed[0]} is a share of split {split}, "
                                 f"{new_dir}/share-01.sealed of split {new_split}; give shares "
                                 "of one split\n"), (rc, out, err))
        re_dir = self.path("re")
        os.makedirs(re_dir)
        rc, out, err = self.run_cli("reissue", *keys(1, 2, 5), "--to", fresh[3][1], "4", anchor,
                                    re_dir, sealed[0], sealed[1], sealed[4])
        self.assertEqual((0, ""), (rc, err))
        self.assertTrue(out.endswith("  It belongs to the same split: with the other shares it "
                                     "rebuilds the same root.\n"), out)
        # The reissued share 4 is the listed one, now sealed to its new custodian.
        rc, out, err = self.run_cli("check", "--key", fresh[3][0], anchor, record,
                                    f"{re_dir}/share-04.sealed")
        self.assertEqual((0, ""), (rc, err))
        self.assertEqual([], [f for f in self.files(re_dir) if not f.endswith(".sealed")])

    def test_refusals(self):
        custodians = [self.keygen(f"c{i}") for i in range(1, 4)]
        (k1, p1), (k2, p2), (k3, p3) = custodians
        raw1 = self.message(bytes.fromhex(read(p1).decode()), "raw1.pub")
        crlf1 = self.message(read(p1).replace(b"\n", b"\r\n"), "crlf1.pub")
        junk = self.message(read(p1).upper(), "junk.pub")
        zero = self.message(b"00" * 32 + b"\n", "zero.pub")
        top = bytearray(bytes.fromhex(read(p1).decode()))
        top[31] |= 0x80  # the same X25519 key to RFC 7748, but not the one --key yields
        top1 = self.message(top.hex().encode() + b"\n", "top1.pub")
        empty = self.path("empty")
        os.makedirs(empty)
        secret = "is not a custodian public key (a 32-byte file is a secret key; give its .pub file)"
        for tos, msg in (
                ([p1, p2], "ERROR: 3 shares need 3 --to keys, one per share in share order\n"),
                ([p1, p2, junk], f"ERROR: {junk} is not a custodian public key\n"),
                ([p1, zero, p2], f"ERROR: {zero} is not a usable custodian key\n"),
                ([p2, p3, raw1], f"ERROR: {raw1} {secret}\n"),
                ([k1, p2, p3], f"ERROR: {k1} is not a custodian public key (it holds an age "
                               "identity, a secret key; give its recipient, age1..., or its .pub "
                               "file)\n"),
                ([p2, p3, top1], f"ERROR: {top1} is not a usable custodian key\n"),
                ([p1, p2, crlf1], f"ERROR: {p1} and {crlf1} are the same custodian key; each share "
                                  "goes to its own custodian\n")):
            args = [w for p in tos for w in ("--to", p)]
            self.assertEqual((1, "", msg), self.run_cli("mint", *args, "3", "2", "example.com",
                                                        empty), tos)
            self.assertEqual([], self.files(empty))
        outdir, pub, sealed, _ = self.sealed_ceremony(custodians)
        anchor = f"{outdir}/_key.txt"
        other_dir, other_pub, other_sealed, _ = self.sealed_ceremony(custodians, name="other")
        text = read(sealed[0])
        cut = self.message(text[:text.index(b"signature: ")], "cut.sealed")
        changed = self.message(text.replace(b"threshold: 3", b"threshold: 2"), "changed.sealed")
        bom = self.message(b"\xef\xbb\xbf" + text, "bom.sealed")
        blank = self.message(b"\n" + text, "blank.sealed")
        longer = self.message(read(sealed[0]) + b"\n", "longer.sealed")
        keys = ["--key", k1, "--key", k2, "--key", k3]
        for share, msg in (
                (cut, f"ERROR: {cut} is not a sealed share\n"),
                (bom, f"ERROR: {bom} is not a sealed share\n"),
                (blank, f"ERROR: {blank} is not a sealed share\n"),
                (longer, f"ERROR: {longer} is not a sealed share\n"),
                (changed, f"ERROR: {changed} is not signed by the root it names\n"),
                (other_sealed[0], f"ERROR: {other_sealed[0]} is a share of key {other_pub.hex()}, "
                                  "not the anchor's key\n")):
            rc, out, err = self.run_cli("sign", *keys, anchor, self.message(), self.path("s.sig"),
                                        share, sealed[1], sealed[2])
            self.assertEqual((1, "", msg), (rc, out, err))
        self.assertFalse(os.path.exists(self.path("s.sig")))
        # Fewer shares than their signed headers name; a --key that opens none in check.
        self.assertEqual((1, "", "ERROR: 2 shares given; this split needs 3\n"),
                         self.run_cli("recover", *keys, self.path("r.key"), *sealed[:2]))
        rc, out, err = self.run_cli("check", anchor, f"{outdir}/shares.txt", sealed[0], "--key", k2)
        self.assertEqual((1, f"ERROR: --key {k2} opens none of the shares given\n"), (rc, err))
        self.assertTrue(out.endswith("not opened (no --key for it)\n"), out)
        # A record of the same split under another threshold, signed by the same root.
        root = self.path("root.key")
        self.assertEqual(0, self.run_cli("recover", *keys, root, *sealed)[0])
        lines = read(f"{outdir}/shares.txt").decode().split("\n")
        body = "\n".join(lines[:3] + ["threshold: 2"] + lines[4:-2]) + "\n"
        sig = ed25519ctx_sign(read(root)[:32], b"vantiro split v1", body.encode())
        two = self.message(f"{body}signature: {sig.hex()}\n".encode(), "two.txt")
        self.assertEqual((1, "", f"ERROR: {sealed[0]} is a share of a 3-of split; the split "
                                 "record says 2\n"),
                         self.run_cli("recover", "--split", two, *keys, self.path("r2.key"),
                                      *sealed))
        self.assertEqual((1, "", f"ERROR: no --key opens {sealed[2]} (it is sealed to "
                                 f"{read(p3).decode()[:16]}...)\n"),
                         self.run_cli("recover", "--key", k1, "--key", k2, self.path("r.key"),
                                      *sealed))
        self.assertEqual((1, "", "ERROR: --key takes a file, not standard input\n"),
                         self.run_cli("recover", "--key", "-", self.path("r.key"), *sealed,
                                      stdin=read(k3)))
        self.assertFalse(os.path.exists(self.path("r.key")))
        # Plain shares name no split: reissue --to needs the record or sealed shares.
        plain = [hpke_open(read(p), identity_key(read(k))) for p, (k, _) in
                 zip(other_sealed, custodians)]
        if plain[0] is not None:
            rc, out, err = self.run_cli("reissue", "--to", p1, "4", f"{other_dir}/_key.txt", empty,
                                        *[self.message(r, f"p{i}") for i, r in enumerate(plain)])
            self.assertEqual((1, "", "ERROR: reissue --to names the split in the sealed share: "
                                     "give the split record (--split) or only sealed shares of "
                                     "one split\n"), (rc, out, err))
            self.assertEqual([], self.files(empty))


OPENSSL = shutil.which("openssl")
SSH_KEYGEN = shutil.which("ssh-keygen")
SIGNIFY = shutil.which("signify-openbsd")
MINISIGN = shutil.which("minisign")


def b64(data):
    return base64.b64encode(data).decode()


def ssh_string(data):
    data = data.encode() if isinstance(data, str) else data
    return len(data).to_bytes(4, "big") + data


def stock_secret_key(kind, root, keynum):
    """The root (seed || public key) as the secret key file of a stock signer."""
    if kind == "raw":  # PKCS#8 of RFC 8410, for openssl pkeyutl
        der = bytes.fromhex("302e020100300506032b657004220420") + root[:32]
        return f"-----BEGIN PRIVATE KEY-----\n{b64(der)}\n-----END PRIVATE KEY-----\n".encode()
    if kind == "signify":  # no passphrase: 0 KDF rounds
        body = (b"EdBK" + bytes(4) + bytes(16) + hashlib.sha512(root).digest()[:8] + keynum
                + root)
        return f"untrusted comment: test key\n{b64(body)}\n".encode()
    if kind == "minisign":  # unencrypted: KDF algorithm zero
        check = hashlib.blake2b(b"Ed" + keynum + root, digest_size=32).digest()
        body = b"Ed\0\0B2" + bytes(32 + 16) + keynum + root + check
        return f"untrusted comment: test key\n{b64(body)}\n".encode()
    # ssh: an unencrypted openssh-key-v1 file
    pub_blob = ssh_string("ssh-ed25519") + ssh_string(root[32:])
    private = (bytes(8) + pub_blob + ssh_string(root) + ssh_string("test"))
    private += bytes(range(1, 1 + (-len(private)) % 8))
    blob = (b"openssh-key-v1\0" + ssh_string("none") + ssh_string("none") + ssh_string("")
            + (1).to_bytes(4, "big") + ssh_string(pub_blob) + ssh_string(private))
    text = b64(blob)
    lines = "\n".join(text[i:i + 70] for i in range(0, len(text), 70))
    return (f"-----BEGIN OPENSSH PRIVATE KEY-----\n{lines}\n"
            "-----END OPENSSH PRIVATE KEY-----\n").encode()


class RelyingParties(CeremonyCase):
    """Each format against its stock verifier and signer: the verifier accepts the tool's
    signature under the key pubkey prints and refuses it once one byte of the message
    changes, and the tool's verify accepts what the stock signer made with the root."""

    # format, pubkey format, the stock tool, its verify and its sign command lines
    ROWS = (("raw", "pem", OPENSSL,
             lambda pub, msg, sig: [OPENSSL, "pkeyutl", "-verify", "-pubin", "-inkey", pub,
                                    "-rawin", "-in", msg, "-sigfile", sig],
             lambda key, msg, sig: [OPENSSL, "pkeyutl", "-sign", "-inkey", key, "-rawin",
                                    "-in", msg, "-out", sig]),
            ("ssh", "openssh", SSH_KEYGEN,
             lambda pub, msg, sig: [SSH_KEYGEN, "-Y", "verify", "-f", pub, "-I", "root@test",
                                    "-n", "file", "-s", sig],
             lambda key, msg, sig: [SSH_KEYGEN, "-q", "-Y", "sign", "-f", key, "-n", "file",
                                    msg]),
            ("signify", "signify", SIGNIFY,
             lambda pub, msg, sig: [SIGNIFY, "-V", "-q", "-p", pub, "-x", sig, "-m", msg],
             lambda key, msg, sig: [SIGNIFY, "-S", "-s", key, "-x", sig, "-m", msg]),
            ("minisign", "minisign", MINISIGN,
             lambda pub, msg, sig: [MINISIGN, "-V", "-q", "-p", pub, "-m", msg, "-x", sig],
             lambda key, msg, sig: [MINISIGN, "-S", "-s", key, "-m", msg, "-x", sig]))

    def stock(self, argv, stdin_path=None):
        with open(stdin_path or os.devnull, "rb") as f:
            return subprocess.run(argv, stdin=f, capture_output=True, timeout=60)

    def verify_out(self, pub, msg, fmt, extra=""):
        return ("== signature verified ==\n"
                f"  key: {pub.hex()}\n  owner: _key.example.com. (not covered by the signature)\n"
                f"  self-signature: valid\n  message: {msg} ({len(read(msg))} bytes)\n"
                f"  signature: {fmt}, keynum {hashlib.sha256(pub).hexdigest()[:16]}\n{extra}")

    def test_each_format_with_its_stock_verifier_and_signer(self):
        outdir, pub, shares = self.ceremony()
        anchor = f"{outdir}/_key.txt"
        keynum = hashlib.sha256(pub).digest()[:8]
        root = self.recover_ok(self.path("root.key"), shares[:3], pub)
        msg = self.message(os.urandom(1 << 18) + b"release 2027\n", "release.tar")
        changed = self.message(read(msg)[:-1] + b"!", "changed.tar")
        for fmt, key_fmt, tool, verify_cmd, sign_cmd in self.ROWS:
            with self.subTest(fmt):
                rc, key_text, err = self.run_cli("pubkey", "--format", key_fmt, anchor)
                self.assertEqual((0, ""), (rc, err))
                pubfile = self.path(f"{fmt}.pub")
                with open(pubfile, "w") as f:  # an allowed_signers line for ssh-keygen
                    f.write(("root@test " if fmt == "ssh" else "") + key_text)
                sig = self.path(f"{fmt}.sig")
                rc, out, err = self.run_cli("sign", "--format", fmt, anchor, msg, sig, *shares[:3])
                self.assertEqual((0, ""), (rc, err))
                size = os.path.getsize(sig)
                tail = (f"  wrote 64B signature -> {sig}\n" if fmt == "raw" else
                        f"  keynum: {keynum.hex()}\n  wrote {size}B {fmt} signature -> {sig}\n")
                self.assertTrue(out.endswith(tail), out)
                extra = ""
                if fmt == "minisign":
                    comment = read(sig).decode().split("\n")[2][len("trusted comment: "):]
                    self.assertRegex(comment, r"^timestamp:\d+\tfile:release\.tar\tvantiro root "
                                     + pub.hex()[:16] + "$")
                    extra = f"  trusted comment: {comment}\n"
                elif fmt == "ssh":
                    extra = "  namespace: file\n"
                self.assertEqual((0, self.verify_out(pub, msg, fmt, extra), ""),
                                 self.run_cli("verify", anchor, msg, sig))
                if not tool or OPTS.launcher:
                    continue  # the stock tool's rows need it installed, and a native build
                for m, ok in ((msg, 0), (changed, 1)):
                    r = self.stock(verify_cmd(pubfile, m, sig), m)
                    self.assertEqual(ok, min(r.returncode, 1), (fmt, m, r.stdout, r.stderr))
                # The other way: the stock signer, with the root as its secret key.
                key = self.path(f"{fmt}.sec")  # signify asks for this name
                with open(key, "wb") as f:
                    f.write(stock_secret_key(fmt, root, keynum))
                os.chmod(key, 0o600)
                theirs = self.path(f"{fmt}.stock.sig")
                r = self.stock(sign_cmd(key, msg, theirs))
                if fmt == "ssh":
                    os.rename(msg + ".sig", theirs)
                self.assertEqual(0, r.returncode, r.stderr)
                rc, out, err = self.run_cli("verify", anchor, msg, theirs)
                self.assertEqual((0, ""), (rc, err), fmt)
                self.assertTrue(out.startswith(self.verify_out(pub, msg, fmt)), out)
                self.assertEqual(1, self.run_cli("verify", anchor, changed, theirs)[0])
        if any(not row[2] for row in self.ROWS) or OPTS.launcher:
            self.skipTest("stock verifiers run only natively and where installed "
                          "(openssl, ssh-keygen, signify-openbsd, minisign); the rest passed")

    def test_keys_for_each_verifier(self):
        outdir, pub, _ = self.ceremony()
        keynum = hashlib.sha256(pub).digest()[:8]
        wire = ssh_string("ssh-ed25519") + ssh_string(pub)
        spki = bytes.fromhex("302a300506032b6570032100") + pub
        for fmt, want in (
                ([], pub.hex() + "\n"), (["--format", "hex"], pub.hex() + "\n"),
                (["--format", "pem"], f"-----BEGIN PUBLIC KEY-----\n{b64(spki)}\n"
                                      "-----END PUBLIC KEY-----\n"),
                (["--format", "openssh"], f"ssh-ed25519 {b64(wire)} vantiro:_key.example.com.\n"),
                (["--format", "signify"], f"untrusted comment: vantiro-cli root {pub.hex()[:16]}\n"
                                          f"{b64(b'Ed' + keynum + pub)}\n"),
                (["--format", "minisign"], "untrusted comment: minisign public key "
                                           f"{keynum.hex().upper()}\n{b64(b'Ed' + keynum + pub)}\n")):
            self.assertEqual((0, want, ""), self.run_cli("pubkey", *fmt, f"{outdir}/_key.txt"))
        # A raw key has no owner; a broken anchor is refused as verify refuses it.
        self.assertEqual((0, f"ssh-ed25519 {b64(wire)} vantiro:root\n", ""),
                         self.run_cli("pubkey", "--format", "openssh", f"{outdir}/operator.pub"))
        self.assertEqual((1, "", "ERROR: unknown --format ssh (hex, pem, openssh, signify or "
                                 "minisign)\n"),
                         self.run_cli("pubkey", "--format", "ssh", f"{outdir}/_key.txt"))
        bad = self.message(b"k=" + pub.hex().encode() + b"\n", "short.txt")
        self.assertEqual((1, "", f"ERROR: {bad} {NOT_AN_ANCHOR}"), self.run_cli("pubkey", bad))

    def test_refusals_of_keynum_namespace_comment_and_options(self):
        outdir, pub, shares = self.ceremony()
        _, other_pub, other = self.ceremony(name="other")
        anchor, msg = f"{outdir}/_key.txt", self.message()
        sigs = {}
        for fmt in ("signify", "minisign", "ssh"):
            sigs[fmt] = self.path(f"{fmt}.sig")
            rc, _, err = self.run_cli("sign", "--format", fmt, f"{self.tmp}/other/_key.txt", msg,
                                      sigs[fmt], *other[:3])
            self.assertEqual((0, ""), (rc, err))
        ours = self.path("ours.minisig")
        self.assertEqual(0, self.run_cli("sign", "--format", "minisign", anchor, msg, ours,
                                         *shares[:3])[0])
        lines = read(ours).decode().split("\n")
        retold = self.message("\n".join(lines[:2] + [lines[2] + "x"] + lines[3:]).encode(),
                              "retold.minisig")
        ns_sig = self.path("ns.sig")
        self.assertEqual(0, self.run_cli("sign", "--format", "ssh", "--namespace", "git", anchor,
                                         msg, ns_sig, *shares[:3])[0])
        mine, theirs = hashlib.sha256(pub).hexdigest()[:16], hashlib.sha256(other_pub).hexdigest()[:16]
        for fmt, path in sigs.items():
            self.assertEqual((1, "", f"ERROR: {path} was made by key {theirs}, not by the "
                                     f"anchor's key ({mine})\n"),
                             self.run_cli("verify", anchor, msg, path), fmt)
        for args, err in (
                ([anchor, msg, retold], f"ERROR: {retold} does not verify: its trusted comment "
                                        f"is not signed by key {pub.hex()}\n"),
                ([anchor, msg, ns_sig], f"ERROR: {ns_sig} is for namespace git, not file\n"),
                (["--namespace", "file", anchor, msg, ns_sig],
                 f"ERROR: {ns_sig} is for namespace git, not file\n")):
            self.assertEqual((1, "", err), self.run_cli("verify", *args), args)
        self.assertEqual(0, self.run_cli("verify", "--namespace", "git", anchor, msg, ns_sig)[0])
        sigout = self.path("never.sig")
        for args, err in (
                (["--format", "gpg"], "ERROR: unknown --format gpg (raw, signify, minisign or "
                                      "ssh)\n"),
                (["--format", "signify", "--namespace", "git"],
                 "ERROR: --namespace goes with --format ssh\n"),
                (["--format", "ssh", "--namespace", "two words"],
                 "ERROR: --namespace takes 1 to 64 printable characters without spaces\n")):
            self.assertEqual((1, "", err),
                             self.run_cli("sign", *args, anchor, msg, sigout, *shares[:3]), args)
        self.assertFalse(os.path.exists(sigout))


AGE = shutil.which("age")
AGE_KEYGEN = shutil.which("age-keygen")


class AgeShares(CeremonyCase):
    keygen = SealedShares.keygen

    def age_custodian(self, name):
        """A custodian with an age-keygen identity: (identity file, recipient file)."""
        key, rcpt = self.path(f"{name}.age-key"), self.path(f"{name}.age-rcpt")
        subprocess.run([AGE_KEYGEN, "-o", key], check=True, capture_output=True)
        with open(rcpt, "w") as f:
            f.write(subprocess.run([AGE_KEYGEN, "-y", key], check=True, capture_output=True,
                                   text=True).stdout)
        return key, rcpt

    def need_age(self):
        if not (AGE and AGE_KEYGEN):
            self.skipTest("the stock age and age-keygen are not installed")

    def age_decrypt(self, key, path):
        return subprocess.run([AGE, "-d", "-i", key, path], check=True,
                              capture_output=True).stdout

    def check_share_text(self, text, pub, split, t, x, listed):
        """The layout, the root's signature, and the record against the split record."""
        lines = text.decode().split("\n")
        self.assertEqual(["vantiro share v1", f"key: {pub.hex()}", f"split: {split}",
                          f"threshold: {t}", f"share: {x}"], lines[:5])
        record = bytes.fromhex(lines[5][len("record: "):])
        self.assertEqual((x, ""), (record[0], lines[7]))
        body = text[:text.index(b"signature: ")]
        self.assertTrue(ed25519ctx_verify(pub, b"vantiro share v1", body,
                                          bytes.fromhex(lines[6][len("signature: "):])))
        self.assertIn(f"share {x}: {hashlib.sha256(record).hexdigest()}", listed)
        return record

    def test_age_ceremony_end_to_end(self):
        self.need_age()
        # Two custodians with age-keygen identities (one given as a file, one as the string),
        # one keygen key given as its age recipient, two keygen keys sealed as before.
        a1, a2 = self.age_custodian("a1"), self.age_custodian("a2")
        k3, k4, k5 = (self.keygen(f"k{i}") for i in (3, 4, 5))
        r2 = read(a2[1]).decode().split()[-1]
        r3 = read(k3[0]).decode().split("# public key: ")[1].split()[0]
        outdir = self.path("out")
        os.makedirs(outdir)
        rc, out, err = self.run_cli("mint", "--to", a1[1], "--to", r2, "--to", r3, "--to", k4[1],
                                    "--to", k5[1], "5", "3", "example.com", outdir)
        self.assertEqual((0, ""), (rc, err))
        shares = [f"{outdir}/share-0{x}.{'age' if x < 4 else 'sealed'}" for x in range(1, 6)]
        self.assertEqual(["_key.txt", "operator.pub", "revoke.txt"] +
                         [os.path.basename(p) for p in shares] + ["shares.txt"], self.files(outdir))
        pub, anchor, record = read(f"{outdir}/operator.pub"), f"{outdir}/_key.txt", f"{outdir}/shares.txt"
        listed = read(record).decode()
        split = listed.split()[6]
        for x, r in ((1, read(a1[1]).decode().split()[-1]), (2, r2), (3, r3)):
            digest = re.search(rf"share {x}: ([0-9a-f]{{12}})", listed).group(1)
            self.assertIn(f"    x=  {x} -> {shares[x - 1]}  age to {r[:16]}...  sha256={digest}...\n",
                          out)
            self.assertMode(shares[x - 1], 0o600)
            self.assertTrue(read(shares[x - 1]).startswith(b"age-encryption.org/v1\n"))
        # Stock age opens each .age share with the custodian's identity, keygen's included.
        texts = [self.age_decrypt(k, p) for k, p in ((a1[0], shares[0]), (a2[0], shares[1]),
                                                     (k3[0], shares[2]))]
        for x, text in enumerate(texts, start=1):
            self.check_share_text(text, pub, split, 3, x, listed)
        # Each custodian checks their own share; without a key an age share is not opened.
        keys = [a1[0], a2[0], k3[0], k4[0], k5[0]]
        for x in range(1, 6):
            rc, out, err = self.run_cli("check", "--key", keys[x - 1], anchor, record, shares[x - 1])
            self.assertEqual((0, ""), (rc, err))
            kind = "age file, share" if x < 4 else "sealed share"
            self.assertTrue(out.endswith(f"  {shares[x - 1]}: {kind} {x} of this split, opened, "
                                         "intact\n"), out)
        rc, out, err = self.run_cli("check", anchor, record, shares[0])
        self.assertEqual((0, f"  {shares[0]}: age file, not opened (no --key for it)\n", ""),
                         (rc, out[out.index("  " + shares[0]):], err))
        # The share text taken out with stock age is a share by itself, and checks alone.
        text1 = self.message(texts[0], "one.txt")
        rc, out, err = self.run_cli("check", anchor, record, text1)
        self.assertEqual((0, ""), (rc, err))
        self.assertTrue(out.endswith(f"  {text1}: share text 1 of this split, signed by the root, "
                                     "intact\n"), out)
        # Three shares of mixed forms: a share text, an age share, a sealed share.
        mixed = [text1, shares[2], shares[3]]
        mkeys = ["--key", k3[0], "--key", k4[0]]
        msg = self.message()
        self.assertEqual((0, ""), self.run_cli("sign", *mkeys, anchor, msg, self.path("m.sig"),
                                               *mixed)[::2])
        self.assertEqual(0, self.run_cli("verify", anchor, msg, self.path("m.sig"))[0])
        rc, out, err = self.run_cli("recover", *mkeys, self.path("r.key"), *mixed)
        self.assertEqual((0, ""), (rc, err))
        self.assertEqual(pub, read(self.path("r.key"))[32:])
        # A share text that stock age encrypted (binary and armored) opens with the tool.
        by_age = self.path("by-age.age")
        armored = self.path("armored.age")
        subprocess.run([AGE, "-r", r2, "-o", by_age, text1], check=True)
        subprocess.run([AGE, "-a", "-r", r2, "-o", armored, text1], check=True)
        for p in (by_age, armored):
            rc, out, err = self.run_cli("check", "--key", a2[0], anchor, record, p)
            self.assertEqual((0, ""), (rc, err), p)
        # reshare and reissue from mixed forms, to custodians of mixed forms; shares the root
        # signed for need no split record to reissue.
        new_dir, re_dir = self.path("new"), self.path("re")
        os.makedirs(new_dir)
        os.makedirs(re_dir)
        rc, out, err = self.run_cli("reshare", *mkeys, "--to", r2, "--to", k5[1], "--to", r3, "3",
                                    "2", anchor, new_dir, *mixed)
        self.assertEqual((0, ""), (rc, err))
        self.assertEqual(["share-01.age", "share-02.sealed", "share-03.age", "shares.txt"],
                         self.files(new_dir))
        rc, out, err = self.run_cli("recover", "--key", a2[0], "--key", k3[0], self.path("r2.key"),
                                    f"{new_dir}/share-01.age", f"{new_dir}/share-03.age")
        self.assertEqual((0, ""), (rc, err))
        rc, out, err = self.run_cli("reissue", *mkeys, "--to", r3, "2", anchor, re_dir, *mixed)
        self.assertEqual((0, ""), (rc, err))
        self.assertTrue(out.endswith("  It belongs to the same split: with the other shares it "
                                     "rebuilds the same root.\n"), out)
        self.assertEqual(["share-02.age"], self.files(re_dir))
        reissued = self.age_decrypt(k3[0], f"{re_dir}/share-02.age")
        self.assertEqual(texts[1][:texts[1].index(b"signature")],
                         reissued[:reissued.index(b"signature")])

    def test_age_refusals(self):
        k1, k2, k3 = (self.keygen(f"k{i}") for i in (1, 2, 3))
        age_of = lambda key: read(key).decode().split("# public key: ")[1].split()[0]
        r1 = age_of(k1[0])
        bad = r1[:-1] + ("q" if r1[-1] != "q" else "p")  # a Bech32 checksum that fails
        rfile = self.message(f"# a comment\n\n{r1}\n".encode(), "r1.txt")
        two = self.message(f"{r1}\n{age_of(k2[0])}\n".encode(), "two.txt")
        empty = self.path("empty")
        os.makedirs(empty)
        for tos, msg in (
                ([bad, k2[1], k3[1]], f"ERROR: {bad} is not a custodian public key\n"),
                ([two, k2[1], k3[1]], f"ERROR: {two} is not a custodian public key\n"),
                ([k1[1], k2[1], r1], f"ERROR: {k1[1]} and {r1} are the same custodian key; each "
                                     "share goes to its own custodian\n"),
                ([rfile, k2[1], k1[1]], f"ERROR: {rfile} and {k1[1]} are the same custodian key; "
                                        "each share goes to its own custodian\n")):
            args = [w for p in tos for w in ("--to", p)]
            self.assertEqual((1, "", msg), self.run_cli("mint", *args, "3", "2", "example.com",
                                                        empty), tos)
            self.assertEqual([], self.files(empty))
        outdir = self.path("out")
        os.makedirs(outdir)
        rc, out, err = self.run_cli("mint", "--to", rfile, "--to", age_of(k2[0]), "--to", k3[1],
                                    "3", "2", "example.com", outdir)
        self.assertEqual((0, ""), (rc, err))
        anchor, record = f"{outdir}/_key.txt", f"{outdir}/shares.txt"
        s1, s2, s3 = f"{outdir}/share-01.age", f"{outdir}/share-02.age", f"{outdir}/share-03.sealed"
        keys = ["--key", k1[0], "--key", k2[0], "--key", k3[0]]
        data = read(s1)
        head_end = data.index(b"\n---") + 5
        # The MAC's first base64 digit replaced by another digit (a flipped bit could leave
        # the alphabet: "A" ^ 1 is "@", and the header would be malformed instead).
        other = b"B" if data[head_end] == ord("A") else b"A"
        mac = self.message(data[:head_end] + other + data[head_end + 1:], "mac.age")
        body = self.message(data[:-1] + bytes([data[-1] ^ 1]), "body.age")
        root = self.path("root.key")
        self.assertEqual(0, self.run_cli("recover", *keys, root, s1, s2)[0])
        seed = read(root)[:32]
        pub = read(f"{outdir}/operator.pub")
        split = read(record).decode().split()[6]
        rec1 = None
        if AGE:
            text = subprocess.run([AGE, "-d", "-i", k1[0], s1], check=True,
                                  capture_output=True).stdout
            rec1 = self.message(text, "one.txt")
            crlf = self.message(text.replace(b"\n", b"\r\n"), "crlf.txt")
            upper = self.message(text.replace(split.encode(), split.upper().encode()), "upper.txt")
            lines = text.decode().split("\n")
            changed = self.message(text.replace(b"threshold: 2", b"threshold: 3"), "changed.txt")
            # Signed by the root, but the record's x is not the share's place.
            body_text = "\n".join(lines[:4] + ["share: 2"] + lines[5:6]) + "\n"
            sig = ed25519ctx_sign(seed, b"vantiro share v1", body_text.encode())
            wrong_x = self.message(f"{body_text}signature: {sig.hex()}\n".encode(), "x.txt")
            hello = self.path("hello.age")
            subprocess.run([AGE, "-r", r1, "-o", hello], input=b"hello\n", check=True)
        for share, msg in (
                (mac, f"ERROR: {mac} is damaged (its header MAC is wrong)\n"),
                (body, f"ERROR: {body} is damaged (its payload does not authenticate)\n"),
                *(((crlf, f"ERROR: {crlf} is not a share text\n"),
                   (upper, f"ERROR: {upper} is not a share text\n"),
                   (wrong_x, f"ERROR: {wrong_x} is not a share text\n"),
                   (changed, f"ERROR: {changed} is not signed by the root it names\n"),
                   (hello, f"ERROR: {hello} does not hold a vantiro share\n")) if AGE else ())):
            rc, out, err = self.run_cli("sign", *keys, anchor, self.message(), self.path("s.sig"),
                                        share, s3)
            self.assertEqual((1, "", msg), (rc, out, err))
        self.assertEqual((1, "", f"ERROR: no --key opens {s2}\n"),
                         self.run_cli("recover", "--key", k1[0], self.path("r.key"), s1, s2))
        # check: a --key that opens none of the age shares given is an error.
        rc, out, err = self.run_cli("check", "--key", k3[0], anchor, record, s1)
        self.assertEqual((1, f"ERROR: --key {k3[0]} opens none of the shares given\n"), (rc, err))
        self.assertTrue(out.endswith(f"  {s1}: age file, not opened (no --key for it)\n"), out)
        # A share text of another root is named as such.
        if rec1:
            other = self.path("other")
            os.makedirs(other)
            self.assertEqual(0, self.run_cli("mint", "--to", r1, "--to", k2[1], "2", "2",
                                             "example.com", other)[0])
            other_text = self.message(subprocess.run(
                [AGE, "-d", "-i", k1[0], f"{other}/share-01.age"], check=True,
                capture_output=True).stdout, "other.txt")
            other_pub = read(f"{other}/operator.pub").hex()
            self.assertEqual((1, "", f"ERROR: {other_text} is a share of key {other_pub}, not "
                                     "the anchor's key\n"),
                             self.run_cli("sign", anchor, self.message(), self.path("s.sig"),
                                          other_text, rec1))


GPG = shutil.which("gpg")


class OpenPgpShares(CeremonyCase):
    keygen = SealedShares.keygen

    def setUp(self):
        super().setUp()
        if not GPG or OPTS.launcher:
            self.skipTest("needs the stock gpg, run natively (the Windows build does not run gpg)")

    def gpg(self, home, *args, **kw):
        return subprocess.run([GPG, "--homedir", home, "--batch", "--quiet", *args],
                              capture_output=True, **kw)

    def gpg_home(self, name):
        home = self.path(name)
        os.makedirs(home, mode=0o700)
        self.addCleanup(subprocess.run, ["gpgconf", "--homedir", home, "--kill", "all"],
                        capture_output=True)
        return home

    def gpg_custodian(self, n, home=None, primary="ed25519", sub="cv25519"):
        """A key made as a custodian makes it; (home, fingerprint, armored certificate file)."""
        home = home or self.gpg_home(f"g{n}")
        uid = f"Custodian {n} <c{n}@example.org>"
        self.gpg(home, "--passphrase", "", "--quick-gen-key", uid, primary, "cert", "never",
                 check=True)
        fpr = [l.split(":")[9] for l in self.gpg(home, "--with-colons", "--list-keys", uid,
                                                  check=True, text=True).stdout.splitlines()
               if l.startswith("fpr:")][0]
        if sub:
            self.gpg(home, "--passphrase", "", "--quick-add-key", fpr, sub, "encr", "never",
                     check=True)
        cert = self.path(f"c{n}.asc")
        with open(cert, "wb") as f:
            f.write(self.gpg(home, "--export", "--armor", fpr, check=True).stdout)
        return home, fpr, cert

    def test_openpgp_ceremony_end_to_end(self):
        (h1, f1, c1), (h2, f2, c2), (h3, f3, c3) = (self.gpg_custodian(n) for n in (1, 2, 3))
        k4, k5 = self.keygen("k4"), self.keygen("k5")
        r4 = read(k4[0]).decode().split("# public key: ")[1].split()[0]
        outdir = self.path("out")
        os.makedirs(outdir)
        rc, out, err = self.run_cli("mint", "--to", c1, "--to", c2, "--to", c3, "--to", r4, "--to",
                                    k5[1], "5", "3", "example.com", outdir)
        self.assertEqual((0, ""), (rc, err))
        shares = [f"{outdir}/share-01.asc", f"{outdir}/share-02.asc", f"{outdir}/share-03.asc",
                  f"{outdir}/share-04.age", f"{outdir}/share-05.sealed"]
        self.assertEqual(["_key.txt", "operator.pub", "revoke.txt"] +
                         [os.path.basename(p) for p in shares] + ["shares.txt"], self.files(outdir))
        anchor, record = f"{outdir}/_key.txt", f"{outdir}/shares.txt"
        listed = read(record).decode()
        for x, fpr in ((1, f1), (2, f2), (3, f3)):
            groups = " ".join(fpr[i:i + 4] for i in range(0, 40, 4))
            groups = groups[:24] + " " + groups[24:]  # gpg's two spaces between the halves
            digest = re.search(rf"share {x}: ([0-9a-f]{{12}})", listed).group(1)
            self.assertIn(f"    x=  {x} -> {shares[x - 1]}  OpenPGP to Custodian {x} "
                          f"<c{x}@example.org> ({groups})  sha256={digest}...\n", out)
            self.assertMode(shares[x - 1], 0o600)
        # Each gpg custodian's own gpg opens their share into a share text that check takes.
        texts = []
        for x, home in ((1, h1), (2, h2), (3, h3)):
            text = self.gpg(home, "--decrypt", shares[x - 1], check=True).stdout
            self.assertTrue(text.startswith(b"vantiro share v1\n") and f"share: {x}\n".encode()
                            in text, text)
            texts.append(self.message(text, f"text-{x}.txt"))
            rc, out, err = self.run_cli("check", anchor, record, texts[-1])
            self.assertEqual((0, ""), (rc, err))
        # check: not opened without --gpg; opened by the custodian's gpg with it.
        rc, out, err = self.run_cli("check", anchor, record, shares[0])
        self.assertEqual((0, f"  {shares[0]}: OpenPGP message, not opened (no --gpg)\n"),
                         (rc, out[out.index("  " + shares[0]):]))
        rc, out, err = self.run_cli("check", "--gpg", anchor, record, shares[0],
                                    env={"GNUPGHOME": h1})
        self.assertEqual(0, rc, err)
        self.assertTrue(out.endswith(f"  {shares[0]}: OpenPGP message, share 1 of this split, "
                                     "opened with gpg, intact\n"), out)
        # One home holding the three custodians' keys, as an operator's test machine would.
        both = self.gpg_home("all")
        for home in (h1, h2, h3):
            self.gpg(both, "--import", input=self.gpg(home, "--export-secret-keys",
                                                      check=True).stdout, check=True)
        env = {"GNUPGHOME": both}
        msg = self.message()
        rc, out, err = self.run_cli("sign", "--gpg", "--key", k4[0], anchor, msg,
                                    self.path("m.sig"), shares[0], shares[1], shares[3], env=env)
        self.assertEqual(0, rc, err)
        self.assertEqual(0, self.run_cli("verify", anchor, msg, self.path("m.sig"))[0])
        mixed = [shares[2], shares[4], texts[0]]
        rc, out, err = self.run_cli("recover", "--gpg", "--key", k5[0], self.path("r.key"), *mixed,
                                    env=env)
        self.assertEqual(0, rc, err)
        self.assertEqual(read(f"{outdir}/operator.pub"), read(self.path("r.key"))[32:])
        new_dir, re_dir = self.path("new"), self.path("re")
        os.makedirs(new_dir)
        os.makedirs(re_dir)
        rc, out, err = self.run_cli("reshare", "--gpg", "--key", k5[0], "--to", c1, "--to", r4,
                                    "--to", k5[1], "3", "2", anchor, new_dir, *mixed, env=env)
        self.assertEqual(0, rc, err)
        self.assertEqual(["share-01.asc", "share-02.age", "share-03.sealed", "shares.txt"],
                         self.files(new_dir))
        rc, out, err = self.run_cli("reissue", "--gpg", "--key", k5[0], "--to", c2, "2", anchor,
                                    re_dir, *mixed, env=env)
        self.assertEqual(0, rc, err)
        reissued = self.gpg(h2, "--decrypt", f"{re_dir}/share-02.asc", check=True).stdout
        self.assertEqual(read(texts[1]), reissued)  # share 2 again, byte for byte
        # Refusals: no --gpg; gpg that fails on a flipped byte, named with its exit status;
        # no gpg to run.
        self.assertEqual((1, "", f"ERROR: {shares[0]} is an OpenPGP message; give --gpg to open "
                                 "it with gpg\n"),
                         self.run_cli("recover", self.path("r2.key"), shares[0], texts[1]))
        data = bytearray(read(shares[0]))
        at = data.index(b"\n\n") + 40
        data[at] = ord("A") if data[at] != ord("A") else ord("B")
        flipped = self.message(bytes(data), "flipped.asc")
        rc, out, err = self.run_cli("recover", "--gpg", self.path("r2.key"), flipped, texts[1],
                                    env=env)
        self.assertEqual(1, rc)
        self.assertRegex(err, rf"ERROR: gpg could not open {re.escape(flipped)} \(exit [1-9]\d*\)\n$")
        self.assertEqual((1, "", "ERROR: cannot run /nonexistent/gpg\n"),
                         self.run_cli("recover", "--gpg", self.path("r2.key"), shares[0], texts[1],
                                      env={"VANTIRO_GPG": "/nonexistent/gpg"}))
        self.assertFalse(os.path.exists(self.path("r2.key")))

    def test_certificates_refused(self):
        home = self.gpg_home("refused")
        rsa = self.gpg_custodian(6, home=home, primary="rsa2048", sub="rsa2048")[2]
        no_sub = self.gpg_custodian(7, home=home, sub=None)[2]
        _, fpr8, expired = self.gpg_custodian(8, home=home)
        sub8 = [l.split(":")[9] for l in self.gpg(home, "--with-colons", "--list-keys", fpr8,
                                                  text=True, check=True).stdout.splitlines()
                if l.startswith("fpr:")][1]
        self.gpg(home, "--passphrase", "", "--quick-set-expire", fpr8, "seconds=1", sub8, check=True)
        time.sleep(2)
        with open(expired, "wb") as f:
            f.write(self.gpg(home, "--export", "--armor", fpr8, check=True).stdout)
        secret = self.message(self.gpg(home, "--export-secret-keys", "--armor", fpr8,
                                       check=True).stdout, "secret.asc")
        k1, k2 = self.keygen("k1"), self.keygen("k2")
        empty = self.path("empty")
        os.makedirs(empty)
        for cert, pattern in (
                (rsa, rf"ERROR: {re.escape(rsa)}: only certificates with an Ed25519 primary key "
                      r"can be checked\n"),
                (no_sub, rf"ERROR: {re.escape(no_sub)} has no usable Curve25519 encryption "
                         r"subkey \(.+\)\n"),
                (expired, rf"ERROR: {re.escape(expired)} has no usable Curve25519 encryption "
                          r"subkey \(expired on \d{4}-\d\d-\d\d\)\n"),
                (secret, rf"ERROR: {re.escape(secret)} is not a custodian public key \(it holds "
                         r"an OpenPGP secret key; give the certificate: gpg --export --armor "
                         r"<fingerprint>\)\n")):
            rc, out, err = self.run_cli("mint", "--to", k1[1], "--to", cert, "--to", k2[1], "3",
                                        "2", "example.com", empty)
            self.assertEqual((1, ""), (rc, out), cert)
            self.assertRegex(err, "^" + pattern + "$")
            self.assertEqual([], self.files(empty))

TRANSCRIPT_CONTEXT = b"vantiro transcript v1"


def transcript_entries(text):
    """An independent reading of a transcript: each entry's bytes (through its signature
    line's line feed) and its fields, checked for layout, number, chain and signature as
    the format says; raises AssertionError naming the entry that breaks."""
    entries, previous = [], bytes(32)
    for n, raw in enumerate(text.split(b"\n\n"), start=1):
        raw = raw if raw.endswith(b"\n") else raw + b"\n"
        lines = raw.decode().split("\n")[:-1]
        fields = [tuple(l.split(": ", 1)) for l in lines[1:]]
        assert lines[0] == "vantiro transcript v1", n
        assert [k for k, _ in fields[:7]] == ["entry", "previous", "key", "time", "program",
                                              "program sha256", "command"], n
        e = dict(fields[:7])
        e["files"] = [(k, v[:64], v[65:]) for k, v in fields[7:]
                      if k in ("read", "custodian", "wrote")]
        e.update((k, v) for k, v in fields[7:] if k in ("message signature", "result",
                                                        "signature"))
        assert e["entry"] == str(n) and e["previous"] == previous.hex(), n
        assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", e["time"]), n
        assert [k for k, _ in fields][-2:] == ["result", "signature"], n
        body = raw[:raw.rindex(b"signature: ")]
        assert ed25519ctx_verify(bytes.fromhex(e["key"]), TRANSCRIPT_CONTEXT, body,
                                 bytes.fromhex(e["signature"])), n
        previous = hashlib.sha256(raw).digest()
        e["head"] = previous
        entries.append(e)
    return entries


def quoted(args):
    return " ".join('"' + a.replace("\\", "\\\\").replace('"', '\\"') + '"' for a in args)


def head_groups(digest):
    return " ".join(digest.hex()[i:i + 4] for i in range(0, 64, 4))


class Transcripts(CeremonyCase):
    def keygen(self, name):
        key, pub = self.path(f"{name}.key"), self.path(f"{name}.pub")
        self.assertEqual(0, self.run_cli("keygen", key, pub)[0])
        return key, pub

    def logged(self, args, transcript, ok=True, **kw):
        """Runs a command with --transcript; returns the head its report printed."""
        rc, out, err = self.run_cli(args[0], "--transcript", transcript, *args[1:], **kw)
        self.assertEqual(0 if ok else 1, rc, (args, err))
        m = re.search(rf"(?:^|\n)  transcript: {re.escape(transcript)} entry (\d+), head ([0-9a-f ]{{79}})\n$",
                      out)
        self.assertTrue(m, out)
        return int(m.group(1)), m.group(2), err

    def life(self):
        """mint --to (1), sign (2), a sign that fails once the root is rebuilt (3, where a
        file can be changed at a set point), reshare (4), reissue (5), recover (6)."""
        t = self.path("ceremony.transcript")
        custodians = [self.keygen(f"c{i}") for i in range(1, 6)]
        out = self.path("out")
        os.makedirs(out)
        tos = [w for _, pub in custodians for w in ("--to", pub)]
        heads = [self.logged(["mint", *tos, "5", "3", "example.com", out], t)]
        anchor, msg = f"{out}/_key.txt", self.message()
        keys = [w for key, _ in custodians[:3] for w in ("--key", key)]
        sealed = [f"{out}/share-{x:02d}.sealed" for x in (1, 2, 3)]
        heads.append(self.logged(["sign", *keys, anchor, msg, self.path("m.sig"), *sealed], t))
        changing = None
        if OPTS.preload and not OPTS.launcher:
            changing = (msg, {"VT_FLIP_ON_REWIND": f"2:{msg}"}, True)
        elif not OPTS.launcher and os.path.exists("/proc/self/status"):
            changing = ("/proc/self/status", None, False)
        if changing:
            path, env, preload = changing
            heads.append(self.logged(["sign", *keys, anchor, path, self.path("bad.sig"),
                                      *sealed], t, ok=False, env=env, preload=preload))
            self.assertEqual(f"ERROR: {path} changed while it was being signed; no signature "
                             "was written\n", heads[-1][2])
            self.message()  # as it was before the preload changed it
        again = self.path("again")
        os.makedirs(again)
        heads.append(self.logged(["reshare", *keys, "3", "2", anchor, again, *sealed], t))
        plain = [f"{again}/share-{x:02d}.share" for x in (1, 2, 3)]
        heads.append(self.logged(["reissue", "7", anchor, again, *plain[:2]], t))
        heads.append(self.logged(["recover", self.path("root.key"), *plain[:2]], t))
        return t, anchor, custodians, heads, changing

    def test_one_transcript_across_a_whole_life(self):
        t, anchor, custodians, heads, changing = self.life()
        self.assertEqual(list(range(1, len(heads) + 1)), [n for n, _, _ in heads])
        self.assertMode(t, 0o644)
        text = read(t)
        entries = transcript_entries(text)
        self.assertEqual([h for _, h, _ in heads], [head_groups(e["head"]) for e in entries])
        pub = read(self.path("out", "operator.pub"))
        program = hashlib.sha256(read(OPTS.cli)).hexdigest()
        for e in entries:
            self.assertEqual((pub.hex(), program), (e["key"], e["program sha256"]))
            self.assertRegex(e["program"], r"^vantiro-cli \d+\.\d+\.\d+$")
            # Every file named is the one read or written, by its SHA-256 (the shares of
            # the failed sign's /proc file aside).
            for kind, digest, path in e["files"]:
                if kind == "custodian":
                    self.assertEqual(read(path.replace(".key", ".pub")).decode().strip(), digest)
                elif not path.startswith("/proc/"):
                    self.assertEqual(hashlib.sha256(read(path)).hexdigest(), digest, path)
        sign = entries[1]
        msg = self.path("msg.txt")
        self.assertEqual(quoted(["sign", "--transcript", t, "--key", custodians[0][0], "--key",
                                 custodians[1][0], "--key", custodians[2][0], anchor, msg,
                                 self.path("m.sig")] +
                                [self.path("out", f"share-{x:02d}.sealed") for x in (1, 2, 3)]),
                         sign["command"])
        self.assertEqual(["read"] * 5 + ["custodian"] * 3 + ["wrote"],
                         [k for k, _, _ in sign["files"]])
        self.assertEqual([anchor, msg], [p for _, _, p in sign["files"][:2]])
        self.assertEqual(read(self.path("m.sig")).hex(), sign["message signature"])
        self.assertEqual("ok", sign["result"])
        if changing:
            self.assertEqual(f"{changing[0]} changed while it was being signed; no signature "
                             "was written", entries[2]["result"])
            self.assertNotIn("wrote", [k for k, _, _ in entries[2]["files"]])
        self.assertEqual(["mint", "sign"] + ["sign"] * bool(changing) +
                         ["reshare", "reissue", "recover"],
                         [e["command"].split('"')[1] for e in entries])
        # The auditor's check: a line per entry, and the head the last command printed.
        rc, out, err = self.run_cli("transcript", t, anchor, "--files")
        self.assertEqual((0, ""), (rc, err))
        lines = [l for l in out.split("\n") if l.startswith("  entry ")]
        self.assertEqual([f"  entry {i}  {e['time']}  {e['command'].split(chr(34))[1]}  "
                          f"{e['result']}" for i, e in enumerate(entries, 1)], lines)
        self.assertTrue(out.endswith(f"  {len(entries)} entries, head {heads[-1][1]}\n"), out)
        self.assertEqual(sum(k == "wrote" for e in entries for k, _, _ in e["files"]),
                         out.count(": as written\n"))

    def test_successor_and_revocation_are_recorded(self):
        """A transcript is created by the first command that names it (not only by mint), and
        the statements of succession are entries like any other."""
        a, b = self.ceremony(3, 2, "a"), self.ceremony(3, 2, "b")
        t = self.path("a.transcript")
        self.logged(["successor", f"{a[0]}/_key.txt", f"{b[0]}/_key.txt", self.path("s.txt"),
                     *a[2][:2]], t)
        self.logged(["revoke", f"{a[0]}/_key.txt", self.path("r.txt"), *a[2][1:]], t)
        entries = transcript_entries(read(t))
        self.assertEqual([("successor", "ok"), ("revoke", "ok")],
                         [(e["command"].split('"')[1], e["result"]) for e in entries])
        self.assertEqual([(self.path("s.txt"), hashlib.sha256(read(self.path("s.txt"))).hexdigest())],
                         [(p, d) for k, d, p in entries[0]["files"] if k == "wrote"])
        # B's shares cannot add to A's transcript: refused before anything is made.
        rc, out, err = self.run_cli("revoke", "--transcript", t, f"{b[0]}/_key.txt",
                                    self.path("rb.txt"), *b[2][:2])
        self.assertEqual((1, "", f"ERROR: {t} is not a transcript of this root\n"), (rc, out, err))
        self.assertFalse(os.path.exists(self.path("rb.txt")))

    def test_every_tamper_is_found_at_its_entry(self):
        t = self.path("t.txt")
        out = self.path("out")
        os.makedirs(out)
        self.logged(["mint", "3", "2", "example.com", out], t)
        anchor, msg = f"{out}/_key.txt", self.message()
        shares = [f"{out}/share-{x:02d}.share" for x in (1, 2, 3)]
        for sig in ("a.sig", "b.sig"):
            self.logged(["sign", anchor, msg, self.path(sig), *shares[:2]], t)
        other = self.path("other")
        os.makedirs(other)
        ot = self.path("other.txt")
        self.logged(["mint", "3", "2", "example.com", other], ot)
        self.logged(["sign", f"{other}/_key.txt", msg, self.path("o.sig"),
                     f"{other}/share-01.share", f"{other}/share-02.share"], ot)
        good = read(t)
        entries = good.split(b"\n\n")

        def flip(line):
            """The last digit of the line (or its last letter) changed within its kind."""
            i = max((j for j, c in enumerate(line) if c.isdigit()),
                    default=max(j for j, c in enumerate(line) if c.isalnum()))
            c = line[i]
            nxt = {"9": "0", "f": "0", "z": "a", "Z": "A"}.get(c, chr(ord(c) + 1))
            return line[:i] + nxt + line[i + 1:]

        reasons = {"vantiro transcript v1": "layout", "entry": "numbered {n1}, expected {n}",
                   "previous": "does not follow entry {n0}", "key": "key differs"}
        rows = []
        for n, entry in enumerate(entries, 1):
            lines = entry.decode().split("\n")
            for i, line in enumerate(lines):
                if not line:
                    continue
                changed = lines[:i] + [flip(line)] + lines[i + 1:]
                tampered = b"\n\n".join(entries[:n - 1] + ["\n".join(changed).encode()] +
                                        entries[n:])
                label = line.split(": ")[0]
                why = reasons.get(label, "signature does not verify")
                if label == "previous" and n == 1:
                    why = "it does not begin a transcript (previous is not zeros)"
                rows.append((f"line {label!r} of entry {n}", tampered, n,
                             why.format(n=n, n0=n - 1, n1=n + 1)))
        spliced = read(ot).split(b"\n\n")[1]
        rows += [("entry 2 removed", b"\n\n".join([entries[0], entries[2]]), 2,
                  "numbered 3, expected 2"),
                 ("entries 2 and 3 swapped", b"\n\n".join([entries[0], entries[2], entries[1]]),
                  2, "numbered 3, expected 2"),
                 ("another root's entry 2 spliced in",
                  b"\n\n".join([entries[0], spliced, entries[2]]), 2, "key differs"),
                 ("cut mid-entry", good[:len(good) - 100], 3, "layout"),
                 ("cut before the last line feed", good[:-1], 3, "layout"),
                 ("a blank line too many", good.replace(b"\n\n", b"\n\n\n", 1), 2, "layout")]
        for name, tampered, n, why in rows:
            with open(t, "wb") as f:
                f.write(tampered)
            rc, out, err = self.run_cli("transcript", t, anchor)
            self.assertEqual((1, f"ERROR: {t} breaks at entry {n}: {why}\n"), (rc, err), name)
            self.assertIn(f"  {n - 1} entries, head ", out, name)
            # Nothing is appended to a broken transcript, and the command does not run.
            if name in ("entry 2 removed", "cut mid-entry"):
                sig = self.path("c.sig")
                rc, out, err = self.run_cli("sign", "--transcript", t, anchor, msg, sig, *shares[:2])
                self.assertEqual((1, "", f"ERROR: {t} is damaged at entry {n}\n"),
                                 (rc, out, err), name)
                self.assertEqual(tampered, read(t))
                self.assertFalse(os.path.exists(sig))
        with open(t, "wb") as f:
            f.write(good)
        rc, out, err = self.run_cli("sign", "--transcript", ot, anchor, msg, self.path("c.sig"),
                                    *shares[:2])
        self.assertEqual((1, "", f"ERROR: {ot} is not a transcript of this root\n"), (rc, out, err))
        os.makedirs(self.path("third"))
        rc, out, err = self.run_cli("mint", "--transcript", t, "3", "2", "example.com",
                                    self.path("third"))
        self.assertEqual((1, "", f"ERROR: {t} exists; nothing was written\n"), (rc, out, err))
        self.assertEqual([], self.files(self.path("third")))
        # --files finds a written file that changed since.
        with open(shares[2], "r+b") as f:
            f.seek(9)
            b = f.read(1)
            f.seek(9)
            f.write(bytes([b[0] ^ 1]))
        os.remove(self.path("a.sig"))
        rc, out, err = self.run_cli("transcript", "--files", t, anchor)
        self.assertEqual((1, "ERROR: a file the transcript says was written has changed\n"),
                         (rc, err))
        self.assertIn(f"    wrote {shares[2]}: changed\n", out)
        self.assertIn(f"    wrote {self.path('a.sig')}: not here\n", out)
        self.assertIn(f"    wrote {shares[1]}: as written\n", out)
        self.assertEqual(good, read(t))
        if OPTS.launcher:
            return  # a FIFO of the host is no FIFO to a Windows program
        # A FIFO put in a written file's place is named, never waited on.
        os.remove(shares[1])
        os.mkfifo(shares[1])
        rc, out, err = self.run_cli("transcript", "--files", t, anchor)
        self.assertEqual(1, rc)
        self.assertIn(f"ERROR: {shares[1]} is not a regular file\n", err)
        self.assertIn(f"    wrote {shares[1]}\n", out)


def main():
    global OPTS
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--cli", required=True)
    ap.add_argument("--launcher", default="")
    ap.add_argument("--oracle", default="")
    ap.add_argument("--preload", default="")
    OPTS, rest = ap.parse_known_args()
    for name in ("cli", "oracle", "preload"):
        if getattr(OPTS, name):
            setattr(OPTS, name, os.path.abspath(getattr(OPTS, name)))
    keep_wine_server()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def keep_wine_server():
    """Under cmake/wine-run.sh, one wine server serves every run of the program and stops at
    the end: a server started and stopped for each of the hundreds of runs costs seconds
    each, and the suite would not finish in its time."""
    words = shlex.split(OPTS.launcher)
    if len(words) != 2 or not words[0].endswith("wine-run.sh") or not shutil.which("wineserver"):
        return
    env = dict(os.environ, WINEPREFIX=words[1])
    if not os.path.exists(os.path.join(words[1], "system.reg")):
        subprocess.run(words + [OPTS.cli, "version"], capture_output=True, env=env, timeout=300)
        subprocess.run(["wineserver", "-w"], env=env, timeout=300)
    subprocess.run(["wineserver", "-p"], env=env, timeout=60)
    # The first run under a new server was seen to hang at its exit; it is not a test.
    try:
        subprocess.run(words + [OPTS.cli, "version"], capture_output=True, env=env, timeout=45)
    except subprocess.TimeoutExpired:
        pass
    import atexit
    atexit.register(subprocess.run, ["wineserver", "-k"], env=env)


if __name__ == "__main__":
    main()
