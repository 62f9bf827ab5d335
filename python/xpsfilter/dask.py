"""The text of many files on a Dask cluster: one task a file, a record a file.

>>> from distributed import Client
>>> from xpsfilter.dask import extract
>>> client = Client("tcp://scheduler:8786")        # or LocalCluster(); none: the default client
>>> records = extract(paths, client)               # [{path, ok, error, documents, pages, text,
...                                                #   warnings}, ...] in the order of `paths`
>>> extract(paths, client, out="/shared/texts")    # JSON lines, a file a partition
>>> extract(paths, client, format="markdown")      # the Markdown in ``text``
>>> extract(paths, client, format="elements")      # typed elements in ``elements``
>>> extract(paths, client, out="/shared/pdfs", format="pdf")  # out/NNNNNN.pdf a file

A file that can't be read is a record with ``ok`` false and the command's reason in
``error``; nothing fails the job. A task whose worker dies is run again on another worker
(Dask's own retries), so a worker lost mid-job loses no file; a file that keeps killing the
workers that read it comes back as a failed record naming that.

As a command::

    python3 -m xpsfilter.dask --scheduler tcp://scheduler:8786 -o texts/ archive/
    python3 -m xpsfilter.dask --scheduler local:4 -o texts/ a.xps b.xps

The workers need the xpsfilter module installed; with ``out``, the folder must be one that
every worker and the client see at the same path (a shared file system).
"""
import argparse
import contextlib
import json
import os
import sys
import uuid
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

import dask
import dask.bag

import xpsfilter

__all__ = ["extract", "read_record", "main"]

PathLike = Union[str, os.PathLike]


FORMATS = ("text", "markdown", "elements", "pdf")


def read_record(path: PathLike, format: str = "text") -> Dict[str, Any]:
    """The record of one file: ``path``, ``ok``, ``error`` (the reason when not ok),
    ``documents``, ``pages`` (damaged ones too), ``text`` (what ``xpsfilter text`` prints, or
    with `format` "markdown" what ``xpsfilter markdown`` prints; with "elements", ``elements``
    in its place, the typed elements of ``xpsfilter elements``; with "pdf", ``pdf``, the bytes
    of the PDF ``xpsfilter pdf`` writes) and ``warnings`` (the lines the command writes on stderr
    for its damaged pages). Never raises."""
    try:
        return xpsfilter._record(path, format)
    except Exception as error:  # a fault of the module's, still one file's record
        return _failed(path, "%s: %s" % (type(error).__name__, error), format)


def _failed(path: PathLike, reason: str, format: str = "text") -> Dict[str, Any]:
    return {"path": os.fsdecode(path), "ok": False, "error": reason, "documents": None,
            "pages": None, xpsfilter._record_field(format): None, "warnings": []}


def _read_partition(items: Iterable[Tuple[int, str]], format: str = "text") \
        -> List[Dict[str, Any]]:
    return [read_record(path, format) for _, path in items]


def _partition_file(out: str, first: int) -> str:
    return os.path.join(out, "part-%06d.jsonl" % first)


def _write_whole(target: str, data: bytes) -> None:
    """Writes `data` to `target` under a temporary name renamed into place, so that a task run
    again after its worker died writes the same file whole."""
    temporary = "%s.%s.tmp" % (target, uuid.uuid4().hex)
    with open(temporary, "wb") as stream:
        stream.write(data)
    os.replace(temporary, target)


def _write_records(records: Sequence[Dict[str, Any]], target: str) -> None:
    """Writes `records` as JSON lines to `target`, whole."""
    _write_whole(target, "".join(json.dumps(record, ensure_ascii=False) + "\n"
                                 for record in records).encode("utf-8"))


def _write_partition(items: Iterable[Tuple[int, str]], out: str, format: str = "text") \
        -> List[Dict[str, Any]]:
    """Reads the partition's files and writes their records under `out`; gives each record
    without its text or elements, for the client's account."""
    items = list(items)
    records = _read_partition(items, format)
    if format == "pdf":
        # Each PDF beside the records, out/NNNNNN.pdf (its file's index), which ``pdf`` names.
        for (index, _), record in zip(items, records):
            if record["ok"]:
                target = os.path.join(out, "%06d.pdf" % index)
                _write_whole(target, record["pdf"])
                record["pdf"] = target
        _write_records(records, _partition_file(out, items[0][0]))
        return records
    _write_records(records, _partition_file(out, items[0][0]))
    field = xpsfilter._record_field(format)
    return [dict(record, **{field: None}) for record in records]


def _default_client() -> Any:
    """The Dask client this process made last, or None when there is none (or no
    distributed)."""
    try:
        from distributed import default_client
        return default_client()
    except (ImportError, ValueError):
        return None


def extract(paths: Iterable[PathLike], client: Any = None, *, out: Optional[PathLike] = None,
            progress: bool = False, format: str = "text") -> List[Dict[str, Any]]:
    """Reads each file of `paths` in a task of its own on the Dask cluster of `client` (a
    ``distributed.Client``; without one, the default client, or Dask's local threads when
    there is none), with a dask.bag of one file a partition.

    Gives the records (see read_record) in the order of `paths`. With `out`, each partition's
    records are written as JSON lines to ``out/part-NNNNNN.jsonl`` (NNNNNN the index of its
    first file in `paths`), and the records given back carry no text. With `progress`, Dask's
    progress bar on stderr. `format` is "text", "markdown", "elements" or "pdf" (see
    read_record); "pdf" needs `out`, where each file's PDF is written as ``out/NNNNNN.pdf`` (NNNNNN
    its index in `paths`) and its record's ``pdf`` names that file.
    """
    if format not in FORMATS:
        raise ValueError("format: 'text', 'markdown', 'elements' or 'pdf', not %r" % (format,))
    if format == "pdf" and out is None:
        raise ValueError("format 'pdf' writes a file for each input: give out")
    items = [(index, os.fsdecode(path)) for index, path in enumerate(paths)]
    if not items:
        return []
    folder = None if out is None else os.fsdecode(out)
    if folder is not None:
        os.makedirs(folder, exist_ok=True)
    bag = dask.bag.from_sequence(items, partition_size=1)
    if folder is None:
        tasks = bag.map_partitions(_read_partition, format)
    else:
        tasks = bag.map_partitions(_write_partition, folder, format)
    # One partition a file: partition i holds items[i].
    partitions = tasks.to_delayed()
    client = client if client is not None else _default_client()
    if client is None:
        from dask.diagnostics import ProgressBar
        with ProgressBar() if progress else contextlib.nullcontext():
            results = list(dask.compute(*partitions, scheduler="threads"))
    else:
        results = _compute_on(client, partitions, items, folder, progress, format)
    return [record for partition in results for record in partition]


def _compute_on(client: Any, partitions: List[Any], items: List[Tuple[int, str]],
                folder: Optional[str], progress: bool,
                format: str = "text") -> List[List[Dict[str, Any]]]:
    """Each partition's result from the cluster; a partition whose task failed all the same
    (its workers died reading it: KilledWorker) becomes the failed record of its file, written
    under `folder` too."""
    import distributed
    futures = client.compute(partitions)
    if progress:
        distributed.progress(futures)
    distributed.wait(futures)
    results = []
    for future, item in zip(futures, items):
        if future.status == "finished":
            results.append(future.result())
            continue
        try:
            error = future.exception()
            reason = "%s: %s" % (type(error).__name__, error)
        except Exception as fault:  # the future itself was lost or cancelled
            reason = "%s: %s" % (type(fault).__name__, fault)
        record = _failed(item[1], "the task failed: " + reason, format)
        if folder is not None:
            _write_records([record], _partition_file(folder, item[0]))
        results.append([record])
    return results


def _expand(arguments: Sequence[str]) -> List[str]:
    """Files as they are given; folders searched for *.xps and *.oxps, in the order of their
    names."""
    paths = []
    for argument in arguments:
        if not os.path.isdir(argument):
            paths.append(argument)
            continue
        for folder, folders, files in os.walk(argument):
            folders.sort()
            paths.extend(os.path.join(folder, name) for name in sorted(files)
                         if name.lower().endswith((".xps", ".oxps")))
    return paths


def _connect(scheduler: str) -> Tuple[Any, Any]:
    """A client of the scheduler at ADDRESS, or of a local cluster for "local" (a worker a
    core) or "local:N" (N workers), one thread each; and the local cluster, to be closed."""
    from distributed import Client, LocalCluster
    if scheduler != "local" and not scheduler.startswith("local:"):
        return Client(scheduler), None
    workers = None
    if scheduler != "local":
        count = scheduler[len("local:"):]
        if not count.isdigit() or int(count) < 1:
            raise ValueError("--scheduler local:N needs a number of workers from 1")
        workers = int(count)
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                           dashboard_address=None)
    return Client(cluster), cluster


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m xpsfilter.dask",
        description="The text of XPS files on a Dask cluster, one task a file, as JSON lines "
                    "under the output folder (a file a partition): {path, ok, error, documents, "
                    "pages, text, warnings}.")
    parser.add_argument("--scheduler", required=True, metavar="ADDRESS|local[:N]",
                        help="the scheduler's address (tcp://host:8786), or a local cluster "
                             "of N worker processes (a core each without N)")
    parser.add_argument("-o", "--output", required=True, metavar="OUT",
                        help="the folder for the JSON lines (shared by the workers)")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress bar")
    parser.add_argument("--format", choices=FORMATS, default="text",
                        help="what each record holds: the text (default), the Markdown (in "
                             "text), the typed elements (in elements), or the name of the PDF "
                             "written beside the records (in pdf)")
    parser.add_argument("paths", nargs="+", metavar="PATHS",
                        help="XPS files, or folders searched for *.xps and *.oxps")
    arguments = parser.parse_args(argv)
    paths = _expand(arguments.paths)
    if not paths:
        parser.exit(2, "%s: no XPS files among the paths given\n" % parser.prog)
    try:
        client, cluster = _connect(arguments.scheduler)
    except (ValueError, OSError) as error:
        parser.exit(2, "%s: %s\n" % (parser.prog, error))
    with cluster if cluster is not None else contextlib.nullcontext(), client:
        records = extract(paths, client, out=arguments.output, progress=not arguments.quiet,
                          format=arguments.format)
    if not arguments.quiet:
        sys.stderr.write("\n")
    failed = [record for record in records if not record["ok"]]
    for record in failed:
        sys.stderr.write("%s: %s\n" % (record["path"], record["error"]))
    sys.stderr.write("%d files, %d failed; records under %s\n"
                     % (len(records), len(failed), arguments.output))
    return 1 if failed else 0


if __name__ == "__main__":
    # The tasks name the functions of the module as the workers import it, not of __main__.
    from xpsfilter.dask import main as module_main
    sys.exit(module_main())
