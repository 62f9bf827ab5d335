"""The Dask job on a real local cluster of two worker processes: the records of the corpus are the
command's texts file by file, failing files are failed records, the JSON lines under an output
folder hold every file once, and a worker lost mid-job loses no file."""
import json
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

distributed = pytest.importorskip("distributed")
pytest.importorskip("dask.bag")

from xpsfilter.dask import extract  # noqa: E402
from conftest import SAMPLE, command, corpus_files  # noqa: E402

CORPUS_FILES = corpus_files()


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as connected:
        yield connected


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    """The sample, the corpus, and files that fail: no package, and a package cut short."""
    folder = tmp_path_factory.mktemp("faulty")
    junk = str(folder / "junk.xps")
    with open(junk, "wb") as f:
        f.write(b"no package\n")
    cut = str(folder / "cut.xps")
    with open(SAMPLE, "rb") as f, open(cut, "wb") as out:
        out.write(f.read()[:300])
    return [os.path.realpath(SAMPLE)] + CORPUS_FILES + [junk, cut, str(folder / "missing.xps")]


def expected_record(path):
    """The record the command's text and info make of the file."""
    code, text, errors = command("text", path)
    if code != 0:
        assert len(errors) == 1 and errors[0].startswith(path + ": ")
        return {"path": path, "ok": False, "error": errors[0][len(path) + 2:], "documents": None,
                "pages": None, "text": None, "warnings": []}
    summary = json.loads(command("info", path)[1])
    return {"path": path, "ok": True, "error": None, "documents": summary["documents"],
            "pages": len(summary["pages"]), "text": text, "warnings": errors}


def test_records_are_the_commands_texts_file_by_file(client, inputs):
    records = extract(inputs, client)
    assert [r["path"] for r in records] == inputs
    for record in records:
        assert record == expected_record(record["path"])
    assert sum(not r["ok"] for r in records) >= 3


@pytest.mark.parametrize("form", ["markdown", "elements"])
def test_records_in_other_formats_hold_the_commands_output(client, inputs, form):
    records = extract(inputs, client, format=form)
    assert [r["path"] for r in records] == inputs
    for record in records:
        code, out, _ = command(form, record["path"])
        assert record["ok"] == (code == 0)
        if form == "markdown":
            assert record["text"] == (out if code == 0 else None)
        else:
            assert "text" not in record
            assert record["elements"] == ([json.loads(line) for line in out.splitlines()]
                                          if code == 0 else None)


def test_json_lines_under_out_hold_every_file_once(client, inputs, tmp_path):
    out = tmp_path / "out"
    summaries = extract(inputs, client, out=out)
    written = []
    for name in sorted(os.listdir(out)):
        assert name.startswith("part-") and name.endswith(".jsonl"), name
        with open(out / name, encoding="utf-8") as f:
            written.extend(json.loads(line) for line in f)
    assert written == [expected_record(path) for path in inputs]
    assert summaries == [dict(record, text=None) for record in written]


def test_pdfs_are_written_beside_their_records(client, inputs, tmp_path):
    """Each file that reads is a PDF of its pages under out, named by its record; the others
    are failed records and no PDF."""
    few = inputs[:3] + inputs[-3:]
    out = tmp_path / "pdfs"
    records = extract(few, client, out=out, format="pdf")
    assert [r["path"] for r in records] == few
    for index, record in enumerate(records):
        code, _, _ = command("text", record["path"])
        assert record["ok"] == (code == 0), record
        if not record["ok"]:
            assert record["pdf"] is None and not os.path.exists(out / ("%06d.pdf" % index))
            continue
        assert record["pdf"] == str(out / ("%06d.pdf" % index))
        with open(record["pdf"], "rb") as f:
            assert f.read(5) == b"%PDF-"
        assert record["pages"] == len(json.loads(command("info", record["path"])[1])["pages"])
    with pytest.raises(ValueError, match="give out"):
        extract(few, client, format="pdf")


@pytest.mark.parametrize("loss", ["process killed under its nanny", "restart_workers"])
def test_a_worker_lost_mid_job_loses_no_file(client, inputs, tmp_path, loss):
    # Many names for the corpus's files (links, read in place), so that the job lasts.
    readable = [p for p in inputs if os.path.exists(p)]
    paths = []
    for copy in range(12):
        for i, path in enumerate(readable):
            link = tmp_path / ("%02d-%02d-%s" % (copy, i, os.path.basename(path)))
            os.symlink(path, link)
            paths.append(str(link))
    records = []
    job = threading.Thread(target=lambda: records.extend(extract(paths, client)))
    job.start()
    # Once a worker has tasks of the job in hand, it is lost.
    victim = None
    while victim is None and job.is_alive():
        busy = [w for w, keys in client.processing().items() if keys]
        victim = busy[0] if busy else None
        time.sleep(0.01)
    assert victim is not None and job.is_alive(), "the job ended before a worker could be lost"
    if loss == "restart_workers":
        client.restart_workers([victim])
    else:
        pid = client.run(os.getpid, workers=[victim])[victim]
        os.kill(pid, signal.SIGKILL)
    job.join(timeout=300)
    assert not job.is_alive()
    assert [r["path"] for r in records] == paths
    for record, path in zip(records, paths):
        expected = expected_record(os.path.realpath(path))
        expected["path"] = path
        if not expected["ok"]:
            expected["error"] = command("text", path)[2][0][len(path) + 2:]
        else:
            expected["warnings"] = [n.replace(os.path.realpath(path), path, 1)
                                    for n in expected["warnings"]]
        assert record == expected


def test_the_command_writes_the_records_and_exits_1_for_a_failed_file(inputs, tmp_path):
    out = tmp_path / "out"
    env = dict(os.environ)
    run = subprocess.run([sys.executable, "-m", "xpsfilter.dask", "--scheduler", "local:2", "-q",
                          "-o", str(out), *inputs], capture_output=True, text=True, env=env,
                         timeout=300)
    assert run.returncode == 1, run.stderr
    written = []
    for name in sorted(os.listdir(out)):
        with open(out / name, encoding="utf-8") as f:
            written.extend(json.loads(line) for line in f)
    assert written == [expected_record(path) for path in inputs]
    failed = [r for r in written if not r["ok"]]
    for record in failed:
        assert "%s: %s" % (record["path"], record["error"]) in run.stderr.splitlines()
    assert run.stderr.splitlines()[-1] == "%d files, %d failed; records under %s" % (
        len(inputs), len(failed), out)


def test_without_a_client_the_job_runs_on_local_threads(inputs):
    # In a process of its own, where no client was ever made.
    script = ("import json, sys; from xpsfilter.dask import extract; "
              "print(json.dumps(extract(sys.argv[1:])))")
    run = subprocess.run([sys.executable, "-c", script, *inputs], capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout) == [expected_record(path) for path in inputs]


def test_bad_command_lines_exit_2(tmp_path):
    for args in (["--scheduler", "local:0", "-o", str(tmp_path), SAMPLE],
                 ["--scheduler", "local:x", "-o", str(tmp_path), SAMPLE],
                 ["--scheduler", "local", "-o", str(tmp_path), str(tmp_path)],
                 ["-o", str(tmp_path), SAMPLE]):
        run = subprocess.run([sys.executable, "-m", "xpsfilter.dask", *args],
                             capture_output=True, text=True, timeout=60)
        assert run.returncode == 2, (args, run.stderr)
