"""The migration as users run it: the real cname binary over a copy of the
generated design tree, in place, killed, as a dry run, with a report, with
table warnings, and in worker processes.

    CNAME_TOOL=<cname> [CNAME_EMULATOR=wine] CNAME_TREE_SCRIPT=<make_tree.py> \
        python3 -m pytest migration_cli_test.py
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import time

import pytest

TOOL = os.environ["CNAME_TOOL"]
EMULATOR = os.environ.get("CNAME_EMULATOR", "")
TREE_SCRIPT = os.environ["CNAME_TREE_SCRIPT"]
UNDER_WINE = bool(EMULATOR)
TOP = "@work.top(sch)"


def command(*args):
    return ([EMULATOR] if EMULATOR else []) + [TOOL] + list(args)


def run(*args, cwd, stdin=b"", joined=False, env=None):
    """Runs cname in cwd, with env added to the environment; returns
    (status, stdout, stderr)."""
    result = subprocess.run(command(*args), cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT if joined else subprocess.PIPE, timeout=600,
                            env=dict(os.environ, **env) if env else None)
    return result.returncode, result.stdout, result.stderr or b""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def files_under(root):
    """Every regular file under root but the migration's lock, by relative
    path."""
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            if name == ".cname-migration.lock" or not os.path.isfile(path):
                continue
            found[os.path.relpath(path, root).replace(os.sep, "/")] = read(path)
    return found


@pytest.fixture(scope="session")
def fixture_tree(tmp_path_factory):
    root = tmp_path_factory.mktemp("fixture")
    subprocess.run([sys.executable, TREE_SCRIPT, str(root)], check=True)
    return root


@pytest.fixture
def tree(fixture_tree, tmp_path):
    """A fresh copy of the fixture tree to rewrite; the cwd of every run."""
    copy = tmp_path / "tree"
    shutil.copytree(fixture_tree, copy)
    return copy


def renamed(tree, text, *extra):
    """What rename makes of text as a stream, the reference for in place."""
    status, out, _ = run("rename", "-q", "-j", "1", "--map", "renames.tsv", *extra, cwd=tree, stdin=text)
    assert status in (0, 1)
    if text and not text.endswith(b"\n"):
        out = out[:-1]  # a last line without an ending stays without one
    return out


CNAME_FILES = ["design/top.cnames", "design/crlf.cnames", "design/unchanged.cnames",
               "design/sub/invalid.cnames", "design/sub/deep/spread.cnames"]


class TestInPlace:
    def test_tree_migrated_with_two_jobs_matches_the_expected_files(self, tree, fixture_tree):
        before = files_under(tree)
        status, out, err = run("rename", "--map", "renames.tsv", "--in-place", "-j", "2", "--backup", ".bak",
                               "--file", "design", "--include", "*.cnames", cwd=tree)
        assert status == 1, err  # invalid.cnames holds invalid lines
        assert out == b""
        assert b"design/sub/invalid.cnames:2:1: expected '@' at the start\n" in err
        after = files_under(tree)
        for name in CNAME_FILES:
            assert after[name] == renamed(tree, before[name]), name
        # Spelled out for the files whose bytes matter most.
        assert after["design/crlf.cnames"] == (
            b"\xef\xbb\xbf" + TOP.encode() + b":A1@periph.uart2(sch3):B\r\n" + TOP.encode() + b":A2\r\n"
            + TOP.encode() + b":A3@newlib.mid(sym2):B\r\n")
        assert after["design/sub/invalid.cnames"].endswith(TOP.encode() + b":X@periph.uart2(sch3):Y")
        assert b"not a cname\n" in after["design/sub/invalid.cnames"]
        # Files that are not cname files, and backups of the rewritten ones.
        for name in ("design/notes.txt", "design/top.cnames.orig", "design/sub/annotations.tsv"):
            assert after[name] == before[name], name
        for name in ("design/top.cnames", "design/crlf.cnames", "design/sub/invalid.cnames"):
            assert after[name + ".bak"] == before[name], name
        assert "design/unchanged.cnames.bak" not in after
        assert not [name for name in after if ".cname-tmp-" in name]

    def test_a_cname_column_is_rewritten_and_short_lines_reported(self, tree):
        original = read(tree / "design/sub/annotations.tsv")
        status, _, err = run("rename", "--map", "renames.tsv", "--in-place", "--field", "2",
                             "--file", "design/sub/annotations.tsv", cwd=tree)
        assert status == 1
        assert b"\ndesign/sub/annotations.tsv:4:6: expected 2 fields separated by tab, found 1\n" in err
        lines = read(tree / "design/sub/annotations.tsv").split(b"\n")
        assert lines[0] == b"0\t" + TOP.encode() + b":I1@newlib.mid(sym2):I2\tnote 0"
        assert lines[1:] == original.split(b"\n")[1:2] + [
            b"2\t" + TOP.encode() + b":I4@periph.uart2(sch3):U\tnote 2", b"short", b""]

    @pytest.mark.skipif(UNDER_WINE, reason="modification times through wine")
    def test_a_file_needing_no_change_keeps_its_time_and_inode(self, tree):
        path = tree / "design/unchanged.cnames"
        old = os.stat(path)
        os.utime(path, ns=(old.st_atime_ns, old.st_mtime_ns - 10**9))
        old = os.stat(path)
        status, _, err = run("rename", "--map", "renames.tsv", "--in-place", "--file", "design/unchanged.cnames",
                             "--file", "design/top.cnames", cwd=tree)
        assert status == 0, err
        new = os.stat(path)
        assert (new.st_mtime_ns, new.st_ino) == (old.st_mtime_ns, old.st_ino)
        assert err.endswith(b"; 2 files, 1 rewritten\n")

def kill_group(process):
    """Kills the tool and its workers at once, as a shell kills a job, and
    waits until every one of them is gone."""
    os.killpg(process.pid, signal.SIGKILL)
    process.wait()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.01)


@pytest.mark.skipif(UNDER_WINE, reason="SIGKILL of a process under wine")
def test_runs_killed_at_random_moments_and_rerun_apply_a_swap_table_once(tree):
    """swap.tsv undoes itself when applied twice: a rerun that applied it
    again to files a killed run had finished would flip them back."""
    bulk = tree / "bulk"
    for name in sorted(os.listdir(bulk)):
        for copy in range(4):
            shutil.copy(bulk / name, bulk / ("c%d-%s" % (copy, name)))
    originals = files_under(bulk)
    args = ["rename", "-q", "--map", "swap.tsv", "--in-place", "-j", "2", "--backup", ".orig",
            "--file", "bulk", "--include", "*.cnames"]
    status, _, err = run(*args, cwd=tree)
    assert status == 0, err
    expected = files_under(bulk)
    assert any(expected[name] != originals[name] for name in originals)
    journal = bulk / ".cname-migration"
    rng = random.Random(7)
    seen = {"old": 0, "journal": 0, "new": 0}
    for round_number in range(12):
        shutil.rmtree(bulk)
        os.makedirs(bulk)
        for name, text in originals.items():
            write(bulk / name, text)
        # Runs killed at random moments, then one left to end: whatever
        # the kills left, that one run brings the tree to one application.
        done = False
        for attempt in range(4):
            process = subprocess.Popen(command(*args), cwd=tree, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
            if rng.random() < 0.5:
                time.sleep(rng.uniform(0, 0.3))
            else:
                # Into the commit: once its journal is there.
                while not os.path.exists(journal) and process.poll() is None:
                    time.sleep(0.0005)
                time.sleep(rng.uniform(0, 0.005))
            if process.poll() is not None:
                assert process.returncode == 0, (round_number, attempt)
                done = True
                break
            kill_group(process)
            left = {name: text for name, text in files_under(bulk).items()
                    if ".cname-tmp-" not in name and name != ".cname-migration"}
            if os.path.exists(journal):
                seen["journal"] += 1
            elif left == originals:
                seen["old"] += 1
            else:
                # Killed after its commit: nothing is left to do.
                assert left == expected, (round_number, attempt)
                seen["new"] += 1
                done = True
                break
        if not done:
            status, _, err = run(*args, cwd=tree)
            assert status == 0, err
        assert files_under(bulk) == expected, round_number
    assert seen["old"] > 0 and seen["journal"] + seen["new"] > 0, seen


IN_PLACE = ("rename", "--map", "renames.tsv", "--in-place")


@pytest.mark.skipif(UNDER_WINE, reason="POSIX owners, modes, links and locks")
class TestTransaction:
    def test_refused_files_are_named_and_nothing_is_written(self, tree):
        os.chmod(tree / "design/top.cnames", 0o444)
        os.link(tree / "design/crlf.cnames", tree / "design/crlf.link")
        before = files_under(tree)
        status, _, err = run(*IN_PLACE, "--report", "report.json", "--file", "design", "--include", "*.cnames",
                             cwd=tree)
        assert status == 2
        assert (b"cname: cannot replace design/crlf.cnames: the file has 2 hard links" in err
                and b"cname: cannot replace design/top.cnames: the file is read-only" in err), err
        assert err.endswith(b"cname: 2 files cannot be replaced; nothing was changed\n")
        after = files_under(tree)
        report = json.loads(after.pop("report.json"))
        assert after == before
        assert report["committed"] is False and not any(entry["written"] for entry in report["files"])

        status, _, err = run(*IN_PLACE, "--allow-read-only", "--break-hard-links", "--file", "design",
                             "--include", "*.cnames", cwd=tree)
        assert status == 1, err
        assert os.stat(tree / "design/top.cnames").st_mode & 0o777 == 0o444
        assert read(tree / "design/crlf.link") == before["design/crlf.link"]
        assert read(tree / "design/crlf.cnames") != before["design/crlf.cnames"]

    def test_owner_group_mode_and_attributes_are_kept(self, tree):
        if os.geteuid() != 0:
            pytest.skip("giving files to other owners takes root")
        path = tree / "design/top.cnames"
        os.chown(path, 1234, 5678)
        os.chmod(path, 0o640)
        os.setxattr(path, "user.origin", b"design library 7")
        status, _, err = run(*IN_PLACE, "--file", "design/top.cnames", cwd=tree)
        assert status == 0, err
        info = os.stat(path)
        assert (info.st_uid, info.st_gid, info.st_mode & 0o7777) == (1234, 5678, 0o640)
        assert os.getxattr(path, "user.origin") == b"design library 7"

    def test_a_member_of_the_group_keeps_it_and_cannot_take_another_users_file(self, tree):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            pytest.skip("needs root and setpriv to run as another user")
        os.chmod(tree, 0o755)
        os.chmod(tree.parent, 0o755)
        design = tree / "design"
        for directory, _, names in os.walk(design):
            os.chown(directory, 1234, 1234)
        for name in ("top.cnames", "crlf.cnames"):
            os.chmod(design / name, 0o664)
        os.chown(design / "top.cnames", 4321, 5678)   # another user's file in the shared group
        os.chown(design / "crlf.cnames", 1234, 5678)  # the runner's own file in that group
        as_member = ["setpriv", "--reuid", "1234", "--regid", "1234", "--groups", "5678", "--"]
        before = files_under(tree)
        both = subprocess.run(as_member + command(*IN_PLACE, "--file", "design/top.cnames", "--file",
                                                  "design/crlf.cnames"),
                              cwd=tree, capture_output=True)
        assert both.returncode == 2
        assert b"cannot replace design/top.cnames: the file belongs to user 4321" in both.stderr, both.stderr
        assert files_under(tree) == before
        own = subprocess.run(as_member + command(*IN_PLACE, "--file", "design/crlf.cnames"), cwd=tree,
                             capture_output=True)
        assert own.returncode == 0, own.stderr
        info = os.stat(design / "crlf.cnames")
        assert (info.st_uid, info.st_gid, info.st_mode & 0o777) == (1234, 5678, 0o664)
        assert read(design / "crlf.cnames") != before["design/crlf.cnames"]

    def test_a_file_replaced_while_the_tree_is_read_fails_the_whole_run(self, tree):
        """a.cnames is staged first; while the large z.cnames is still being
        read, a.cnames is replaced by an editor's save."""
        work = tree / "work"
        os.makedirs(work)
        line = TOP.encode() + b":I1@cells.mid(sym):I2\n"
        write(work / "a.cnames", line * 10)
        write(work / "z.cnames", line * 1500000)
        process = subprocess.Popen(command(*IN_PLACE, "-j", "1", "--file", "work", "--include", "*.cnames"),
                                   cwd=tree, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while not any(".a.cnames.cname-tmp-" in name for name in os.listdir(work)):
            assert time.monotonic() < deadline and process.poll() is None, "a.cnames was never staged"
            time.sleep(0.001)
        write(work / "saved", b"what the editor saved\n")
        os.replace(work / "saved", work / "a.cnames")
        _, err = process.communicate(timeout=120)
        assert process.returncode == 2
        assert err.endswith(b"cname: work/a.cnames changed while it was migrated; nothing was changed\n"), err
        assert read(work / "a.cnames") == b"what the editor saved\n"
        assert read(work / "z.cnames") == line * 1500000
        assert sorted(os.listdir(work)) == ["a.cnames", "z.cnames"]

    @pytest.mark.parametrize("jobs", ["1", "4"])
    def test_an_unreadable_file_changes_nothing_and_the_report_says_so(self, tree, jobs):
        os.mkfifo(tree / "design/sub/pipe.cnames")  # not a regular file: cannot be migrated
        before = files_under(tree)
        status, _, err = run(*IN_PLACE, "-j", jobs, "--report", "report.json", "--file", "design/top.cnames",
                             "--file", "design/crlf.cnames", "--file", "design/sub/pipe.cnames",
                             "--file", "design/sub/invalid.cnames", cwd=tree)
        assert status == 2
        assert err.endswith(b"cname: cannot replace design/sub/pipe.cnames: not a regular file\n"), err
        after = files_under(tree)
        report = json.loads(after.pop("report.json"))
        assert after == before
        assert report["committed"] is False
        assert [entry["path"] for entry in report["files"]] == ["design/top.cnames", "design/crlf.cnames"]
        TestTransaction.seen_unreadable = getattr(TestTransaction, "seen_unreadable", []) + [(err, report)]
        if len(TestTransaction.seen_unreadable) == 2:
            assert TestTransaction.seen_unreadable[0] == TestTransaction.seen_unreadable[1]

    def test_a_second_run_over_the_same_tree_is_refused(self, tree):
        import fcntl
        before = files_under(tree)
        with open(tree / "design" / ".cname-migration.lock", "w") as lock:
            fcntl.lockf(lock, fcntl.LOCK_EX)
            status, _, err = run(*IN_PLACE, "--file", "design", "--include", "*.cnames", cwd=tree)
        assert status == 2
        assert b"another cname run is migrating " in err and b"nothing was changed" in err, err
        assert files_under(tree) == before

    def test_a_decided_commit_is_completed_and_the_tables_not_applied_again(self, tree):
        design = tree / "design"
        new_top = renamed(tree, read(design / "top.cnames"))
        write(design / ".top.cnames.cname-tmp-AbC123", new_top)
        write(design / ".crlf.cnames.cname-tmp-XyZ789", b"already put in place\n")  # renamed before the kill
        write(design / ".cname-migration",
              b"cname-migration\t1\nbackup\t.orig\nrename\t.top.cnames.cname-tmp-AbC123\ttop.cnames\n"
              b"rename\t.crlf.cnames.cname-tmp-XyZ789x\tcrlf.cnames\nend\n")
        os.remove(design / ".crlf.cnames.cname-tmp-XyZ789")
        old_top = read(design / "top.cnames")
        before = files_under(tree)
        status, _, err = run(*IN_PLACE, "--file", "design", "--include", "*.cnames", cwd=tree)
        assert status == 0, err
        assert b"completed the interrupted migration of " in err and b"1 file put in place" in err, err
        after = files_under(tree)
        assert after.pop("design/top.cnames") == new_top
        assert after.pop("design/top.cnames.orig") == old_top
        del before["design/top.cnames"], before["design/top.cnames.orig"], before["design/.cname-migration"]
        del before["design/.top.cnames.cname-tmp-AbC123"]
        assert after == before

    def test_a_journal_written_in_part_is_dropped_with_the_temporaries(self, tree):
        design = tree / "design"
        expected_top = renamed(tree, read(design / "top.cnames"))
        write(design / ".top.cnames.cname-tmp-AbC123", b"half")
        write(design / ".notes.txt.cname-tmp-AbC123", b"not a temporary of a selected file")
        write(design / ".cname-migration", b"cname-migration\t1\nrename\t.top.cnames.cname-tmp-AbC123\ttop.c")
        status, _, err = run(*IN_PLACE, "--file", "design", "--include", "*.cnames", cwd=tree)
        assert status == 1, err
        assert b"cname: removed 1 temporary file of an interrupted run\n" in err
        after = files_under(tree)
        assert "design/.cname-migration" not in after
        assert "design/.top.cnames.cname-tmp-AbC123" not in after
        assert after["design/.notes.txt.cname-tmp-AbC123"] == b"not a temporary of a selected file"
        assert after["design/top.cnames"] == expected_top

    @pytest.mark.parametrize("report, words", [
        ("missing/r.json", b"cannot write the report missing/r.json: there is no directory missing"),
        ("design", b"cannot write the report design: a directory"),
    ])
    def test_a_report_that_cannot_be_written_is_refused_up_front(self, tree, report, words):
        before = files_under(tree)
        status, _, err = run(*IN_PLACE, "--report", report, "--file", "design", "--include", "*.cnames", cwd=tree)
        assert status == 2 and words in err, err
        assert files_under(tree) == before

    def test_a_name_too_long_for_its_temporary_is_refused_up_front(self, tree):
        name = "n" * 240 + ".cnames"
        write(tree / "design" / name, read(tree / "design/top.cnames"))
        before = files_under(tree)
        status, _, err = run(*IN_PLACE, "--file", "design", "--include", "*.cnames", cwd=tree)
        assert status == 2
        assert b"its name is too long for the temporary file beside it" in err, err
        assert files_under(tree) == before


@pytest.mark.skipif(not UNDER_WINE, reason="what cname.exe does as Windows does it")
class TestWindows:
    def test_a_trailing_separator_names_the_directory_and_names_match_without_case(self, tree):
        for operand in ("design\\", ".\\design\\"):
            status, out, err = run("rename", "-q", "--map", "renames.tsv", "--dry-run", "--file", operand,
                                   "--include", "*.CNAMES", cwd=tree)
            assert status == 1, err
            assert b"--- a/design/crlf.cnames\n+++ b/design/crlf.cnames\n" in out, out  # '/' in headers

    def test_a_read_only_file_is_replaced_read_only_and_leaves_no_temporary(self, tree):
        path = tree / "design/top.cnames"
        os.chmod(path, 0o444)
        status, _, err = run(*IN_PLACE, "--file", "design/top.cnames", cwd=tree)
        assert status == 2 and b"read-only" in err, err
        status, _, err = run(*IN_PLACE, "--allow-read-only", "--file", "design/top.cnames", cwd=tree)
        assert status == 0, err
        assert not os.stat(path).st_mode & 0o222
        assert not [name for name in os.listdir(tree / "design") if ".cname-tmp-" in name]

    def test_a_closed_pipe_ends_the_run_quietly(self, tree):
        write(tree / "big.cnames", (TOP.encode() + b":I1@cells.mid(sym):I2\n") * 200000)
        process = subprocess.Popen(command("rename", "--map", "renames.tsv", "--file", "big.cnames"), cwd=tree,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.read(100)  # then goes away, as head -1 does
        process.stdout.close()
        status = process.wait(timeout=120)
        err = process.stderr.read()
        assert b"cannot write standard output" not in err, err
        assert status == 0, err


class TestUntouchedLines:
    def test_lines_no_row_applied_to_keep_their_bytes_and_a_file_without_renames_its_time(self, tree):
        path = tree / "design/zeros.cnames"
        text = (b"@work.0042(sch):I1(007)\n" + TOP.encode() + b":I1(007)@cells.mid(sym):J(01)\n"
                + TOP.encode() + b":I2(007)\n")
        write(path, text)
        untouched = tree / "design/untouched.cnames"
        write(untouched, b"@work.0042(sch):I1(007)\n")
        os.utime(untouched, ns=(10**18, 10**18))
        for mode in (["--dry-run"], ["--in-place"]):
            status, out, err = run("rename", "--map", "renames.tsv", *mode, "--file", "design/zeros.cnames",
                                   "--file", "design/untouched.cnames", cwd=tree)
            assert status == 0, err
        assert out == b""
        assert read(path) == (b"@work.0042(sch):I1(007)\n" + TOP.encode() + b":I1(7)@newlib.mid(sym2):J(1)\n"
                              + TOP.encode() + b":I2(007)\n")
        assert os.stat(untouched).st_mtime_ns == 10**18
        assert err.endswith(b"; 2 files, 1 rewritten\n")
        status, out, _ = run("rename", "--map", "renames.tsv", cwd=tree, stdin=b"@work.0042(sch):I1(007)\n")
        assert out == b"@work.0042(sch):I1(007)\n"


class TestDryRun:
    def test_changes_nothing_and_its_diff_applies_with_patch(self, tree):
        before = files_under(tree)
        status, diff, err = run("rename", "--map", "renames.tsv", "--dry-run", "--file", "design",
                                "--include", "*.cnames", cwd=tree)
        assert status == 1, err
        assert files_under(tree) == before
        assert diff.startswith(b"--- a/design/crlf.cnames\n+++ b/design/crlf.cnames\n@@ -1,3 +1,3 @@\n")
        assert b"unchanged.cnames" not in diff
        assert err.endswith(b"; 5 files, 4 to change\n")
        write(tree / "changes.diff", diff)
        subprocess.run(["patch", "-p1", "-s", "--no-backup-if-mismatch", "-i", "changes.diff"], cwd=tree,
                       check=True)
        status, _, err = run("rename", "--map", "renames.tsv", "--in-place", "--file", "design",
                             "--include", "*.cnames", cwd=fixture_copy(tree, before))
        after_patch = files_under(tree / "design")
        after_in_place = files_under(tree / "in-place" / "design")
        assert after_patch == after_in_place


def fixture_copy(tree, files):
    """A second copy of the tree as it was, beside the first."""
    root = tree / "in-place"
    for name, text in files.items():
        if name.startswith("design/") or name == "renames.tsv":
            os.makedirs(os.path.dirname(root / name), exist_ok=True)
            write(root / name, text)
    return root


class TestReport:
    def test_counts_files_lines_and_each_rows_use(self, tree):
        status, _, err = run("rename", "--map", "renames.tsv", "--in-place", "-j", "2", "--report", "report.json",
                             "--file", "design", "--include", "*.cnames", cwd=tree)
        assert status == 1, err
        report = json.loads(read(tree / "report.json"))
        files = {entry["path"]: entry for entry in report["files"]}
        assert list(files) == ["design/crlf.cnames", "design/sub/deep/spread.cnames", "design/sub/invalid.cnames",
                               "design/top.cnames", "design/unchanged.cnames"]
        assert files["design/sub/invalid.cnames"] == {"path": "design/sub/invalid.cnames", "lines": 4, "changed": 2,
                                                      "invalid": 2, "written": True}
        assert files["design/unchanged.cnames"]["written"] is False
        assert files["design/unchanged.cnames"]["changed"] == 0
        assert (report["lines"], report["changed"], report["invalid"]) == (65, 12, 2)
        assert [(row["line"], row["cell"], row["used"]) for row in report["rows"]] == [
            (1, "mid", 10), (2, "uart", 3), (3, "uart2", 0), (4, "nand2", 1)]

    def test_is_the_same_for_a_stream_in_one_or_two_jobs(self, tree):
        text = b"".join(read(tree / "bulk" / name) for name in sorted(os.listdir(tree / "bulk"))) * 20
        reports = []
        for jobs in ("1", "2"):
            status, _, err = run("rename", "-q", "--map", "renames.tsv", "-j", jobs, "--report", "r%s.json" % jobs,
                                 cwd=tree, stdin=text)
            assert status == 0, err
            reports.append(json.loads(read(tree / ("r%s.json" % jobs))))
        assert reports[0] == reports[1]
        assert reports[0]["files"][0]["path"] == "<stdin>"
        assert reports[0]["lines"] == text.count(b"\n")


class TestTableChecks:
    TABLE = ("mid\tnewlib\tmid\tsym2\n"          # 1: overridden by 5
             "uart \tperiph\tuart2\tsch\n"       # 2: a trailing space; the view never applies
             "alu\tlib\tnand2\tsym\n"            # 3: nand2 is registered below, so the view never applies
             "nand2\tstd\tnand2\tsym\n"          # 4: its own view: fine
             "mid\tnewlib\tmid2\tsym2\n")        # 5: mid again; the view never applies

    def test_each_warning_is_said_and_strict_makes_them_errors(self, tree):
        write(tree / "checked.tsv", self.TABLE.encode())
        before = files_under(tree / "design")
        status, out, err = run("rename", "--map", "checked.tsv", "--in-place", "--file", "design/top.cnames",
                               "--strict", cwd=tree)
        warnings = [line for line in err.decode().splitlines() if line.startswith("checked.tsv:")]
        assert [line.split(":")[1] for line in warnings] == ["2", "2", "3", "3", "5", "5"], err
        reasons = "\n".join(warnings)
        for words in ("space", "is itself a registered cell", "listed again", "never applies"):
            assert words in reasons, words
        assert status == 2 and out == b""
        assert err.endswith(b"cname: --strict: the rename tables have 6 warnings; nothing was written\n")
        assert files_under(tree / "design") == before

        status, _, err = run("rename", "--map", "checked.tsv", "--in-place", "--file", "design/top.cnames",
                             cwd=tree)
        assert status == 0
        assert err.decode().splitlines()[:6] == warnings
        assert files_under(tree / "design") != before

    def test_a_clean_table_says_nothing(self, tree):
        write(tree / "clean.tsv", b"mid\tnewlib\tmid\tsym\n")
        status, out, err = run("rename", "--strict", "--map", "clean.tsv", TOP + ":I1@cells.mid(sym):I2", cwd=tree)
        assert (status, out) == (0, TOP.encode() + b":I1@newlib.mid(sym):I2\n")
        assert err.startswith(b"cname: rename: 1 line")


class TestWorkers:
    def stream(self, tree):
        """A long stream: the bulk files many times, with invalid lines, a
        CRLF stretch and a line without its field."""
        text = b"".join(read(tree / "bulk" / name) for name in sorted(os.listdir(tree / "bulk")))
        lines = (text * 30).split(b"\n")[:-1]
        for at in range(1000, len(lines), 17000):
            lines[at] = b"not a cname " + str(at).encode()
        for at in range(50000, 50100):
            lines[at] += b"\r"
        return b"\n".join(lines) + b"\n"

    @pytest.mark.parametrize("extra", [
        [],
        ["--max-errors", "3"],
        ["--drop-last-binding", "--chips-hidden"],
    ])
    def test_two_jobs_write_what_one_job_writes(self, tree, extra):
        text = self.stream(tree)
        results = [run("rename", "--map", "renames.tsv", "-j", jobs, *extra, cwd=tree, stdin=text)
                   for jobs in ("1", "2")]
        assert results[0][0] == 1
        assert results[0][1].count(b"\n") == text.count(b"\n")
        assert results[0] == results[1]
        joined = [run("rename", "--map", "renames.tsv", "-j", jobs, *extra, cwd=tree, stdin=text, joined=True)
                  for jobs in ("1", "2")]
        assert joined[0] == joined[1]

    def test_large_files_cut_into_blocks_migrate_as_in_one_job(self, tree, tmp_path):
        """Files of many blocks (CNAME_BLOCK_BYTES makes the blocks small):
        invalid lines in later blocks, a BOM and CRLF file, a file without
        a final newline, and one nothing renames, which is never written."""
        lines = self.stream(tree).split(b"\n")[:60000]
        big = tree / "big"
        big.mkdir()
        write(big / "lf.cnames", b"\n".join(lines) + b"\n")
        write(big / "crlf.cnames", b"\xef\xbb\xbf" + b"\r\n".join(lines) + b"\r\n")
        write(big / "unended.cnames", b"\n".join(lines))
        write(big / "same.cnames", b"".join(TOP.encode() + b":I%d\n" % i for i in range(20000)))
        copies = []
        for jobs in ("1", "2"):
            copy = tmp_path / ("j" + jobs)
            shutil.copytree(tree, copy)
            copies.append(copy)
        before = files_under(tree / "big")
        same = os.stat(copies[1] / "big" / "same.cnames")
        results = [run(*IN_PLACE, "-j", jobs, "--report", "report.json", "--file", "big", "--include", "*.cnames",
                       cwd=copy, env={"CNAME_BLOCK_BYTES": "4096"})
                   for jobs, copy in zip(("1", "2"), copies)]
        assert results[0][0] == 1, results[0][2]
        assert results[0] == results[1]
        assert files_under(copies[0]) == files_under(copies[1])
        after = files_under(copies[1] / "big")
        for name in ("lf.cnames", "crlf.cnames", "unended.cnames"):
            assert after[name] == renamed(tree, before[name]), name
        assert after["same.cnames"] == before["same.cnames"]
        now = os.stat(copies[1] / "big" / "same.cnames")
        assert (now.st_ino, now.st_mtime_ns) == (same.st_ino, same.st_mtime_ns)
        # Each invalid line where it stands in its file, whatever block it fell in.
        invalid = [at + 1 for at, line in enumerate(lines) if line.startswith(b"not a cname")]
        assert len(invalid) >= 3
        err = results[1][2]
        for name in ("lf.cnames", "crlf.cnames", "unended.cnames"):
            for line in invalid:
                assert b"big/%s:%d:1: " % (name.encode(), line) in err, (name, line)
        # In the CRLF file the stream's "\r"-ended stretch ends in "\r\r\n",
        # which makes more invalid lines; the whole report is the same for
        # one job (compared with the files above).
        report = json.loads(read(copies[1] / "report.json"))
        assert report["files"][0]["invalid"] > len(invalid)
        report["files"][0]["invalid"] = len(invalid)
        assert [(f["path"], f["lines"], f["invalid"], f["written"]) for f in report["files"]] == [
            ("big/crlf.cnames", 60000, len(invalid), True), ("big/lf.cnames", 60000, len(invalid), True),
            ("big/same.cnames", 20000, 0, False), ("big/unended.cnames", 60000, len(invalid), True)]

    def test_a_large_file_refused_in_blocks_is_refused_as_in_one_job(self, tree, tmp_path):
        """The refusal is found at the first block that changes a line; the
        run ends as one job ends it, nothing changed, no temporary left."""
        text = self.stream(tree)[:400000]
        write(tree / "design" / "large.cnames", text)
        os.chmod(tree / "design" / "large.cnames", 0o444)
        before = files_under(tree)
        results = []
        for jobs in ("1", "2"):
            copy = tmp_path / ("j" + jobs)
            shutil.copytree(tree, copy)
            results.append(run(*IN_PLACE, "-j", jobs, "--report", "report.json", "--file", "design",
                               "--include", "*.cnames", cwd=copy, env={"CNAME_BLOCK_BYTES": "4096"}))
            after = files_under(copy)
            report = json.loads(after.pop("report.json"))
            assert after == before
            assert not any(f["written"] for f in report["files"])
        assert results[0] == results[1]
        assert results[0][0] == 2
        assert b"cannot replace design/large.cnames: the file is read-only" in results[0][2]

    def test_a_field_of_many_files_in_two_jobs(self, tree):
        tsv = tree / "tables"
        os.makedirs(tsv)
        for n in range(12):
            rows = read(tree / "bulk" / ("f%02d.cnames" % n)).split(b"\n")[:-1]
            write(tsv / ("t%02d.tsv" % n), b"".join(b"%d\t%s\tx\n" % (i, row) for i, row in enumerate(rows)) + b"short\n")
        results = [run("replace", "mid", "sym", "mid9", "sym9", "--field", "2", "-j", jobs, "--file", "tables",
                       "--include", "*.tsv", cwd=tree) for jobs in ("1", "2")]
        assert results[0][0] == 1
        assert results[0][2].count(b"expected 2 fields separated by tab, found 1") == 12
        assert results[0] == results[1]


@pytest.mark.skipif(not UNDER_WINE, reason="a shell expands wildcards itself")
def test_a_wildcard_in_a_file_name_is_expanded_on_windows(tree):
    status, out, err = run("rename", "-q", "--map", "renames.tsv", "--dry-run", "--file", "design/*.cnames",
                           cwd=tree)
    assert status == 0, err
    assert b"+++ b/design/top.cnames\n" in out and b"+++ b/design/crlf.cnames\n" in out
    assert b"spread.cnames" not in out


class TestUsage:
    @pytest.mark.parametrize("args, words", [
        (["--in-place", TOP], b"--in-place works on files"),
        (["--in-place"], b"--in-place works on files"),
        (["--in-place", "--file", "-"], b"--in-place works on files"),
        (["--dry-run", "--in-place", "--file", "design/top.cnames"], b"exclude each other"),
        (["--backup", ".b", "--file", "design/top.cnames"], b"--backup applies to --in-place"),
        (["--in-place", "--file", "design"], b"--include GLOB"),
        (["--delimiter", ",", "--file", "design/top.cnames"], b"--delimiter applies to --field"),
        (["--field", "2", "--delimiter", "ab", "--file", "design/top.cnames"], b"one byte"),
        (["--field", "0", "--file", "design/top.cnames"], b"from 1"),
        (["-j", "0", "--file", "design/top.cnames"], b"-j needs"),
        (["--strict=1", "--file", "design/top.cnames"], b"takes no value"),
    ])
    def test_refused_before_anything_is_written(self, tree, args, words):
        before = files_under(tree)
        status, out, err = run("rename", "--map", "renames.tsv", *args, cwd=tree)
        assert (status, out) == (2, b"")
        assert words in err, err
        assert files_under(tree) == before
